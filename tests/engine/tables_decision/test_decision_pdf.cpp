// PDF renderings of the decision narrative, the omnibus, endpoint and
// NOEC/LOEC tables, read back from the written document.

#include "engine/app_pdf_table_v1.h"

#include "tests/platform/pdf/pdf_inspect.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

using Groups = std::vector<std::pair<table::Label, std::vector<double>>>;

// Is itself the document that the generator draws into, so tests pass the same object twice, as in
// r.gen.pdf_omnibus_table(r, ...). The constructor opens the first page, ready for drawing. Table
// numbers run on across calls on one Report and start again at 1 with a new one.
struct Report : ReportPdfDocument {
    PDF_Table_Generater gen;
    Report() { add_page(); }

    // Flattens all pages into one list in the order the texts were written, so neighbouring cells
    // have neighbouring indexes. Page borders are lost, which is why the page-break test reads the
    // pages itself.
    std::vector<pdf_inspect::Text> texts()
    {
        auto bytes = output_to_bytes();
        std::string s(bytes.begin(), bytes.end());
        std::vector<pdf_inspect::Text> out;
        for (const auto& page : pdf_inspect::page_contents(s))
            for (const auto& t : pdf_inspect::texts(page))
                out.push_back(t);
        return out;
    }
};

// Puts a space after each piece, so a sentence wrapped over several lines can be searched as one
// string.
std::string joined(const std::vector<pdf_inspect::Text>& texts)
{
    std::string all;
    for (const auto& t : texts)
        all += t.text + " ";
    return all;
}

// Finds the first text that equals s as a whole; part of a longer line does not match. A missing
// text gives npos, the largest value of the type, so a plain "less than" check does not show that
// its right side was found.
std::size_t index_of(const std::vector<pdf_inspect::Text>& texts, const std::string& s)
{
    auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == s; });
    return it == texts.end() ? std::string::npos : static_cast<std::size_t>(it - texts.begin());
}

bool has(const std::string& all, const std::string& part) { return all.find(part) != std::string::npos; }

// Used where the title of the post-hoc test equals the name passed in, with no mapping to another
// name.
constexpr const char* kTestName = "T-Test with Bonferroni Adjustment";

// The arguments are the results for doses 1, 5 and 10, but the rows are stored as 10, 1, 5. The
// renderer has to sort them by number; sorted as text, 10 would come before 5.
Table dunnett_result(const char* r1, const char* r2, const char* r3)
{
    return Table::from_rows({"Control", "Dose", "P-value", "Result"},
                            {{Cell("control"), Cell("10"), Cell(0.123456), Cell(r3)},
                             {Cell("control"), Cell("1"), Cell(0.9), Cell(r1)},
                             {Cell("control"), Cell("5"), Cell(0.5), Cell(r2)}});
}

// The result wording itself decides significance where only a table is passed in, so these strings
// must keep the exact text that the renderers look for.
constexpr const char* kNs = "No significant difference from control";
constexpr const char* kSig = "Significant difference from control";

}  // namespace

TEST(DecisionPdf, NarrativeStepsWithDashItems)
{
    Report r;
    // Only one of the two assumptions is set as failed, so the narrative must name Normality
    // alone. The method "log" is printed capitalised, as "Log".
    r.gen.pdf_statistical_decision_tree_explanation(r, "Growth", false, true, true, std::string("log"), true,
                                                    "Dunnett's Multiple Comparison Test");
    auto t = r.texts();
    const std::size_t title = index_of(t, "Statistical Analysis Procedure & Decision Tree");
    const std::size_t s1 = index_of(t, "1. Assumption Verification (Normality & Homogeneity):");
    const std::size_t s2 = index_of(t, "2. Data Transformation Strategy:");
    const std::size_t s3 = index_of(t, "3. Final Selected Test Method:");
    ASSERT_NE(title, std::string::npos);
    // Each comparison also proves that its left side was found, because npos is less than nothing.
    // Only s3, the end of the chain, needs a check of its own.
    ASSERT_LT(title, s1);
    ASSERT_LT(s1, s2);
    ASSERT_LT(s2, s3);
    ASSERT_NE(s3, std::string::npos);
    EXPECT_NEAR(t[title].size, 9, 1e-9);
    EXPECT_NEAR(t[s2].size, 9, 1e-9);
    // Step 2's first item: a dash at the margin, the text 5 mm in, italic 8.
    EXPECT_EQ(t[s2 + 1].text, "-");
    // With the margin at 20 mm, the dash lands at 20 + 1 = 21 and the text, 5 mm further in, at
    // 26.
    EXPECT_NEAR(t[s2 + 1].x_mm, 21, 0.2);  // cells pad their text by 1 mm
    EXPECT_EQ(t[s2 + 2].text, "A Log transformation was selected and applied.");
    EXPECT_NEAR(t[s2 + 2].x_mm, 26, 0.2);
    EXPECT_NEAR(t[s2 + 2].size, 8, 1e-9);
    // The long sentences wrap over several lines, so they are searched in the joined text and not
    // by index.
    const std::string all = joined(t);
    EXPECT_TRUE(has(all, "The statistical analysis for 'Growth' was conducted based on the following decision steps:"));
    EXPECT_TRUE(has(all, "Since the raw data did not meet the assumption(s) of Normality, data transformation was "
                         "attempted to stabilize variance and normalize the distribution."));
    EXPECT_TRUE(has(all, "the Dunnett's Multiple Comparison Test (Parametric) was selected as the post-hoc test."));
}

TEST(DecisionPdf, NarrativeItemBelow270mmStartsANewPage)
{
    Report r;
    // The first narrative fits on the opening page; the second, started low on the page, is the
    // one that has to break.
    r.gen.pdf_statistical_decision_tree_explanation(r, "Y", false, false, false, std::nullopt, false,
                                                    "Wilcoxon Rank Sum Test");
    // Down the page until the items of the next narrative land past 270 mm.
    r.set_y(215);
    r.gen.pdf_statistical_decision_tree_explanation(r, "Z", false, false, false, std::nullopt, false,
                                                    "Wilcoxon Rank Sum Test");
    auto bytes = r.output_to_bytes();
    std::string s(bytes.begin(), bytes.end());
    auto pages = pdf_inspect::page_contents(s);
    // Proves that a page break took place; on a single page the checks below would say nothing
    // about it.
    ASSERT_GE(pages.size(), 2u);
    for (const auto& page : pages) {
        // Read page by page, so a dash at the end of one page cannot be paired with a text from
        // the next.
        auto t = pdf_inspect::texts(page);
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_LT(t[i].baseline_mm, 282) << t[i].text;
            // A dash and its text share their line and page.
            if (t[i].text == "-") {
                // A dash that is the last text of its page has lost its item to the next page, so
                // this fails instead of reading past the end.
                ASSERT_LT(i + 1, t.size());
                EXPECT_NEAR(t[i + 1].baseline_mm, t[i].baseline_mm, 0.01);
            }
        }
    }
}

TEST(DecisionPdf, OmnibusTableTitleDecimalsAndNote)
{
    Report r;
    // The values show the rounding to four decimals: 12.345678 prints as "12.3457" and 0.00123 as
    // "0.0012".
    Table omnibus = Table::from_rows({"F-statistic", "P-value", "Result"},
                                     {{Cell(12.345678), Cell(0.00123), Cell("Significant differences among doses")}});
    // Two tables on one report, so the numbers run from 1 to 2. The flag after the endpoint name
    // decides whether the title says "transformed".
    r.gen.pdf_omnibus_table(r, "Growth", true, omnibus, "One-Way ANOVA");
    r.gen.pdf_omnibus_table(r, "Growth", false, omnibus, "Kruskal-Wallis Test");
    auto t = r.texts();
    const std::size_t title = index_of(t, "Table 1. One-Way ANOVA on the transformed Growth data.");
    ASSERT_NE(title, std::string::npos);
    EXPECT_EQ(t[title + 1].text, "F-statistic");
    EXPECT_EQ(t[title + 2].text, "P-value");
    EXPECT_EQ(t[title + 3].text, "Result");
    EXPECT_EQ(t[title + 4].text, "12.3457");
    EXPECT_EQ(t[title + 5].text, "0.0012");
    // Three headers and three values fill title + 1 to title + 6, so the note comes directly after
    // the table.
    EXPECT_EQ(t[title + 7].text, "P<0.05 indicates a statistically significant difference among groups.");
    EXPECT_NE(index_of(t, "Table 2. Kruskal-Wallis Test on the Growth data."), std::string::npos);
}

TEST(DecisionPdf, EndpointTableOrderTextsAndInterpretationNote)
{
    // One call and what it must draw. The interpretation note needs two things at once: a
    // significant omnibus test and no significant dose in the post-hoc result.
    struct Case {
        const char* what;
        std::string test;
        Table result;
        // The stored results always say "from control"; the drawn ones must use this name instead.
        std::string control;
        bool omnibus_significant;
        std::string title;
        std::string note_title;  // empty: no note
    };
    // The first two cases meet both conditions and get a note; each of the other two breaks one of
    // them. The second also shows that the name "Kruskal-Wallis Test" leads to Steel's test in the
    // title and the note.
    const std::vector<Case> cases = {
        {"Dunnett, all non-significant after a significant ANOVA", "Dunnett Test", dunnett_result(kNs, kNs, kNs),
         "control", true, "Table 1. Post Hoc Analytical Method: Dunnett's Multiple Comparison Test on the Growth.",
         "Interpretation Note: ANOVA Significant / Dunnett Post-hoc Non-significant"},
        {"Steel path of the engine, vehicle control", "Kruskal-Wallis Test", dunnett_result(kNs, kNs, kNs),
         "Vehicle Control", true,
         "Table 1. Post Hoc Analytical Method: Steel's Many-One Rank Test on the Growth.",
         "Interpretation Note: Kruskal-Wallis Significant / Steel's Many-One Rank Test Non-significant"},
        {"one significant dose: no note", "Dunnett Test", dunnett_result(kNs, kNs, kSig), "control", true,
         "Table 1. Post Hoc Analytical Method: Dunnett's Multiple Comparison Test on the Growth.", ""},
        {"omnibus not significant: no note", "T-Test with Bonferroni Adjustment", dunnett_result(kNs, kNs, kNs),
         "control", false, "Table 1. Post Hoc Analytical Method: T-Test with Bonferroni Adjustment on the Growth.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Report r;
        r.gen.pdf_multi_comparison_endpoint_table(r, "Growth", c.test, false, c.result, c.control,
                                                  c.omnibus_significant);
        auto t = r.texts();
        const std::size_t title = index_of(t, c.title);
        ASSERT_NE(title, std::string::npos);
        // Column order, then the rows in dose order with four decimals.
        EXPECT_EQ(t[title + 1].text, "Control");
        EXPECT_EQ(t[title + 2].text, "Dose");
        EXPECT_EQ(t[title + 3].text, "P-value");
        EXPECT_EQ(t[title + 4].text, "Result");
        // Each row has four cells: the header is at title + 1 to + 4, and the rows start at + 5, +
        // 9 and + 13. The doses in second place are thus at + 6, + 10 and + 14.
        EXPECT_EQ(t[title + 6].text, "1");
        EXPECT_EQ(t[title + 7].text, "0.9000");
        EXPECT_EQ(t[title + 10].text, "5");
        EXPECT_EQ(t[title + 14].text, "10");
        EXPECT_EQ(t[title + 15].text, "0.1235");
        const std::string from = c.control == "control" ? "control" : c.control;
        // The wording is rewritten for the control in use: with "Vehicle Control" the stored "from
        // control" becomes "from Vehicle Control".
        EXPECT_EQ(t[title + 8].text, "No significant difference from " + from);
        const std::string all = joined(t);
        EXPECT_TRUE(has(all, "P<0.05 indicates a statistically significant difference from the " + c.control + "."));
        if (c.note_title.empty()) {
            EXPECT_FALSE(has(all, "Interpretation Note"));
        } else {
            EXPECT_NE(index_of(t, c.note_title), std::string::npos);
            // Only the Steel case has a control of another name, so the sentence can name that
            // test directly.
            if (c.control != "control")
                EXPECT_TRUE(has(all, "difference from the " + c.control + " based on the Steel's Many-One Rank Test."));
        }
    }
}

// From the typed result, the note that "no dose differs" needs every dose
// computed: a dose whose test gave no p-value prints as not significant but
// is no such finding.
TEST(DecisionPdf, TypedEndpointResultDrawsTheNoteOnlyForComputedDoses)
{
    const Statistics s;
    // One value against one leaves no degrees of freedom for dose 1.
    const NumericDataGroup singles = {{table::Label("control"), {1}}, {table::Label("1"), {2}},
                                      {table::Label("5"), {1.5, 1.6}}};
    // The rows follow the doses, so rows[0] is dose 1 without a p-value and rows[1] is dose 5 with
    // one.
    const ComparisonResult bonferroni = s.ttest_bonferroni_result(singles);
    ASSERT_EQ(bonferroni.rows.size(), 2u);
    ASSERT_EQ(bonferroni.rows[0].verdict, Significance::NotComputed);
    ASSERT_EQ(bonferroni.rows[1].verdict, Significance::NotSignificant);
    // The printed text is the same as for a computed dose, so the table alone cannot tell the two
    // apart; only the verdict can.
    ASSERT_EQ(bonferroni.table.at(0, "Result").display_text(), "No significant difference from control");

    // Given the table only, the renderer has just the texts to go by, and all of them say "not
    // significant", so it draws the note.
    Report from_table;
    from_table.gen.pdf_multi_comparison_endpoint_table(from_table, "Growth", kTestName, false, bonferroni.table,
                                                       "control", true);
    EXPECT_TRUE(has(joined(from_table.texts()), "Interpretation Note"));
    // The same data with its verdicts: the table still prints the same wording, but the dose that
    // was not computed holds back the note.
    Report typed;
    typed.gen.pdf_multi_comparison_endpoint_table(typed, "Growth", kTestName, false, bonferroni, "control", true);
    const std::string all = joined(typed.texts());
    EXPECT_TRUE(has(all, "No significant difference from control"));
    EXPECT_FALSE(has(all, "Interpretation Note"));

    // Changes one verdict and leaves the table as it was. The note now appears, which shows that
    // the typed call goes by the verdicts.
    ComparisonResult computed = bonferroni;
    computed.rows[0].verdict = Significance::NotSignificant;
    Report note;
    note.gen.pdf_multi_comparison_endpoint_table(note, "Growth", kTestName, false, computed, "control", true);
    EXPECT_TRUE(has(joined(note.texts()), "Interpretation Note"));
}

TEST(DecisionPdf, EmptyEndpointResultTakesItsNumberAndSaysSo)
{
    Report r;
    // An empty result still draws its title, so it uses up number 1 and the omnibus table after it
    // becomes Table 2.
    r.gen.pdf_multi_comparison_endpoint_table(r, "Growth", "Dunnett Test", true, Table(), "control", false);
    r.gen.pdf_omnibus_table(r, "Growth", false,
                            Table::from_rows({"F-statistic", "P-value", "Result"},
                                             {{Cell(1.0), Cell(0.5), Cell("No significant differences among doses")}}),
                            "One-Way ANOVA");
    auto t = r.texts();
    const std::size_t title =
        index_of(t, "Table 1. Post Hoc Analytical Method: Dunnett's Multiple Comparison Test on the transformed Growth.");
    ASSERT_NE(title, std::string::npos);
    EXPECT_EQ(t[title + 1].text, "No post-hoc test results available.");
    // Comes directly after the message: with no results there are no header cells and no P<0.05
    // line in between.
    EXPECT_EQ(t[title + 2].text, "Table 2. One-Way ANOVA on the Growth data.");
}

TEST(DecisionPdf, NoecLoecTableCases)
{
    const Groups groups = {{"Control", {1, 2, 3}}, {1, {1, 2}}, {2, {1, 2}}, {5, {3, 4}}, {10, {5, 6}}};
    // Builds a post-hoc table from doses and results. The P-value is 0.5 in every row, even the
    // significant ones, so the expected NOEC and LOEC can only come from the Result text.
    auto result = [](std::vector<std::pair<Cell, const char*>> rows) {
        std::vector<std::vector<Cell>> cells;
        for (auto& [dose, res] : rows)
            cells.push_back({Cell("Control"), dose, Cell(0.5), Cell(res)});
        return Table::from_rows({"Control", "Dose", "P-value", "Result"}, cells);
    };
    // The conc cell has spaces around the unit, and the caption must show it trimmed, as "(Unit:
    // mg/L)".
    Table info = Table::from_rows({"study", "x", "conc"}, {{Cell("S-1"), Cell("a"), Cell(" mg/L ")}});
    struct Case {
        const char* what;
        Table result;
        std::string atype;
        std::string noec, loec;
        bool warning;
    };
    // The LOEC is the lowest significant dose and the NOEC the highest one below it that is not.
    // With nothing significant, the NOEC is the top dose, 10. With everything significant, it is
    // "< 1". If dose 1 is significant but 2 is not, the order is broken: neither value is given
    // and a warning appears.
    const std::vector<Case> cases = {
        {"count: 1, 2 not significant; 5, 10 significant",
         result({{Cell(1), kNs}, {Cell(2), kNs}, {Cell(5), kSig}, {Cell(10), kSig}}), "adverse effect (count)", "2", "5",
         false},
        {"count: 1 significant, 2 not", result({{Cell(1), kSig}, {Cell(2), kNs}, {Cell(5), kSig}, {Cell(10), kSig}}),
         "adverse effect (count)", "The NOEC cannot be calculated.", "The LOEC cannot be calculated.", true},
        {"no dose significant", result({{Cell(1), kNs}, {Cell(2), kNs}, {Cell(5), kNs}, {Cell(10), kNs}}),
         "adverse effect (count)", "10", "Not Observed", false},
        {"every dose significant", result({{Cell(1), kSig}, {Cell(2), kSig}, {Cell(5), kSig}, {Cell(10), kSig}}),
         "adverse effect (count)", "< 1", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Report r;
        // No title is passed, so the default one is used; it carries no number.
        r.gen.multiple_generate_and_draw_noec_loec_table(r, c.result, groups, &info, c.atype);
        auto t = r.texts();
        const std::size_t title = index_of(t, "Table. NOEC (NOAEL) and LOEC (LOAEL)");
        ASSERT_NE(title, std::string::npos);
        EXPECT_EQ(t[title + 1].text, "(Unit: mg/L)");
        // The table is read row by row, a label and then its value, and the legend lines follow
        // from title + 6.
        EXPECT_EQ(t[title + 2].text, "NOEC (NOAEL)");
        EXPECT_EQ(t[title + 3].text, c.noec);
        EXPECT_EQ(t[title + 4].text, "LOEC (LOAEL)");
        EXPECT_EQ(t[title + 5].text, c.loec);
        EXPECT_EQ(t[title + 6].text, "* NOEC: No Observed Effect Concentration");
        EXPECT_EQ(t[title + 9].text, "* LOAEL: Lowest Observed Adverse Effect Level");
        EXPECT_EQ(has(joined(t), "Warning: The NOEC and LOEC cannot be calculated due to a violation"), c.warning);
    }
}

TEST(DecisionPdf, NoecLoecNeverReportsALabelAsAConcentrationAndAlgaeVariant)
{
    // Every numeric dose significant, the label "high" not: the label is no
    // concentration, so the NOEC stays below the lowest significant dose.
    Table res = Table::from_rows({"Control", "Dose", "P-value", "Result"},
                                 {{Cell("Control"), Cell(1), Cell(0.01), Cell(kSig)},
                                  {Cell("Control"), Cell(2), Cell(0.01), Cell(kSig)},
                                  {Cell("Control"), Cell("high"), Cell(0.6), Cell(kNs)}});
    // The label "high" is a group of its own beside the numeric doses, so it reaches the search
    // for the NOEC and has to be left out there.
    const Groups groups = {{"Control", {1, 2}}, {1, {3, 4}}, {2, {5, 6}}, {"high", {1, 2}}};
    // A blank unit is shown as "-" so that the caption does not end in empty brackets.
    Table blank = Table::from_rows({"study", "conc", "third"}, {{Cell("S"), Cell(" "), Cell("")}});
    Report r;
    r.gen.multiple_generate_and_draw_noec_loec_table(r, res, groups, &blank, "adverse effect (count)",
                                                     "Table 7. NOEC (NOAEL) and LOEC (LOAEL) Estimates (Growth).");
    // The algae variant uses its own default title, and its rows are named "NOEC" and "LOEC"
    // without the NOAEL and LOAEL terms. It is also given no study table.
    r.gen.multiple_generate_and_draw_noec_loec_table(r, res, groups, nullptr, "dunnett", {}, std::string("algae"));
    auto t = r.texts();
    const std::size_t general = index_of(t, "Table 7. NOEC (NOAEL) and LOEC (LOAEL) Estimates (Growth).");
    ASSERT_NE(general, std::string::npos);
    EXPECT_EQ(t[general + 1].text, "(Unit: -)");
    EXPECT_EQ(t[general + 3].text, "< 1");
    EXPECT_EQ(t[general + 5].text, "1");
    const std::size_t algae = index_of(t, "Table. NOEC and LOEC");
    ASSERT_NE(algae, std::string::npos);
    EXPECT_EQ(t[algae + 2].text, "NOEC");
    EXPECT_EQ(t[algae + 4].text, "LOEC");
    const std::string all = joined(t);
    EXPECT_TRUE(has(all, "hormesis"));
    // Searches only from the algae title on, because the general table stands earlier in the same
    // text and has a legend of its own.
    EXPECT_EQ(all.find("NOAEL: No Observed Adverse Effect Level", all.find("Table. NOEC and LOEC")), std::string::npos);
}
