// The comparison test choice and runs, driven against a fake report that
// answers the callbacks from canned assumption results and records what
// the engine asks it to draw.

#include "engine/app_test_choice_v1.h"

#include "tests/platform/docx/docx_inspect.h"
#include "tests/platform/pdf/pdf_inspect.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

// Builds the wide table the engine reads: a Dose column, then one column per replicate named "1",
// "2" and so on. A short group is filled up with missing cells, and values beyond width are
// dropped, so a group of four needs width 4.
Table replicates(const std::vector<std::pair<std::string, std::vector<double>>>& groups, std::size_t width = 3)
{
    std::vector<table::Label> names = {"Dose"};
    for (std::size_t i = 1; i <= width; ++i)
        names.emplace_back(std::to_string(i));
    std::vector<std::vector<Cell>> rows;
    for (const auto& [dose, values] : groups) {
        std::vector<Cell> row = {Cell(dose)};
        for (std::size_t i = 0; i < width; ++i)
            row.push_back(i < values.size() ? Cell(values[i]) : Cell::missing());
        rows.push_back(row);
    }
    return Table::from_rows(names, rows);
}

// The group means 11, 11.5 and 11.2 lie close together against a variance of 1 within each group,
// which gives F = 0.19. Tests that need a non-significant omnibus result rely on this.
const Table kBalanced = replicates({{"Control", {10, 11, 12}}, {"5", {10.5, 11.5, 12.5}}, {"10", {10.2, 11.2, 12.2}}});
// The same values without the third replicate of dose 5, so the counts are 3, 2 and 3.
const Table kUnbalanced = replicates({{"Control", {10, 11, 12}}, {"5", {10.5, 11.5}}, {"10", {10.2, 11.2, 12.2}}});

// Takes part only in Word reports, where make_word() hands it to statis.
struct Counter : ReportNumbering {
    int n = 0;
    int get_next_table_num() override { return ++n; }
    int get_next_figure_num() override { return 0; }
};

// Stands between the test and the engine. The engine asks for assumption results and data and gets
// canned answers, while the choice of test and the preparation of data go back to the real engine
// functions. What it then wants drawn ends up in drawn, in call order. As set up here, the raw
// data pass and are balanced, which leads to Dunnett's test.
struct FakeReport : ComparisonReportCallbacks {
    enum class Flow { Multi, Two };
    // Decides which engine functions choose_test_method() and use_data() call. A two-group run
    // must set it to Two first, or the callbacks would answer with the multi-group rules.
    Flow flow = Flow::Multi;
    ReportPdfDocument pdf;
    std::unique_ptr<docx::Document> doc;  // set for a Word report
    Counter counter;
    Statis statis;

    std::string type = "Count Data";
    std::string header = "Growth";
    std::string control = "Vehicle";
    std::optional<std::string> method;
    // The raw data pass and the transformed data fail, so a test has to switch on a transformed
    // pass itself and also name a method.
    bool raw_normal = true, raw_homogeneous = true, tr_normal = false, tr_homogeneous = false;
    Table raw = kBalanced;
    Table transformed = kBalanced;
    // Bypasses the engine's decision, which lets a test inject a name that the engine would not
    // choose.
    std::optional<TestChoice> forced_choice;

    std::vector<std::string> calls;
    // One drawing request. what names the callback that made it; typed and omnibus are filled in
    // afterwards by the typed callbacks and stay empty if only the plain one was called.
    struct Drawn {
        std::string what, header, test;
        bool use_transformed = false;
        Table result;
        NumericDataGroup groups;
        bool omnibus_significant = false;
        std::optional<ComparisonResult> typed;
        std::optional<OmnibusResult> omnibus;
    };
    std::vector<Drawn> drawn;

    // The narrative needs a page to be written on, so one exists before a run starts.
    FakeReport() { pdf.add_page(); }
    // Switches the report to Word. It must come before the run, since word_document() returns null
    // until then. statis is given the document and the counter that belong to this object.
    void make_word()
    {
        doc = std::make_unique<docx::Document>();
        statis.set_word_document(*doc, &counter);
    }

    docx::Document* word_document() override { return doc.get(); }
    // Never null, not even for a Word report, so the engine has to go by word_document() to decide
    // where text belongs.
    pdf::PdfDocument* pdf_document() override { return &pdf; }
    std::string data_type() const override { return type; }
    std::string header_name() const override { return header; }
    std::string original_ctrl_name() const override { return control; }
    std::optional<std::string> applied_transformation_method() const override { return method; }
    Statis& stats() override { return statis; }

    // Sets the typed outcome together with a matching sentence. The sentence is for display; the
    // pass rule reads the outcome.
    static NormalityResult normality(bool pass)
    {
        NormalityResult r{Table(), std::string("P>0.05 indicates Normal Distribution.\nFinal decision: The data ") +
                                       (pass ? "follows" : "does not follow") + " a normal distribution."};
        r.outcome = pass ? AssumptionOutcome::Met : AssumptionOutcome::NotMet;
        return r;
    }
    // The P-value cell stays at 0.90000 even for a failure. Only the verdict text and the outcome
    // change, and the outcome is what decides.
    static HomogeneityResult homogeneity(bool pass)
    {
        HomogeneityResult r{Table::from_rows({"Statistic", "P-value", "Result"},
                                             {{Cell("0.10000"), Cell("0.90000"),
                                               Cell(pass ? "Equal Variances" : "Unequal Variances")}}),
                            "text"};
        r.outcome = pass ? AssumptionOutcome::Met : AssumptionOutcome::NotMet;
        return r;
    }
    // Set to hand the engine an assumption result of its own.
    std::optional<NormalityResult> raw_normality_result;
    // When set, it replaces the answer made from raw_homogeneous, just as the one above replaces
    // raw_normal.
    std::optional<HomogeneityResult> raw_homogeneity_result;
    NormalityResult normality_test() override
    {
        // Logged before the answer is picked, so calls also shows requests that got a result
        // supplied by the test.
        calls.push_back("normality");
        return raw_normality_result ? *raw_normality_result : normality(raw_normal);
    }
    HomogeneityResult homogeneity_test() override
    {
        calls.push_back("homogeneity");
        return raw_homogeneity_result ? *raw_homogeneity_result : homogeneity(raw_homogeneous);
    }
    NormalityResult transformed_normality_test() override
    {
        calls.push_back("transformed_normality");
        return normality(tr_normal);
    }
    HomogeneityResult transformed_homogeneity_test() override
    {
        calls.push_back("transformed_homogeneity");
        return homogeneity(tr_homogeneous);
    }
    Table statistical_prepare_analysis_data() override { return raw; }
    Table transformed_hypothesis_prepare_analysis_data() override { return transformed; }
    TestChoice choose_test_method() override
    {
        // Checked first, so that a forced choice wins over both flows.
        if (forced_choice)
            return *forced_choice;
        return flow == Flow::Multi ? multi_comparison_choose_test_method(*this)
                                   : two_comparison_choose_test_method(*this);
    }
    // The engine function reads the data back through this same report, then relabels the control
    // and orders the doses.
    TestData use_data() override
    {
        return flow == Flow::Multi ? multi_comparison_use_data(*this) : two_comparison_use_data(*this);
    }
    // Grouping is done by the real statistics code, so the recorded groups are the ones a real
    // report would get.
    NumericDataGroup create_numeric_data_group(const Table& data) override
    {
        return statis.statics.multi_comparison_create_numeric_data_group(data);
    }
    void pdf_omnibus_table(const std::string& h, bool use_tr, const Table& result, const std::string& test) override
    {
        // The initialiser leaves out the last two members, so typed and omnibus start empty.
        drawn.push_back({"omnibus", h, test, use_tr, result, {}, false});
    }
    void pdf_endpoint_table(const std::string& h, const std::string& test, bool use_tr, const NumericDataGroup& groups,
                            const Table& result, bool omnibus_significant) override
    {
        drawn.push_back({"endpoint", h, test, use_tr, result, groups, omnibus_significant});
    }
    void pdf_two_group_comparison_table(const std::string& h, const std::string& test, bool use_tr,
                                        const NumericDataGroup& groups, const Table& result) override
    {
        drawn.push_back({"two_group", h, test, use_tr, result, groups, false});
    }
    // The typed hand-overs: recorded, then passed on as by default.
    void pdf_omnibus_result(const std::string& h, bool use_tr, const OmnibusResult& result,
                            const std::string& test) override
    {
        // The base version calls the plain callback, which adds the entry, so it has to run first.
        // Otherwise back() would reach the entry before it, or an empty vector.
        ComparisonReportCallbacks::pdf_omnibus_result(h, use_tr, result, test);
        drawn.back().omnibus = result;
    }
    void pdf_endpoint_result(const std::string& h, const std::string& test, bool use_tr, const NumericDataGroup& groups,
                             const ComparisonResult& result, bool omnibus_significant) override
    {
        // Same order as for the omnibus result: the plain endpoint callback adds the entry, then
        // the typed rows are attached to it.
        ComparisonReportCallbacks::pdf_endpoint_result(h, test, use_tr, groups, result, omnibus_significant);
        drawn.back().typed = result;
    }
    void pdf_two_group_result(const std::string& h, const std::string& test, bool use_tr,
                              const NumericDataGroup& groups, const ComparisonResult& result) override
    {
        ComparisonReportCallbacks::pdf_two_group_result(h, test, use_tr, groups, result);
        drawn.back().typed = result;
    }

    // Looks for the normality call only and lets it stand for both checks on the transformed data.
    bool asked_transformed() const
    {
        return std::find(calls.begin(), calls.end(), "transformed_normality") != calls.end();
    }
    // Joins the text pieces of all pages with spaces, so a sentence that was wrapped over several
    // lines can still be found as one string.
    std::string pdf_text()
    {
        auto bytes = pdf.output_to_bytes();
        std::string s(bytes.begin(), bytes.end()), all;
        for (const auto& page : pdf_inspect::page_contents(s))
            for (const auto& t : pdf_inspect::texts(page))
                all += t.text + " ";
        return all;
    }
};

// Row order is kept, so the result shows the sorting as well as the labels.
std::vector<std::string> dose_texts(const Table& t)
{
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.row_count(); ++r)
        out.push_back(t.at(r, "Dose").display_text());
    return out;
}

std::vector<std::string> group_keys(const NumericDataGroup& g)
{
    std::vector<std::string> out;
    for (const auto& [label, values] : g)
        out.push_back(label.text());
    return out;
}

}  // namespace

// Two questions decide. If the raw data pass, or a transformation was applied and its data pass,
// the test is parametric on that data; otherwise it is a rank test on the raw data. Balance then
// picks between Dunnett and Bonferroni, or between Steel and Wilcoxon.
TEST(TestChoice, MultiGroupDecisionCases)
{
    struct Case {
        const char* what;
        bool raw_normal, raw_homogeneous;
        std::optional<std::string> method;
        bool tr_normal, tr_homogeneous;
        Table raw, transformed;
        std::string test;
        bool use_transformed;
        bool asks_transformed;
    };
    // Where raw and transformed tables differ in balance, the expected name shows which of them
    // was measured. With a passing log transformation, balanced raw data and unbalanced
    // transformed data must give Bonferroni. A method of "None" counts as no transformation.
    const std::vector<Case> cases = {
        {"raw pass, balanced", true, true, std::nullopt, false, false, kBalanced, kBalanced, kTestDunnett, false, false},
        {"raw pass, unbalanced", true, true, std::string("log"), true, true, kUnbalanced, kBalanced, kTestBonferroni,
         false, false},
        {"raw fail, no transformation, balanced", false, true, std::nullopt, true, true, kBalanced, kBalanced,
         kTestKruskalSteel, false, false},
        {"raw fail, method none, unbalanced", true, false, std::string("None"), true, true, kUnbalanced, kBalanced,
         kTestWilcoxon, false, false},
        {"raw fail, transformed pass, a missing replicate", false, false, std::string("log"), true, true, kBalanced,
         kUnbalanced, kTestBonferroni, true, true},
        {"homogeneity fails, sqrt passes, balanced", true, false, std::string("sqrt"), true, true, kUnbalanced,
         kBalanced, kTestDunnett, true, true},
        // Both fail: non-parametric on the raw data, balance read from the raw table.
        {"raw and transformed fail", false, false, std::string("boxcox"), true, false, kUnbalanced, kBalanced,
         kTestWilcoxon, false, true},
        {"raw and transformed fail, balanced raw", false, true, std::string("arcsin"), false, true, kBalanced,
         kUnbalanced, kTestKruskalSteel, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReport r;
        r.raw_normal = c.raw_normal;
        r.raw_homogeneous = c.raw_homogeneous;
        r.method = c.method;
        r.tr_normal = c.tr_normal;
        r.tr_homogeneous = c.tr_homogeneous;
        r.raw = c.raw;
        r.transformed = c.transformed;
        TestChoice choice = multi_comparison_choose_test_method(r);
        EXPECT_EQ(choice.test_name, c.test);
        EXPECT_EQ(choice.use_transformed, c.use_transformed);
        // Transformed data may be tested only if the raw data failed and a method was applied. In
        // the cases without a method the transformed answers are set to pass, so asking for them
        // would also change the choice.
        EXPECT_EQ(r.asked_transformed(), c.asks_transformed);
    }
}

// The same decision without the balance step: Student's test when the raw or transformed data
// pass, otherwise Mann-Whitney on the raw data.
TEST(TestChoice, TwoGroupDecisionCases)
{
    struct Case {
        bool raw_pass;
        std::optional<std::string> method;
        bool tr_pass;
        std::string test;
        bool use_transformed;
    };
    // The first case names a method although the raw data pass, and must still stay on the raw
    // data.
    const Case cases[] = {
        {true, std::string("log"), false, kTestStudent, false},
        {false, std::nullopt, true, kTestMannWhitney, false},
        {false, std::string("none"), true, kTestMannWhitney, false},
        {false, std::string("log"), true, kTestStudent, true},
        {false, std::string("log"), false, kTestMannWhitney, false},
    };
    for (const auto& c : cases) {
        FakeReport r;
        r.flow = FakeReport::Flow::Two;
        // Homogeneity keeps its passing default, so normality alone makes the raw data fail.
        r.raw_normal = c.raw_pass;
        r.method = c.method;
        r.tr_normal = r.tr_homogeneous = c.tr_pass;
        // Unbalanced data: the two-group choice has no balance rule.
        r.raw = kUnbalanced;
        TestChoice choice = two_comparison_choose_test_method(r);
        EXPECT_EQ(choice.test_name, c.test);
        EXPECT_EQ(choice.use_transformed, c.use_transformed);
    }
}

TEST(TestChoice, PassRulesReadTheTypedOutcomes)
{
    // A text that claims normality decides nothing; the typed outcome does.
    EXPECT_FALSE(normality_passes({Table(), "Final decision: The Growth data FOLLOWS A NORMAL DISTRIBUTION."}));
    EXPECT_TRUE(normality_passes(FakeReport::normality(true)));
    EXPECT_FALSE(normality_passes(FakeReport::normality(false)));
    // The result carries a text but no outcome, and an outcome that was not set must not pass.
    EXPECT_FALSE(homogeneity_passes({Table(), "The data shows equal variances."}));
    EXPECT_FALSE(homogeneity_passes(FakeReport::homogeneity(false)));
    EXPECT_TRUE(homogeneity_passes(FakeReport::homogeneity(true)));
    // Here even the table says "Equal Variances" while the outcome says the test did not run, so
    // the rule must ignore the table too.
    HomogeneityResult printed_equal = FakeReport::homogeneity(true);
    printed_equal.outcome = AssumptionOutcome::NotTested;
    EXPECT_FALSE(homogeneity_passes(printed_equal));
}

// The engine's own assumption tests and the choice: a column whose name
// holds "reject", "normal" or the words of a decision sentence gives the
// same outcomes, the same table texts and the same pass rules as a plain name.
TEST(TestChoice, ColumnNamesNeverChangeADecision)
{
    const Statistics s;
    // Builds the long form, one row per value, with the name under test as the heading of the
    // value column.
    auto long_table = [](const std::string& column, const std::vector<std::pair<std::string, std::vector<double>>>& g) {
        std::vector<std::vector<Cell>> rows;
        for (const auto& [dose, values] : g)
            for (double v : values)
                rows.push_back({Cell(dose), Cell(v)});
        return Table::from_rows({"Dose", table::Label(column)}, rows);
    };
    // The first set is normal in both groups; the second holds a control
    // with one far outlier (Shapiro-Wilk rejects it) and unequal spread.
    const std::vector<std::pair<std::string, std::vector<double>>> normal = {
        {"control", {10.2, 11.5, 9.8, 10.9, 10.4}}, {"5", {10.0, 11.9, 10.7, 11.2, 10.5}}};
    const std::vector<std::pair<std::string, std::vector<double>>> skewed = {
        {"control", {1.0, 1.1, 1.0, 1.2, 9.0}}, {"5", {10.0, 30.0, 50.0, 70.0, 90.0}}};
    // Runs all names on data that pass and on data that fail, since a misread name could turn the
    // decision either way.
    for (const auto& data : {normal, skewed}) {
        // The results under a harmless name are the yardstick for all other names.
        const NormalityResult plain_n = s.normality_test(long_table("Weight", data), std::string("Weight"));
        const HomogeneityResult plain_h = s.homogeneity_test(long_table("Weight", data), std::string("Weight"));
        for (const std::string name : {"Reject", "normal", "Normal Distribution", "Growth follows a normal distribution",
                                       "Reject Normal Distribution", "shows equal variances", "Equal Variances"}) {
            SCOPED_TRACE(name);
            const NormalityResult n = s.normality_test(long_table(name, data), name);
            const HomogeneityResult h = s.homogeneity_test(long_table(name, data), name);
            EXPECT_EQ(n.outcome, plain_n.outcome);
            EXPECT_EQ(normality_passes(n), normality_passes(plain_n));
            EXPECT_EQ(h.outcome, plain_h.outcome);
            EXPECT_EQ(homogeneity_passes(h), homogeneity_passes(plain_h));
            // The printed verdicts must agree as well, group by group, not only the outcomes
            // behind them.
            for (std::size_t r = 0; r < n.table.row_count(); ++r)
                EXPECT_EQ(n.table.at(r, "Result").display_text(), plain_n.table.at(r, "Result").display_text());
            EXPECT_EQ(h.table.at(0, "Result").display_text(), plain_h.table.at(0, "Result").display_text());

            // Both reports keep the same balanced raw table and differ only in header and supplied
            // results, so a different test name could come only from those.
            FakeReport r;
            r.header = name;
            r.raw_normality_result = n;
            r.raw_homogeneity_result = h;
            FakeReport plain;
            plain.raw_normality_result = plain_n;
            plain.raw_homogeneity_result = plain_h;
            EXPECT_EQ(multi_comparison_choose_test_method(r).test_name,
                      multi_comparison_choose_test_method(plain).test_name);
        }
    }
    // Makes sure the two sets really lie on different sides. If both gave the same outcome, the
    // comparisons above would pass while covering only half of the cases.
    EXPECT_TRUE(s.normality_test(long_table("Weight", normal), std::string("Weight")).normal());
    EXPECT_FALSE(s.normality_test(long_table("Weight", skewed), std::string("Weight")).normal());
}

TEST(TestChoice, AnAssumptionTestThatCouldNotRunIsNotMet)
{
    const Statistics s;
    // Two values per dose: Shapiro-Wilk cannot run in any group.
    FakeReport r;
    // Shapiro-Wilk needs at least three values per group. The report still holds the balanced
    // default table, so the failed assumption leads to Steel's test and not to Wilcoxon.
    r.raw_normality_result = s.normality_test(replicates({{"Control", {1, 2}}, {"5", {3, 5}}, {"10", {4, 7}}}));
    ASSERT_EQ(r.raw_normality_result->outcome, AssumptionOutcome::NotTested);
    EXPECT_EQ(multi_comparison_choose_test_method(r).test_name, kTestKruskalSteel);

    // Levene cannot run on one group; an exploding statistic is a verdict of unequal variances.
    FakeReport one;
    // Normality passes by default in this report, so the homogeneity result alone causes the
    // change to a rank test.
    one.raw_homogeneity_result = s.homogeneity_test(replicates({{"Control", {1, 2, 3}}}));
    EXPECT_EQ(one.raw_homogeneity_result->problem, TestProblem::InsufficientData);
    EXPECT_EQ(multi_comparison_choose_test_method(one).test_name, kTestKruskalSteel);
    FakeReport unstable;
    // Within each group the distances from the centre are equal: 0 in control, 0.5 in dose 1 and 0
    // in dose 2. Levene's statistic divides by their spread within the groups, which is zero here,
    // while the groups differ from each other. Width 4 is needed to keep all four control values.
    unstable.raw_homogeneity_result =
        s.homogeneity_test(replicates({{"control", {1, 1, 1, 1}}, {"1", {1, 2}}, {"2", {5, 5, 5}}}, 4));
    EXPECT_EQ(unstable.raw_homogeneity_result->outcome, AssumptionOutcome::NotMet);
    EXPECT_EQ(unstable.raw_homogeneity_result->table.at(0, "Result").display_text(), "Unequal Variances");
    EXPECT_EQ(multi_comparison_choose_test_method(unstable).test_name, kTestKruskalSteel);

    // The narrative says what could not be tested.
    r.raw = replicates({{"Control", {1, 2}}, {"5", {3, 5}}, {"10", {4, 7}}});
    // The run needs raw data that match the supplied result, so the short table replaces the
    // default first. Its text is read from the PDF.
    multi_comparison_perform_chosen_test(r);
    EXPECT_NE(r.pdf_text().find("an assumption that could not be tested was treated as not met"), std::string::npos);
}

TEST(TestChoice, BalanceIsMeasuredOnTheValuesTheTestCompares)
{
    // A cell that is no number takes no part in the test, so the dose holds
    // two values against three: unbalanced.
    Table frame = kBalanced;
    // Row 1 is dose 5. The cell is filled, so replicates_balanced() still sees three replicates
    // per dose, but only two of them are numbers.
    frame.set(1, "3", Cell("dead"));
    EXPECT_TRUE(replicates_balanced(frame));
    FakeReport r;
    r.raw = frame;
    EXPECT_EQ(multi_comparison_choose_test_method(r).test_name, kTestBonferroni);
    // Back to the clean table in the same report, which shows that the one cell alone changed the
    // choice.
    r.raw = kBalanced;
    EXPECT_EQ(multi_comparison_choose_test_method(r).test_name, kTestDunnett);
}

// The typed verdict and the printed text may differ: an empty dose group is NotComputed for code
// that reads the rows, although the table says there is no difference.
TEST(TestChoice, TwoGroupInputTheTestRefusesIsNotComputed)
{
    const Statistics s;
    const NumericDataGroup groups = {{table::Label("control"), {1, 2, 3}}, {table::Label("5"), {}}};
    const ComparisonResult r = s.mann_whitney_result(groups);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].verdict, Significance::NotComputed);
    EXPECT_EQ(r.rows[0].problem, TestProblem::NotComputable);
    // The table keeps the text it always printed.
    EXPECT_EQ(r.table.at(0, "Result").display_text(), "No difference from Control");

    // With three values against three there are 20 possible rank splits, and the two extreme ones
    // give p = 2/20 = 0.1. Even complete separation is therefore not significant at 0.05.
    const ComparisonResult sep = s.mann_whitney_result({{table::Label("control"), {1, 2, 3}}, {table::Label("1"), {4, 5, 6}}});
    EXPECT_EQ(sep.rows[0].verdict, Significance::NotSignificant);
    EXPECT_DOUBLE_EQ(*sep.rows[0].p_value, 0.1);  // exact p of 3 vs 3 completely separated

    // The run hands the typed rows to the report.
    FakeReport run;
    // Raw data fail and no method is set, so the run goes to Mann-Whitney and draws a single
    // table.
    run.flow = FakeReport::Flow::Two;
    run.raw_normal = false;
    run.raw = replicates({{"Control", {1, 2, 3}}, {"5", {4, 5, 6}}});
    two_comparison_perform_chosen_test(run);
    ASSERT_EQ(run.drawn.size(), 1u);
    // Must hold before the rows are read, since typed is filled only if the engine used the typed
    // callback.
    ASSERT_TRUE(run.drawn[0].typed.has_value());
    ASSERT_EQ(run.drawn[0].typed->rows.size(), 1u);
    EXPECT_EQ(run.drawn[0].typed->rows[0].dose, table::Label("5"));
}

TEST(TestChoice, TestDataRelabelsTheControlAndOrdersTheDoses)
{
    FakeReport r;
    // The input order is neither sorted nor control first. As text "10" would come before "5", so
    // the expected order also proves that doses are sorted as numbers.
    r.raw = replicates({{"10", {1, 2, 3}}, {"Control", {1, 2, 3}}, {"5", {1, 2, 3}}});
    TestData d = multi_comparison_use_data(r);
    EXPECT_EQ(dose_texts(d.table), (std::vector<std::string>{"Vehicle", "5", "10"}));
    // Row labels are numbered again after sorting. The control was row 1 in the input and must now
    // be row 0.
    EXPECT_EQ(d.table.row_label(0).first, table::Label(0));
    EXPECT_EQ(group_keys(r.create_numeric_data_group(d.table)), (std::vector<std::string>{"Vehicle", "5", "10"}));

    // With two controls neither is renamed to "Vehicle": both keep their own labels. The dose
    // "high" is no number and goes last.
    r.raw = replicates({{"0.5", {1, 2, 3}}, {"0", {1, 2, 3}}, {"high", {1, 2, 3}}, {"solvent control", {1, 2, 3}}});
    // "0" is a control label as well: both controls first, in table order.
    EXPECT_EQ(dose_texts(multi_comparison_use_data(r).table),
              (std::vector<std::string>{"0", "solvent control", "0.5", "high"}));
}

// Dose 10 has a mean of 21 against 11 and 11.5, which gives F = 95.25 with a variance of 1 within
// each group. The omnibus test is thus significant and the post-hoc test has to run.
TEST(TestChoice, MultiGroupRunWithSignificantAnovaRunsThePostHocTest)
{
    FakeReport r;
    r.raw = replicates({{"Control", {10, 11, 12}}, {"5", {10.5, 11.5, 12.5}}, {"10", {20, 21, 22}}});
    multi_comparison_perform_chosen_test(r);
    // Exactly two requests, and the order matters: the omnibus table comes first, since its
    // verdict decides what the endpoint table holds.
    ASSERT_EQ(r.drawn.size(), 2u);
    EXPECT_EQ(r.drawn[0].what, "omnibus");
    EXPECT_EQ(r.drawn[0].test, "One-Way ANOVA");
    EXPECT_EQ(r.drawn[0].result.at(0, "Result").display_text(), "Significant differences among doses");
    EXPECT_EQ(r.drawn[1].what, "endpoint");
    EXPECT_EQ(r.drawn[1].test, kTestDunnett);
    EXPECT_TRUE(r.drawn[1].omnibus_significant);
    // One row per dose compared with the control, so three groups give two rows.
    ASSERT_EQ(r.drawn[1].result.row_count(), 2u);
    EXPECT_EQ(group_keys(r.drawn[1].groups), (std::vector<std::string>{"Vehicle", "5", "10"}));
    const std::string text = r.pdf_text();
    EXPECT_NE(text.find("Statistical Analysis Procedure & Decision Tree"), std::string::npos);
    // The note that explains a skipped post-hoc test must not appear when the test was run.
    EXPECT_EQ(text.find("a post-hoc test was not performed"), std::string::npos);
}

TEST(TestChoice, NonSignificantOmnibusGivesTheNoteAndAnEmptyEndpointTable)
{
    struct Case {
        const char* what;
        Table raw;
        bool raw_normal;
        std::string omnibus;
        std::string why;  // the middle of the note
    };
    // Starts with the bracket that closes the test name, because the expected sentence is put
    // together as "(" + omnibus + why.
    const std::string not_significant =
        ") showed no statistically significant differences among dose groups (p >= 0.05)";
    // One group leaves nothing to compare. One value in each of two groups leaves 2 - 2 = 0
    // degrees of freedom within the groups. The canned normality answers still pass there, so the
    // run gets as far as the ANOVA.
    const std::vector<Case> cases = {
        {"ANOVA not significant", kBalanced, true, "One-Way ANOVA", not_significant},
        // An omnibus test that could not run is reported as such, never as
        // "no statistically significant differences".
        {"ANOVA insufficient (one group)", replicates({{"Control", {1, 2, 3}}}), true, "One-Way ANOVA",
         ") could not be computed (insufficient data)"},
        {"ANOVA without degrees of freedom", replicates({{"Control", {1}}, {"5", {2}}}, 1), true, "One-Way ANOVA",
         ") could not be computed (error in calculation)"},
        {"Kruskal-Wallis not significant", kBalanced, false, "Kruskal-Wallis Test", not_significant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReport r;
        r.raw = c.raw;
        r.raw_normal = c.raw_normal;
        multi_comparison_perform_chosen_test(r);
        // The endpoint table is requested even without a post-hoc test, so a report keeps its
        // place for it. The size must be right before drawn[1] is read.
        ASSERT_EQ(r.drawn.size(), 2u);
        EXPECT_EQ(r.drawn[0].test, c.omnibus);
        EXPECT_EQ(r.drawn[1].what, "endpoint");
        EXPECT_TRUE(r.drawn[1].result.empty());
        EXPECT_FALSE(r.drawn[1].omnibus_significant);
        EXPECT_NE(r.pdf_text().find("Since the overall group comparison (" + c.omnibus + c.why +
                                    ", a post-hoc test was not performed."),
                  std::string::npos);
        ASSERT_TRUE(r.drawn[0].omnibus.has_value());
        EXPECT_FALSE(r.drawn[0].omnibus->significant());
        // The empty endpoint result says whether the omnibus test ran.
        ASSERT_TRUE(r.drawn[1].typed.has_value());
        // Compares two yes/no answers: the problem must be None exactly when the omnibus test ran
        // and was not significant, and something else when it could not be computed.
        EXPECT_EQ(r.drawn[1].typed->problem == TestProblem::None, c.why == not_significant);
    }
}

// Uses the default data, whose ANOVA is not significant, so the note is certain to be written.
TEST(TestChoice, WordReportGetsTheNoteAsAnItalicParagraph)
{
    FakeReport r;
    // Has to come before the run, as the engine would otherwise write the narrative and the note
    // to the PDF.
    r.make_word();
    multi_comparison_perform_chosen_test(r);
    auto pkg = docx_inspect::open(r.doc->save_to_bytes());
    auto body = pkg.xml("word/document.xml");
    bool found = false;
    for (auto p : body->child("w:document").child("w:body").children("w:p")) {
        // Only the start of the paragraph is compared; the full wording is checked on the PDF
        // side.
        if (docx_inspect::text_of(p).rfind("Since the overall group comparison (One-Way ANOVA)", 0) == 0) {
            found = true;
            auto rpr = p.child("w:r").child("w:rPr");
            EXPECT_TRUE(rpr.child("w:i"));
            // Size in half points, so 8 pt.
            EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), "16");
        }
    }
    // Without this the test would pass when no paragraph matches, as the checks in the loop would
    // never run.
    EXPECT_TRUE(found);
    // The narrative went to Word, nothing to the PDF page.
    EXPECT_EQ(r.pdf_text().find("Decision Tree"), std::string::npos);
    // Searches the text of the whole document, so the position of the title doesn't matter here.
    EXPECT_NE(docx_inspect::text_of(body->child("w:document")).find("Statistical Analysis Procedure & Decision Tree"),
              std::string::npos);
}

TEST(TestChoice, TwoGroupRunWithoutTransformationClaimsNone)
{
    FakeReport r;
    r.flow = FakeReport::Flow::Two;
    // No method is set, so the failed raw data lead straight to the rank test and the transformed
    // data are not consulted.
    r.raw_normal = false;
    r.raw = replicates({{"Control", {1, 2, 3}}, {"5", {4, 5, 6}}});
    two_comparison_perform_chosen_test(r);
    ASSERT_EQ(r.drawn.size(), 1u);
    EXPECT_EQ(r.drawn[0].what, "two_group");
    EXPECT_EQ(r.drawn[0].test, kTestMannWhitney);
    EXPECT_FALSE(r.drawn[0].use_transformed);
    // The control label in the data is "Control", yet the groups must carry the original name that
    // the report gives.
    EXPECT_EQ(group_keys(r.drawn[0].groups), (std::vector<std::string>{"Vehicle", "5"}));
    EXPECT_FALSE(r.drawn[0].result.empty());
    EXPECT_FALSE(r.asked_transformed());
    const std::string text = r.pdf_text();
    // The narrative may mention that methods exist, which the next check requires, but must not
    // say that one was applied.
    EXPECT_EQ(text.find("transformation was selected and applied"), std::string::npos);
    EXPECT_NE(text.find("Various transformation methods"), std::string::npos);
}

// Covers both ends of the two-group run: a transformation that succeeds, and a test name the
// engine doesn't know.
TEST(TestChoice, TwoGroupRunOnTransformedDataAndUnknownTest)
{
    FakeReport r;
    r.flow = FakeReport::Flow::Two;
    // Homogeneity alone fails here, while normality still passes; one failed assumption is enough
    // to look at the transformed data.
    r.raw_homogeneous = false;
    r.method = "log";
    r.tr_normal = r.tr_homogeneous = true;
    r.raw = replicates({{"Control", {1, 2, 3}}, {"5", {4, 5, 6}}});
    // The values differ from the raw ones, so the first value of dose 5 tells which table was
    // used: 0.6 here, 4 in the raw data.
    r.transformed = replicates({{"Control", {0, 0.3, 0.48}}, {"5", {0.6, 0.7, 0.78}}});
    two_comparison_perform_chosen_test(r);
    ASSERT_EQ(r.drawn.size(), 1u);
    EXPECT_EQ(r.drawn[0].test, kTestStudent);
    EXPECT_TRUE(r.drawn[0].use_transformed);
    ASSERT_EQ(r.drawn[0].groups.size(), 2u);
    EXPECT_DOUBLE_EQ(r.drawn[0].groups[1].second[0], 0.6);
    EXPECT_NE(r.pdf_text().find("A Log transformation was selected and applied."), std::string::npos);

    // A new report, so nothing drawn above can affect it. The forced name goes past the choice and
    // reaches the step that runs the test.
    FakeReport bad;
    bad.flow = FakeReport::Flow::Two;
    bad.forced_choice = TestChoice{"Bogus Test", false};
    // Written with try and catch because the message is checked as well as the type, and it has to
    // carry the unknown name. FAIL() covers the case that nothing is thrown.
    try {
        two_comparison_perform_chosen_test(bad);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown test method: Bogus Test");
    }
}
