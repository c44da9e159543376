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

const Table kBalanced = replicates({{"Control", {10, 11, 12}}, {"5", {10.5, 11.5, 12.5}}, {"10", {10.2, 11.2, 12.2}}});
const Table kUnbalanced = replicates({{"Control", {10, 11, 12}}, {"5", {10.5, 11.5}}, {"10", {10.2, 11.2, 12.2}}});

struct Counter : ReportNumbering {
    int n = 0;
    int get_next_table_num() override { return ++n; }
    int get_next_figure_num() override { return 0; }
};

struct FakeReport : ComparisonReportCallbacks {
    enum class Flow { Multi, Two };
    Flow flow = Flow::Multi;
    ReportPdfDocument pdf;
    std::unique_ptr<docx::Document> doc;  // set for a Word report
    Counter counter;
    Statis statis;

    std::string type = "Count Data";
    std::string header = "Growth";
    std::string control = "Vehicle";
    std::optional<std::string> method;
    bool raw_normal = true, raw_homogeneous = true, tr_normal = false, tr_homogeneous = false;
    Table raw = kBalanced;
    Table transformed = kBalanced;
    std::optional<TestChoice> forced_choice;

    std::vector<std::string> calls;
    struct Drawn {
        std::string what, header, test;
        bool use_transformed = false;
        Table result;
        NumericDataGroup groups;
        bool omnibus_significant = false;
    };
    std::vector<Drawn> drawn;

    FakeReport() { pdf.add_page(); }
    void make_word()
    {
        doc = std::make_unique<docx::Document>();
        statis.set_word_document(*doc, &counter);
    }

    docx::Document* word_document() override { return doc.get(); }
    pdf::PdfDocument* pdf_document() override { return &pdf; }
    std::string data_type() const override { return type; }
    std::string header_name() const override { return header; }
    std::string original_ctrl_name() const override { return control; }
    std::optional<std::string> applied_transformation_method() const override { return method; }
    Statis& stats() override { return statis; }

    static NormalityResult normality(bool pass)
    {
        return {Table(), std::string("P>0.05 indicates Normal Distribution.\nFinal decision: The data ") +
                             (pass ? "follows" : "does not follow") + " a normal distribution."};
    }
    static HomogeneityResult homogeneity(bool pass)
    {
        return {Table::from_rows({"Statistic", "P-value", "Result"},
                                 {{Cell("0.10000"), Cell("0.90000"), Cell(pass ? "Equal Variances" : "Unequal Variances")}}),
                "text"};
    }
    NormalityResult normality_test() override { calls.push_back("normality"); return normality(raw_normal); }
    HomogeneityResult homogeneity_test() override { calls.push_back("homogeneity"); return homogeneity(raw_homogeneous); }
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
        if (forced_choice)
            return *forced_choice;
        return flow == Flow::Multi ? multi_comparison_choose_test_method(*this)
                                   : two_comparison_choose_test_method(*this);
    }
    TestData use_data() override
    {
        return flow == Flow::Multi ? multi_comparison_use_data(*this) : two_comparison_use_data(*this);
    }
    NumericDataGroup create_numeric_data_group(const Table& data) override
    {
        return statis.statics.multi_comparison_create_numeric_data_group(data);
    }
    void pdf_omnibus_table(const std::string& h, bool use_tr, const Table& result, const std::string& test) override
    {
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

    bool asked_transformed() const
    {
        return std::find(calls.begin(), calls.end(), "transformed_normality") != calls.end();
    }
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
        EXPECT_EQ(r.asked_transformed(), c.asks_transformed);
    }
}

TEST(TestChoice, TwoGroupDecisionCases)
{
    struct Case {
        bool raw_pass;
        std::optional<std::string> method;
        bool tr_pass;
        std::string test;
        bool use_transformed;
    };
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

TEST(TestChoice, PassRulesReadTheResultTexts)
{
    EXPECT_TRUE(normality_passes({Table(), "Final decision: The Growth data FOLLOWS A NORMAL DISTRIBUTION."}));
    EXPECT_FALSE(normality_passes({Table(), "Final decision: The data does not follow a normal distribution."}));
    EXPECT_FALSE(homogeneity_passes({Table(), "The data shows equal variances."}));
    EXPECT_FALSE(homogeneity_passes(FakeReport::homogeneity(false)));
    EXPECT_TRUE(homogeneity_passes(FakeReport::homogeneity(true)));
    EXPECT_FALSE(homogeneity_passes(
        {Table::from_rows({"Statistic", "P-value", "Result"}, {{Cell("NaN"), Cell("NaN"), Cell("Error in Calculation")}}),
         ""}));
}

TEST(TestChoice, TestDataRelabelsTheControlAndOrdersTheDoses)
{
    FakeReport r;
    r.raw = replicates({{"10", {1, 2, 3}}, {"Control", {1, 2, 3}}, {"5", {1, 2, 3}}});
    TestData d = multi_comparison_use_data(r);
    EXPECT_EQ(dose_texts(d.table), (std::vector<std::string>{"Vehicle", "5", "10"}));
    EXPECT_EQ(d.table.row_label(0).first, table::Label(0));
    EXPECT_EQ(group_keys(r.create_numeric_data_group(d.table)), (std::vector<std::string>{"Vehicle", "5", "10"}));

    r.raw = replicates({{"0.5", {1, 2, 3}}, {"0", {1, 2, 3}}, {"high", {1, 2, 3}}, {"solvent control", {1, 2, 3}}});
    EXPECT_EQ(dose_texts(multi_comparison_use_data(r).table),
              (std::vector<std::string>{"solvent control", "0", "0.5", "high"}));
}

TEST(TestChoice, MultiGroupRunWithSignificantAnovaRunsThePostHocTest)
{
    FakeReport r;
    r.raw = replicates({{"Control", {10, 11, 12}}, {"5", {10.5, 11.5, 12.5}}, {"10", {20, 21, 22}}});
    multi_comparison_perform_chosen_test(r);
    ASSERT_EQ(r.drawn.size(), 2u);
    EXPECT_EQ(r.drawn[0].what, "omnibus");
    EXPECT_EQ(r.drawn[0].test, "One-Way ANOVA");
    EXPECT_EQ(r.drawn[0].result.at(0, "Result").display_text(), "Significant differences among doses");
    EXPECT_EQ(r.drawn[1].what, "endpoint");
    EXPECT_EQ(r.drawn[1].test, kTestDunnett);
    EXPECT_TRUE(r.drawn[1].omnibus_significant);
    ASSERT_EQ(r.drawn[1].result.row_count(), 2u);
    EXPECT_EQ(group_keys(r.drawn[1].groups), (std::vector<std::string>{"Vehicle", "5", "10"}));
    const std::string text = r.pdf_text();
    EXPECT_NE(text.find("Statistical Analysis Procedure & Decision Tree"), std::string::npos);
    EXPECT_EQ(text.find("a post-hoc test was not performed"), std::string::npos);
}

TEST(TestChoice, NonSignificantOmnibusGivesTheNoteAndAnEmptyEndpointTable)
{
    struct Case {
        const char* what;
        Table raw;
        bool raw_normal;
        std::string omnibus;
    };
    const std::vector<Case> cases = {
        {"ANOVA not significant", kBalanced, true, "One-Way ANOVA"},
        {"ANOVA insufficient (one group)", replicates({{"Control", {1, 2, 3}}}), true, "One-Way ANOVA"},
        {"Kruskal-Wallis not significant", kBalanced, false, "Kruskal-Wallis Test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReport r;
        r.raw = c.raw;
        r.raw_normal = c.raw_normal;
        multi_comparison_perform_chosen_test(r);
        ASSERT_EQ(r.drawn.size(), 2u);
        EXPECT_EQ(r.drawn[0].test, c.omnibus);
        EXPECT_EQ(r.drawn[1].what, "endpoint");
        EXPECT_TRUE(r.drawn[1].result.empty());
        EXPECT_FALSE(r.drawn[1].omnibus_significant);
        EXPECT_NE(r.pdf_text().find("Since the overall group comparison (" + c.omnibus +
                                    ") showed no statistically significant differences among dose groups (p >= "
                                    "0.05), a post-hoc test was not performed."),
                  std::string::npos);
    }
}

TEST(TestChoice, WordReportGetsTheNoteAsAnItalicParagraph)
{
    FakeReport r;
    r.make_word();
    multi_comparison_perform_chosen_test(r);
    auto pkg = docx_inspect::open(r.doc->save_to_bytes());
    auto body = pkg.xml("word/document.xml");
    bool found = false;
    for (auto p : body->child("w:document").child("w:body").children("w:p")) {
        if (docx_inspect::text_of(p).rfind("Since the overall group comparison (One-Way ANOVA)", 0) == 0) {
            found = true;
            auto rpr = p.child("w:r").child("w:rPr");
            EXPECT_TRUE(rpr.child("w:i"));
            EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), "16");
        }
    }
    EXPECT_TRUE(found);
    // The narrative went to Word, nothing to the PDF page.
    EXPECT_EQ(r.pdf_text().find("Decision Tree"), std::string::npos);
    EXPECT_NE(docx_inspect::text_of(body->child("w:document")).find("Statistical Analysis Procedure & Decision Tree"),
              std::string::npos);
}

TEST(TestChoice, TwoGroupRunWithoutTransformationClaimsNone)
{
    FakeReport r;
    r.flow = FakeReport::Flow::Two;
    r.raw_normal = false;
    r.raw = replicates({{"Control", {1, 2, 3}}, {"5", {4, 5, 6}}});
    two_comparison_perform_chosen_test(r);
    ASSERT_EQ(r.drawn.size(), 1u);
    EXPECT_EQ(r.drawn[0].what, "two_group");
    EXPECT_EQ(r.drawn[0].test, kTestMannWhitney);
    EXPECT_FALSE(r.drawn[0].use_transformed);
    EXPECT_EQ(group_keys(r.drawn[0].groups), (std::vector<std::string>{"Vehicle", "5"}));
    EXPECT_FALSE(r.drawn[0].result.empty());
    EXPECT_FALSE(r.asked_transformed());
    const std::string text = r.pdf_text();
    EXPECT_EQ(text.find("transformation was selected and applied"), std::string::npos);
    EXPECT_NE(text.find("Various transformation methods"), std::string::npos);
}

TEST(TestChoice, TwoGroupRunOnTransformedDataAndUnknownTest)
{
    FakeReport r;
    r.flow = FakeReport::Flow::Two;
    r.raw_homogeneous = false;
    r.method = "log";
    r.tr_normal = r.tr_homogeneous = true;
    r.raw = replicates({{"Control", {1, 2, 3}}, {"5", {4, 5, 6}}});
    r.transformed = replicates({{"Control", {0, 0.3, 0.48}}, {"5", {0.6, 0.7, 0.78}}});
    two_comparison_perform_chosen_test(r);
    ASSERT_EQ(r.drawn.size(), 1u);
    EXPECT_EQ(r.drawn[0].test, kTestStudent);
    EXPECT_TRUE(r.drawn[0].use_transformed);
    ASSERT_EQ(r.drawn[0].groups.size(), 2u);
    EXPECT_DOUBLE_EQ(r.drawn[0].groups[1].second[0], 0.6);
    EXPECT_NE(r.pdf_text().find("A Log transformation was selected and applied."), std::string::npos);

    FakeReport bad;
    bad.flow = FakeReport::Flow::Two;
    bad.forced_choice = TestChoice{"Bogus Test", false};
    try {
        two_comparison_perform_chosen_test(bad);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown test method: Bogus Test");
    }
}
