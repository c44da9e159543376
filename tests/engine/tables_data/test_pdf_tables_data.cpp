// PDF renderings of the data, assumption, model and point-estimate tables,
// read back from the written document: texts, decimals, column order and
// column positions, and which tables take a table number.

#include "engine/app_pdf_table_v1.h"

#include "platform/pdf/win_ansi.h"
#include "tests/platform/pdf/pdf_inspect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <algorithm>
#include <limits>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

// Gives each test its own document and generator, so table numbers and the drawing position start
// afresh. The constructor adds the page up front because the tests draw straight away and none
// adds one itself.
struct Doc {
    ReportPdfDocument pdf;
    PDF_Table_Generater gen;
    Doc() { pdf.add_page(); }
    // Writes the document out and parses the bytes again, so the tests judge what a reader would
    // find, not the generator's state. The pages are flattened into one list in page order and
    // page boundaries are lost; a test that cares about pages has to call page_contents itself.
    std::vector<pdf_inspect::Text> texts()
    {
        auto bytes = pdf.output_to_bytes();
        std::string s(bytes.begin(), bytes.end());
        std::vector<pdf_inspect::Text> out;
        for (const auto& page : pdf_inspect::page_contents(s))
            for (auto& t : pdf_inspect::texts(page))
                out.push_back(t);
        return out;
    }
};

std::vector<std::string> strings(const std::vector<pdf_inspect::Text>& texts)
{
    std::vector<std::string> out;
    for (const auto& t : texts)
        out.push_back(t.text);
    return out;
}

// Compares whole strings, so a piece of a longer line does not count as a hit. Notes that may wrap
// over several lines are therefore joined first and searched with find.
bool has(const std::vector<std::string>& s, const std::string& text)
{
    return std::find(s.begin(), s.end(), text) != s.end();
}

// True when `wanted` appear in this order (not necessarily adjacent).
bool in_order(const std::vector<std::string>& s, const std::vector<std::string>& wanted)
{
    // The search position only moves forward, so each wanted text is looked for behind the
    // previous match. An empty list of wanted texts yields true.
    auto it = s.begin();
    for (const auto& w : wanted) {
        it = std::find(it, s.end(), w);
        if (it == s.end())
            return false;
        // Stepping past the match makes a repeated entry need a second occurrence: {"nan", "nan"}
        // fails on a page that holds a single "nan".
        ++it;
    }
    return true;
}

// The pointer refers into the caller's vector, so that vector must outlive it; hence the tests
// keep texts() in a local before calling this. Of several equal texts the earliest is returned,
// and nullptr when there is none.
const pdf_inspect::Text* first(const std::vector<pdf_inspect::Text>& texts, const std::string& s)
{
    auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == s; });
    return it == texts.end() ? nullptr : &*it;
}

// The horizontal centre of a regular 9 pt text as drawn.
double centre_9pt(const pdf_inspect::Text& t)
{
    // Measuring happens in a throwaway document, so the font of the document under test is left
    // alone. The result holds only for text drawn in this same font and size.
    pdf::PdfDocument probe;
    probe.add_page();
    probe.set_font("Helvetica", "", 9);
    return t.x_mm + probe.get_string_width(t.text) / 2;
}

// Checks a table's column widths through its centred headers, taking the page as 170 mm of usable
// width that starts 20 mm from the left edge. Percents {15, 20, 20, 45} give widths 25.5, 34, 34
// and 76.5 mm, so centres at 32.75, 62.5, 96.5 and 151.75 mm. `percents` needs at least as many
// entries as `headers`, and each header is judged at its first occurrence.
void expect_column_centres(const std::vector<pdf_inspect::Text>& texts, const std::vector<std::string>& headers,
                           const std::vector<double>& percents)
{
    double left = 20;
    for (std::size_t c = 0; c < headers.size(); ++c) {
        const double w = 170 * percents[c] / 100;
        const auto* t = first(texts, headers[c]);
        // A failed ASSERT leaves this helper only, not the calling test; it is here to keep the
        // null pointer from being dereferenced below.
        ASSERT_NE(t, nullptr) << headers[c];
        EXPECT_NEAR(centre_9pt(*t), left + w / 2, 0.3) << headers[c];
        left += w;
    }
}

// Builds two rows under Dose, 1 to 8, Mean and optionally SD: 10 or 11 columns, enough for the
// drawn table to be split into parts. Without SD, Mean sits at index 9, which the narrow selection
// in the summary test relies on.
Table summary_frame(bool with_sd, bool nan_dose)
{
    std::vector<table::Label> names{"Dose"};
    for (int i = 1; i <= 8; ++i)
        names.emplace_back(std::to_string(i));
    names.emplace_back("Mean");
    if (with_sd)
        names.emplace_back("SD");
    std::vector<std::vector<Cell>> rows;
    for (int r = 0; r < 2; ++r) {
        // With nan_dose the second row's label is itself the text "NaN", so the test can tell
        // whether labels are rewritten in the same way as values.
        std::vector<Cell> row{Cell(r == 0 ? "Control" : (nan_dose ? "NaN" : "10"))};
        // The one "nan" value is in the second row under column 3; a selection that leaves out
        // this column has no nan value left.
        for (int i = 1; i <= 8; ++i)
            row.emplace_back(std::string(r == 1 && i == 3 ? "nan" : "1.0000"));
        row.emplace_back(std::string("1.2500"));
        if (with_sd)
            row.emplace_back(std::string("0.1000"));
        rows.push_back(row);
    }
    return Table::from_rows(names, rows);
}

EndpointEstimates estimates_with_gap(Gap ic90_gap)
{
    EndpointEstimates out;
    for (int level : effect_levels()) {
        EndpointEstimate e;
        e.level = level;
        e.estimate = level * 0.1;
        e.lcl = level * 0.05;
        e.ucl = level * 0.2;
        e.estimate_gap = e.lcl_gap = e.ucl_gap = Gap::None;
        out.push_back(e);
    }
    // Both limits are marked NotCalculable whatever the estimate's gap is. The endpoint test still
    // expects "-" for them, so the print of a limit here is decided differently from the "NC" of
    // the estimate.
    out.back() = EndpointEstimate{90, std::nullopt, std::nullopt, std::nullopt, ic90_gap, Gap::NotCalculable,
                                  Gap::NotCalculable, false};
    return out;
}

}  // namespace

TEST(PdfDataTables, DataSummaryInPartsWithNotes)
{
    Doc d;
    d.gen.pdf_transpose_summary_table(d.pdf, summary_frame(true, true), "Growth", "mg/L", {}, true);
    auto texts = d.texts();
    auto s = strings(texts);
    // The second "Dose" and "Control" after the continuation line show that part 2 repeats the
    // dose column. The "nan" behind "0.1000" is the second row's dose label, printed again in that
    // part.
    EXPECT_TRUE(in_order(s, {"Table. Data Summary for Growth", "(Unit: mg/L)", "Dose", "1", "8", "Control", "nan",
                             "(Table continued - Part 2)", "Dose", "Mean", "SD", "Control", "1.2500", "0.1000", "nan",
                             "SD: Standard Deviation", "(nan: not-a-number)"}));
    EXPECT_FALSE(has(s, "NaN"));  // the Dose label "NaN" prints "nan"
    // The default title takes no table number.
    EXPECT_EQ(d.pdf.get_next_table_num(), 1);
    // Part 1: nine columns of 170/9 mm; part 2: three of 170/3 mm.
    const auto* mean = first(texts, "Mean");
    ASSERT_NE(mean, nullptr);
    EXPECT_NEAR(centre_9pt(*mean), 20 + 170.0 / 3 * 1.5, 0.3);
    // "8" is the ninth column of part 1, so its centre is 8.5 column widths from the left margin,
    // about 180.6 mm.
    const auto* eight = first(texts, "8");
    ASSERT_NE(eight, nullptr);
    EXPECT_NEAR(centre_9pt(*eight), 20 + 170.0 / 9 * 8.5, 0.3);
    // The unit line is right-aligned in a 170 mm cell.
    EXPECT_GT(first(texts, "(Unit: mg/L)")->x_mm, 150);

    Doc plain;
    // Picks Dose, 1, 2 and Mean. That drops SD and the only nan value and leaves four columns, so
    // both notes and the continuation line have to be absent below.
    Table narrow = summary_frame(false, false).select_columns({0, 1, 2, 9});
    plain.gen.pdf_transpose_summary_table(plain.pdf, narrow, "Growth", "mg/L", {}, false, "Table 3. Given");
    auto ps = strings(plain.texts());
    EXPECT_TRUE(in_order(ps, {"Table 3. Given", "Dose", "1", "2", "Mean", "10"}));
    EXPECT_FALSE(has(ps, "SD: Standard Deviation"));
    EXPECT_FALSE(has(ps, "(nan: not-a-number)"));
    EXPECT_FALSE(has(ps, "(Table continued - Part 2)"));
}

TEST(PdfDataTables, TransformedSummaryPrintsNanEverywhere)
{
    Doc d;
    // Two kinds of absent value in one row: the text "NAN" and a missing cell. Both must come out
    // as "nan", which is why the expected list has it twice in a row.
    Table t = Table::from_rows({"Dose", "1", "2"}, {{Cell("Control"), Cell("NAN"), Cell::missing()},
                                                    {Cell("5"), Cell("0.5000"), Cell("0.2500")}});
    d.gen.pdf_transformed_summary_table(d.pdf, t, "Growth", nullptr, {}, true, "log");
    auto s = strings(d.texts());
    EXPECT_TRUE(in_order(s, {"Dose", "1", "2", "Control", "nan", "nan", "5", "0.5000", "0.2500", "(nan: not-a-number)"}));
    EXPECT_FALSE(has(s, "NAN"));
}

TEST(PdfDataTables, GroupedMeanAndSdTable)
{
    Doc d;
    // The first data row repeats the column names because the expected print has them once, next
    // to the row label "Dose", as the table's heading line.
    Table g = Table::from_rows({"Replicate", "0-hour", "72-hours"},
                               {{Cell("Replicate"), Cell("0-hour"), Cell("72-hours")},
                                {Cell("1"), Cell("10000"), Cell("81234")},
                                {Cell("Mean"), Cell("10000"), Cell::missing()},
                                {Cell("SD"), Cell("0"), Cell("1530")}});
    // Row labels become the leftmost printed column, giving four columns from a frame of three.
    // The labels of the Mean and SD rows are empty, so the group's name is printed once, beside
    // its first row.
    g.set_row_labels({"Dose", "Control", "", ""});
    d.gen.draw_groupby_mean_sd_table(d.pdf, {}, g, "Table 2. Biomass", "cells/mL", true);
    auto texts = d.texts();
    auto s = strings(texts);
    EXPECT_TRUE(in_order(s, {"Table 2. Biomass", "(Unit: cells/mL)", "Dose", "Replicate", "0-hour", "72-hours",
                             "Control", "1", "10000", "81234", "Mean", "10000", "nan", "SD", "0", "1530",
                             "(nan: not-a-number)", "0-hour: Nominal initial biomass, SD: Standard Deviation"}));
    // Four equal columns (label and three frame columns).
    expect_column_centres(texts, {"Dose", "Replicate", "0-hour", "72-hours"}, {25, 25, 25, 25});
}

TEST(PdfDataTables, QuantalProportionTitleNumbers)
{
    Table q = Table::from_rows({"Dose", "No. Exposed", "No. Dead", "% of No. Dead"},
                               {{Cell("Control"), Cell(std::int64_t{10}), Cell(std::int64_t{0}), Cell("0.0000")}});
    Doc d;
    // Uses up number 1, so the caption must read "Table 2". This shows that the number comes from
    // the document's running counter and is not fixed.
    d.pdf.get_next_table_num();
    d.gen.pdf_quantal_proportion_summary_table(d.pdf, q, "No. Dead");
    auto s = strings(d.texts());
    EXPECT_TRUE(in_order(s, {"Table 2. Raw Data and Calculated Proportion for No. Dead", "Dose", "No. Exposed",
                             "No. Dead", "% of No. Dead", "Control", "10", "0", "0.0000"}));
    // A document that is no report numbers it 1.
    pdf::PdfDocument plain;
    plain.add_page();
    PDF_Table_Generater gen;
    // The same generator call with a plain PdfDocument, which has no running counter to ask, must
    // still produce a numbered caption.
    gen.pdf_quantal_proportion_summary_table(plain, q, "No. Dead");
    auto bytes = plain.output_to_bytes();
    auto ps = pdf_inspect::text_strings(pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end())).at(0));
    EXPECT_TRUE(has(ps, "Table 1. Raw Data and Calculated Proportion for No. Dead"));
}

TEST(PdfDataTables, OutlierScreenNumbersOnlyAFlaggedTable)
{
    Table flagged = Table::from_rows({"Dose", "Replicate No.", "Observed Value", "Normal Range (1.5 IQR)"},
                                     {{Cell("10"), Cell("3"), Cell("45.2000"), Cell("10.1000 - 20.3000")}});
    Table empty = Table::from_rows({"Dose", "Replicate No.", "Observed Value", "Normal Range (1.5 IQR)"}, {});
    // next_number is what the counter hands out after the report was drawn: 1 means the report
    // took no number, 2 means it took one.
    struct Case {
        const Table* table;
        const char* type;
        std::vector<std::string> texts;
        int next_number;
    };
    // The quantal case is given the flagged table on purpose: the data type has to win over the
    // rows, so the outlier is not shown. The second case has a fitting type but no rows and gets
    // the explanation instead of a table.
    const Case cases[] = {
        {&flagged, "Quantal Data",
         {"Step 1. Outlier Detection (Data QA/QC) Analysis",
          "Outlier detection is not applicable for Quantal (Proportional) Data."},
         1},
        {&empty, "Count Data",
         {"Step 1. Outlier Detection (Data QA/QC) Analysis",
          "No statistical outliers were detected in the raw data based on Tukey's fences.",
          "Tukey's fences: Values outside Q1 - 1.5*IQR or Q3 + 1.5*IQR (IQR method)."},
         1},
        {&flagged, "Quantitative/Continuous Data",
         {"Step 1. Outlier Detection (Data QA/QC) Analysis", "Table 1. Identified Statistical Outliers", "Dose",
          "Replicate No.", "Observed Value", "Normal Range (1.5 IQR)", "10", "3", "45.2000", "10.1000 - 20.3000"},
         2},
    };
    for (const auto& c : cases) {
        Doc d;
        d.gen.pdf_outlier_report(d.pdf, *c.table, c.type);
        auto s = strings(d.texts());
        EXPECT_TRUE(in_order(s, c.texts)) << c.type;
        EXPECT_EQ(d.pdf.get_next_table_num(), c.next_number) << c.type;
        // Ties the caption to the counter in both directions: a number may not be used up without
        // a caption, nor a caption be printed without using one.
        const bool flagged_shown = has(s, "Table 1. Identified Statistical Outliers");
        EXPECT_EQ(flagged_shown, c.next_number == 2);
    }
}

TEST(PdfDataTables, DescriptiveStatisticsTable)
{
    // Mixes the cell kinds to pin down their formats: integers print bare ("4"), doubles with five
    // decimals (12.345678 becomes "12.34568"), and a missing mean prints "NaN", in contrast to the
    // "nan" of the summary tables.
    Table stats = Table::from_rows({"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
                                   {{Cell("Control"), Cell(std::int64_t{4}), Cell::missing(), Cell(0.5), Cell(0.25),
                                     Cell(12.345678), Cell(10.0)}});
    // The concentration cell holds blanks only, which must count as no unit and lead to "(Unit:
    // N/A)", not to an empty pair of brackets.
    Table study = Table::from_rows({"conc"}, {{Cell("   ")}});
    Doc d;
    d.gen.pdf_descriptive_statistics_table(d.pdf, stats, "Count Data", "Offspring", &study);
    auto s = strings(d.texts());
    EXPECT_TRUE(in_order(s, {"Step 2. Descriptive Statistics", "Table 1. Descriptive Statistics for Offspring",
                             "(Unit: N/A)", "Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median", "Control", "4",
                             "NaN", "0.50000", "0.25000", "12.34568", "10.00000", "Abbreviations & Explanations:"}));
    EXPECT_TRUE(has(s, "- Median: 50th percentile of observed values."));

    Table quantal = Table::from_rows({"Dose", "Initial (N)", "Affected (X)", "Mean (%)", "SD", "SE"},
                                     {{Cell("Control"), Cell(std::int64_t{20}), Cell(std::int64_t{1}), Cell(5.0),
                                       Cell(1.0), Cell(0.5)}});
    Doc q;
    // Gets the same study table as above, yet no unit line may appear: for quantal data the values
    // are proportions, and the caption says so instead.
    q.gen.pdf_descriptive_statistics_table(q.pdf, quantal, "Quantal Data", "Dead", &study);
    auto qs = strings(q.texts());
    EXPECT_TRUE(in_order(qs, {"Table 1. Descriptive Statistics for Dead (Calculated Proportion)", "Dose",
                              "Initial (N)", "Control", "20", "1", "5.00000", "- SE: Standard Error."}));
    EXPECT_FALSE(has(qs, "(Unit: N/A)"));
}

TEST(PdfDataTables, AssumptionTablesWidthsAndDecisionText)
{
    Table normality = Table::from_rows({"Dose", "Statistic", "P-value", "Result"},
                                       {{Cell("Control"), Cell("0.91234"), Cell("0.45678"), Cell("Normal")}});
    Doc d;
    // The decision text carries a line break, and its two halves are expected as separate texts
    // below the table.
    d.gen.pdf_draw_normality_table(d.pdf, normality,
                                   "P>0.05 indicates Normal Distribution.\nData are normally distributed.",
                                   "Table 3. Shapiro-Wilk");
    auto texts = d.texts();
    auto s = strings(texts);
    EXPECT_TRUE(in_order(s, {"Table 3. Shapiro-Wilk", "Dose", "Statistic", "P-value", "Result", "0.45678",
                             "P>0.05 indicates Normal Distribution.", "Data are normally distributed."}));
    expect_column_centres(texts, {"Dose", "Statistic", "P-value", "Result"}, {15, 20, 20, 45});

    Table homogeneity = Table::from_rows({"Statistic", "P-value", "Result"}, {{Cell("1.2"), Cell("0.3"), Cell("ok")}});
    Doc h;
    h.gen.pdf_draw_homogeneity_table(h.pdf, homogeneity, "P>0.05 indicates homogeneity.\nEqual.", "Table 4. Levene");
    expect_column_centres(h.texts(), {"Statistic", "P-value", "Result"}, {25, 25, 50});

    // Other column counts get equal shares.
    Doc e;
    // Hands a four-column table to the homogeneity drawing, whose 25/25/50 split fits three
    // columns. The fallback must then give each column 42.5 mm.
    e.gen.pdf_draw_homogeneity_table(e.pdf, normality, "x\ny", "Table 5. Levene");
    expect_column_centres(e.texts(), {"Dose", "Statistic", "P-value", "Result"}, {25, 25, 25, 25});
}

TEST(PdfDataTables, LimitTestTableSplitsByTestKind)
{
    // The U-statistic makes this a four-column table, and Result gets what three columns of 18%
    // leave over, 46%. The P-value 0.0123456 also shows the rounding to five decimals, "0.01235".
    Table mw = Table::from_rows({"Control vs Dose", "U-statistic", "P-value", "Result"},
                                {{Cell("Control vs 100"), Cell(3.0), Cell(0.0123456), Cell("No significant difference")}});
    Doc d;
    d.gen.create_pdf_limit_test_table(d.pdf, mw, "Table 6. Limit test", "Mann-Whitney U Test");
    auto texts = d.texts();
    EXPECT_TRUE(in_order(strings(texts), {"Table 6. Limit test", "Control vs Dose", "U-statistic", "P-value",
                                          "Result", "Control vs 100", "3.00000", "0.01235"}));
    expect_column_centres(texts, {"Control vs Dose", "U-statistic", "P-value", "Result"}, {18, 18, 18, 46});

    // Three columns and no rows: the headers must be drawn even so, and Result widens to 64%
    // (108.8 mm), again the rest beside columns of 18%.
    Table t = Table::from_rows({"Control vs Dose", "P-value", "Result"}, {});
    Doc e;
    e.gen.create_pdf_limit_test_table(e.pdf, t, "Table 7. Limit test");
    auto et = e.texts();
    expect_column_centres(et, {"Control vs Dose", "P-value", "Result"}, {18, 18, 64});
}

TEST(PdfDataTables, ModelComparisonTable)
{
    ModelFitResults res;
    ModelFitRecord rec;
    rec.r2 = 0.95;
    rec.mse = 0.25;
    rec.residual_std = 0.5;
    rec.aic = 20.0;
    rec.shapiro_p = 0.5;
    // A failed fit keeps its line in the table: "Failed" stands in the R2 column and "N/A" in the
    // four others, whatever the record's numbers hold.
    ModelFitRecord failed;
    failed.failed = true;
    res.results = {{"Weibull", rec}, {"Gompertz", failed}};
    Doc d;
    // The best model is passed by name, and the AIC and R2 of the closing line match the record
    // stored under that name, with the same decimals as in the table.
    d.gen.pdf_model_comparison_table(d.pdf, res, std::string("Weibull"), "Growth");
    auto texts = d.texts();
    auto s = strings(texts);
    EXPECT_TRUE(in_order(s, {"Table. Model Comparison result: Fitted Models to the Dose-Growth", "Model Name", "R2",
                             "MSE", "Res. SD", "AIC", "Norm. P", "Weibull", "0.9500", "0.25000", "0.50000", "20.00",
                             "0.500", "Gompertz", "Failed", "N/A", "N/A", "N/A", "N/A",
                             "Best Model: Weibull (AIC = 20.00, R2 = 0.9500)",
                             "MSE: Mean Squared Error, Res. SD: Residual Standard Deviation, AIC: Akaike Information "
                             "Criterion",
                             "Norm. P (Normality Test P-value)): Shapiro-Wilk Test P-value (P > 0.05 indicates normal "
                             "residuals)"}));
    expect_column_centres(texts, {"Model Name", "R2", "MSE", "Res. SD", "AIC", "Norm. P"},
                          std::vector<double>(6, 100.0 / 6));

    Doc none;
    // Neither results nor a best model: one message takes the place of the rows, and the closing
    // line names the fallback. The caller's caption already has its number, so the counter must
    // still be at 1 afterwards.
    none.gen.pdf_model_comparison_table(none.pdf, ModelFitResults{}, std::nullopt, "Response", "Table 2. Fits");
    auto ns = strings(none.texts());
    EXPECT_TRUE(in_order(ns, {"Table 2. Fits", "Model Name", "Nonlinear model fitting skipped.",
                              "Best Model: None (Linear Interpolation will be used)"}));
    EXPECT_EQ(none.pdf.get_next_table_num(), 1);
}

TEST(PdfDataTables, EndpointTableLabelsAndNotes)
{
    Doc d;
    // AboveTestedRange turns the missing level 90 estimate into "> Max" and calls for the note
    // that explains it; the caller's own note is printed as well.
    d.gen.pdf_10_90_endpoint_table(d.pdf, estimates_with_gap(Gap::AboveTestedRange), "Table 5. ErCx", "Note.", "mg/L",
                                   "ErC");
    auto texts = d.texts();
    auto s = strings(texts);
    EXPECT_TRUE(in_order(s, {"Table 5. ErCx", "(Unit: mg/L)", "Level", "Estimates", "95% Lower Confidence Limit",
                             "95% Upper Confidence Limit", "ErC10", "1.0000", "0.5000", "2.0000", "ErC80", "8.0000",
                             "ErC90", "> Max", "-", "-", "Note."}));
    // The explanation is long and may be broken over several lines, so the pieces are joined with
    // blanks before searching.
    std::string all;
    for (const auto& t : s)
        all += t + " ";
    EXPECT_NE(all.find("'> Max' indicates that the estimated inhibition level exceeds"), std::string::npos);
    expect_column_centres(texts, {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"},
                          {15, 20, 32.5, 32.5});

    // Not calculable: "NC", and no claim about the highest dose.
    Doc nc;
    nc.gen.pdf_10_90_endpoint_table(nc.pdf, estimates_with_gap(Gap::NotCalculable), "Table 5. ErCx", "Note.", "mg/L",
                                    "ErC");
    auto ns = strings(nc.texts());
    EXPECT_TRUE(in_order(ns, {"ErC90", "NC", "-", "-", "Note."}));
    std::string nall;
    for (const auto& t : ns)
        nall += t + " ";
    // Searching the joined text covers both the table cell and the explaining note; neither may
    // mention "> Max" here.
    EXPECT_EQ(nall.find("> Max"), std::string::npos);
}

TEST(PdfDataTables, QaQcTableAndInterpretationGuide)
{
    QaQcResult qa;
    qa.control_n = 6;
    // The table rounds this to two decimals, "35.46", while the warning below is ready-made text
    // with "35.5%" and is printed as given.
    qa.control_cv = 35.456;
    qa.has_warning_field = true;
    qa.warning = "High Control Variability (CV=35.5%). Results may be unreliable.";
    Doc d;
    d.gen.pdf_qa_qc_table(d.pdf, qa);
    ModelFitRecord rec;
    rec.r2 = 0.97;
    rec.aic = 12.0;
    // Differs from control_n = 6 on purpose: the guide's sample size must come from the best
    // model's record, here 18, and not from the control group.
    rec.n = 18;
    rec.num_params = 3;
    ModelFitResults res;
    res.results = {{"Log-Logistic", rec}};
    // Drawn into the same document as the QA/QC table, so one ordered list can also check that the
    // guide follows it.
    d.gen.pdf_interpretation_guide(d.pdf, res, std::string("Log-Logistic"));
    auto s = strings(d.texts());
    EXPECT_TRUE(in_order(s, {"Table. Quality Assurance (QA/QC) Summary", "Parameter", "Value / Status",
                             "Control Replicates (N)", "6", "Control CV (%)", "35.46 (High Variability)",
                             "Validity Flag", "Methodology & Interpretation Guide", "1. Statistical Parameters:",
                             "Sample Size (N): 18 (Total number of observed data points).",
                             "2. Best Model Selection Criteria:", "3. 95% Confidence Interval (CI) Calculation:",
                             "Method used: Delta Method (Jacobian matrix)."}));
    std::string all;
    for (const auto& t : s)
        all += t + " ";
    EXPECT_NE(all.find("High Control Variability"), std::string::npos);

    // An empty check draws nothing.
    Doc e;
    e.gen.pdf_qa_qc_table(e.pdf, QaQcResult{});
    EXPECT_TRUE(e.texts().empty());
}

TEST(PdfDataTables, X50TableWithAndWithoutEstimate)
{
    Doc none;
    // A NaN estimate together with a message replaces the whole table. Comparing the complete list
    // proves that no header or row slips in, and that the unit defaults to mg/L.
    none.gen.pdf_50_endpoint_table(none.pdf, std::nan(""), std::string("No LC50 could be estimated."));
    auto ns = strings(none.texts());
    EXPECT_EQ(ns, (std::vector<std::string>{"Table. Point Estimates", "(Unit: mg/L)", "No LC50 could be estimated."}));

    Doc d;
    // An estimate without confidence limits: the value prints with five decimals, both limits as
    // "NC", and the legend for it is added. The level label is put together from the prefix, "EC"
    // and 50.
    d.gen.pdf_50_endpoint_table(d.pdf, 1.5, std::nullopt, "ug/L", "EC", "Table 4. EC50");
    auto s = strings(d.texts());
    EXPECT_EQ(s, (std::vector<std::string>{"Table 4. EC50", "(Unit: ug/L)", "Level", "Estimates",
                                           "95% Lower Confidence Limit", "95% Upper Confidence Limit", "EC50",
                                           "1.50000", "NC", "NC", "NC: Not Calculable"}));
}

TEST(PdfDataTables, RegressionSummarySkipsMissingPositions)
{
    // Two sections, at positions 0 and 1. The call below also asks for position 2, which does not
    // exist and has to be skipped without the error text taking the place of the tables.
    PDF_Table_Generater::RegressionSummary summary = {
        {{"Dep. Variable:", "y", "R-squared:", "0.912"}, {"Model:", "OLS", "Adj. R-squared:", "0.900"}},
        {{"", "coef", "std err"}, {"const", "1.2345", "0.1000"}},
    };
    Doc d;
    d.gen.pdf_statsmodels_summary_table(d.pdf, summary, "Table 2. Probit regression", {0, 1, 2});
    auto s = strings(d.texts());
    EXPECT_TRUE(in_order(s, {"Table 2. Probit regression", "Dep. Variable:", "y", "R-squared:", "0.912", "Model:",
                             "coef", "std err", "const", "1.2345", "Abbreviations & Definitions:"}));
    EXPECT_FALSE(has(s, "Error rendering statistics table."));
    EXPECT_EQ(std::count(s.begin(), s.end(), ""), 0);  // the empty top-left cell prints nothing
}

TEST(PdfDataTables, PageGuardBeforeOrAfterTheTitle)
{
    // The guard runs before the title, so the title moves to the new page
    // with its rows: the data summary's, and the normality table's (whose
    // guard once ran between title and rows, leaving the title alone at
    // the foot of a page).
    Table summary = Table::from_rows({"Dose", "1"}, {{Cell("Control"), Cell("1.0000")}});
    Table normality = Table::from_rows({"Dose", "Statistic", "P-value", "Result"},
                                       {{Cell("Control"), Cell("0.9"), Cell("0.5"), Cell("Normal")}});
    Doc d;
    // Moves the position so far down that the title and its rows no longer fit, which forces the
    // page break. The same is done again on the new page before the second table.
    d.pdf.set_y(240);
    d.gen.pdf_transpose_summary_table(d.pdf, summary, "Growth", "mg/L");
    d.pdf.set_y(240);
    d.gen.pdf_draw_normality_table(d.pdf, normality, "a\nb", "Table 1. SW");
    auto bytes = d.pdf.output_to_bytes();
    auto pages = pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()));
    // Has to be an ASSERT, since the lines below index three pages. The first stays blank, the
    // second holds the summary and the third the normality table; a title left behind would show
    // up on the page before.
    ASSERT_EQ(pages.size(), 3u);
    auto p0 = pdf_inspect::text_strings(pages[0]);
    auto p1 = pdf_inspect::text_strings(pages[1]);
    auto p2 = pdf_inspect::text_strings(pages[2]);
    EXPECT_TRUE(p0.empty());
    EXPECT_TRUE(has(p1, "Table. Data Summary for Growth"));
    EXPECT_FALSE(has(p1, "Table 1. SW"));
    EXPECT_TRUE(has(p2, "Table 1. SW"));
    EXPECT_TRUE(has(p2, "Statistic"));
}

TEST(PdfDataTables, LimitTestWithoutColumnsDrawsOnlyItsTitle)
{
    Doc d;
    // A table without columns has nothing to lay out in widths or rows. The exact comparison shows
    // that the title is still printed and nothing else.
    d.gen.create_pdf_limit_test_table(d.pdf, Table{}, "Table 8. Limit test");
    EXPECT_EQ(strings(d.texts()), (std::vector<std::string>{"Table 8. Limit test"}));
}

// A caption longer than the usable width wraps at blanks onto further lines
// inside the margins; every word is printed, none runs past the right margin.
TEST(PdfDataTables, ALongCaptionWrapsInsideTheMargins)
{
    const std::string header = "Trockenmasse der überlebenden Weibchen nach 21 Tagen Exposition gegenüber der "
                               "Prüfsubstanz in µg je Tier";
    Doc d;
    // The font is set before the call because the wrapping depends on text widths. The probe below
    // uses the same bold 9 pt, otherwise its widths would not match the drawn lines.
    d.pdf.set_font("Helvetica", "B", 9);
    const double y0 = d.pdf.get_y();
    title_cell(d.pdf, 170, 6, "Table 2. Descriptive Statistics for " + header, 0, "L");
    const double after = d.pdf.get_y();
    Doc fits;
    fits.pdf.set_font("Helvetica", "B", 9);
    title_cell(fits.pdf, 170, 6, "Table 2. Short", 1, "L");
    // y0 was taken from the other document; that works because both are fresh and start at the
    // same height.
    EXPECT_NEAR(fits.pdf.get_y() - y0, 6.0, 1e-9);  // one line, then the next line as cell() does

    const auto texts = d.texts();
    // At least two lines are needed, or the caption would not have wrapped and the checks below
    // would prove nothing.
    ASSERT_GE(texts.size(), 2u);
    // With ln = 0 the position stays at the top of the last line, so n lines advance it by n - 1
    // heights: three lines give 12 mm.
    EXPECT_NEAR(after - y0, 6.0 * static_cast<double>(texts.size() - 1), 1e-9);  // the last line keeps ln = 0
    std::string joined;
    pdf::PdfDocument probe;
    probe.add_page();
    probe.set_font("Helvetica", "B", 9);
    for (const auto& t : texts) {
        // Putting back one blank per line break must restore the caption exactly, which shows that
        // no word was lost, doubled or split.
        joined += (joined.empty() ? "" : " ") + t.text;
        EXPECT_GE(t.x_mm, 20.0 - 1e-6);
        // The PDF holds WinAnsi bytes (here all Latin-1): back to UTF-8 to
        // measure them as the writer did.
        std::string utf8;
        // The unsigned type matters: as a signed char, a byte above 0x7F would be negative and
        // pass for ASCII. For "ü", 0xFC becomes 0xC3 0xBC. The conversion holds for Latin-1 only,
        // so a caption with WinAnsi characters from 0x80 to 0x9F would need a real mapping.
        for (unsigned char c : t.text) {
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        // 190 mm is the left margin of 20 plus the usable 170; the small allowance absorbs
        // rounding of the written coordinates.
        EXPECT_LE(t.x_mm + probe.get_string_width(utf8), 190.0 + 0.01) << utf8;
    }
    EXPECT_EQ(joined, pdf::utf8_to_win_ansi("Table 2. Descriptive Statistics for " + header));
}
