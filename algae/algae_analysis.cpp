#include "algae/algae_analysis.h"

#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"

#include <algorithm>
#include <cctype>

namespace ostrivan::algae {

namespace {

bool is_direct_input_hint(const std::string& text)
{
    const std::string hint = kDirectInput;
    return text.size() == hint.size() && std::equal(text.begin(), text.end(), hint.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

TestTypeCheck check_test_type(std::size_t dose_groups, const std::string& test_type)
{
    TestTypeCheck out;
    const std::string type = dose::trimmed(test_type);
    if (dose_groups < 2) {
        out.notices.push_back({MessageKind::Error, "Error", "Insufficient dose groups for analysis."});
        return out;
    }
    const bool limit = type == kLimitTest;
    const bool definitive = type == kDefinitiveTest;
    if ((dose_groups == 2 && !limit) || (dose_groups > 2 && !definitive)) {
        out.notices.push_back({MessageKind::Warning, "Test Type Mismatch",
                               "Detected " + std::to_string(dose_groups) + " dose groups. Selected Test Type: '" +
                                   test_type + "'."});
        out.notices.push_back({MessageKind::Error, "Analysis Halted",
                               "Analysis cannot proceed with an incorrect test type. Please correct the 'test type'."});
        return out;
    }
    out.type = limit ? TestType::Limit : TestType::Definitive;
    return out;
}

AlgaeAnalysisOutcome analyse_algae(const AlgaeStudyRecord& record, const table::Table& biomass_table, int n_boot)
{
    AlgaeAnalysisOutcome out;
    auto log = setup_module_logger("algae_analysis", "algae_analysis.log");
    BiomassReading reading = read_biomass(biomass_table);
    if (!reading.data) {
        std::string text = "The algae data cannot be analysed:";
        for (const auto& p : reading.problems)
            text += "\n- " + p;
        out.notices.push_back({MessageKind::Error, "Data Error", text});
        OST_LOG_WARNING(log, "{}", text);
        return out;
    }
    const TestTypeCheck type = check_test_type(reading.data->groups.size(), record.test_type);
    if (!type.type) {
        out.notices = type.notices;
        return out;
    }

    AlgaeAnalysis a;
    a.record = record;
    a.test_type = *type.type;
    // The form's "'Direct input'" hint is no unit the user entered.
    const std::string conc = dose::trimmed(record.conc);
    a.unit = conc.empty() || is_direct_input_hint(conc) ? std::string("mg/L") : conc;
    a.biomass_table = biomass_table;
    a.data = std::move(*reading.data);
    a.notes = a.data.notes;
    for (Metric m : {Metric::GrowthRate, Metric::Yield}) {
        MetricComputation c = compute_metric(a.data, m);
        if (!c.table) {
            out.notices.push_back({MessageKind::Error, "Data Error", "The algae data cannot be analysed:\n- " + c.problem});
            return out;
        }
        (m == Metric::GrowthRate ? a.growth_rate : a.yield) = std::move(*c.table);
    }
    a.biomass = summarise_biomass(a.data);
    a.control = analyse_control(a.data);
    a.validity = assess_validity(a.control, a.data, record.guideline, record.exposure, record.species);
    const bool limit = a.test_type == TestType::Limit;
    OST_LOG_INFO(log, limit ? "Performing Limit Test Analysis..." : "Performing Definitive Test Analysis...");
    if (!limit) {
        a.ercx = estimate_effects(a.growth_rate, a.unit, n_boot);
        a.eycx = estimate_effects(a.yield, a.unit, n_boot);
    }
    a.growth_tests = run_endpoint_tests(a.growth_rate, limit);
    a.yield_tests = run_endpoint_tests(a.yield, limit);
    a.curve = growth_curve(a.biomass);
    out.analysis = std::move(a);
    return out;
}

}  // namespace ostrivan::algae
