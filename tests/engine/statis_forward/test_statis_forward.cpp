// The facade's forwarders on small real cases: each reaches its target and
// hands back the target's result. Engine results are compared with the
// engine's own; tables drawn through the facade are compared with the same
// table drawn by the generator itself into a second document, so a
// forwarder that calls the wrong operation, drops an argument or mixes two
// up shows as a different page or document.
#include "engine/app_decision_text_v1.h"
#include "engine/app_models_table_v1.h"
#include "engine/app_stats_v3.h"
#include "engine/app_test_choice_v1.h"

#include "shell/app_utils.h"
#include "tests/platform/docx/docx_inspect.h"
#include "tests/platform/pdf/pdf_inspect.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Label;

namespace {

// Shared by the tests for its one-time setup only. It holds no per-test state, so each test builds
// its own data, facade and reports.
class ForwardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory is static so that it outlives this function. A plain local would delete
        // the folder on return, while the log override still pointed at it. It is removed when the
        // process ends.
        static QTemporaryDir dir;
        set_log_folder_override(std::filesystem::path(dir.path().toStdString()));
    }
};

// ---------------------------------------------------------------- fixtures

// Long-form continuous data: a control and four doses of four replicates,
// the response falling with dose.
Table raw_growth()
{
    // A vector of pairs keeps the doses in the order written, control first and then rising, which
    // a map keyed by text would not promise. Tests that take the last row as dose 1000 depend on
    // this order.
    const std::vector<std::pair<const char*, std::vector<double>>> groups = {
        {"Control", {10.2, 11.5, 9.8, 10.9}}, {"1", {10.0, 11.2, 10.7, 10.4}}, {"10", {8.5, 8.1, 8.9, 7.6}},
        {"100", {4.1, 3.6, 4.4, 3.9}},        {"1000", {1.2, 0.8, 1.1, 0.9}}};
    std::vector<std::vector<Cell>> rows;
    // Replicate numbers restart at 1 in each dose, so five groups of four give twenty rows. The
    // third value of dose 10, for example, becomes the row "10", 3, 8.9.
    for (const auto& [dose, values] : groups)
        for (std::size_t i = 0; i < values.size(); ++i)
            rows.push_back({Cell(dose), Cell(static_cast<int>(i + 1)), Cell(values[i])});
    return Table::from_rows({"Dose", "Replicate No.", "Growth"}, rows);
}

// The same numbers as in raw_growth, but already grouped and without dose 1000, so there are four
// groups here against five in the table-based fixtures. Tests pick groups by position: index 0 is
// the control and index 2 is dose 10.
NumericDataGroup growth_groups()
{
    return {{Label("Control"), {10.2, 11.5, 9.8, 10.9}},
            {Label("1"), {10.0, 11.2, 10.7, 10.4}},
            {Label("10"), {8.5, 8.1, 8.9, 7.6}},
            {Label("100"), {4.1, 3.6, 4.4, 3.9}}};
}

// The `conc` entry is where the unit comes from in cases that pass this record and no unit of
// their own: the descriptive statistics tables are expected to show "(Unit: mg/L)".
Table study_record()
{
    return Table::from_rows({"study", "guideline", "conc"}, {{Cell("S-17"), Cell("OECD 201"), Cell("mg/L")}});
}

// Carries the growth data through the engine's own chain, from raw rows to summary, prepared table
// and replicate table. The facade takes no part in it, so a broken forwarder cannot spoil the
// input that both sides of a comparison receive.
struct Prepared {
    Statistics engine;
    // Each initialiser below uses a member above it, and members are initialised in the order of
    // declaration. Moving one of these lines above the member it reads would make it read an
    // object that does not exist yet.
    Table raw = raw_growth();
    Table summary = engine.quantitative_transpose_summary_data(raw);
    Table prepared = engine.prepare_analysis_data(summary);
    Table replicate = engine.extract_replicate_data(prepared);
};

// ---------------------------------------------------------------- documents

struct PdfReport : ReportPdfDocument, ReportTarget {
    // Both reports of a comparison start with one open page, so whatever is drawn begins from the
    // same position on either side.
    PdfReport() { add_page(); }
    // The report is itself the document, so a section handed just a ReportTarget draws on the same
    // pages that the test reads back afterwards.
    pdf::PdfDocument* pdf_document() override { return this; }
};

// Acts as both the target of the sections and the source of table numbers. Tests pass its address
// when they bind the document, so that numbers taken while writing are counted here.
struct WordReport : ReportTarget, ReportNumbering {
    docx::Document doc;
    int tables = 0;
    docx::Document* word_document() override { return &doc; }
    // Counts up before returning, so the first table is number 1 and `tables` always equals how
    // many numbers were handed out. Zero therefore means that no table asked for one.
    int get_next_table_num() override { return ++tables; }
    // Figures are not counted. The Word tests compare tables, and a constant keeps both sides of a
    // comparison equal.
    int get_next_figure_num() override { return 0; }
};

// Serialises the whole document and returns the content of each page. Tests call this more than
// once on one document, directly and through pdf_text, so writing it out must be repeatable.
std::vector<std::string> pdf_pages(pdf::PdfDocument& pdf)
{
    auto bytes = pdf.output_to_bytes();
    // Building the string from a pair of iterators keeps zero bytes inside the PDF data. Building
    // it from a character pointer would stop at the first one.
    return pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()));
}

// Puts each drawn piece of text on a line of its own, page after page. A search string must
// therefore lie within one piece: wording that the table draws in two pieces has a line break
// between them and is not found.
std::string pdf_text(pdf::PdfDocument& pdf)
{
    std::string all;
    for (const auto& page : pdf_pages(pdf))
        for (const auto& t : pdf_inspect::texts(page))
            all += t.text + "\n";
    return all;
}

// The body of the main document part.
std::string word_body_xml(const docx::Document& doc)
{
    auto pkg = docx_inspect::open(doc.save_to_bytes());
    // The part is returned with its markup, so comparing two of these strings covers formatting
    // and structure as well as wording.
    return pkg.at("word/document.xml");
}

// Walks the parsed part down to the body and keeps the text alone. It serves the checks for
// expected wording, where the markup kept by word_body_xml would get in the way.
std::string word_text(const docx::Document& doc)
{
    auto pkg = docx_inspect::open(doc.save_to_bytes());
    auto xml = pkg.xml("word/document.xml");
    return docx_inspect::text_of(xml->child("w:document").child("w:body"));
}

// Case-sensitive search. An empty needle is found in any text, so a case whose expected text is
// empty would check nothing.
bool contains(const std::string& hay, const std::string& needle)
{
    return hay.find(needle) != std::string::npos;
}

// ---------------------------------------------------------------- engine

struct EngineCase {
    // Names the case in the failure output through SCOPED_TRACE, since the cases of a table share
    // the same assertion lines.
    const char* what;
    // Takes the facade as const, so a forwarder that stopped being const would no longer compile
    // here.
    std::function<Table(const Statis&)> through_facade;
    std::function<Table(const Statistics&)> direct;
};

// Results that are single tables go through one list of cases. Results of other shapes follow it
// and are compared field by field, because they have parts that a table comparison would miss.
TEST_F(ForwardTest, EngineForwardersReturnTheEngineResults)
{
    Prepared p;
    const NumericDataGroup groups = growth_groups();
    const std::vector<std::string> doses = {"Control", "1", "10", "100", "1000"};
    // The raw data with a fifth control replicate far above the others.
    Table with_outlier = p.raw;
    // Appended to a copy, so the other cases still see the twenty original rows. The original
    // control values lie between 9.8 and 11.5, which leaves 30.0 far outside them.
    with_outlier.append_row({Cell("Control"), Cell(5), Cell(30.0)});

    // The lambdas capture by reference, so the fixtures they use have to be declared above this
    // list and live as long as it does. They run in the loop below, inside the same scope.
    const std::vector<EngineCase> cases = {
        {"normality test of the replicate table",
         [&](const Statis& s) { return s.normality_test(p.replicate).table; },
         [&](const Statistics& e) { return e.normality_test(p.replicate).table; }},
        {"normality test of one column, transformed",
         [&](const Statis& s) { return s.normality_test(p.raw, std::string("Growth"), true).table; },
         [&](const Statistics& e) { return e.normality_test(p.raw, std::string("Growth"), true).table; }},
        {"homogeneity test", [&](const Statis& s) { return s.homogeneity_test(p.replicate).table; },
         [&](const Statistics& e) { return e.homogeneity_test(p.replicate).table; }},
        {"pretreat_data", [&](const Statis& s) { return s.pretreat_data(p.raw); },
         [&](const Statistics& e) { return e.pretreat_data(p.raw); }},
        {"summary", [&](const Statis& s) { return s.quantitative_transpose_summary_data(p.raw); },
         [&](const Statistics& e) { return e.quantitative_transpose_summary_data(p.raw); }},
        {"prepared, control kept as text", [&](const Statis& s) { return s.prepare_analysis_data(p.summary, true); },
         [&](const Statistics& e) { return e.prepare_analysis_data(p.summary, true); }},
        {"replicates", [&](const Statis& s) { return s.extract_replicate_data(p.prepared); },
         [&](const Statistics& e) { return e.extract_replicate_data(p.prepared); }},
        {"grouped mean and SD", [&](const Statis& s) { return s.groupby_cal_mean_and_std(p.raw); },
         [&](const Statistics& e) { return e.groupby_cal_mean_and_std(p.raw); }},
        {"transformation", [&](const Statis& s) { return s.transformation_data(p.prepared).table; },
         [&](const Statistics& e) { return e.transformation_data(p.prepared).table; }},
        {"outliers", [&](const Statis& s) { return s.detect_outliers(with_outlier, kDataTypeContinuous, "Growth", doses); },
         [&](const Statistics& e) { return e.detect_outliers(with_outlier, kDataTypeContinuous, "Growth", doses); }},
        {"t-test", [&](const Statis& s) { return s.ttest(groups); },
         [&](const Statistics& e) { return e.ttest(groups); }},
        {"Mann-Whitney U", [&](const Statis& s) { return s.mann_whitney_u_test(groups); },
         [&](const Statistics& e) { return e.mann_whitney_u_test(groups); }},
        {"one-way ANOVA", [&](const Statis& s) { return s.perform_one_way_anova(groups); },
         [&](const Statistics& e) { return e.perform_one_way_anova(groups); }},
        {"Dunnett", [&](const Statis& s) { return s.dunnett_multiple_comparison_test(groups); },
         [&](const Statistics& e) { return e.dunnett_multiple_comparison_test(groups); }},
        {"Bonferroni t-tests", [&](const Statis& s) { return s.ttest_bonferroni(groups); },
         [&](const Statistics& e) { return e.ttest_bonferroni(groups); }},
        {"Kruskal-Wallis", [&](const Statis& s) { return s.perform_kruskal_wallis(groups); },
         [&](const Statistics& e) { return e.perform_kruskal_wallis(groups); }},
        {"Steel", [&](const Statis& s) { return s.steel_many_one_rank_test(groups); },
         [&](const Statistics& e) { return e.steel_many_one_rank_test(groups); }},
        {"Wilcoxon", [&](const Statis& s) { return s.wilcoxon_rank_sum_test(groups); },
         [&](const Statistics& e) { return e.wilcoxon_rank_sum_test(groups); }},
    };
    // One facade without data of its own serves the whole list. That works because each case
    // passes its table or groups as an argument.
    Statis stats;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table got = c.through_facade(stats);
        EXPECT_FALSE(got.empty()) << "a real case, not two empty tables";
        // Tables are compared exactly, with no tolerance. Both sides run the same computation on
        // the same input, so any difference means that something else was called or passed.
        EXPECT_EQ(got, c.direct(p.engine));
    }

    // The results that are not single tables.
    const NormalityResult n = stats.normality_test(p.replicate);
    // The list above compared just the `table` member of this result, so the accompanying text is
    // checked separately here.
    EXPECT_EQ(n.text, p.engine.normality_test(p.replicate).text);
    EXPECT_TRUE(contains(n.text, "Final decision")) << n.text;
    EXPECT_EQ(stats.homogeneity_test(p.replicate).text, p.engine.homogeneity_test(p.replicate).text);

    // The facade is given an explicit null record, while the engine call below gets none at all.
    // The two must agree, and the last check adds a real record to show that it makes no
    // difference either.
    const TransformationResult t = stats.transformation_data(p.prepared, nullptr);
    const Table record = study_record();
    EXPECT_EQ(t.method, p.engine.transformation_data(p.prepared).method);
    EXPECT_EQ(stats.transformation_data(p.prepared, &record).method, t.method) << "the study record changes nothing";
    // Without `Dose` the engine names no transformation; the pair passes on.
    const Table no_dose = Table::from_rows({"Value"}, {{Cell(1.0)}});
    const TransformationResult none = stats.transformation_data(no_dose);
    EXPECT_EQ(none.method, "none");
    EXPECT_EQ(none.table, no_dose);

    const ControlSplit split = stats.get_control_group(p.raw);
    EXPECT_EQ(split.control_label, Cell("Control"));
    EXPECT_EQ(split.control_rows, p.engine._get_control_group(p.raw).control_rows);
    // Five dose levels less the control leave four: 1, 10, 100 and 1000.
    EXPECT_EQ(split.others.size(), 4u);

    const NumericDataGroup from_table = stats.multi_comparison_create_numeric_data_group(p.replicate);
    EXPECT_EQ(from_table, p.engine.multi_comparison_create_numeric_data_group(p.replicate));
    // The replicate table still has dose 1000, so there are five groups here, not the four of
    // growth_groups.
    EXPECT_EQ(from_table.size(), 5u);

    // The steps from here on form a chain. The pretreated table that the facade returns is fed to
    // both sides of the next comparisons, so each later check covers one forwarder and not the sum
    // of those before it.
    const PretreatedStatisticalData pre = stats.statistical_pretreat_data(p.raw, kDataTypeContinuous, "Growth");
    const PretreatedStatisticalData pre_direct = p.engine.statistical_pretreat_data(p.raw, kDataTypeContinuous, "Growth");
    EXPECT_EQ(pre.table, pre_direct.table);
    // The result carries the control label next to the table, and a forwarder could pass on one
    // without the other.
    EXPECT_EQ(pre.control_label, pre_direct.control_label);
    EXPECT_EQ(stats.transpose_statistical_data(pre.table, kDataTypeContinuous, "Growth"),
              p.engine.transpose_statistical_data(pre.table, kDataTypeContinuous, "Growth"));
    const AnalysisGroups ag = stats.statistical_prepare_analysis_groups(pre.table, kDataTypeContinuous, "", "");
    const AnalysisGroups ag_direct = p.engine.statistical_prepare_analysis_groups(pre.table, kDataTypeContinuous, "", "");
    EXPECT_EQ(ag.groups, ag_direct.groups);
    EXPECT_EQ(ag.doses, ag_direct.doses);
    // Stops the test if there are no groups. The descriptive statistics below take these groups
    // and doses as input, and comparing results computed from nothing would prove little.
    ASSERT_FALSE(ag.groups.empty());
    EXPECT_EQ(stats.calculate_descriptive_statistics(kDataTypeContinuous, ag.doses, ag.groups, {}, {}, std::nullopt),
              p.engine.calculate_descriptive_statistics(kDataTypeContinuous, ag.doses, ag.groups, {}, {}, std::nullopt));

    // One dead of ten is 10 percent and four of ten is 40 percent, so the two rows have different
    // proportions.
    const Table quantal = Table::from_rows({"Dose", "No. Exposed", "No. Dead"},
                                           {{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell(10), Cell(4)}});
    const QuantalPercentData q = stats.calculate_quantal_percentage(quantal);
    EXPECT_EQ(q.table, p.engine.calculate_quantal_percentage(quantal).table);
    // The call receives only the table, so the name of the affected column has to be worked out
    // from the headings and then handed back by the facade.
    EXPECT_EQ(q.affected_column, "No. Dead");
}

// Compares estimates level by level, limits and gap included. The values are compared exactly, and
// two missing values count as equal, so a caller that needs real numbers must check for them
// itself, as the model test does.
void expect_same_estimates(const EndpointEstimates& a, const EndpointEstimates& b)
{
    // A fatal assertion leaves only this helper, and the calling test goes on. It has to come
    // before the loop, which uses the length of the first list to index both. Such assertions also
    // require the function to return void.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].level);
        EXPECT_EQ(a[i].level, b[i].level);
        EXPECT_EQ(a[i].estimate, b[i].estimate);
        EXPECT_EQ(a[i].lcl, b[i].lcl);
        EXPECT_EQ(a[i].ucl, b[i].ucl);
        EXPECT_EQ(a[i].estimate_gap, b[i].estimate_gap);
    }
}

// Checks that the facade passes on the fit, and that the model named by the caller decides which
// curve the endpoints come from. The recorded model, another fitted model and no model are tried
// in turn.
TEST_F(ForwardTest, ModelFittingForwardersAndTheModelChosenForTheEndpoints)
{
    Prepared p;
    Statis stats;
    const ModelFitResults fits = stats.fit_and_compare_models(p.prepared);
    // The free function takes an optional table, whereas the facade is handed a plain one. The
    // namespace is written out to show that this is the engine's own function and not the facade's
    // method.
    const ModelFitResults direct = engine::fit_and_compare_models(std::optional<Table>(p.prepared));
    // Fatal because the name is dereferenced further down, in the search for another model.
    // Reading an empty optional there would be undefined behaviour.
    ASSERT_TRUE(fits.best_model);
    EXPECT_EQ(fits.best_model, direct.best_model);
    // Fatal for the sake of the loop below, which indexes both lists by the length of the first.
    ASSERT_EQ(fits.results.size(), direct.results.size());
    for (std::size_t i = 0; i < fits.results.size(); ++i) {
        EXPECT_EQ(fits.results[i].first, direct.results[i].first);
        // Exact equality is intended: fitting the same table twice has to give the same numbers,
        // down to the last digit.
        EXPECT_EQ(fits.results[i].second.aic, direct.results[i].second.aic);
        EXPECT_EQ(fits.results[i].second.params, direct.results[i].second.params);
    }

    // The recorded best model: the engine's estimates.
    const EndpointEstimates best = stats.calculate_endpoint(p.prepared, fits, fits.best_model);
    expect_same_estimates(best, engine::calculate_point(p.prepared, fits));
    // Two lists in which each value is missing would also pass the comparison above. At least one
    // real estimate is needed for it to mean anything.
    ASSERT_TRUE(std::any_of(best.begin(), best.end(), [](const auto& e) { return e.estimate.has_value(); }));

    // Another fitted model named by the caller gives that model's estimates.
    auto other = std::find_if(fits.results.begin(), fits.results.end(), [&](const auto& r) {
        // A usable second model is one that is not the best, did not fail and has parameters.
        // Without parameters there would be no curve to take endpoints from.
        return r.first != *fits.best_model && !r.second.failed && !r.second.params.empty();
    });
    // The iterator is dereferenced below, so the test must stop if no second model was fitted.
    ASSERT_NE(other, fits.results.end());
    // The expected values come from a copy of the fits in which the other model is recorded as
    // best. The facade receives the untouched fits and the name as a separate argument, and both
    // routes must give the same estimates.
    ModelFitResults chosen = fits;
    chosen.best_model = other->first;
    const EndpointEstimates by_other = stats.calculate_endpoint(p.prepared, fits, other->first);
    expect_same_estimates(by_other, engine::calculate_point(p.prepared, chosen));
    // Shows that the two models can be told apart on this data. If they gave equal estimates, the
    // check above would also pass for a forwarder that ignored the name and used the recorded
    // model.
    bool differs = false;
    for (std::size_t i = 0; i < best.size(); ++i)
        differs = differs || best[i].estimate != by_other[i].estimate;
    EXPECT_TRUE(differs) << "the named model, not the recorded one, was inverted";

    // No model: every value missing.
    for (const auto& e : stats.calculate_endpoint(p.prepared, fits, std::nullopt))
        EXPECT_FALSE(e.estimate || e.lcl || e.ucl) << e.level;

    const auto interp = stats.calculate_linear_interpolation(p.prepared, 50);
    const auto interp_direct = engine::calculate_linear_interpolation(p.prepared, 50);
    // Both results are optional and are dereferenced on the next line, so both must be present.
    ASSERT_TRUE(interp && interp_direct);
    expect_same_estimates(*interp, *interp_direct);

    const QaQcResult qa = stats.check_control_validity(p.replicate);
    const QaQcResult qa_direct = engine::check_control_validity(std::optional<Table>(p.replicate));
    ASSERT_TRUE(qa.control_n);
    // The control has four replicates in raw_growth. This fixed number catches an error that the
    // comparison of facade and engine would miss if both had it.
    EXPECT_EQ(*qa.control_n, 4);
    EXPECT_EQ(qa.control_cv, qa_direct.control_cv);
    EXPECT_EQ(qa.control_mean, qa_direct.control_mean);
    EXPECT_EQ(qa.warning, qa_direct.warning);
}

// ---------------------------------------------------------------- PDF tables

struct PdfCase {
    // Each case pairs a facade call with the generator call it should turn into. Both draw on a
    // document of their own, and the finished pages are compared.
    const char* what;
    std::function<void(Statis&, pdf::PdfDocument&)> through_facade;
    std::function<void(PDF_Table_Generater&, pdf::PdfDocument&)> direct;
    std::string shown;  // a text the table shows
};

// The input is computed once and given to both sides, so nearly every case tests the drawing
// alone. The descriptive statistics are the exception, since each side computes its own table
// there.
TEST_F(ForwardTest, PdfTableForwardersDrawWhatTheGeneratorDraws)
{
    Prepared p;
    // Used just to prepare input. The facades under test are created inside the loop, so nothing
    // done here can carry over into them.
    Statis helper;
    const Table record = study_record();
    const NumericDataGroup groups = growth_groups();
    const ModelFitResults fits = helper.fit_and_compare_models(p.prepared);
    const EndpointEstimates estimates = helper.calculate_endpoint(p.prepared, fits, fits.best_model);
    const Table transformed = helper.transformation_data(p.prepared).table;
    const NormalityResult normality = helper.normality_test(p.replicate);
    const HomogeneityResult homogeneity = helper.homogeneity_test(p.replicate);
    const Table dunnett = helper.dunnett_multiple_comparison_test(groups);
    const Table bonferroni = helper.ttest_bonferroni(groups);
    const Table grouped = helper.groupby_cal_mean_and_std(p.raw);
    const QaQcResult qa = helper.check_control_validity(p.replicate);
    // The control against dose 10, since a limit test compares two groups.
    const Table limit = helper.mann_whitney_u_test({groups[0], groups[2]});
    const Table percent = helper
                              .calculate_quantal_percentage(Table::from_rows(
                                  {"Dose", "No. Exposed", "No. Dead"},
                                  {{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell(10), Cell(4)}}))
                              .table;
    const Table point = Table::from_rows({"Dose", "Mortality (%)"}, {{Cell("Control"), Cell("10.0")}});
    // Two sub-tables with no heading in common. The case that asks for index 1 looks for "std
    // err", which occurs only in the second, so drawing the first one instead would be noticed.
    const PDF_Table_Generater::RegressionSummary regression = {
        {{"Dep. Variable:", "y", "R-squared:", "0.912"}}, {{"", "coef", "std err"}, {"const", "1.2000", "0.3000"}}};

    const std::vector<PdfCase> cases = {
        {"data summary",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_quantitative_transpose_summary_table(d, &p.summary, "Growth", "mg/L"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_transpose_summary_table(d, p.summary, "Growth", "mg/L"); },
         "Table. Data Summary for Growth"},
        {"transformed summary",
         [&](Statis& s, pdf::PdfDocument& d) {
             // No unit is passed here. The study record goes in by address, so it must stay alive
             // until the loop below has run.
             s.pdf_transformation_summary_table(d, &transformed, "Growth", &record, {}, true, "log");
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_transformed_summary_table(d, transformed, "Growth", &record, {}, true, "log");
         },
         "(nan: not-a-number)"},
        {"grouped mean and SD, algae note",
         [&](Statis& s, pdf::PdfDocument& d) {
             s.pdf_draw_groupby_mean_sd_table(d, {40, 40, 40}, grouped, "Table 3. Biomass", "cells/mL", true);
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.draw_groupby_mean_sd_table(d, {40, 40, 40}, grouped, "Table 3. Biomass", "cells/mL", true);
         },
         "0-hour: Nominal initial biomass, SD: Standard Deviation"},
        {"limit test, rank form",
         [&](Statis& s, pdf::PdfDocument& d) { s.create_pdf_limit_test_table(d, limit, "Limit test", "Mann-Whitney U"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.create_pdf_limit_test_table(d, limit, "Limit test", "Mann-Whitney U");
         },
         "Limit test"},
        {"quantal proportions",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_quantal_proportion_summary_table(d, percent, "No. Dead"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_quantal_proportion_summary_table(d, percent, "No. Dead"); },
         "Table 1. Raw Data and Calculated Proportion for No. Dead"},
        {"outlier screen",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_outlier_report(d, Table(), kDataTypeContinuous); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_outlier_report(d, Table(), kDataTypeContinuous); },
         "Step 1. Outlier Detection (Data QA/QC) Analysis"},
        {"descriptive statistics",
         [&](Statis& s, pdf::PdfDocument& d) {
             // The facade computes its table here while the direct side asks the engine, so this
             // case covers the computation as well as the drawing. The expected unit comes from
             // the study record, because no other argument mentions one.
             s.pdf_descriptive_statistics_table(
                 d, s.calculate_descriptive_statistics(kDataTypeContinuous, {"Control", "1"}, {{1, 2, 3}, {2, 3, 5}}, {}, {},
                                                       std::nullopt),
                 kDataTypeContinuous, "Growth", &record);
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_descriptive_statistics_table(
                 d, p.engine.calculate_descriptive_statistics(kDataTypeContinuous, {"Control", "1"},
                                                              {{1, 2, 3}, {2, 3, 5}}, {}, {}, std::nullopt),
                 kDataTypeContinuous, "Growth", &record);
         },
         "(Unit: mg/L)"},
        {"point-estimate summary",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_point_summary_table(d, point, "Table 2. Data", "(Unit: mg/L)"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_point_summary_table(d, point, "Table 2. Data", "(Unit: mg/L)"); },
         "Mortality (%)"},
        {"normality",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_draw_normality_table(d, normality.table, normality.text, "Normality"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_draw_normality_table(d, normality.table, normality.text, "Normality");
         },
         "Normality"},
        {"homogeneity",
         [&](Statis& s, pdf::PdfDocument& d) {
             s.pdf_draw_homogeneity_table(d, homogeneity.table, homogeneity.text, "Homogeneity");
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_draw_homogeneity_table(d, homogeneity.table, homogeneity.text, "Homogeneity");
         },
         "Homogeneity"},
        {"post-hoc table",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_draw_post_hoc_table(d, dunnett, "Table 5. Dunnett", "dunnett"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_post_hoc_table(d, dunnett, "Table 5. Dunnett"); },
         "Table 5. Dunnett"},
        {"NOEC and LOEC",
         [&](Statis& s, pdf::PdfDocument& d) {
             // The facade takes the same arguments as the generator method, whose name is much
             // longer. The two are linked by nothing but this call, so the comparison is what ties
             // them together.
             s.pdf_draw_noec_loec_table(d, dunnett, groups, &record, "dunnett", "Table 6. NOEC/LOEC");
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.multiple_generate_and_draw_noec_loec_table(d, dunnett, groups, &record, "dunnett", "Table 6. NOEC/LOEC");
         },
         "Table 6. NOEC/LOEC"},
        {"NOEC and LOEC, algae context",
         [&](Statis& s, pdf::PdfDocument& d) {
             // The title is left empty, so the table falls back to the heading "Table. NOEC and
             // LOEC". The context comes last, and a forwarder that dropped it would still compile
             // if the parameter had a default.
             s.pdf_draw_noec_loec_table(d, dunnett, groups, &record, "dunnett", {}, std::string("algae"));
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.multiple_generate_and_draw_noec_loec_table(d, dunnett, groups, &record, "dunnett", {}, std::string("algae"));
         },
         "Table. NOEC and LOEC"},
        {"QA/QC", [&](Statis& s, pdf::PdfDocument& d) { s.pdf_qa_qc_table(d, qa, "Table 7. Control QA"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_qa_qc_table(d, qa, "Table 7. Control QA"); },
         "Table 7. Control QA"},
        {"methodology guide",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_interpretation_guide(d, fits, fits.best_model); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_interpretation_guide(d, fits, fits.best_model); },
         "Methodology & Interpretation Guide"},
        {"model comparison",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_model_comparison_table(d, fits, fits.best_model, "Growth"); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_model_comparison_table(d, fits, fits.best_model, "Growth"); },
         *fits.best_model},
        {"IC10 to IC90 with another prefix",
         [&](Statis& s, pdf::PdfDocument& d) {
             // The label "ErC50" is put together from the prefix given here and the level 50, so
             // finding it shows that the prefix reached the table.
             s.pdf_10_90_endpoint_table(d, estimates, "Table 8. ErCx", "Estimates from the model.", "mg/L", "ErC", true);
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_10_90_endpoint_table(d, estimates, "Table 8. ErCx", "Estimates from the model.", "mg/L", "ErC", true);
         },
         "ErC50"},
        {"x50 with limits",
         [&](Statis& s, pdf::PdfDocument& d) {
             // The estimate and its two limits are three different numbers. If the forwarder
             // swapped any two of them, the page would change.
             s.pdf_50_endpoint_table(d, 12.5, std::string("Probit"), "ug/L", "EC", "Table 9. EC50", 10.25, 15.75);
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_50_endpoint_table(d, 12.5, std::string("Probit"), "ug/L", "EC", "Table 9. EC50", 10.25, 15.75);
         },
         "Table 9. EC50"},
        {"regression summary, second sub-table only",
         [&](Statis& s, pdf::PdfDocument& d) { s.pdf_statsmodels_summary_table(d, regression, "Table 10. Fit", {1}); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_statsmodels_summary_table(d, regression, "Table 10. Fit", {1}); },
         "std err"},
        {"endpoint table with the interpretation note after a significant omnibus test",
         [&](Statis& s, pdf::PdfDocument& d) {
             // The facade also takes the groups and a null argument that the generator has no
             // place for. The fourth argument marks the data as transformed, which is why the
             // expected title says "transformed Growth". The last one reports a significant
             // omnibus test.
             s.pdf_multi_comparison_endpoint_table(d, "Growth", kTestBonferroni, true, groups, bonferroni, nullptr, "Vehicle",
                                                   true);
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_multi_comparison_endpoint_table(d, "Growth", kTestBonferroni, true, bonferroni, "Vehicle", true);
         },
         "Table 1. Post Hoc Analytical Method: T-Test with Bonferroni Adjustment on the transformed Growth."},
    };
    // Facade, generator and both reports are new for each case, so page position, numbering and
    // other state cannot leak from one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Statis stats;
        PdfReport through, direct;
        PDF_Table_Generater gen;
        c.through_facade(stats, through);
        c.direct(gen, direct);
        const std::string text = pdf_text(through);
        // Checked as well as the equality below, because two pages that are both blank would be
        // equal too.
        EXPECT_TRUE(contains(text, c.shown)) << text;
        // Compares the lists of pages, so a different number of pages fails as well as a different
        // content.
        EXPECT_EQ(pdf_pages(through), pdf_pages(direct));
    }
}

// The facade gets the name as a caller would write it, and the generator gets the report form
// directly. Equal pages show that the facade translated the name before passing it on.
TEST_F(ForwardTest, PdfEndpointTableShowsTheTestNameInItsReportForm)
{
    // No dose differs from the control after a significant omnibus test, so
    // the interpretation note of the test's kind is drawn: the report form
    // of the name decides which note it is.
    struct Case {
        // The name handed to the facade. For the Wilcoxon test and the Bonferroni t-tests it
        // already is the report form, so these two cases check that such names are left alone.
        const char* given;
        // The name handed to the generator, which must also appear in the title of the table.
        const char* shown;
        const char* note;  // the interpretation note's title
    };
    // Two different inputs lead to the same Steel name, and so to the same note. The rank test
    // titles are given only up to the slash, so the check covers their beginning and leaves the
    // rest open.
    const std::vector<Case> cases = {
        {"Steel", "Steel's Many-One Rank Test", "Interpretation Note: Kruskal-Wallis Significant / "},
        {"Kruskal-Wallis then Steel", "Steel's Many-One Rank Test", "Interpretation Note: Kruskal-Wallis Significant / "},
        {"Dunnett Test", "Dunnett's Multiple Comparison Test",
         "Interpretation Note: ANOVA Significant / Dunnett Post-hoc Non-significant"},
        {"Wilcoxon Rank Sum Test", "Wilcoxon Rank Sum Test", "Interpretation Note: Kruskal-Wallis Significant / "},
        {"T-Test with Bonferroni Adjustment", "T-Test with Bonferroni Adjustment",
         "Interpretation Note: ANOVA Significant / Bonferroni Post-hoc Non-significant"},
    };
    const NumericDataGroup groups = growth_groups();
    Statis helper;
    // One result serves each name in the list, because the subject is the wording and not the
    // statistics.
    const Table result = helper.steel_many_one_rank_test(groups);
    // The note looked for below depends on no dose being significant. If the fixture changed and
    // one were, the test should stop here and not fail later over a missing note.
    ASSERT_TRUE(all_results_non_significant(result));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        Statis stats;
        PdfReport through, direct;
        PDF_Table_Generater gen;
        // The title below reads "on the Growth." without "transformed", because the argument after
        // the name is false. The final true stands for the significant omnibus test.
        stats.pdf_multi_comparison_endpoint_table(through, "Growth", c.given, false, groups, result, nullptr, "control",
                                                  true);
        gen.pdf_multi_comparison_endpoint_table(direct, "Growth", c.shown, false, result, "control", true);
        EXPECT_EQ(pdf_pages(through), pdf_pages(direct));
        const std::string text = pdf_text(through);
        EXPECT_TRUE(contains(text, std::string("Post Hoc Analytical Method: ") + c.shown + " on the Growth.")) << text;
        EXPECT_TRUE(contains(text, c.note)) << text;
    }
}

// When no table is passed, the facade works from the data it was constructed with. The three
// blocks cover the raw data, the prepared data and a facade that has neither.
TEST_F(ForwardTest, SummariesWithoutTheirTableUseTheFacadeData)
{
    Prepared p;
    {
        // Given the raw rows, since the summary is computed from those. The call below passes
        // nothing but the document, so the table, the endpoint name and the unit all have to be
        // filled in.
        Statis stats(p.raw);
        PdfReport through, direct;
        PDF_Table_Generater gen;
        stats.pdf_quantitative_transpose_summary_table(through);
        // Spells out what the facade must supply by itself: the engine's summary of the same raw
        // data, and the default texts for endpoint and unit.
        gen.pdf_transpose_summary_table(direct, p.engine.quantitative_transpose_summary_data(p.raw), "Unknown Endpoint",
                                        "N/A");
        EXPECT_EQ(pdf_pages(through), pdf_pages(direct));
        const std::string text = pdf_text(through);
        EXPECT_TRUE(contains(text, "Table. Data Summary for Unknown Endpoint")) << text;
        EXPECT_TRUE(contains(text, "1000")) << "the facade's own doses are summarised";
    }
    {
        // This one holds the prepared table and not the raw rows, because prepared data is what
        // the transformation takes as input.
        Statis stats(p.prepared);
        PdfReport through, direct;
        PDF_Table_Generater gen;
        // The null table makes the facade transform its own data. The generator below is given the
        // same transformation, computed by the engine.
        stats.pdf_transformation_summary_table(through, nullptr, "Growth");
        gen.pdf_transformed_summary_table(direct, p.engine.transformation_data(p.prepared).table, "Growth");
        EXPECT_EQ(pdf_pages(through), pdf_pages(direct));
        EXPECT_TRUE(contains(pdf_text(through), "Mean"));
    }
    {
        // Nothing to summarise: a clear error, nothing drawn.
        Statis stats;
        PdfReport report;
        // Taken after the page was opened, so that the comparison at the end shows whether either
        // refused call wrote anything before it threw.
        const std::string before = pdf_text(report);
        EXPECT_THROW(stats.pdf_quantitative_transpose_summary_table(report), std::invalid_argument);
        EXPECT_THROW(stats.pdf_transformation_summary_table(report), std::invalid_argument);
        EXPECT_EQ(pdf_text(report), before);
    }
}

// ---------------------------------------------------------------- Word or PDF

TEST_F(ForwardTest, DecisionFlowAndOmnibusTableFollowTheReportKind)
{
    const NumericDataGroup groups = growth_groups();
    Statis helper;
    const Table anova = helper.perform_one_way_anova(groups);
    // One facade call with two expected outcomes. The method serves both kinds of report, whatever
    // its prefix says, and the target it receives decides which generator does the work.
    struct Section {
        const char* what;
        std::function<void(Statis&, ReportTarget&)> through_facade;
        std::function<void(PDF_Table_Generater&, pdf::PdfDocument&)> pdf;
        std::function<void(Word_Table_Generator&)> word;
        std::string shown;
    };
    const std::vector<Section> sections = {
        {"decision flow",
         [&](Statis& s, ReportTarget& r) {
             // The flags and names follow one another without labels, so the direct PDF and Word
             // calls below have to repeat them in exactly this order.
             s.pdf_hypothesis_decision_flow(r, "Growth", false, true, true, std::string("log"), true, kTestDunnett);
         },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) {
             g.pdf_statistical_decision_tree_explanation(d, "Growth", false, true, true, std::string("log"), true,
                                                         kTestDunnett);
         },
         [&](Word_Table_Generator& g) {
             g.word_statistical_decision_tree_explanation("Growth", false, true, true, std::string("log"), true,
                                                          kTestDunnett);
         },
         "Statistical Analysis Procedure & Decision Tree"},
        {"omnibus table",
         [&](Statis& s, ReportTarget& r) { s.pdf_omnibus_table(r, "Growth", false, anova, kOmnibusAnova); },
         [&](PDF_Table_Generater& g, pdf::PdfDocument& d) { g.pdf_omnibus_table(d, "Growth", false, anova, kOmnibusAnova); },
         [&](Word_Table_Generator& g) { g.word_omnibus_table("Growth", false, anova, kOmnibusAnova); },
         "Table 1. One-Way ANOVA on the Growth data."},
    };
    // Each section is drawn twice, into a PDF report and into a Word report, each time with a new
    // facade. The Word binding therefore cannot influence the PDF run.
    for (const auto& s : sections) {
        SCOPED_TRACE(s.what);
        {
            Statis stats;
            PdfReport through, direct;
            PDF_Table_Generater gen;
            s.through_facade(stats, through);
            s.pdf(gen, direct);
            EXPECT_TRUE(contains(pdf_text(through), s.shown));
            EXPECT_EQ(pdf_pages(through), pdf_pages(direct));
        }
        {
            Statis stats;
            WordReport through, direct;
            // A Word section needs its document bound first. The second argument makes the report
            // the source of table numbers, and the direct generator is set up in the same way, so
            // the numbers match on both sides.
            stats.set_word_document(through.doc, &through);
            Word_Table_Generator gen(direct.doc, &direct);
            s.through_facade(stats, through);
            s.word(gen);
            EXPECT_TRUE(contains(word_text(through.doc), s.shown)) << word_text(through.doc);
            EXPECT_EQ(word_body_xml(through.doc), word_body_xml(direct.doc));
        }
    }
}

// ---------------------------------------------------------------- Word tables

struct WordCase {
    // The same shape as the PDF cases, except that the Word generator already holds its document
    // and the facade call may need to be told which report it is for.
    const char* what;
    // The report is passed to each case, but only the calls that take a target use it: post-hoc,
    // omnibus, endpoint and NOEC. The others leave the parameter unnamed and write to the bound
    // document.
    std::function<void(Statis&, ReportTarget&)> through_facade;
    std::function<void(Word_Table_Generator&)> direct;
    std::string shown;
};

// Builds the list for two tests, one with a bound document and one without. The list outlives this
// function, so its lambdas hold copies of what they use, including the fits, which come in by
// reference.
std::vector<WordCase> word_cases(const Prepared& p, const ModelFitResults& fits)
{
    // Static because the lambdas pass its address. A static is not copied into the closures, so
    // they all refer to this one object, which stays valid after the function returns.
    static const Table record = study_record();
    Statis helper;
    const NumericDataGroup groups = growth_groups();
    const EndpointEstimates estimates = helper.calculate_endpoint(p.prepared, fits, fits.best_model);
    const Table transformed = helper.transformation_data(p.prepared).table;
    const NormalityResult normality = helper.normality_test(p.replicate);
    const HomogeneityResult homogeneity = helper.homogeneity_test(p.replicate);
    const Table dunnett = helper.dunnett_multiple_comparison_test(groups);
    // The endpoint case expects the plain name "Steel" in its Word title. The PDF counterpart
    // writes "Steel's Many-One Rank Test", so the two kinds of report differ here and the cases
    // keep it that way.
    const Table steel = helper.steel_many_one_rank_test(groups);
    const Table anova = helper.perform_one_way_anova(groups);
    const Table grouped = helper.groupby_cal_mean_and_std(p.raw);
    const QaQcResult qa = helper.check_control_validity(p.replicate);
    // The control against dose 10 again, this time with the t-test, whereas the PDF case draws the
    // rank form.
    const Table limit = helper.ttest({groups[0], groups[2]});
    const Table percent = helper
                              .calculate_quantal_percentage(Table::from_rows(
                                  {"Dose", "No. Exposed", "No. Dead"},
                                  {{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell(10), Cell(4)}}))
                              .table;
    const Table descriptive = helper.calculate_descriptive_statistics(kDataTypeContinuous, {"Control", "1"},
                                                                      {{1, 2, 3}, {2, 3, 5}}, {}, {}, std::nullopt);
    const PDF_Table_Generater::RegressionSummary regression = {
        {{"Dep. Variable:", "y", "R-squared:", "0.912"}}, {{"", "coef", "std err"}, {"const", "1.2000", "0.3000"}}};
    // A local copy, so the closure that needs the summary holds this one table. Naming p.summary
    // inside it would copy the whole fixture instead.
    const Table summary = p.summary;

    using S = Statis;
    using G = Word_Table_Generator;
    using R = ReportTarget;
    // Several facade calls leave out trailing arguments that the generator call spells out, so
    // those cases check the facade's defaults too. The decision narrative, for example, passes
    // three arguments, and the generator gets four more: false, no transformation, false and
    // "Unknown". The regression summary leaves out the selection, which must then mean sub-tables
    // 0 and 1.
    return {
        {"data summary", [=](S& s, R&) { s.word_transpose_summary_table(summary, "Growth", "mg/L", {}, true, "Table 1. Raw"); },
         [=](G& g) { g.word_transpose_summary_table(summary, "Growth", "mg/L", {}, true, "Table 1. Raw"); }, "Table 1. Raw"},
        {"transformed summary",
         [=](S& s, R&) { s.word_transformed_summary_table(transformed, "Growth", &record, {}, false, "log", "Table 2. Log"); },
         [=](G& g) { g.word_transformed_summary_table(transformed, "Growth", &record, {}, false, "log", "Table 2. Log"); },
         "Table 2. Log"},
        {"normality", [=](S& s, R&) { s.word_draw_normality_table(normality.table, normality.text, "Normality"); },
         [=](G& g) { g.word_draw_normality_table(normality.table, normality.text, "Normality"); }, "Final decision"},
        {"homogeneity", [=](S& s, R&) { s.word_draw_homogeneity_table(homogeneity.table, homogeneity.text, "Levene"); },
         [=](G& g) { g.word_draw_homogeneity_table(homogeneity.table, homogeneity.text, "Levene"); }, "Levene"},
        {"grouped mean and SD, algae note",
         [=](S& s, R&) { s.word_draw_groupby_mean_sd_table({}, grouped, "Table 3. Means", "mg/L", true); },
         [=](G& g) { g.word_draw_groupby_mean_sd_table({}, grouped, "Table 3. Means", "mg/L", true); },
         "0-hour: Nominal initial biomass"},
        {"limit test", [=](S& s, R&) { s.word_create_limit_test_table(limit, "Limit test"); },
         [=](G& g) { g.word_create_limit_test_table(limit, "Limit test"); }, "Limit test"},
        {"quantal proportions", [=](S& s, R&) { s.word_quantal_proportion_summary_table(percent, "No. Dead"); },
         [=](G& g) { g.word_quantal_proportion_summary_table(percent, "No. Dead"); }, "No. Dead"},
        {"outlier screen", [=](S& s, R&) { s.word_outlier_report(Table(), kDataTypeQuantal); },
         [=](G& g) { g.word_outlier_report(Table(), kDataTypeQuantal); },
         "Outlier detection is not applicable for Quantal (Proportional) Data."},
        {"descriptive statistics",
         [=](S& s, R&) { s.word_descriptive_statistics_table(descriptive, kDataTypeContinuous, "Growth", &record); },
         [=](G& g) { g.word_descriptive_statistics_table(descriptive, kDataTypeContinuous, "Growth", &record); },
         "(Unit: mg/L)"},
        {"decision narrative",
         [=](S& s, R&) { s.word_statistical_decision_tree_explanation("Growth", true, false); },
         [=](G& g) { g.word_statistical_decision_tree_explanation("Growth", true, false, false, std::nullopt, false, "Unknown"); },
         "Statistical Analysis Procedure & Decision Tree"},
        {"post-hoc table", [=](S& s, R& r) { s.word_draw_post_hoc_table(r, dunnett, "Table 4. Dunnett", "dunnett"); },
         [=](G& g) { g.word_post_hoc_table(dunnett, "Table 4. Dunnett"); }, "Table 4. Dunnett"},
        {"omnibus table", [=](S& s, R& r) { s.word_omnibus_table(r, "Growth", true, anova, kOmnibusAnova); },
         [=](G& g) { g.word_omnibus_table("Growth", true, anova, kOmnibusAnova); }, "transformed Growth"},
        {"endpoint table, test name unchanged",
         [=](S& s, R& r) { s.word_multi_comparison_endpoint_table(r, "Growth", "Steel", false, groups, steel, nullptr, "Vehicle"); },
         [=](G& g) { g.word_multi_comparison_endpoint_table("Growth", "Steel", false, steel, "Vehicle", false); },
         "Post Hoc Analytical Method: Steel on the Growth data."},
        {"NOEC and LOEC",
         [=](S& s, R& r) { s.word_draw_noec_loec_table(r, dunnett, groups, &record, "dunnett", "Table 5. NOEC"); },
         [=](G& g) { g.word_multiple_generate_and_draw_noec_loec_table(dunnett, groups, &record, "dunnett", "Table 5. NOEC"); },
         "Table 5. NOEC"},
        {"QA/QC", [=](S& s, R&) { s.word_qa_qc_table(qa, "Control QA"); }, [=](G& g) { g.word_qa_qc_table(qa, "Control QA"); },
         "Control QA"},
        {"methodology guide", [=](S& s, R&) { s.word_interpretation_guide(fits, fits.best_model); },
         [=](G& g) { g.word_interpretation_guide(fits, fits.best_model); }, "Methodology & Interpretation Guide"},
        {"model comparison", [=](S& s, R&) { s.word_model_comparison_table(fits, fits.best_model, "Growth", "Models"); },
         [=](G& g) { g.word_model_comparison_table(fits, fits.best_model, "Growth", "Models"); }, "Models"},
        {"IC10 to IC90", [=](S& s, R&) { s.word_10_90_endpoint_table(estimates, "Endpoints", "Note.", "mg/L", "EyC"); },
         [=](G& g) { g.word_10_90_endpoint_table(estimates, "Endpoints", "Note.", "mg/L", "EyC", false); }, "EyC50"},
        {"x50", [=](S& s, R&) { s.word_50_endpoint_table(3.25, std::nullopt, "mg/L", "LD", "LD50 table", 2.5, 4.0); },
         [=](G& g) { g.word_50_endpoint_table(3.25, std::nullopt, "mg/L", "LD", "LD50 table", 2.5, 4.0); }, "LD50 table"},
        {"regression summary", [=](S& s, R&) { s.word_statsmodels_summary_table(regression, "Fit"); },
         [=](G& g) { g.word_statsmodels_summary_table(regression, "Fit", {0, 1}); }, "R-squared:"},
    };
}

// Runs the shared list with a bound document and expects the same markup and the same count of
// table numbers as from the generator alone.
TEST_F(ForwardTest, WordForwardersWriteWhatTheGeneratorWrites)
{
    Prepared p;
    // The temporary facade is gone after this line. The fits are kept by value, so they do not
    // depend on it.
    const ModelFitResults fits = Statis().fit_and_compare_models(p.prepared);
    for (const auto& c : word_cases(p, fits)) {
        SCOPED_TRACE(c.what);
        Statis stats;
        WordReport through, direct;
        // Must come before the facade call. Without a bound document the call would write nothing,
        // and the check for the expected text would fail.
        stats.set_word_document(through.doc, &through);
        Word_Table_Generator gen(direct.doc, &direct);
        c.through_facade(stats, through);
        c.direct(gen);
        EXPECT_TRUE(contains(word_text(through.doc), c.shown)) << word_text(through.doc);
        EXPECT_EQ(word_body_xml(through.doc), word_body_xml(direct.doc));
        // Equal markup alone would not show a number that was taken from the report and never
        // written.
        EXPECT_EQ(through.tables, direct.tables) << "the report numbers the tables";
    }
}

// Runs the same list with no document bound. Each call has to return quietly, without throwing,
// writing or using up a table number.
TEST_F(ForwardTest, WordForwardersDoNothingWhileNoDocumentIsBound)
{
    Prepared p;
    const ModelFitResults fits = Statis().fit_and_compare_models(p.prepared);
    Statis stats;
    WordReport report;  // never bound
    const std::string empty_body = word_body_xml(report.doc);
    for (const auto& c : word_cases(p, fits)) {
        SCOPED_TRACE(c.what);
        // Some cases hand over this report as their target, and even then nothing may be written,
        // because it was never bound.
        EXPECT_NO_THROW(c.through_facade(stats, report));
    }
    // This method returns a pointer to its table, so with no document the answer is null and
    // callers have to expect that.
    EXPECT_EQ(stats.word_transformed_summary_table(p.summary), nullptr);
    EXPECT_EQ(word_body_xml(report.doc), empty_body);
    EXPECT_EQ(report.tables, 0);
}

// A section that names its target must be meant for the bound report. If it is not, the facade
// throws, because carrying on would put the section into the wrong document.
TEST_F(ForwardTest, WordSectionsForAnotherReportAreRefused)
{
    const NumericDataGroup groups = growth_groups();
    Statis helper;
    const Table anova = helper.perform_one_way_anova(groups);
    const Table dunnett = helper.dunnett_multiple_comparison_test(groups);
    const Table record = study_record();

    Statis stats;
    WordReport bound, other;
    stats.set_word_document(bound.doc, &bound);
    const std::string before = word_body_xml(bound.doc);
    // These four methods take a target, so they are the ones that can notice a mismatch. The other
    // Word methods have no target to compare.
    EXPECT_THROW(stats.word_omnibus_table(other, "Growth", false, anova, kOmnibusAnova), std::logic_error);
    EXPECT_THROW(stats.word_draw_post_hoc_table(other, dunnett, "Title"), std::logic_error);
    EXPECT_THROW(stats.word_multi_comparison_endpoint_table(other, "Growth", kTestDunnett, false, groups, dunnett),
                 std::logic_error);
    EXPECT_THROW(stats.word_draw_noec_loec_table(other, dunnett, groups, &record), std::logic_error);
    // The refusal must come before any writing. The bound document is compared with its state
    // before the calls, and the other one, which was never touched, with that of a newly made
    // report.
    EXPECT_EQ(word_body_xml(bound.doc), before);
    EXPECT_EQ(word_body_xml(other.doc), word_body_xml(WordReport().doc));

    // The bound report's own call goes through.
    stats.word_omnibus_table(bound, "Growth", false, anova, kOmnibusAnova);
    EXPECT_TRUE(contains(word_text(bound.doc), "One-Way ANOVA on the Growth data."));
}

// ---------------------------------------------------------------- graphs

bool is_png(const std::optional<QByteArray>& image)
{
    // Checks that an image is present and that it starts with the eight-byte signature of a PNG
    // file. Tests use it as a fatal check before they dereference the image.
    return image && image->startsWith("\x89PNG\r\n\x1a\n");
}

// Compares image bytes with those of a separate renderer, which requires that drawing the same
// figure twice gives the same file. Where a changed argument should show, a second image must
// differ.
TEST_F(ForwardTest, GraphForwardersReturnTheRenderersImages)
{
    Prepared p;
    Statis stats;
    Draw_Graph graph;
    const ModelFitResults fits = stats.fit_and_compare_models(p.prepared);

    const auto bars = stats.multiple_hypothesis_endpoint_graph(p.raw, "Growth", "ug/L", "Growth rate");
    ASSERT_TRUE(is_png(bars));
    EXPECT_EQ(*bars, *graph.multiple_hypothesis_endpoint_graph(p.raw, "Growth", "ug/L", "Growth rate"));
    EXPECT_NE(*bars, *graph.multiple_hypothesis_endpoint_graph(p.raw, "Growth", "ug/L", "Other label"))
        << "the label reaches the figure";

    const auto curve = stats.plot_nonlinear_model(p.summary, &fits, fits.best_model, "mg/L");
    ASSERT_TRUE(is_png(curve));
    // The facade call leaves out the axis label, and the renderer is given "Response", so the
    // equality also checks the facade's default.
    EXPECT_EQ(*curve, *graph.plot_nonlinear_model(p.summary, &fits, fits.best_model, "mg/L", "Response"));
    // A threshold above the best R2 draws the interpolation line instead.
    const auto line = stats.plot_nonlinear_model(p.summary, &fits, fits.best_model, "mg/L", "Response", 1.01);
    ASSERT_TRUE(is_png(line));
    // R2 cannot exceed 1, so a threshold of 1.01 is out of reach for any model. The image has to
    // differ from the curve above, or the threshold had no effect.
    EXPECT_NE(*line, *curve);
    EXPECT_EQ(*line, *graph.plot_nonlinear_model(p.summary, &fits, fits.best_model, "mg/L", "Response", 1.01));
    // Without data there is nothing to plot, and the result is an empty optional.
    EXPECT_FALSE(stats.plot_nonlinear_model(std::nullopt, &fits, fits.best_model));

    // The control grows fourfold between readings, from 5000 to 320000, and dose 3.2 threefold,
    // from 5000 to 135000. Both start from the same value, so the two curves separate over time.
    const Table biomass = Table::from_rows(
        {"Dose", "0-hours", "24-hours", "48-hours", "72-hours"},
        {{Cell("Control"), Cell(5000.0), Cell(20000.0), Cell(80000.0), Cell(320000.0)},
         {Cell("3.2"), Cell(5000.0), Cell(15000.0), Cell(45000.0), Cell(135000.0)}});
    const auto growth = stats.plot_algae_growth_curve(biomass);
    ASSERT_TRUE(is_png(growth));
    // The unit and the axis label that the facade call omitted are written out here.
    EXPECT_EQ(*growth, *graph.plot_algae_growth_curve(biomass, "mg/L", "Biomass (cells/mL)"));
}

// ---------------------------------------------------------------- comparison flows

// A comparison report whose assumption tests are the engine's, run on its
// replicate table, and whose flow callbacks go through its facade.
struct FlowReport : ComparisonReportCallbacks {
    // Selects the family of comparison functions that the callbacks below go to. It is set once,
    // by the constructor.
    bool two_group = false;
    ReportPdfDocument pdf;
    Statis statis;
    Table replicates;
    // A log of the table callbacks in the order they arrive. It is compared as a whole, so a
    // missing, extra or reordered call shows.
    std::vector<std::string> drawn;

    // The page is opened here because the flow draws its narrative straight into this document,
    // while the table callbacks only write to the log.
    explicit FlowReport(Table reps, bool two) : two_group(two), replicates(std::move(reps)) { pdf.add_page(); }

    pdf::PdfDocument* pdf_document() override { return &pdf; }
    std::string data_type() const override { return kDataTypeContinuous; }
    std::string header_name() const override { return "Growth"; }
    std::string original_ctrl_name() const override { return "Control"; }
    // No transformation was applied, in line with the transformed callbacks below, which work on
    // the untransformed data.
    std::optional<std::string> applied_transformation_method() const override { return std::nullopt; }
    Statis& stats() override { return statis; }
    NormalityResult normality_test() override { return statis.normality_test(replicates); }
    HomogeneityResult homogeneity_test() override { return statis.homogeneity_test(replicates); }
    // The tests after transformation return the same results as those before it. Data that fail an
    // assumption therefore fail it again, and no transformation can rescue them, so the chosen
    // test depends on the replicate table alone.
    NormalityResult transformed_normality_test() override { return statis.normality_test(replicates); }
    HomogeneityResult transformed_homogeneity_test() override { return statis.homogeneity_test(replicates); }
    Table statistical_prepare_analysis_data() override { return replicates; }
    Table transformed_hypothesis_prepare_analysis_data() override { return replicates; }
    // Control passes back and forth here: the facade hands the report to the flow, the flow asks
    // the report for a choice, and the report asks its own facade again.
    TestChoice choose_test_method() override
    {
        return two_group ? statis.two_comparison_choose_test_method(*this)
                         : statis.multi_comparison_choose_test_method(*this);
    }
    // Uses the same switch as the choice of test, so that the data and the chosen test come from
    // the same family.
    TestData use_data() override
    {
        return two_group ? statis.two_comparison_use_data(*this) : statis.multi_comparison_use_data(*this);
    }
    NumericDataGroup create_numeric_data_group(const Table& t) override
    {
        return statis.multi_comparison_create_numeric_data_group(t);
    }
    // Writes a log entry in place of a table: heading, test name and number of result rows. The
    // unnamed flag is not recorded.
    void pdf_omnibus_table(const std::string& h, bool, const Table& r, const std::string& test) override
    {
        drawn.push_back("omnibus " + h + " " + test + " rows " + std::to_string(r.row_count()));
    }
    // Records the number of groups too, and adds a suffix when the omnibus test was significant,
    // so the log shows which way the flow went.
    void pdf_endpoint_table(const std::string& h, const std::string& test, bool, const NumericDataGroup& g,
                            const Table& r, bool significant) override
    {
        drawn.push_back("endpoint " + h + " " + test + " groups " + std::to_string(g.size()) + " rows " +
                        std::to_string(r.row_count()) + (significant ? " after a significant omnibus" : ""));
    }
    // The groups are left unnamed and unlogged. The entry carries the test name, which the
    // two-group check at the end of the test looks for.
    void pdf_two_group_comparison_table(const std::string& h, const std::string& test, bool, const NumericDataGroup&,
                                        const Table& r) override
    {
        drawn.push_back("two-group " + h + " " + test + " rows " + std::to_string(r.row_count()));
    }
};

// Runs choice, data and final test for each case on two equal reports, once through the facade and
// once through the free functions, and then compares results, logs and pages.
TEST_F(ForwardTest, ComparisonFlowsRunThroughTheFacade)
{
    Prepared p;
    // An unbalanced copy with one dose far more variable than the others.
    Table unequal = p.replicate;
    // The cells are set by position below, so the test stops if the table does not have a dose
    // column followed by four replicates.
    ASSERT_EQ(unequal.column_count(), 5u) << "Dose and four replicates";
    const std::size_t last = unequal.row_count() - 1;
    // Makes sure that the last row is the highest dose, since that is the one about to be changed.
    ASSERT_EQ(unequal.at(last, 0).display_text(), "1000");
    // Values of 0.1, 25 and 60 replace a group that lay between 0.8 and 1.2. The empty fourth cell
    // leaves this dose three replicates against four elsewhere, which makes the design unbalanced.
    unequal.set(last, 1, Cell(0.1));
    unequal.set(last, 2, Cell(25.0));
    unequal.set(last, 3, Cell(60.0));
    unequal.set(last, 4, Cell());

    struct Case {
        const char* what;
        Table replicates;
        bool two_group;
        // Written out in each case, because comparing facade and engine alone would not notice if
        // both chose the wrong test.
        std::string expected_test;
    };
    // Normal and homogeneous data lead to the parametric tests, Dunnett or Student. The changed
    // table leads to the rank tests, Wilcoxon or Mann-Whitney.
    const std::vector<Case> cases = {
        {"multi-group, normal and homogeneous, balanced", p.replicate, false, kTestDunnett},
        {"multi-group, unequal variances, unbalanced", unequal, false, kTestWilcoxon},
        {"two-group, normal and homogeneous", p.replicate, true, kTestStudent},
        {"two-group, unequal variances", unequal, true, kTestMannWhitney},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each side has its own log and document. Both reports then go through the same calls in
        // the same order, which matters because whatever the calls leave behind is compared at the
        // end.
        FlowReport through(c.replicates, c.two_group), direct(c.replicates, c.two_group);

        // The facade used is the one inside the report, and the report is also the argument, so
        // facade and callbacks share one object.
        const TestChoice choice = c.two_group ? through.statis.two_comparison_choose_test_method(through)
                                              : through.statis.multi_comparison_choose_test_method(through);
        const TestChoice expected = c.two_group ? two_comparison_choose_test_method(direct)
                                                : multi_comparison_choose_test_method(direct);
        EXPECT_EQ(choice.test_name, c.expected_test);
        EXPECT_EQ(choice.test_name, expected.test_name);
        EXPECT_EQ(choice.use_transformed, expected.use_transformed);

        const TestData data = c.two_group ? through.statis.two_comparison_use_data(through)
                                          : through.statis.multi_comparison_use_data(through);
        const TestData data_direct = c.two_group ? two_comparison_use_data(direct) : multi_comparison_use_data(direct);
        EXPECT_EQ(data.table, data_direct.table);
        EXPECT_EQ(data.test_name, c.expected_test);

        if (c.two_group) {
            through.statis.two_comparison_perform_chosen_test(through);
            two_comparison_perform_chosen_test(direct);
        } else {
            through.statis.multi_comparison_perform_chosen_test(through);
            multi_comparison_perform_chosen_test(direct);
        }
        // Fatal because the last entry is read below, and reading it from an empty log would be
        // undefined behaviour.
        ASSERT_FALSE(through.drawn.empty());
        EXPECT_EQ(through.drawn, direct.drawn);
        // In the two-group cases the last entry must name the expected test. In the multi-group
        // cases the heading is enough, as the comparison of the two logs already covers the rest.
        EXPECT_TRUE(contains(through.drawn.back(), c.two_group ? c.expected_test : std::string("Growth")))
            << through.drawn.back();
        EXPECT_EQ(pdf_pages(through.pdf), pdf_pages(direct.pdf)) << "the same narrative";
        EXPECT_TRUE(contains(pdf_text(through.pdf), "Statistical Analysis Procedure & Decision Tree"));
    }
}

}  // namespace
