// Sentences, names, order and widths shared by the PDF and Word renderings
// of the decision narrative and the comparison tables.

#include "engine/app_decision_text_v1.h"

#include <gtest/gtest.h>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

// Feeds hand-built inputs to the text functions of the engine and compares the returned strings,
// row orders and widths with literal expectations, so a changed word or comma in the checked
// wording fails here. The narrative tests pass a DecisionInputs to decision_narrative and read the
// three steps it returns, with the two helpers below searching the items of a step. The table
// tests build small in-memory tables and read cells back as display text. Where the two renderings
// differ, a bool argument picks the form: false for PDF and true for Word. The tests share nothing
// but constant strings and can run in any order.
bool has_item(const DecisionStep& s, const std::string& text)
{
    // Compares whole strings, so a sentence that gained or lost a single character counts as
    // absent. An empty text is found only if some item is itself empty.
    for (const auto& i : s.items)
        if (i == text)
            return true;
    return false;
}

bool has_item_containing(const DecisionStep& s, const std::string& part)
{
    // Matches a fragment anywhere inside an item, which lets an expectation stop in the middle of
    // a sentence. An empty part matches the first item, so it proves no more than that the step
    // has items.
    for (const auto& i : s.items)
        if (i.find(part) != std::string::npos)
            return true;
    return false;
}

// Wanted in step 1 whenever both raw-data flags are true, including the case where the caller also
// sets the transformation flag.
const std::string kRawPassed =
    "Since the raw data satisfied both the Shapiro-Wilk test (Normality) and Levene's test (Homogeneity of "
    "Variance), no data transformation was required.";
// The step 2 counterpart of kRawPassed: the tests expect the two together.
const std::string kNotApplicable = "Not applicable (The raw data already satisfied statistical assumptions).";

}  // namespace

TEST(DecisionNarrative, DefaultsDescribeRawDataPassingAndAParametricPostHocTest)
{
    // The empty braces leave each field at its default, so this test also pins those defaults: the
    // endpoint name "Endpoint", both assumptions passed, no untested reason and the test name
    // "Unknown".
    DecisionNarrative n = decision_narrative({});
    EXPECT_EQ(n.title, "Statistical Analysis Procedure & Decision Tree");
    EXPECT_EQ(n.intro, "The statistical analysis for 'Endpoint' was conducted based on the following decision steps:");
    // ASSERT rather than EXPECT, because the lines below index into steps and would read past the
    // end of a shorter vector.
    ASSERT_EQ(n.steps.size(), 3u);
    EXPECT_EQ(n.steps[0].heading, "1. Assumption Verification (Normality & Homogeneity):");
    // Comparing the whole vector fixes the number and order of the items as well as their text.
    EXPECT_EQ(n.steps[0].items,
              (std::vector<std::string>{kRawPassed, "Consequently, the analysis proceeded directly to Parametric Tests."}));
    EXPECT_EQ(n.steps[1].heading, "2. Data Transformation Strategy:");
    EXPECT_EQ(n.steps[1].items, std::vector<std::string>{kNotApplicable});
    EXPECT_EQ(n.steps[2].heading, "3. Final Selected Test Method:");
    ASSERT_EQ(n.steps[2].items.size(), 3u);
    // "Unknown" is labelled Parametric because a name that is not recognised as non-parametric
    // counts as parametric; the name list in a later test holds the same rule.
    EXPECT_EQ(n.steps[2].items[0],
              "Because the data satisfied the required statistical assumptions (Normality and Homogeneity of "
              "Variance), the Unknown (Parametric) was selected as the post-hoc test.");
    // The omnibus sentence sits between the selection sentence and the last item, and it names
    // One-Way ANOVA because the selected test is parametric.
    EXPECT_EQ(n.steps[2].items[1],
              "Prior to this post-hoc analysis, an Omnibus Test (One-Way ANOVA) was performed to confirm if any "
              "statistically significant differences exist among the dose groups (p < 0.05).");
}

TEST(DecisionNarrative, CasesOfAssumptionsTransformationAndTest)
{
    // The rows below fill this struct by position, so the order of the fields matters. The inner
    // braces do the same for DecisionInputs: endpoint name, raw normality, raw homogeneity,
    // transformation flag, method, transformed-data result and test name. The untested reason is
    // left at its default.
    struct Case {
        const char* what;
        DecisionInputs in;
        std::string step1;                   // an item of step 1
        std::vector<std::string> step2_has;  // items (or parts) of step 2
        std::string step3_first;             // first item of step 3
        std::string omnibus;                 // "" for the two-group form
    };
    // In the arcsin row both raw flags are false, so step 1 joins the two names with "and"; the
    // transformed data fails too, so step 2 returns to the original data and step 3 ends in a
    // non-parametric test. In the row without a method name, nullopt reads as "Optimal". The
    // Kruskal-Wallis row is shown as Steel's test in step 3, while its omnibus test keeps the name
    // Kruskal-Wallis.
    const std::vector<Case> cases = {
        {"normality failed, log applied and passed, Dunnett",
         {"Growth", false, true, true, "log", true, "Dunnett's Multiple Comparison Test"},
         "Since the raw data did not meet the assumption(s) of Normality, data transformation was attempted to "
         "stabilize variance and normalize the distribution.",
         {"A Log transformation was selected and applied.",
          "Logarithmic transformation reduces skewness in positive data and stabilizes variance when it increases "
          "with the mean. It was chosen because it yielded the highest combined score for Normality and "
          "Homogeneity among all candidates.",
          "The transformed data successfully met the required statistical assumptions (Normality and Homogeneity "
          "of Variance). Thus, Parametric Tests were performed on the transformed data."},
         "Because after applying data transformation, the transformed data successfully met the required "
         "statistical assumptions (Normality and Homogeneity of Variance), the Dunnett's Multiple Comparison Test "
         "(Parametric) was selected as the post-hoc test.",
         "One-Way ANOVA"},
        {"both failed, arcsin applied and failed, Steel",
         {"Growth", false, false, true, "arcsin", false, "Steel's Many-One Rank Test"},
         "Since the raw data did not meet the assumption(s) of Normality and Homogeneity of Variance, data "
         "transformation was attempted to stabilize variance and normalize the distribution.",
         {"A Arcsin transformation was selected and applied.",
          "Although Arcsin transformation was the best available option, the transformed data still failed to "
          "fully meet the statistical assumptions.",
          "Therefore, Non-Parametric tests were applied to the original (untransformed) data. Note: Monotonic "
          "transformations (Log, Sqrt, etc.) do not change the rank order of data, so non-parametric rank-based "
          "tests yield identical results on both original and transformed data. (Divivudiz & Zodor, 1999; OECD "
          "No. 54, 2006)"},
         "Because although data transformation was attempted, the transformed data still did not meet the "
         "normality or homogeneity assumptions. Non-parametric tests were therefore applied to the original data, "
         "as monotonic transformations do not alter rank order (Divivudiz & Zodor, 1999), the Steel's Many-One "
         "Rank Test (Non-Parametric) was selected as the post-hoc test.",
         "Kruskal-Wallis Test"},
        {"transformation with no method name",
         {"Y", true, false, true, std::nullopt, true, "Dunnett Test"},
         "Since the raw data did not meet the assumption(s) of Homogeneity of Variance, data transformation was "
         "attempted to stabilize variance and normalize the distribution.",
         {"A Optimal transformation was selected and applied.",
          "This method was identified as the optimal transformation based on statistical scoring. It was chosen"},
         "Because after applying data transformation, the transformed data successfully met the required "
         "statistical assumptions (Normality and Homogeneity of Variance), the Dunnett Test (Parametric) was "
         "selected as the post-hoc test.",
         "One-Way ANOVA"},
        {"engine's Kruskal-Wallis path reads as Steel's test, no transformation",
         {"Y", false, true, false, std::nullopt, false, "Kruskal-Wallis Test"},
         "Since the raw data did not meet the assumption(s) of Normality, data transformation was attempted to "
         "stabilize variance and normalize the distribution.",
         {"Various transformation methods (Log, Sqrt, Box-Cox, etc.) were evaluated to improve data distribution.",
          "Consequently, the non-transformed data was retained, and the analysis proceeded to Non-Parametric "
          "Tests."},
         "Because the data did not meet the normality or homogeneity assumptions, and no suitable transformation "
         "was available, the Steel's Many-One Rank Test (Non-Parametric) was selected as the post-hoc test.",
         "Kruskal-Wallis Test"},
        {"Mann-Whitney: two-group form, case ignored",
         {"Y", false, false, false, std::nullopt, false, "MANN-WHITNEY U TEST"},
         "",
         {},
         "Because the data did not meet the assumptions for a parametric test, the MANN-WHITNEY U TEST "
         "(Non-Parametric) was selected as the final analytical method.",
         ""},
        {"Student's t-test: parametric two-group form",
         {"Y", true, true, false, std::nullopt, false, "Student's t-test"},
         kRawPassed,
         {kNotApplicable},
         "Because the data satisfied the required statistical assumptions (normality and homogeneity), the "
         "Student's t-test (Parametric) was selected as the final analytical method.",
         ""},
        // A caller's flag alone never makes the narrative claim a transformation:
        // the raw data passed, or the method is "none".
        {"flag set although the raw data passed",
         {"Y", true, true, true, "log", true, "Dunnett Test"},
         kRawPassed,
         {kNotApplicable},
         "Because the data satisfied the required statistical assumptions (Normality and Homogeneity of "
         "Variance), the Dunnett Test (Parametric) was selected as the post-hoc test.",
         "One-Way ANOVA"},
        {"flag set with the method none",
         {"Y", false, true, true, "none", false, "Wilcoxon Rank Sum Test"},
         "",
         {"However, none of the transformations sufficiently improved the Normality or Homogeneity of Variance "
          "compared to the raw data."},
         "Because the data did not meet the normality or homogeneity assumptions, and no suitable transformation "
         "was available, the Wilcoxon Rank Sum Test (Non-Parametric) was selected as the post-hoc test.",
         "Kruskal-Wallis Test"},
    };
    for (const auto& c : cases) {
        // Adds the description of the row to any failure in this pass of the loop; without it, the
        // rows would all report the same line.
        SCOPED_TRACE(c.what);
        DecisionNarrative n = decision_narrative(c.in);
        // A failed ASSERT leaves the whole test function, so the remaining rows are not run after
        // it.
        ASSERT_EQ(n.steps.size(), 3u);
        // An empty step1 means the row makes no demand on step 1. Without this guard has_item
        // would look for an empty item and fail.
        if (!c.step1.empty())
            EXPECT_TRUE(has_item(n.steps[0], c.step1));
        // The parts are searched for independently, so their order within step 2 is not checked,
        // and a row with an empty list checks nothing here.
        for (const auto& part : c.step2_has)
            EXPECT_TRUE(has_item_containing(n.steps[1], part)) << part;
        ASSERT_FALSE(n.steps[2].items.empty());
        EXPECT_EQ(n.steps[2].items[0], c.step3_first);
        // An empty omnibus marks the two-group tests, Mann-Whitney and Student's. With two groups
        // there is no omnibus step before a post-hoc test, so the middle item is dropped and three
        // items become two.
        if (c.omnibus.empty()) {
            EXPECT_EQ(n.steps[2].items.size(), 2u);
        } else {
            ASSERT_EQ(n.steps[2].items.size(), 3u);
            // The parentheses are part of the search, so the name must be the full bracketed text,
            // as in "(One-Way ANOVA)", and not a piece of a longer name.
            EXPECT_NE(n.steps[2].items[1].find("(" + c.omnibus + ")"), std::string::npos);
        }
    }
}

TEST(DecisionNarrative, NoClaimedTransformationWhenNoneWasApplied)
{
    // Both spellings must count as no transformation, so the method is compared without regard to
    // case.
    for (const char* method : {"none", "NONE"}) {
        // The flag and the transformed-data result are both true here, and the test is a
        // parametric one. These inputs argue for a transformation as strongly as they can, yet the
        // method "none" has to outweigh them.
        DecisionNarrative n = decision_narrative({"Y", false, false, true, method, true, "Dunnett Test"});
        for (const auto& item : n.steps[1].items)
            EXPECT_EQ(item.find("selected and applied"), std::string::npos) << item;
        // Nor does step 3 credit a transformation with the pass.
        EXPECT_EQ(n.steps[2].items[0].find("after applying data transformation"), std::string::npos);
    }
}

TEST(DecisionNarrative, AnUntestedAssumptionIsNamedAsNotMet)
{
    // Sets fields by name on a default object, so homogeneity keeps its passing default and
    // normality is the one failed flag.
    DecisionInputs in;
    in.endpoint_name = "Y";
    in.normality_pass = false;
    in.final_test_method = "Kruskal-Wallis Test";
    in.untested_reason = "Levene's test could not be performed (insufficient data)";
    const DecisionNarrative n = decision_narrative(in);
    // One item states which assumption was not met, and the second is the note.
    ASSERT_EQ(n.steps[0].items.size(), 2u);
    // The reason is inserted as given between "Note: " and the semicolon, so callers should supply
    // a clause without a closing full stop.
    EXPECT_EQ(n.steps[0].items[1], "Note: Levene's test could not be performed (insufficient data); an assumption that "
                                   "could not be tested was treated as not met.");
    // With the reason cleared and the other fields unchanged, the note disappears and one item is
    // left. The note therefore depends on the optional and not on the failed flag.
    in.untested_reason.reset();
    EXPECT_EQ(decision_narrative(in).steps[0].items.size(), 1u);
}

TEST(DecisionNarrative, NonParametricWordsAndTransformationLabels)
{
    // The names are matched by whole words: "steel_test" counts, since the underscore separates
    // words, but "Steelhead test" does not. Brackets and hyphens between words do not matter, as
    // "(Mann)-Whitney" shows. A plain substring search would accept "Steelhead".
    const std::vector<std::pair<std::string, bool>> names = {
        {"Steel's Many-One Rank Test", true}, {"Kruskal-Wallis Test", true}, {"Wilcoxon Rank Sum Test", true},
        {"(Mann)-Whitney", true},             {"steel_test", true},          {"Dunnett's Multiple Comparison Test", false},
        {"T-Test with Bonferroni Adjustment", false}, {"Unknown", false},    {"Steelhead test", false},
    };
    for (const auto& [name, np] : names)
        EXPECT_EQ(is_nonparametric_test_name(name), np) << name;
    // The label is the method name with its first letter in upper case and the rest in lower case,
    // so "ARCSIN" becomes "Arcsin" and "boxcox" gains no hyphen.
    EXPECT_EQ(transformation_label(std::string("boxcox")), "Boxcox");
    EXPECT_EQ(transformation_label(std::string("ARCSIN")), "Arcsin");
    EXPECT_EQ(transformation_label(std::string("Auto")), "Auto");
    // An empty method reads the same as a missing one in the case table above: both give
    // "Optimal".
    EXPECT_EQ(transformation_label(std::string("")), "Optimal");
    // The lookup of the reason ignores surrounding spaces as well as case, so " SQRT " still finds
    // the square-root text.
    EXPECT_EQ(transformation_reason(std::string(" SQRT ")),
              "Square-root transformation is effective for stabilizing variance in count data or data following a "
              "Poisson distribution.");
}

TEST(PostHocNames, KindsAndDisplayNames)
{
    // The kind does not depend on the form, while the display name has one expected value for PDF
    // and one for Word.
    struct Row {
        const char* name;
        PostHocKind kind;
        const char* pdf;
        const char* word;
    };
    // "One-Way ANOVA" shows that kind and name are separate: its kind is Dunnett, the PDF keeps
    // the name as given, and Word prints the short Dunnett name. "Something Else" shows the
    // fallback, kind TTest with the name unchanged in both forms.
    const Row rows[] = {
        {"Dunnett's Multiple Comparison Test", PostHocKind::Dunnett, "Dunnett's Multiple Comparison Test", "Dunnett's Test"},
        {"Dunnett Test", PostHocKind::Dunnett, "Dunnett's Multiple Comparison Test", "Dunnett's Test"},
        {"One-Way ANOVA", PostHocKind::Dunnett, "One-Way ANOVA", "Dunnett's Test"},
        {"T-Test with Bonferroni Adjustment", PostHocKind::TTest, "T-Test with Bonferroni Adjustment",
         "T-Test with Bonferroni Adjustment"},
        {"Kruskal-Wallis Test", PostHocKind::Steel, "Steel's Many-One Rank Test", "Steel's Many-One Rank Test"},
        {"Steel Test", PostHocKind::Steel, "Steel's Many-One Rank Test", "Steel's Many-One Rank Test"},
        {"Wilcoxon Rank Sum Test with Bonferroni correction", PostHocKind::Wilcoxon,
         "Wilcoxon Rank Sum Test with Bonferroni correction", "Wilcoxon Rank Sum Test with Bonferroni correction"},
        {"Something Else", PostHocKind::TTest, "Something Else", "Something Else"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(post_hoc_kind(r.name), r.kind) << r.name;
        EXPECT_EQ(post_hoc_display_name(r.name, false), r.pdf);
        EXPECT_EQ(post_hoc_display_name(r.name, true), r.word);
    }
}

TEST(EndpointRows, RelabelledToTheControlAndOrderedByDose)
{
    // The Dose column mixes types on purpose: "10" is text, 1 is a number, and "Control" and
    // "high" are not numeric. The input order also differs from the expected one, so the sort has
    // work to do.
    Table result = Table::from_rows(
        {"Control", "Dose", "P-value", "Result"},
        {{Cell("Vehicle Control"), Cell("10"), Cell(0.01), Cell("Significant difference from control")},
         {Cell("Vehicle Control"), Cell("Control"), Cell(0.9), Cell("No significant difference from control")},
         {Cell("Vehicle Control"), Cell(1), Cell(0.5), Cell("No significant difference from control")},
         {Cell("Vehicle Control"), Cell("high"), Cell(0.2), Cell("Dunnett failed")}});
    Table rows = endpoint_rows(result, "Vehicle Control");
    std::vector<std::string> doses, results;
    // Reads the cells as display text, so number and text cells can be compared in one list of
    // strings.
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        doses.push_back(rows.at(r, "Dose").display_text());
        results.push_back(rows.at(r, "Result").display_text());
    }
    // The control row comes first, then the numeric doses by value whatever their cell type, then
    // the label that is not a number.
    EXPECT_EQ(doses, (std::vector<std::string>{"Control", "1", "10", "high"}));
    // The results move with their doses: the significant one belonged to dose 10, first in the
    // input and now third. The word "control" at the end gives way to the control's name, and
    // "Dunnett failed" has no such ending and stays as it is.
    EXPECT_EQ(results, (std::vector<std::string>{"No significant difference from Vehicle Control",
                                                 "No significant difference from Vehicle Control",
                                                 "Significant difference from Vehicle Control", "Dunnett failed"}));
    EXPECT_EQ(rows.row_label(3).first, table::Label(3));
    // Dose 10 is significant, which is enough to make this false; a note about non-significant
    // comparisons would not suit such a table.
    EXPECT_FALSE(all_results_non_significant(rows));
    // The control "control" leaves the texts as they are.
    EXPECT_EQ(endpoint_rows(result, "control").at(2, "Result").display_text(), "Significant difference from control");
}

TEST(EndpointRows, FormattingOfPdfAndWordForms)
{
    // Covers a whole number, a number held as text and a missing P-value, which both forms must
    // accept without throwing.
    Table rows = Table::from_rows({"Control", "Dose", "T-statistic", "P-value", "Result"},
                                  {{Cell("control"), Cell(5), Cell(12), Cell(0.0123456), Cell("No significant")},
                                   {Cell("control"), Cell(10), Cell("3.5"), Cell::missing(), Cell("No significant")}});
    Table pdf = endpoint_formatted(rows, false);
    Table word = endpoint_formatted(rows, true);
    // The PDF form leaves the statistic as it was stored, so 12 stays "12" and the text "3.5"
    // stays "3.5". The Word form writes four decimals, giving "12.0000" and "3.5000", and so has
    // to read the text cell as a number.
    EXPECT_EQ(pdf.at(0, "T-statistic").display_text(), "12");
    EXPECT_EQ(word.at(0, "T-statistic").display_text(), "12.0000");
    // 0.0123456 is cut to four decimals in the PDF form, giving "0.0123".
    EXPECT_EQ(pdf.at(0, "P-value").display_text(), "0.0123");
    EXPECT_EQ(word.at(1, "T-statistic").display_text(), "3.5000");
    EXPECT_EQ(pdf.at(1, "T-statistic").display_text(), "3.5");
    // The four decimals of the Word form do not extend to the Dose column, so the dose 5 does not
    // become "5.0000".
    EXPECT_EQ(word.at(0, "Dose").display_text(), "5");
}

TEST(PostHocWidths, PdfFromContentAndWordByColumnCount)
{
    // Result of 38 characters: 38 x 1.8 + 4 = 72.4 mm; a Dose of short
    // labels gets its least width 15 mm; Control "control" 7 -> 25 (least);
    // P-value 7 -> 18 (least). Sum 130.4 scaled to 170.
    Table shown = Table::from_rows({"Control", "Dose", "P-value", "Result"},
                                   {{Cell("control"), Cell("5"), Cell("0.0100"),
                                     Cell("No significant difference from control")}});
    // The requested total equals the natural sum, 25 + 15 + 18 + 72.4 = 130.4, so the scale factor
    // is 1 and the unscaled widths can be compared exactly.
    std::vector<double> w = pdf_post_hoc_widths(shown, 130.4);
    EXPECT_EQ(w, (std::vector<double>{25.0, 15.0, 18.0, 72.4}));
    std::vector<double> scaled = pdf_post_hoc_widths(shown, 170);
    // The factor is 170 / 130.4, about 1.304, which takes 72.4 to about 94.39. The tolerance
    // leaves room for a width rounded to one decimal, such as 94.4.
    EXPECT_NEAR(scaled[3], 72.4 * 170 / 130.4, 0.051);
    // Four widths that are each off by up to 0.05 can move the sum by 0.2, so the total is not
    // required to be exactly 170.
    EXPECT_NEAR(scaled[0] + scaled[1] + scaled[2] + scaled[3], 170, 0.2);

    // The Word shares depend on the number of columns and not on the content. Each set adds up to
    // 100, for example 12 + 12 + 15 + 15 + 16 + 30, and the last column gets the largest share. A
    // changed share needs a matching change elsewhere in its set.
    EXPECT_EQ(word_post_hoc_shares(6), (std::vector<double>{12, 12, 15, 15, 16, 30}));
    EXPECT_EQ(word_post_hoc_shares(5), (std::vector<double>{15, 15, 15, 15, 40}));
    EXPECT_EQ(word_post_hoc_shares(4), (std::vector<double>{15, 15, 20, 50}));
    EXPECT_EQ(word_post_hoc_shares(3), (std::vector<double>{30, 30, 40}));
}

TEST(InterpretationNotes, ChosenByTestAndForm)
{
    // A title of nullopt means that no note is expected for that test.
    struct Case {
        const char* name;
        bool word;
        std::optional<std::string> title;
    };
    // The Wilcoxon name appears twice because its note depends on the form: Word uses the ANOVA
    // and Bonferroni title, while the PDF uses the Kruskal-Wallis one. Student's T-Test compares
    // two groups, so there is no omnibus result to disagree with and no note.
    const Case cases[] = {
        {"T-Test with Bonferroni Adjustment", false,
         "Interpretation Note: ANOVA Significant / Bonferroni Post-hoc Non-significant"},
        {"Wilcoxon Rank Sum Test with Bonferroni correction", true,
         "Interpretation Note: ANOVA Significant / Bonferroni Post-hoc Non-significant"},
        {"Wilcoxon Rank Sum Test with Bonferroni correction", false,
         "Interpretation Note: Kruskal-Wallis Significant / Wilcoxon Rank Sum Test Non-significant"},
        {"Dunnett Test", false, "Interpretation Note: ANOVA Significant / Dunnett Post-hoc Non-significant"},
        {"Kruskal-Wallis Test", true,
         "Interpretation Note: Kruskal-Wallis Significant / Steel's Many-One Rank Test Non-significant"},
        {"Student's T-Test", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto note = interpretation_note(c.name, "Vehicle", c.word);
        // Must stop the test on a mismatch: the title is dereferenced below whenever a note
        // exists, and this check ensures that the expected title exists too.
        ASSERT_EQ(note.has_value(), c.title.has_value()) << c.name;
        if (note)
            EXPECT_EQ(note->title, *c.title) << c.name;
    }
    // Uses a control name of two words to show that the name is inserted into the sentences, also
    // inside the compound "treatment-vs-Vehicle Control".
    auto dunnett = interpretation_note("Dunnett Test", "Vehicle Control", false);
    ASSERT_EQ(dunnett->lines.size(), 3u);
    EXPECT_NE(dunnett->lines[0].find("difference from the Vehicle Control based on Dunnett's test."), std::string::npos);
    EXPECT_NE(dunnett->lines[1].find("treatment-vs-Vehicle Control comparisons"), std::string::npos);
    EXPECT_NE(dunnett->lines[1].find("(Dunnett, C. W., 1955. JASA, 50(272), 1096-1121; Roz, J. C., 1996. Multiple "
                                     "Comparisons: Theory and Methods. Chapman & Hall)"),
              std::string::npos);
    auto bonf = interpretation_note("T-Test with Bonferroni Adjustment", "control", false);
    // The Bonferroni note has four lines where the Dunnett note has three, so code that lays out
    // notes cannot assume a fixed count.
    ASSERT_EQ(bonf->lines.size(), 4u);
    EXPECT_NE(bonf->lines[1].find("(Didodida & Ruvodar, 1987; Devuvazu et al., 1999)"), std::string::npos);
}

TEST(NoecLoecTexts, UnitVariantAndNotes)
{
    // The unit comes from the first row: the "conc" column with its spaces trimmed, or the third
    // column when there is no "conc". In blank both of these are empty, and two has neither
    // column, so both give "-".
    Table with_conc = Table::from_rows({"study", "x", "conc"}, {{Cell("S"), Cell("y"), Cell(" mg/L ")}});
    Table blank = Table::from_rows({"study", "conc", "third"}, {{Cell("S"), Cell("  "), Cell("")}});
    Table third = Table::from_rows({"study", "other", "unit"}, {{Cell("S"), Cell("a"), Cell("ug/L")}});
    Table two = Table::from_rows({"study", "other"}, {{Cell("S"), Cell("a")}});
    EXPECT_EQ(noec_loec_unit(&with_conc), "mg/L");
    EXPECT_EQ(noec_loec_unit(&blank), "-");
    EXPECT_EQ(noec_loec_unit(&third), "ug/L");
    EXPECT_EQ(noec_loec_unit(&two), "-");
    // A null table is valid input and means that the unit is not known.
    EXPECT_EQ(noec_loec_unit(nullptr), "-");

    // Either argument can mark the data as algae, and the second may be absent. The second does
    // not settle the matter alone: with "adverse effect (count)" as the first argument the answer
    // is false although the second says "Algae".
    EXPECT_TRUE(noec_loec_is_algae("ttest", std::string("algae")));
    EXPECT_TRUE(noec_loec_is_algae("Algae growth", std::nullopt));
    EXPECT_FALSE(noec_loec_is_algae("adverse effect (count)", std::string("Algae")));

    // The first argument selects the algae layout and the second asks for the warning at the end.
    NoecLoecLayout general = noec_loec_layout(false, true);
    EXPECT_EQ(general.noec_label, "NOEC (NOAEL)");
    ASSERT_EQ(general.note_lines.size(), 9u);
    // The empty strings are spacer lines that count towards the size, so indexes into note_lines
    // must include them.
    EXPECT_EQ(general.note_lines[4], "");
    EXPECT_EQ(general.note_lines[7], "");
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test;
    // the rest of the warning is left open.
    EXPECT_EQ(general.note_lines[8].rfind("Warning: The NOEC and LOEC cannot be calculated", 0), 0u);
    // Without the warning the count falls from 9 to 7, because the spacer before it goes as well.
    EXPECT_EQ(noec_loec_layout(false, false).note_lines.size(), 7u);
    NoecLoecLayout algae = noec_loec_layout(true, true);
    EXPECT_EQ(algae.title_body, "NOEC and LOEC");
    // The algae notes are shorter, with their spacer at index 2 and the guideline reference in the
    // last line.
    ASSERT_EQ(algae.note_lines.size(), 5u);
    EXPECT_EQ(algae.note_lines[2], "");
    EXPECT_NE(algae.note_lines[4].find("OECD TG 201"), std::string::npos);
}
