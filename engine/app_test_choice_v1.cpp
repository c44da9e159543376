#include "engine/app_test_choice_v1.h"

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

std::string trimmed(const std::string& s)
{
    auto b = std::find_if(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
    auto e = std::find_if(s.rbegin(), s.rend(), [](unsigned char c) { return !std::isspace(c); }).base();
    return b < e ? std::string(b, e) : std::string();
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

// Sort value of a test-table dose: the control labels (without "0") first.
double test_data_order(const Cell& dose)
{
    if (dose.is_number())
        return *dose.to_number();
    const std::string s = lowered(trimmed(dose.display_text()));
    if (s == "control" || s == "negative control" || s == "vehicle" || s == "vehicle control" ||
        s == "solvent control")
        return -1.0;
    if (auto v = dose.to_number(); v && std::isfinite(*v))
        return *v;
    return 999999.0;
}

void decision_flow(ComparisonReportCallbacks& report, const std::string& endpoint, bool normality_pass,
                   bool homogeneity_pass, bool transform_used, const std::optional<std::string>& method,
                   bool transform_pass, const std::string& test_name)
{
    report.stats().dispatch(
        report,
        [&](PDF_Table_Generater& gen, pdf::PdfDocument& pdf) {
            gen.pdf_statistical_decision_tree_explanation(pdf, endpoint, normality_pass, homogeneity_pass,
                                                          transform_used, method, transform_pass, test_name);
        },
        [&](Word_Table_Generator& gen) {
            gen.word_statistical_decision_tree_explanation(endpoint, normality_pass, homogeneity_pass,
                                                           transform_used, method, transform_pass, test_name);
        });
}

// The note in place of a post-hoc test after a non-significant omnibus test.
void omitted_post_hoc_note(ComparisonReportCallbacks& report, const std::string& omnibus_name)
{
    const std::string note = "Since the overall group comparison (" + omnibus_name +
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

bool omnibus_significant(const Table& omnibus)
{
    auto rc = omnibus.find_column("Result");
    return rc && omnibus.row_count() > 0 && omnibus.at(0, *rc).is_text() &&
           omnibus.at(0, *rc).as_text() == "Significant differences among doses";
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

// ---- shared decisions

bool normality_passes(const NormalityResult& result)
{
    return lowered(result.text).find("follows a normal distribution") != std::string::npos;
}

bool homogeneity_passes(const HomogeneityResult& result)
{
    const Table& t = result.table;
    if (t.row_count() == 0 || t.column_count() < 3)
        return false;
    return lowered(t.at(0, 2).display_text()) == "equal variances";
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

TestChoice multi_comparison_choose_test_method(ComparisonReportCallbacks& report)
{
    const bool raw_pass = raw_passes(report);
    bool transformed_pass = false;
    if (!raw_pass && !no_transformation(report.applied_transformation_method()))
        transformed_pass = transformed_passes(report);
    const bool use_transformed = transformed_pass;

    const Table balance =
        use_transformed ? report.transformed_hypothesis_prepare_analysis_data() : report.statistical_prepare_analysis_data();
    const bool balanced = replicates_balanced(balance);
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
        std::vector<std::size_t> order(t.row_count());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return test_data_order(t.at(a, *dc)) < test_data_order(t.at(b, *dc));
        });
        t = t.take_rows(order);
    }
    t.renumber_rows();
    return {std::move(t), choice.test_name, choice.use_transformed};
}

void multi_comparison_perform_chosen_test(ComparisonReportCallbacks& report)
{
    const std::string header = report.header_name().empty() ? std::string("Data") : report.header_name();
    const bool normal = normality_passes(report.normality_test());
    const bool homogeneous = homogeneity_passes(report.homogeneity_test());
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
    decision_flow(report, endpoint, normal, homogeneous, transform_used,
                  transform_used ? std::optional<std::string>(method) : std::nullopt, transform_pass,
                  choice.test_name);

    const TestData data = report.use_data();
    const NumericDataGroup groups = report.create_numeric_data_group(data.table);
    const Statistics& engine = report.stats().statics;

    const bool parametric = data.test_name == kTestDunnett || data.test_name == kTestBonferroni;
    const std::string omnibus_name = parametric ? kOmnibusAnova : kOmnibusKruskal;
    const Table omnibus = parametric ? engine.perform_one_way_anova(groups) : engine.perform_kruskal_wallis(groups);
    report.pdf_omnibus_table(header, data.use_transformed, omnibus, omnibus_name);

    if (omnibus_significant(omnibus)) {
        Table post_hoc;
        if (data.test_name == kTestDunnett)
            post_hoc = engine.dunnett_multiple_comparison_test(groups);
        else if (data.test_name == kTestBonferroni)
            post_hoc = engine.ttest_bonferroni(groups);
        else if (data.test_name == kTestKruskalSteel)
            post_hoc = engine.steel_many_one_rank_test(groups);
        else
            post_hoc = engine.wilcoxon_rank_sum_test(groups);
        report.pdf_endpoint_table(header, data.test_name, data.use_transformed, groups, post_hoc, true);
    } else {
        omitted_post_hoc_note(report, omnibus_name);
        report.pdf_endpoint_table(header, data.test_name, data.use_transformed, groups, Table(), false);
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
    const bool normal = normality_passes(report.normality_test());
    const bool homogeneous = homogeneity_passes(report.homogeneity_test());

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
    decision_flow(report, header, normal, homogeneous, transform_used, method, transform_pass, test_name);

    const TestData data = report.use_data();
    const Statistics& engine = report.stats().statics;
    const NumericDataGroup groups =
        engine.multi_comparison_create_numeric_data_group(engine.extract_replicate_data(data.table));
    Table result;
    if (data.test_name == kTestStudent)
        result = engine.ttest(groups);
    else if (data.test_name == kTestMannWhitney)
        result = engine.mann_whitney_u_test(groups);
    else
        throw std::invalid_argument("Unknown test method: " + data.test_name);
    report.pdf_two_group_comparison_table(header, data.test_name, data.use_transformed, groups, result);
}

}  // namespace ostrivan::engine
