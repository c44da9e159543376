// The texts both renderings of the data, model and point-estimate tables
// share: column parts, endpoint labels by the reason a value is missing,
// model comparison cells, QA/QC rows, the methodology guide and x50 rows.

#include "engine/app_tables_data_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrivan;
using namespace ostrivan::engine;
namespace dt = ostrivan::engine::data_tables;
using table::Cell;
using table::Table;

namespace {

// Builds a one-row table in which each cell is 1.0, since the callers only look at column labels.
// The row is sized from the same list as the labels, so the two cannot differ in length.
Table frame_with_columns(std::vector<std::string> names)
{
    std::vector<table::Label> labels(names.begin(), names.end());
    std::vector<Cell> row(names.size(), Cell(1.0));
    return Table::from_rows(labels, {row});
}

// Gives n + 1 labels, the replicates "1" to "n" and one "Dose" at the front or the back. So 8
// replicates make 9 columns, the widest frame that still fits in one part.
std::vector<std::string> replicate_names(int n, bool dose_last = false)
{
    std::vector<std::string> out;
    if (!dose_last)
        out.push_back("Dose");
    for (int i = 1; i <= n; ++i)
        out.push_back(std::to_string(i));
    if (dose_last)
        out.push_back("Dose");
    return out;
}

// Keeps each gap in step with its value: a bound that is given gets Gap::None, an absent one
// Gap::NotCalculable. A test that later removes or alters a bound has to set the matching gap
// itself.
EndpointEstimate present(int level, double est, std::optional<double> lcl, std::optional<double> ucl)
{
    EndpointEstimate e;
    e.level = level;
    e.estimate = est;
    e.estimate_gap = Gap::None;
    e.lcl = lcl;
    e.ucl = ucl;
    e.lcl_gap = lcl ? Gap::None : Gap::NotCalculable;
    e.ucl_gap = ucl ? Gap::None : Gap::NotCalculable;
    return e;
}

// Sets only the level and the reason; the estimate and both bounds keep their defaults. The tests
// below expect such a row to print "-" for both bounds.
EndpointEstimate missing(int level, Gap why)
{
    EndpointEstimate e;
    e.level = level;
    e.estimate_gap = why;
    return e;
}

// One estimate for each effect level, with values that can be worked out from the level: level 50
// gives 5.0 with bounds 2.5 and 10.0. The tests index this list by position, where 0 is level 10,
// 5 is level 50, 8 is level 75, 9 is level 80 and 10 is level 90, so a change to effect_levels()
// shifts what they overwrite.
EndpointEstimates all_present()
{
    EndpointEstimates out;
    for (int level : effect_levels())
        out.push_back(present(level, level / 10.0, level / 20.0, level / 5.0));
    return out;
}

}  // namespace

// Each part of a split frame spends one of its nine columns on Dose, which leaves eight for other
// columns. With 17 replicates that makes 8 + 8 + 1, hence widths 9, 9 and 2. The last case puts
// Dose at the end of the frame and still expects it first in each part.
TEST(DataTablesText, ColumnPartsRepeatDoseAndHoldAtMostNineColumns)
{
    struct Case { int replicates; bool dose_last; std::vector<std::size_t> widths; };
    const Case cases[] = {
        {8, false, {9}},
        {9, false, {9, 2}},
        {17, false, {9, 9, 2}},
        {9, true, {9, 2}},
    };
    for (const auto& c : cases) {
        Table t = frame_with_columns(replicate_names(c.replicates, c.dose_last));
        auto parts = dt::column_parts(t);
        // This has to stop the test on a mismatch, because the loop below uses the part number as
        // an index into the expected widths.
        ASSERT_EQ(parts.size(), c.widths.size()) << c.replicates;
        std::vector<std::string> seen;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            EXPECT_EQ(parts[p].size(), c.widths[p]);
            // Only a split frame must lead with Dose; a single part keeps the order of the frame,
            // as the narrow case further down shows.
            if (parts.size() > 1)
                EXPECT_EQ(t.column_label(parts[p][0]).text(), "Dose");
            // In a split frame, position 0 is the repeated Dose and is skipped, so the collected
            // labels hold no Dose at all. With one part, collection starts at 0 and Dose is kept.
            for (std::size_t i = (parts.size() > 1 ? 1 : 0); i < parts[p].size(); ++i)
                seen.push_back(t.column_label(parts[p][i]).text());
        }
        // Every column other than a repeated Dose appears once, in order.
        std::vector<std::string> expected = replicate_names(c.replicates, c.dose_last);
        // Matches the skipping above: Dose is taken out of the expected list wherever it stands,
        // first or last.
        if (parts.size() > 1)
            expected.erase(std::find(expected.begin(), expected.end(), "Dose"));
        EXPECT_EQ(seen, expected);
    }
    // A narrow frame keeps its own order, Dose included.
    Table narrow = frame_with_columns({"1", "Dose", "Mean"});
    // Dose stands second here, so a result of 1, 0, 2 would mean that it had been moved although
    // no split was needed.
    EXPECT_EQ(dt::column_parts(narrow).front(), (std::vector<std::size_t>{0, 1, 2}));
    // A wide frame without Dose cannot be split sensibly.
    auto no_dose = replicate_names(10);
    // Removing the leading Dose leaves ten replicate columns, one more than fits, so a split is
    // needed but there is no Dose column to repeat.
    no_dose.erase(no_dose.begin());
    EXPECT_THROW(dt::column_parts(frame_with_columns(no_dose)), std::runtime_error);
}

TEST(DataTablesText, SummaryCellsAndNotes)
{
    // The flag matters for text cells: with true the text "NaN" becomes "nan", with false it stays
    // as written. A missing cell and a real NaN give "nan" even with false, and other text passes
    // through unchanged.
    EXPECT_EQ(dt::summary_cell_text(Cell("NaN"), true), "nan");
    EXPECT_EQ(dt::summary_cell_text(Cell("NaN"), false), "NaN");
    EXPECT_EQ(dt::summary_cell_text(Cell::missing(), false), "nan");
    EXPECT_EQ(dt::summary_cell_text(Cell(std::nan("")), false), "nan");
    EXPECT_EQ(dt::summary_cell_text(Cell("12.5000"), true), "12.5000");
    EXPECT_TRUE(dt::has_sd_column(frame_with_columns({"Dose", "Mean", "SD"})));
    EXPECT_FALSE(dt::has_sd_column(frame_with_columns({"Dose", "Mean"})));

    // The unit comes from the "conc" column with outer spaces trimmed. A blank value, a table
    // without that column and a null table pointer all fall back to "N/A".
    Table study = Table::from_rows({"study", "conc"}, {{Cell("S1"), Cell("  mg/L ")}});
    EXPECT_EQ(dt::study_unit(&study), "mg/L");
    Table blank = Table::from_rows({"study", "conc"}, {{Cell("S1"), Cell("  ")}});
    EXPECT_EQ(dt::study_unit(&blank), "N/A");
    Table none = Table::from_rows({"study"}, {{Cell("S1")}});
    EXPECT_EQ(dt::study_unit(&none), "N/A");
    EXPECT_EQ(dt::study_unit(nullptr), "N/A");
}

TEST(DataTablesText, DescriptiveFrameKeepsCountsAndFormatsTheRest)
{
    // One row mixes the kinds of cell the formatter meets: text, an integer count, a missing
    // value, reals, and an integer outside a count column. The last shows that the column decides
    // the format, not the cell type: 5 under N stays "5", while 4 under Median becomes "4.00000".
    Table stats = Table::from_rows({"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
                                   {{Cell("Control"), Cell(std::int64_t{5}), Cell::missing(), Cell(0.125),
                                     Cell(2.0 / 3.0), Cell("n/a"), Cell(std::int64_t{4})}});
    Table shown = dt::descriptive_formatted(stats, false);
    ASSERT_EQ(shown.column_count(), 7u);
    EXPECT_EQ(shown.at(0, 0).display_text(), "Control");
    EXPECT_EQ(shown.at(0, 1).display_text(), "5");
    EXPECT_EQ(shown.at(0, 2).display_text(), "NaN");
    EXPECT_EQ(shown.at(0, 3).display_text(), "0.12500");
    EXPECT_EQ(shown.at(0, 4).display_text(), "0.66667");
    // Text in a numeric column is kept as it stands and not turned into "NaN".
    EXPECT_EQ(shown.at(0, 5).display_text(), "n/a");
    EXPECT_EQ(shown.at(0, 6).display_text(), "4.00000");

    Table quantal = Table::from_rows({"Dose", "Initial (N)", "Affected (X)", "Mean (%)"},
                                     {{Cell(1.5), Cell(std::int64_t{20}), Cell(std::int64_t{3}), Cell(15.0)}});
    // With the flag set, "Initial (N)" and "Affected (X)" are the count columns that keep whole
    // numbers, and the percentage gets five decimals.
    Table q = dt::descriptive_formatted(quantal, true);
    EXPECT_EQ(q.at(0, 1).display_text(), "20");
    EXPECT_EQ(q.at(0, 2).display_text(), "3");
    EXPECT_EQ(q.at(0, 3).display_text(), "15.00000");
    // Counts held as reals (from a numeric column with gaps) still show as whole numbers.
    Table real_counts = Table::from_rows({"Dose", "N", "Mean"}, {{Cell("Control"), Cell(4.0), Cell(2.5)},
                                                                 {Cell("10"), Cell::missing(), Cell::missing()}});
    Table rc = dt::descriptive_formatted(real_counts, false);
    EXPECT_EQ(rc.at(0, 1).display_text(), "4");
    // A missing count stays a missing cell, unlike a missing mean in the same row, which becomes
    // the text "NaN".
    EXPECT_TRUE(rc.at(1, 1).is_missing());
    EXPECT_EQ(rc.at(1, 2).display_text(), "NaN");
    // The only missing cell in this table is the mean. SD and SE hold numbers and CV holds text,
    // so there is nothing for the note to explain and no note is returned.
    EXPECT_FALSE(dt::descriptive_not_available_note(stats, false));
    EXPECT_EQ(dt::descriptive_title("Length", true), "Descriptive Statistics for Length (Calculated Proportion)");
    // These three checks fix only how many lines each combination of flags gives, so adding or
    // dropping a line breaks them while a change of wording does not. The last check fixes the
    // text of one line.
    EXPECT_EQ(dt::descriptive_abbreviations(false, false).size(), 7u);
    EXPECT_EQ(dt::descriptive_abbreviations(false, true).size(), 3u);
    EXPECT_EQ(dt::descriptive_abbreviations(true, false).size(), 5u);
    EXPECT_EQ(dt::descriptive_abbreviations(true, true).back(), "- SD: Standard Deviation, SE: Standard Error.");
}

TEST(DataTablesText, EndpointLabelsFollowWhyAValueIsMissing)
{
    EndpointEstimates est = all_present();
    est[0] = missing(10, Gap::BelowTestedRange);      // IC10 below the lowest dose
    est[5] = missing(50, Gap::NotCalculable);         // IC50 not calculable
    est[10] = missing(90, Gap::AboveTestedRange);     // IC90 not reached
    // The estimate itself stays, so the row must still print 8.0000 while its upper bound alone
    // shows "> Max".
    est[9].ucl.reset();                               // IC80 upper bound beyond the range
    est[9].ucl_gap = Gap::AboveTestedRange;
    // The optional still holds a value here, so testing for presence is not enough; the bound must
    // also be finite to be printed as a number.
    est[8].lcl = std::numeric_limits<double>::infinity();  // a non-finite bound is no number
    est[8].lcl_gap = Gap::NotCalculable;

    dt::EndpointRows rows = dt::endpoint_rows(est, "ErC");
    ASSERT_EQ(rows.cells.size(), 11u);
    // When the estimate is missing, its cell carries the reason and both bounds are plain dashes.
    // When only a bound is missing, the bound's own gap picks the text: "> Max" for level 80, "-"
    // for the one that is not calculable at level 75.
    const std::vector<std::vector<std::string>> expected = {
        {"ErC10", "< Min", "-", "-"},
        {"ErC20", "2.0000", "1.0000", "4.0000"},
        {"ErC25", "2.5000", "1.2500", "5.0000"},
        {"ErC30", "3.0000", "1.5000", "6.0000"},
        {"ErC40", "4.0000", "2.0000", "8.0000"},
        {"ErC50", "NC", "-", "-"},
        {"ErC60", "6.0000", "3.0000", "12.0000"},
        {"ErC70", "7.0000", "3.5000", "14.0000"},
        {"ErC75", "7.5000", "-", "15.0000"},
        {"ErC80", "8.0000", "4.0000", "> Max"},
        {"ErC90", "> Max", "-", "-"},
    };
    EXPECT_EQ(rows.cells, expected);
    EXPECT_TRUE(rows.any_max && rows.any_min && rows.any_nc);
    // The notes follow the caller's text in a fixed order: max, min, not calculable. The last
    // argument, true here, puts a space at the start of each added line; the calls that pass false
    // below expect none.
    const std::string note = dt::endpoint_note("Caller note.", rows, false, true);
    EXPECT_EQ(note, std::string("Caller note.\n ") + dt::kMaxNote + "\n " + dt::kMinNote + "\n " + dt::kNcNote);
}

// A value outside the tested doses keeps its number, carries the mark, and
// the note explains the mark once.
TEST(DataTablesText, ValuesOutsideTheTestedDosesAreMarkedExtrapolated)
{
    EndpointEstimates est = all_present();  // IC10 1 (0.5 .. 2) ... IC90 9 (4.5 .. 18)
    // The limits themselves count as tested. With 1.0 to 8.0, the IC10 estimate of 1.0 stays
    // unmarked while its lower bound 0.5 gets the star; at IC90, 9.0 and 18.0 are marked and 4.5
    // is not. Each of the three numbers is judged on its own.
    mark_extrapolated(est, 1.0, 8.0);
    dt::EndpointRows rows = dt::endpoint_rows(est, "IC");
    EXPECT_EQ(rows.cells[0], (std::vector<std::string>{"IC10", "1.0000", "0.5000 *", "2.0000"}));
    EXPECT_EQ(rows.cells[5], (std::vector<std::string>{"IC50", "5.0000", "2.5000", "10.0000 *"}));
    EXPECT_EQ(rows.cells[10], (std::vector<std::string>{"IC90", "9.0000 *", "4.5000", "18.0000 *"}));
    EXPECT_TRUE(rows.any_extrapolated);
    const std::string note = dt::endpoint_note("N", rows, false, false);
    EXPECT_EQ(note, std::string("N\n") + dt::kExtrapolatedNote);
    // Within the doses nothing is marked and the note stays as given.
    EndpointEstimates inside = all_present();
    // The values run from 0.5, the lower bound at level 10, to 18, the upper bound at level 90, so
    // these limits enclose them all.
    mark_extrapolated(inside, 0.1, 100.0);
    const dt::EndpointRows clean = dt::endpoint_rows(inside, "IC");
    EXPECT_FALSE(clean.any_extrapolated);
    EXPECT_EQ(dt::endpoint_note("N", clean, false, false), "N");
}

// The legend of a regression summary explains what the drawn parts hold:
// the whole legend for an OLS summary of three parts, the GLM items for a
// binomial one, and none of the OLS items there.
TEST(DataTablesText, RegressionLegendFollowsTheDrawnParts)
{
    // The nesting is part, then row, then cell. Labels and values alternate along a row in the
    // first and third parts, while the second part has its labels in a header row.
    const std::vector<std::vector<std::vector<std::string>>> ols = {
        {{"Dep. Variable:", "y", "R-squared:", "0.9"}, {"Model:", "OLS", "Adj. R-squared:", "0.8"},
         {"Method:", "Least Squares", "F-statistic:", "12"}, {"", "", "AIC:", "3"},
         {"", "", "Log-Likelihood:", "1"}},
        {{"", "coef", "std err", "t", "P>|t|", "[0.025", "0.975]"}},
        {{"Omnibus:", "1", "Durbin-Watson:", "2"}, {"Prob(Omnibus):", "1", "Jarque-Bera (JB):", "1"},
         {"Skew:", "0", "Prob(JB):", "1"}, {"Kurtosis:", "2", "Cond. No.", "3"}}};
    // With each part drawn, the filtered legend must equal the one from the overload without
    // arguments, so a legend item that the filter fails to match to a label here breaks this
    // check.
    EXPECT_EQ(dt::regression_note(ols, {0, 1, 2}), dt::regression_note());
    // The second argument lists the indices of the parts that are drawn. Leaving out part 2 drops
    // its items, such as Omnibus, while the items of the coefficient part stay.
    const std::string first_two = dt::regression_note(ols, {0, 1});
    EXPECT_EQ(first_two.find("Omnibus"), std::string::npos);
    EXPECT_NE(first_two.find("P>|t|"), std::string::npos);

    // Several labels here carry leading and trailing spaces, for example "  Log-Likelihood:    ".
    // Matching a label to its legend item has to cope with this padding, or the items checked
    // below would go missing.
    const std::vector<std::vector<std::vector<std::string>>> glm = {
        {{"Dep. Variable:", "y", "  No. Observations:  ", "5"}, {"Model Family:", "Binomial", "  Df Model:", "1"},
         {"Method:", "IRLS", "  Log-Likelihood:    ", "-3"}, {"", "", "  Deviance:          ", "1"},
         {"", "", "  Pearson chi2:      ", "1"}, {"", "", "  Pseudo R-squ. (CS):", "0.9"}},
        {{"", "coef", "std err", "z", "P>|z|", "[0.025", "0.975]"}}};
    const std::string note = dt::regression_note(glm, {0, 1});
    for (const char* held : {"No. Observations: Dose groups fitted", "Deviance:", "Pearson chi2:", "Pseudo R-squ.",
                             "Log-Likelihood:", "z: z-statistic", "[0.025   0.975]"})
        EXPECT_NE(note.find(held), std::string::npos) << held;
    for (const char* absent : {"R-squared: Coefficient", "F-statistic", "AIC", "P>|t|", "Omnibus", "Durbin", "Cond."})
        EXPECT_EQ(note.find(absent), std::string::npos) << absent;
    // No drawn part means no legend at all, not even a heading.
    EXPECT_EQ(dt::regression_note(glm, {}), "");
}

TEST(DataTablesText, AnEstimateThatCannotBeCalculatedIsNotSaidToLieAboveTheRange)
{
    EndpointEstimates est = all_present();
    // This is the highest level, where "> Max" would be the tempting default for any missing
    // value. The recorded gap must decide instead, both in the cell and in the note.
    est[10] = missing(90, Gap::NotCalculable);
    dt::EndpointRows rows = dt::endpoint_rows(est, "IC");
    EXPECT_EQ(rows.cells[10], (std::vector<std::string>{"IC90", "NC", "-", "-"}));
    EXPECT_FALSE(rows.any_max);
    const std::string note = dt::endpoint_note("N", rows, false, false);
    EXPECT_EQ(note.find("> Max"), std::string::npos);
    EXPECT_NE(note.find(dt::kNcNote), std::string::npos);

    // Every estimate present: the caller's note stays as given, unless asked.
    dt::EndpointRows clean = dt::endpoint_rows(all_present(), "IC");
    // The third argument asks for the max note even when no cell shows "> Max". Without it, a
    // table with no gaps leaves the caller's note untouched, and the indent flag has no effect
    // because no line is added.
    EXPECT_EQ(dt::endpoint_note("Given.", clean, false, true), "Given.");
    EXPECT_EQ(dt::endpoint_note("Given.", clean, true, false), std::string("Given.\n") + dt::kMaxNote);
    // A level absent from the estimates is not calculable, not "> Max".
    const EndpointEstimates full = all_present();
    // Only levels 10, 20 and 25 are supplied, yet row 10 must exist. The rows follow the full list
    // of levels and not the length of the estimates passed in.
    EndpointEstimates short_list(full.begin(), full.begin() + 3);
    EXPECT_EQ(dt::endpoint_rows(short_list, "LC").cells[10], (std::vector<std::string>{"LC90", "NC", "-", "-"}));
}

TEST(DataTablesText, ModelComparisonCellsAndBestModelLine)
{
    ModelFitResults res;
    ModelFitRecord good;
    good.r2 = 0.98765;
    good.mse = 0.0123456;
    good.residual_std = 0.111111;
    good.aic = -12.347;
    good.shapiro_p = 0.4567;
    good.n = 15;
    good.num_params = 3;
    ModelFitRecord failed;
    failed.failed = true;
    // This record is not flagged as failed, but an R2 of exactly 0 still prints "Failed" in its
    // row. A residual deviation of 0 and a NaN p-value print "N/A", an infinite AIC prints "inf",
    // and the MSE keeps its number.
    ModelFitRecord zero;
    zero.r2 = 0.0;
    zero.mse = 0.5;
    zero.residual_std = 0.0;
    zero.aic = std::numeric_limits<double>::infinity();
    zero.shapiro_p = std::nan("");
    // A negative R2 is a real result and is printed, unlike 0. The fields left unset here show
    // that each one falls back to "N/A" by itself without affecting the rest of the row.
    ModelFitRecord negative;
    negative.r2 = -0.25;
    negative.aic = 10.006;
    // The order is deliberately not alphabetical, as the rows are expected in the order of this
    // list.
    res.results = {{"Log-Logistic", good}, {"Weibull", failed}, {"Linear", zero}, {"Gompertz", negative}};
    res.best_model = "Log-Logistic";

    auto rows = dt::model_comparison_rows(res);
    // Decimals differ by column: four for R2, five for MSE and residual deviation, two for AIC and
    // three for the p-value. So an AIC of -12.347 becomes -12.35 and a p-value of 0.4567 becomes
    // 0.457.
    const std::vector<std::vector<std::string>> expected = {
        {"Log-Logistic", "0.9877", "0.01235", "0.11111", "-12.35", "0.457"},
        {"Weibull", "Failed", "N/A", "N/A", "N/A", "N/A"},
        {"Linear", "Failed", "0.50000", "N/A", "inf", "N/A"},
        {"Gompertz", "-0.2500", "N/A", "N/A", "10.01", "N/A"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(dt::best_model_line(res, res.best_model), "Best Model: Log-Logistic (AIC = -12.35, R2 = 0.9877)");
    // A best model that has no record in the results is treated the same as none, so there is no
    // lookup of a missing entry.
    EXPECT_EQ(dt::best_model_line(res, std::string("Hill")), "Best Model: None (Linear Interpolation will be used)");
    EXPECT_EQ(dt::best_model_line(ModelFitResults{}, std::nullopt), "Best Model: None (Linear Interpolation will be used)");
    // A response without variance: the fits did not fail, but R2 is not
    // defined, and no model is chosen.
    ModelFitResults constant;
    ModelFitRecord perfect;
    perfect.mse = 0.0;
    perfect.aic = -250.0;
    constant.results = {{"Linear", perfect}, {"Weibull", failed}};
    // This flag changes how an undefined R2 is worded: the fitted model shows "N/A", while the
    // record marked as failed still shows "Failed".
    constant.response_constant = true;
    EXPECT_EQ(dt::model_comparison_rows(constant)[0][1], "N/A");
    EXPECT_EQ(dt::model_comparison_rows(constant)[1][1], "Failed");
    EXPECT_EQ(dt::best_model_line(constant, std::nullopt),
              "Best Model: None (R2 not computable: the response does not vary; Linear Interpolation will be used)");
    EXPECT_EQ(dt::best_model_line(constant, std::string("Linear")), "Best Model: Linear (AIC = -250.00, R2 = N/A)");
    // The explanation must come first in the decision item whether or not a best model is passed.
    // Comparing rfind(text, 0) with 0 tests for a prefix, so the wording after it is left open.
    for (const std::optional<std::string>& best : {std::optional<std::string>(), std::optional<std::string>("Linear")})
        EXPECT_EQ(dt::interpretation_guide(constant, best)[1].items.back().rfind("R-squared cannot be computed: the "
                                                                                  "response does not vary",
                                                                                  0),
                  0u);
    // A title of spaces only counts as empty and gets the default, which starts with the given
    // prefix. A title of the caller's own is used as it is, without the prefix.
    EXPECT_EQ(dt::model_comparison_title("  ", "Growth", "Table. "),
              "Table. Model Comparison result: Fitted Models to the Dose-Growth");
    EXPECT_EQ(dt::model_comparison_title("Table 4. Mine", "Growth", "Table. "), "Table 4. Mine");
}

TEST(DataTablesText, QaQcRows)
{
    QaQcResult high;
    high.control_n = 6;
    high.control_cv = 35.456;
    high.has_warning_field = true;
    high.warning = "High Control Variability (CV=35.5%). Results may be unreliable.";
    auto rows = dt::qa_qc_rows(high);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Control Replicates (N)");
    EXPECT_EQ(rows[0].value, "6");
    EXPECT_EQ(rows[1].value, "35.46 (High Variability)");
    EXPECT_TRUE(rows[1].bold);
    EXPECT_EQ(rows[2].label, "Validity Flag");
    EXPECT_TRUE(rows[2].warning);

    // A CV of exactly 30 is still acceptable: no bold and no added remark. No control count is
    // set, so the N row is left out and the CV becomes row 0. The empty warning, together with
    // has_warning_field, reads as "Pass".
    QaQcResult edge;
    edge.control_cv = 30.0;
    edge.has_warning_field = true;
    rows = dt::qa_qc_rows(edge);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value, "30.00");
    EXPECT_FALSE(rows[0].bold);
    EXPECT_EQ(rows[1].value, "Pass");
    EXPECT_FALSE(rows[1].warning);

    // A control mean of 0: the CV row says the CV is not available, the flag why.
    QaQcResult zero_mean;
    zero_mean.control_n = 3;
    zero_mean.control_mean = 0.0;
    zero_mean.has_warning_field = true;
    zero_mean.warning = "Control CV undefined (control mean is 0); control variability not assessed.";
    // No CV is set, yet its row appears because a control mean is known. The next case has neither
    // a mean nor a CV and gets no CV row, only the count and the flag.
    rows = dt::qa_qc_rows(zero_mean);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].label, "Control CV (%)");
    EXPECT_EQ(rows[1].value, "N/A");
    EXPECT_TRUE(rows[2].warning);

    QaQcResult few;
    few.control_n = 1;
    few.has_warning_field = true;
    few.warning = "Insufficient Control Replicates (N<2).";
    rows = dt::qa_qc_rows(few);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].value, "Insufficient Control Replicates (N<2).");

    // An untouched result has no count, no CV and no warning field, so there is nothing to report,
    // and "Pass" in particular must not appear.
    EXPECT_TRUE(dt::qa_qc_rows(QaQcResult{}).empty());
    // A check that failed to run never reads as passed.
    QaQcResult broken;
    broken.error = "no control rows";
    rows = dt::qa_qc_rows(broken);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].value, "Pass");
    EXPECT_TRUE(rows[0].warning);
}

TEST(DataTablesText, InterpretationGuideDecisions)
{
    struct Case {
        std::optional<double> r2;  // none: no best model
        const char* decision_start;
        const char* method;
    };
    // The threshold includes its own value: 0.9 accepts the model and 0.8999 rejects it. The
    // confidence interval method goes with that choice, the delta method for an accepted model and
    // the bootstrap whenever linear interpolation takes over.
    const Case cases[] = {
        {std::nullopt, "No nonlinear model converged. **Linear Interpolation** used.", "Bootstrap Method (1000 iterations)"},
        {0.9, "Consequently, the selected model 'Weibull' was chosen", "Delta Method (Jacobian matrix)"},
        {0.8999, "Although 'Weibull' was the best fit, it failed accuracy (R2 < 0.9).", "Bootstrap Method (1000 iterations)"},
    };
    for (const auto& c : cases) {
        ModelFitResults res;
        std::optional<std::string> best;
        if (c.r2) {
            ModelFitRecord rec;
            rec.r2 = *c.r2;
            rec.aic = 4.567;
            rec.n = 12;
            rec.num_params = 4;
            res.results = {{"Weibull", rec}};
            best = "Weibull";
        }
        // The guide has three lists: sample size and degrees of freedom, then the selection
        // criteria ending with the decision, then the interval method. The checks below rely on
        // these positions. For 12 points and 4 parameters the degrees of freedom are 12 - 4 = 8.
        auto lists = dt::interpretation_guide(res, best);
        ASSERT_EQ(lists.size(), 3u);
        const auto& decision = lists[1].items.back();
        EXPECT_EQ(decision.rfind(c.decision_start, 0), 0u) << decision;
        EXPECT_EQ(lists[2].items[0], std::string("Method used: ") + c.method + ".");
        if (c.r2) {
            EXPECT_EQ(lists[0].items[0], "Sample Size (N): 12 (Total number of observed data points).");
            EXPECT_EQ(lists[0].items[1], "Degrees of Freedom (DoF): 8 (Calculated as N - Number of Model Parameters [4]).");
        } else {
            EXPECT_EQ(lists[0].items[0], "Sample Size (N): N/A (Total number of observed data points).");
            EXPECT_EQ(lists[0].items[1],
                      "Degrees of Freedom (DoF): N/A (Calculated as N - Number of Model Parameters [N/A]).");
        }
    }
    // Leaves out the sample size and parameter count to check the AIC alone, which is rounded to
    // two decimals: 4.567 becomes 4.57.
    ModelFitRecord rec;
    rec.r2 = 0.95;
    rec.aic = 4.567;
    ModelFitResults res;
    res.results = {{"Weibull", rec}};
    EXPECT_NE(dt::interpretation_guide(res, std::string("Weibull"))[1].items.back().find("(lowest AIC: 4.57)"),
              std::string::npos);
}

// One policy decides; the guide explains that decision with the policy's
// threshold (R2 0.85 passes the algae threshold 0.8, fails the point
// estimates' 0.9).
TEST(DataTablesText, InterpretationGuideExplainsThePolicysDecision)
{
    ModelFitRecord rec;
    rec.r2 = 0.85;
    rec.aic = 4.567;
    rec.n = 12;
    rec.num_params = 4;
    ModelFitResults res;
    res.results = {{"Weibull", rec}};
    res.best_model = "Weibull";
    struct Case {
        EndpointPolicy policy;
        bool uses_model;
        const char* criterion;
        const char* decision_start;
        const char* method;
    };
    // The same R2 of 0.85 is used throughout, so only the threshold can change the outcome. Both
    // named policies hold 0.9 and reject it; the policy built directly with 0.8 accepts it.
    const Case cases[] = {
        {EndpointPolicy::point_estimation(), false, "Secondary criterion: R-squared (R2) >= 0.9.",
         "Although 'Weibull' was the best fit, it failed accuracy (R2 < 0.9).", "Bootstrap Method (1000 iterations)"},
        {EndpointPolicy::algae(), false, "Secondary criterion: R-squared (R2) >= 0.9.",
         "Although 'Weibull' was the best fit, it failed accuracy (R2 < 0.9).", "Bootstrap Method (1000 iterations)"},
        {EndpointPolicy{0.8}, true, "Secondary criterion: R-squared (R2) >= 0.8.",
         "Consequently, the selected model 'Weibull' was chosen", "Delta Method (Jacobian matrix)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.threshold_text());
        const EndpointDecision d = c.policy.judge(res);
        EXPECT_EQ(d.uses_model, c.uses_model);
        // The decision names the best fit and its R2 even when uses_model is false, because the
        // guide needs both to explain why that model was rejected.
        EXPECT_EQ(d.best_model, std::optional<std::string>("Weibull"));
        EXPECT_DOUBLE_EQ(d.best_r2, 0.85);
        const auto lists = dt::interpretation_guide(res, d);
        ASSERT_EQ(lists.size(), 3u);
        EXPECT_EQ(lists[1].items[2], c.criterion);
        EXPECT_EQ(lists[1].items.back().rfind(c.decision_start, 0), 0u) << lists[1].items.back();
        EXPECT_EQ(lists[2].items[0], std::string("Method used: ") + c.method + ".");
    }
    EXPECT_EQ(EndpointPolicy::point_estimation().threshold_text(), "0.9");
    EXPECT_EQ(EndpointPolicy::algae().threshold_text(), "0.9");
}

TEST(DataTablesText, X50Row)
{
    // Bounds that are absent or NaN print "NC" here, not the "-" used in the endpoint rows. The
    // estimate is stricter: if it is absent, NaN or infinite there is no row at all, even with two
    // good bounds.
    EXPECT_EQ(dt::x50_row(1.5, "EC", 1.25, 1.75), (std::vector<std::string>{"EC50", "1.50000", "1.25000", "1.75000"}));
    EXPECT_EQ(dt::x50_row(2.0, "LC", std::nullopt, std::nan("")), (std::vector<std::string>{"LC50", "2.00000", "NC", "NC"}));
    EXPECT_FALSE(dt::x50_row(std::nullopt, "LC", 1.0, 2.0));
    EXPECT_FALSE(dt::x50_row(std::nan(""), "LC", 1.0, 2.0));
    EXPECT_FALSE(dt::x50_row(std::numeric_limits<double>::infinity(), "LC", 1.0, 2.0));
}

// The SD, SE and CV (%) of a dose with one value print "N/A" and the note
// under the table says why; a dose without any value keeps NaN, as its mean.
TEST(DataTablesText, ASingleValueHasNoSpreadAndTheNoteSaysWhy)
{
    // The three doses have 3, 1 and 0 values. SD, SE and CV are missing for both of the last two,
    // so only the count in N can tell a single value from no value.
    Table stats = Table::from_rows({"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
                                   {{Cell("Control"), Cell(std::int64_t{3}), Cell(2.0), Cell(1.0), Cell(0.5),
                                     Cell(50.0), Cell(2.0)},
                                    {Cell("5"), Cell(std::int64_t{1}), Cell(7.0), Cell::missing(), Cell::missing(),
                                     Cell::missing(), Cell(7.0)},
                                    {Cell("10"), Cell(std::int64_t{0}), Cell::missing(), Cell::missing(),
                                     Cell::missing(), Cell::missing(), Cell::missing()}});
    const Table shown = dt::descriptive_formatted(stats, false);
    for (std::size_t c = 3; c <= 5; ++c) {
        EXPECT_EQ(shown.at(1, c).display_text(), "N/A") << c;
        EXPECT_EQ(shown.at(2, c).display_text(), "NaN") << c;
    }
    EXPECT_EQ(shown.at(1, 2).display_text(), "7.00000");
    // The empty fallback turns an absent note into a plain mismatch instead of an access to an
    // empty optional. Dose 10 is not named, since its cells show NaN and not "N/A".
    EXPECT_EQ(dt::descriptive_not_available_note(stats, false).value_or(""),
              "N/A: not available. SD, SE and CV (%) need at least two replicate values; dose 5 has one.");

    // A mean of 0 leaves the CV undefined: N/A with its reason, beside a single value's or alone.
    Table zero = stats;
    zero.set(0, 2, Cell(0.0));
    zero.set(0, 5, Cell::missing());
    EXPECT_EQ(dt::descriptive_formatted(zero, false).at(0, 5).display_text(), "N/A");
    EXPECT_EQ(dt::descriptive_formatted(zero, false).at(0, 3).display_text(), "1.00000");
    EXPECT_EQ(dt::descriptive_not_available_note(zero, false).value_or(""),
              "N/A: not available. SD, SE and CV (%) need at least two replicate values; dose 5 has one. CV (%) "
              "is undefined where the mean is 0; dose Control has a mean of 0.");
    // Control has three values and an SD of 0, which is a number and not a gap. The note must
    // therefore give only the reason about the mean.
    Table zero_only = Table::from_rows({"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
                                       {{Cell("Control"), Cell(std::int64_t{3}), Cell(0.0), Cell(0.0), Cell(0.0),
                                         Cell::missing(), Cell(0.0)}});
    EXPECT_EQ(dt::descriptive_not_available_note(zero_only, false).value_or(""),
              "N/A: not available. CV (%) is undefined where the mean is 0; dose Control has a mean of 0.");

    // The count of 10 is the number of individuals, not of replicates, so it cannot explain the
    // missing spread; each dose has one proportion. There is no CV column, so the note names SD
    // and SE only, and two affected doses switch it to the plural wording.
    Table quantal = Table::from_rows({"Dose", "Initial (N)", "Affected (X)", "Mean (%)", "SD", "SE"},
                                     {{Cell("Control"), Cell(std::int64_t{10}), Cell(std::int64_t{1}), Cell(10.0),
                                       Cell::missing(), Cell::missing()},
                                      {Cell("2.5"), Cell(std::int64_t{10}), Cell(std::int64_t{4}), Cell(40.0),
                                       Cell::missing(), Cell::missing()}});
    const Table q = dt::descriptive_formatted(quantal, true);
    EXPECT_EQ(q.at(0, 4).display_text(), "N/A");
    EXPECT_EQ(q.at(1, 5).display_text(), "N/A");
    EXPECT_EQ(dt::descriptive_not_available_note(quantal, true).value_or(""),
              "N/A: not available. SD and SE need at least two replicate proportions; doses Control and 2.5 have "
              "one each.");
}
