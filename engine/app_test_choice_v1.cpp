#include "engine/app_test_choice_v1.h"

#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ostrivan::engine {

namespace {

std::shared_ptr<spdlog::logger> log()
{
    static auto logger = setup_module_logger("app_statistics_v1", "app_statistics_v1.log");
    return logger;
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool no_transformation(const std::optional<std::string>& method)
{
    return !method || lowered(*method) == "none";
}

bool raw_passes(ComparisonReportCallbacks& report)
{
    const bool normal = normality_passes(report.normality_test());
    const bool homogeneous = homogeneity_passes(report.homogeneity_test());
    return normal && homogeneous;
}

bool transformed_passes(ComparisonReportCallbacks& report)
{
    const bool normal = normality_passes(report.transformed_normality_test());
    const bool homogeneous = homogeneity_passes(report.transformed_homogeneity_test());
    return normal && homogeneous;
}

// Why an assumption test of the raw data gave no verdict, for the narrative.
std::optional<std::string> not_tested_reason(const NormalityResult& n, const HomogeneityResult& h)
{
    std::vector<std::string> parts;
    if (n.outcome == AssumptionOutcome::NotTested) {
        std::string why;
        for (const GroupNormality& g : n.groups)
            if (g.outcome == AssumptionOutcome::NotTested)
                why += (why.empty() ? "" : "; ") + g.dose.display_text() + ": " + test_problem_text(g.problem);
        parts.push_back("the Shapiro-Wilk test could not be performed for every dose group (" +
                        (why.empty() ? std::string("no dose group holds values") : why) + ")");
    }
    if (h.outcome == AssumptionOutcome::NotTested)
        parts.push_back("Levene's test could not be performed (" + test_problem_text(h.problem) + ")");
    if (parts.empty())
        return std::nullopt;
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        out += " and " + parts[i];
    return out;
}

void decision_flow(ComparisonReportCallbacks& report, const std::string& endpoint, bool normality_pass,
                   bool homogeneity_pass, bool transform_used, const std::optional<std::string>& method,
                   bool transform_pass, const std::string& test_name,
                   const std::optional<std::string>& untested_reason)
{
    report.stats().dispatch(
        report,
        [&](PDF_Table_Generater& gen, pdf::PdfDocument& pdf) {
            gen.pdf_statistical_decision_tree_explanation(pdf, endpoint, normality_pass, homogeneity_pass,
                                                          transform_used, method, transform_pass, test_name,
                                                          untested_reason);
        },
        [&](Word_Table_Generator& gen) {
            gen.word_statistical_decision_tree_explanation(endpoint, normality_pass, homogeneity_pass,
                                                           transform_used, method, transform_pass, test_name,
                                                           untested_reason);
        });
}

// The note in place of a post-hoc test after an omnibus test that found no
// difference, or that could not be computed (then it says so and why).
void omitted_post_hoc_note(ComparisonReportCallbacks& report, const std::string& omnibus_name,
                           const OmnibusResult& omnibus)
{
    const std::string note =
        omnibus.verdict == Significance::NotComputed
            ? "Since the overall group comparison (" + omnibus_name + ") could not be computed (" +
                  test_problem_text(omnibus.problem) + "), a post-hoc test was not performed."
            : "Since the overall group comparison (" + omnibus_name +
                  ") showed no statistically significant differences among dose groups (p >= 0.05), a "
                  "post-hoc test was not performed.";
    report.stats().dispatch(
        report,
        [&](PDF_Table_Generater&, pdf::PdfDocument& pdf) {
            pdf.set_font("Helvetica", "I", 8);
            pdf.multi_cell(0, 5, note);
            pdf.ln(5);
        },
        [&](Word_Table_Generator& gen) {
            gen._add_paragraph(note, false, true, "L", 8);
            gen.add_spacer();
        });
}


}  // namespace

// ---- default callbacks of the flow a report does not take part in

NumericDataGroup ComparisonReportCallbacks::create_numeric_data_group(const Table&)
{
    throw std::logic_error("This report does not offer create_numeric_data_group.");
}

void ComparisonReportCallbacks::pdf_omnibus_table(const std::string&, bool, const Table&, const std::string&)
{
    throw std::logic_error("This report does not offer pdf_omnibus_table.");
}

void ComparisonReportCallbacks::pdf_endpoint_table(const std::string&, const std::string&, bool,
                                                   const NumericDataGroup&, const Table&, bool)
{
    throw std::logic_error("This report does not offer pdf_endpoint_table.");
}

void ComparisonReportCallbacks::pdf_two_group_comparison_table(const std::string&, const std::string&, bool,
                                                               const NumericDataGroup&, const Table&)
{
    throw std::logic_error("This report does not offer pdf_two_group_comparison_table.");
}

void ComparisonReportCallbacks::pdf_omnibus_result(const std::string& header, bool use_transformed,
                                                   const OmnibusResult& result, const std::string& test_name)
{
    pdf_omnibus_table(header, use_transformed, result.table, test_name);
}

void ComparisonReportCallbacks::pdf_endpoint_result(const std::string& header, const std::string& test_method,
                                                    bool use_transformed, const NumericDataGroup& numeric_data,
                                                    const ComparisonResult& result, bool omnibus_significant)
{
    pdf_endpoint_table(header, test_method, use_transformed, numeric_data, result.table, omnibus_significant);
}

void ComparisonReportCallbacks::pdf_two_group_result(const std::string& header, const std::string& test_method,
                                                     bool use_transformed, const NumericDataGroup& numeric_data,
                                                     const ComparisonResult& result)
{
    pdf_two_group_comparison_table(header, test_method, use_transformed, numeric_data, result.table);
}

// ---- shared decisions

bool normality_passes(const NormalityResult& result) { return result.outcome == AssumptionOutcome::Met; }

bool homogeneity_passes(const HomogeneityResult& result) { return result.outcome == AssumptionOutcome::Met; }

bool groups_balanced(const NumericDataGroup& groups)
{
    if (groups.empty())
        return true;
    for (const auto& [label, values] : groups)
        if (values.size() != groups.front().second.size())
            return false;
    return true;
}

bool replicates_balanced(const Table& t)
{
    const auto dose = t.find_column("Dose");
    std::optional<std::size_t> first;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::size_t present = 0;
        for (std::size_t c = 0; c < t.column_count(); ++c) {
            if (dose && c == *dose)
                continue;
            const Cell& cell = t.at(r, c);
            if (cell.is_missing() || (cell.is_real() && std::isnan(cell.as_real())))
                continue;
            ++present;
        }
        if (!first)
            first = present;
        else if (*first != present)
            return false;
    }
    return true;
}

// ---- multi-group flow

std::string multi_comparison_test_title(const std::string& test_name)
{
    if (test_name == kTestDunnett)
        return "Dunnett's Multiple Comparison Test";
    if (test_name == kTestKruskalSteel)
        return "Steel's Many-One Rank Test";
    return test_name;
}

TestChoice multi_comparison_choose_test_method(ComparisonReportCallbacks& report)
{
    const bool raw_pass = raw_passes(report);
    bool transformed_pass = false;
    if (!raw_pass && !no_transformation(report.applied_transformation_method()))
        transformed_pass = transformed_passes(report);
    const bool use_transformed = transformed_pass;

    // Balance of the values the test will compare: the numeric groups of
    // the chosen frame (cells that are no number take no part).
    const Table frame =
        use_transformed ? report.transformed_hypothesis_prepare_analysis_data() : report.statistical_prepare_analysis_data();
    const Statistics& engine = report.stats().statics;
    const bool balanced =
        groups_balanced(engine.multi_comparison_create_numeric_data_group(engine.extract_replicate_data(frame)));
    const bool parametric = raw_pass || transformed_pass;

    std::string name;
    if (parametric)
        name = balanced ? kTestDunnett : kTestBonferroni;
    else
        name = balanced ? kTestKruskalSteel : kTestWilcoxon;
    OST_LOG_INFO(log(), "Test choice for '{}' ({}): {} on {} data (balanced: {})", report.header_name(),
                 report.data_type(), name, use_transformed ? "transformed" : "raw", balanced);
    return {name, use_transformed};
}

TestData multi_comparison_use_data(ComparisonReportCallbacks& report)
{
    const TestChoice choice = report.choose_test_method();
    Table t = choice.use_transformed ? report.transformed_hypothesis_prepare_analysis_data()
                                     : report.statistical_prepare_analysis_data();
    if (auto dc = t.find_column("Dose")) {
        const std::string control = report.original_ctrl_name();
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            const Cell& c = t.at(r, *dc);
            if (c.is_text() && c.as_text() == "Control")
                t.set(r, *dc, Cell(control));
        }
        t = dose::sorted_by_dose(t, "Dose");
    }
    t.renumber_rows();
    return {std::move(t), choice.test_name, choice.use_transformed};
}

void multi_comparison_perform_chosen_test(ComparisonReportCallbacks& report)
{
    const std::string header = report.header_name().empty() ? std::string("Data") : report.header_name();
    const NormalityResult normality = report.normality_test();
    const HomogeneityResult homogeneity = report.homogeneity_test();
    const bool normal = normality_passes(normality);
    const bool homogeneous = homogeneity_passes(homogeneity);
    const bool raw_pass = normal && homogeneous;

    const std::optional<std::string> applied = report.applied_transformation_method();
    const std::string method = applied.value_or("none");
    bool transform_used = false;
    bool transform_pass = false;
    if (!raw_pass && !no_transformation(applied)) {
        transform_used = true;
        transform_pass = transformed_passes(report);
    }

    const TestChoice choice = report.choose_test_method();
    const std::string endpoint =
        report.data_type() == kDataTypeQuantal ? header + " (Per-Animal Proportion)" : header;
    // The narrative names the test as the report's study block does.
    decision_flow(report, endpoint, normal, homogeneous, transform_used,
                  transform_used ? std::optional<std::string>(method) : std::nullopt, transform_pass,
                  multi_comparison_test_title(choice.test_name), not_tested_reason(normality, homogeneity));

    const TestData data = report.use_data();
    const NumericDataGroup groups = report.create_numeric_data_group(data.table);
    const Statistics& engine = report.stats().statics;

    const bool parametric = data.test_name == kTestDunnett || data.test_name == kTestBonferroni;
    const std::string omnibus_name = parametric ? kOmnibusAnova : kOmnibusKruskal;
    const OmnibusResult omnibus =
        parametric ? engine.one_way_anova_result(groups) : engine.kruskal_wallis_result(groups);
    report.pdf_omnibus_result(header, data.use_transformed, omnibus, omnibus_name);

    if (omnibus.significant()) {
        ComparisonResult post_hoc;
        if (data.test_name == kTestDunnett)
            post_hoc = engine.dunnett_result(groups);
        else if (data.test_name == kTestBonferroni)
            post_hoc = engine.ttest_bonferroni_result(groups);
        else if (data.test_name == kTestKruskalSteel)
            post_hoc = engine.steel_result(groups);
        else
            post_hoc = engine.wilcoxon_result(groups);
        report.pdf_endpoint_result(header, data.test_name, data.use_transformed, groups, post_hoc, true);
    } else {
        omitted_post_hoc_note(report, omnibus_name, omnibus);
        // No post-hoc test ran; after an omnibus test that could not be
        // computed, the empty result carries why, so nothing reads it as
        // "no difference".
        ComparisonResult none;
        if (omnibus.verdict == Significance::NotComputed)
            none.problem = omnibus.problem;
        report.pdf_endpoint_result(header, data.test_name, data.use_transformed, groups, none, false);
    }
}

// ---- two-group flow

TestChoice two_comparison_choose_test_method(ComparisonReportCallbacks& report)
{
    if (raw_passes(report))
        return {kTestStudent, false};
    if (no_transformation(report.applied_transformation_method()))
        return {kTestMannWhitney, false};
    if (transformed_passes(report))
        return {kTestStudent, true};
    return {kTestMannWhitney, false};
}

TestData two_comparison_use_data(ComparisonReportCallbacks& report) { return multi_comparison_use_data(report); }

void two_comparison_perform_chosen_test(ComparisonReportCallbacks& report)
{
    const std::string header = report.header_name().empty() ? std::string("Data") : report.header_name();
    const NormalityResult normality = report.normality_test();
    const HomogeneityResult homogeneity = report.homogeneity_test();
    const bool normal = normality_passes(normality);
    const bool homogeneous = homogeneity_passes(homogeneity);

    // The narrative names a transformation only when the report applied one.
    bool transform_used = false;
    bool transform_pass = false;
    std::optional<std::string> method;
    const std::optional<std::string> applied = report.applied_transformation_method();
    if (!(normal && homogeneous) && !no_transformation(applied)) {
        transform_used = true;
        method = applied;
        transform_pass = transformed_passes(report);
    }

    const std::string test_name = report.choose_test_method().test_name;
    decision_flow(report, header, normal, homogeneous, transform_used, method, transform_pass, test_name,
                  not_tested_reason(normality, homogeneity));

    const TestData data = report.use_data();
    const Statistics& engine = report.stats().statics;
    const NumericDataGroup groups =
        engine.multi_comparison_create_numeric_data_group(engine.extract_replicate_data(data.table));
    ComparisonResult result;
    if (data.test_name == kTestStudent)
        result = engine.ttest_result(groups);
    else if (data.test_name == kTestMannWhitney)
        result = engine.mann_whitney_result(groups);
    else
        throw std::invalid_argument("Unknown test method: " + data.test_name);
    report.pdf_two_group_result(header, data.test_name, data.use_transformed, groups, result);
}

}  // namespace ostrivan::engine
