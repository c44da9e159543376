// Word renderings of the data, assumption, model and point-estimate tables,
// read back from the saved package: captions and their numbers, cell
// texts, column order and widths, notes, bold and red runs.

#include "engine/app_word_table_v1.h"

#include "tests/platform/docx/docx_inspect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

// Hands out table numbers from 1 and keeps the running total, so a test can tell how many captions
// took a number. A caption given by the caller must leave the total unchanged. Figure numbers stay
// at 0 because nothing here draws a figure.
struct Counter : ReportNumbering {
    int tables = 0;
    int get_next_table_num() override { return ++tables; }
    int get_next_figure_num() override { return 0; }
};

struct Block {
    bool is_table = false;
    std::string text;                              // a paragraph's text
    std::vector<std::vector<std::string>> cells;   // a table's cell texts
    pugi::xml_node node;
};

// One Word document with its generator and the package read back from it. The member order
// matters: gen is built from doc and the address of counter, so both must be declared before it.
struct Doc {
    // Everything drawn through gen lands here; blocks() saves it to bytes and parses those, so the
    // checks see the written XML and not the generator's own state.
    docx::Document doc;
    Counter counter;
    Word_Table_Generator gen{doc, &counter};
    docx_inspect::Package pkg;
    // Owns the parsed body. Each Block::node is only a handle into this tree, so it must outlive
    // the blocks that a test inspects.
    std::unique_ptr<pugi::xml_document> body;

    // Returns the body's children in document order, one Block each. Empty paragraphs are kept,
    // because some tests find a spacer, a note or a page break by position. A second call replaces
    // body, which leaves the nodes of the earlier result dangling.
    std::vector<Block> blocks()
    {
        pkg = docx_inspect::open(doc.save_to_bytes());
        body = pkg.xml("word/document.xml");
        std::vector<Block> out;
        for (auto n : body->child("w:document").child("w:body").children()) {
            const std::string name = n.name();
            // The section properties are a child of the body but no content. Kept in, they would
            // show up as an empty paragraph at the end.
            if (name == "w:sectPr")
                continue;
            Block b;
            b.node = n;
            if (name == "w:tbl") {
                b.is_table = true;
                // Walks only the direct rows and cells. A row merged into a single w:tc therefore
                // gives one text, not one per column, and the no-results row of the model
                // comparison relies on that.
                for (auto tr : n.children("w:tr")) {
                    std::vector<std::string> row;
                    for (auto tc : tr.children("w:tc"))
                        row.push_back(docx_inspect::text_of(tc));
                    b.cells.push_back(row);
                }
            } else {
                b.text = docx_inspect::text_of(n);
            }
            out.push_back(std::move(b));
        }
        return out;
    }
};

// The non-empty paragraph texts, in order.
std::vector<std::string> paragraphs(const std::vector<Block>& blocks)
{
    std::vector<std::string> out;
    for (const auto& b : blocks)
        if (!b.is_table && !b.text.empty())
            out.push_back(b.text);
    return out;
}

// Returns pointers into the caller's vector, so that vector must stay alive and unchanged while
// they are used.
std::vector<const Block*> tables(const std::vector<Block>& blocks)
{
    std::vector<const Block*> out;
    for (const auto& b : blocks)
        if (b.is_table)
            out.push_back(&b);
    return out;
}

// Turns the grid's column widths into percentages of their sum, which makes the checks independent
// of the table's total width. Widths of 2000, 2000 and 4000, for example, give 25, 25 and 50. A
// table without grid columns gives an empty list.
std::vector<double> width_shares(const Block& t)
{
    std::vector<double> w;
    double sum = 0;
    for (auto c : t.node.child("w:tblGrid").children("w:gridCol")) {
        w.push_back(c.attribute("w:w").as_double());
        sum += w.back();
    }
    for (double& x : w)
        x = x / sum * 100;
    return w;
}

// The ASSERT leaves only this helper, so a wrong column count is reported without indexing past
// the end and the calling test goes on. The tolerance of 0.05 percentage points leaves room for
// rounding in the stored widths.
void expect_shares(const Block& t, const std::vector<double>& percents)
{
    auto w = width_shares(t);
    ASSERT_EQ(w.size(), percents.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        EXPECT_NEAR(w[i], percents[i], 0.05) << i;
}

// Whether the run holding `text` in `node` has the given property child.
bool run_has(pugi::xml_node node, const std::string& text, const char* property)
{
    // Searches at any depth, so a table node works as well as a paragraph. The text must equal
    // that of a whole run, and the first such run decides. Only the presence of the property
    // element counts, not its value.
    for (auto r : node.select_nodes(".//w:r")) {
        if (docx_inspect::text_of(r.node()) == text)
            return r.node().child("w:rPr").child(property);
    }
    return false;
}

// Gives an empty string both when the run has no color and when no run holds the text. An expected
// "" therefore means something only after the cell texts have been checked.
std::string run_color(pugi::xml_node node, const std::string& text)
{
    for (auto r : node.select_nodes(".//w:r"))
        if (docx_inspect::text_of(r.node()) == text)
            return r.node().child("w:rPr").child("w:color").attribute("w:val").value();
    return {};
}

}  // namespace

TEST(WordDataTables, DataSummaryInPartsWithNumberedCaption)
{
    // Eleven columns with Dose in second place, so the test can see it moved to the front. The ten
    // others are split eight to a part: 1 to 8 in the first, 9 and SD in the second, with Dose
    // repeated in each.
    std::vector<table::Label> names{"1", "Dose"};
    for (int i = 2; i <= 9; ++i)
        names.emplace_back(std::to_string(i));
    names.emplace_back("SD");
    std::vector<Cell> row{Cell("1.0000"), Cell("Control")};
    for (int i = 2; i <= 9; ++i)
        row.emplace_back(std::string("2.0000"));
    // A missing value in the SD column, which this table prints as "nan".
    row.emplace_back(Cell::missing());
    Table df = Table::from_rows(names, {row});

    Doc d;
    d.gen.word_transpose_summary_table(df, "Growth", "mg/L", {}, false);
    auto blocks = d.blocks();
    auto ps = paragraphs(blocks);
    // Stops before the fixed indexes below would read past the end.
    ASSERT_GE(ps.size(), 3u);
    EXPECT_EQ(ps[0], "Table 1. Data Summary for Growth");
    EXPECT_EQ(ps[1], "(Unit: mg/L)");
    EXPECT_EQ(ps[2], "(Table continued - Part 2)");
    auto ts = tables(blocks);
    ASSERT_EQ(ts.size(), 3u);  // two parts and the note line
    // Every part starts with Dose, whatever its place in the frame.
    EXPECT_EQ(ts[0]->cells[0], (std::vector<std::string>{"Dose", "1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(ts[0]->cells[1][0], "Control");
    EXPECT_EQ(ts[1]->cells[0], (std::vector<std::string>{"Dose", "9", "SD"}));
    EXPECT_EQ(ts[1]->cells[1], (std::vector<std::string>{"Control", "2.0000", "nan"}));
    // The header of the continued part is bold too, not just that of the first.
    EXPECT_TRUE(run_has(ts[1]->node, "Dose", "w:b"));
    // The SD note, and no nan note: the caller said the data had none.
    EXPECT_EQ(ts[2]->cells[0], (std::vector<std::string>{"SD: Standard Deviation", ""}));
    // Two parts share one number: the "(Table continued - Part 2)" line takes none.
    EXPECT_EQ(d.counter.tables, 1);

    // A given title takes no number.
    Doc given;
    // Keeps only Dose and "1", in that order. Two columns fit in one part, and without an SD
    // column there is no note line, so a single table remains.
    given.gen.word_transpose_summary_table(df.select_columns({1, 0}), "Growth", "mg/L", {}, false, "Table 7. Mine");
    auto gb = given.blocks();
    EXPECT_EQ(paragraphs(gb)[0], "Table 7. Mine");
    EXPECT_EQ(tables(gb).size(), 1u);  // one part, no note line
    EXPECT_EQ(given.counter.tables, 0);
}

TEST(WordDataTables, TransformedSummaryOneTableAndTransformationNote)
{
    // One missing value stands in the Dose column and one in a value column, since they print
    // differently: the first as an empty cell, the second as "N/A". Numbers get four decimals, so
    // 0.123456 becomes "0.1235".
    Table t = Table::from_rows({"Dose", "1", "2"}, {{Cell("Control"), Cell(0.123456), Cell::missing()},
                                                    {Cell::missing(), Cell(1.0), Cell(2.5)}});
    // Both "NONE" and an empty method mean that no transformation took place, so neither may draw
    // the note.
    struct Case { const char* method; bool note; };
    const Case cases[] = {{"log", true}, {"NONE", false}, {"", false}};
    for (const auto& c : cases) {
        Doc d;
        // The relative widths 1, 1, 2 add up to 4 and so must come out as 25, 25 and 50 percent.
        // The null unit must leave out the unit line.
        d.gen.word_transformed_summary_table(t, "Growth", nullptr, {1, 1, 2}, true, c.method, "Table 3. Transformed");
        auto blocks = d.blocks();
        auto ts = tables(blocks);
        ASSERT_EQ(ts.size(), 1u);
        EXPECT_EQ(ts[0]->cells, (std::vector<std::vector<std::string>>{
                                    {"Dose", "1", "2"}, {"Control", "0.1235", "N/A"}, {"", "1.0000", "2.5000"}}));
        expect_shares(*ts[0], {25, 25, 50});
        auto ps = paragraphs(blocks);
        EXPECT_EQ(ps.front(), "Table 3. Transformed");
        const std::string note = std::string("Note: Data were transformed using the ") + c.method +
                                 " method prior to statistical analysis.";
        EXPECT_EQ(std::find(ps.begin(), ps.end(), note) != ps.end(), c.note) << c.method;
        // Counting the paragraphs shows that no unit line was drawn: the title alone, or the title
        // and the note.
        EXPECT_EQ(ps.size(), c.note ? 2u : 1u);
    }
}

TEST(WordDataTables, GroupedMeanAndSdTableHeaderFromFirstRow)
{
    // The first row repeats the column names, and it is this row that becomes the printed header.
    // The data proper starts at the second row.
    Table g = Table::from_rows({"Replicate", "0-hour", "72-hours"},
                               {{Cell("Replicate"), Cell("0-hour"), Cell("72-hours")},
                                {Cell("1"), Cell("10000"), Cell::missing()},
                                {Cell("Mean"), Cell("10000"), Cell("81234")}});
    // The row labels become an extra leading column, so three frame columns print as four. The
    // first label, "Dose", heads that column, and the empty last label leaves the cell beside
    // "Mean" blank.
    g.set_row_labels({"Dose", "Control", ""});
    Doc d;
    d.gen.word_draw_groupby_mean_sd_table({}, g, "Table 2. Biomass", "cells/mL", true);
    auto blocks = d.blocks();
    auto ps = paragraphs(blocks);
    EXPECT_EQ(ps, (std::vector<std::string>{"Table 2. Biomass", "(Unit: cells/mL)"}));
    auto ts = tables(blocks);
    ASSERT_EQ(ts.size(), 2u);
    EXPECT_EQ(ts[0]->cells, (std::vector<std::vector<std::string>>{{"Dose", "Replicate", "0-hour", "72-hours"},
                                                                   {"Control", "1", "10000", "nan"},
                                                                   {"", "Mean", "10000", "81234"}}));
    EXPECT_TRUE(run_has(ts[0]->node, "72-hours", "w:b"));
    // The notes sit in a one-row table of their own, with the nan note on the left and the
    // abbreviations on the right. In the data summary above, which has no nan note, the SD note
    // takes the left cell instead.
    EXPECT_EQ(ts[1]->cells[0], (std::vector<std::string>{
                                   "(nan: not-a-number)", "0-hour: Nominal initial biomass, SD: Standard Deviation"}));
}

TEST(WordDataTables, QuantalProportionsAndOutlierScreen)
{
    // The integer counts must print without decimals, as "10" and "1", while the ready-made text
    // "10.0000" is passed through unchanged.
    Table q = Table::from_rows({"Dose", "No. Exposed", "No. Dead", "% of No. Dead"},
                               {{Cell("Control"), Cell(std::int64_t{10}), Cell(std::int64_t{1}), Cell("10.0000")}});
    Table outliers = Table::from_rows({"Dose", "Replicate No.", "Observed Value", "Normal Range (1.5 IQR)"},
                                      {{Cell("10"), Cell("3"), Cell("45.2000"), Cell("10.1000 - 20.3000")}});
    Table none = Table::from_rows({"Dose", "Replicate No.", "Observed Value", "Normal Range (1.5 IQR)"}, {});
    Doc d;
    // Four calls but only two numbers: the proportion table takes 1, the two screens without a
    // table take none, and the last one takes 2. The quantal call is given flagged rows on
    // purpose, to show that the data type rules out the screen whatever the rows hold.
    d.gen.word_quantal_proportion_summary_table(q, "No. Dead");
    d.gen.word_outlier_report(outliers, "Quantal Data");  // not applicable, no number
    d.gen.word_outlier_report(none, "Count Data");         // nothing flagged, no number
    d.gen.word_outlier_report(outliers, "Count Data");     // numbered table
    auto blocks = d.blocks();
    auto ps = paragraphs(blocks);
    // Compared as a whole, so an extra, missing or misplaced paragraph fails. The last two
    // literals have no comma between them and form a single paragraph.
    const std::vector<std::string> expected = {
        "Table 1. Raw Data and Calculated Proportion for No. Dead",
        "Step 1. Outlier Detection (Data QA/QC) Analysis",
        "Outlier detection is not applicable for Quantal (Proportional) Data.",
        "Step 1. Outlier Detection (Data QA/QC) Analysis",
        "No statistical outliers were detected in the raw data based on Tukey's fences.",
        "Tukey's fences: Values outside Q1 - 1.5*IQR or Q3 + 1.5*IQR (IQR method).",
        "Step 1. Outlier Detection (Data QA/QC) Analysis",
        "Table 2. Identified Statistical Outliers",
        "Note: Outliers were identified using Tukey's fences (Values outside Q1 - 1.5*IQR or Q3 + 1.5*IQR).",
        "These values are flagged for Quality Assurance purposes but are typically retained to reflect true "
        "biological variance, unless experimental error is proven.",
    };
    EXPECT_EQ(ps, expected);
    auto ts = tables(blocks);
    ASSERT_EQ(ts.size(), 2u);
    EXPECT_EQ(ts[0]->cells[1], (std::vector<std::string>{"Control", "10", "1", "10.0000"}));
    EXPECT_EQ(ts[1]->cells[0], (std::vector<std::string>{"Dose", "Replicate No.", "Observed Value",
                                                         "Normal Range (1.5 IQR)"}));
    EXPECT_EQ(d.counter.tables, 2);
}

TEST(WordDataTables, DescriptiveStatistics)
{
    // Covers the three kinds of cell: an integer N prints as "4", a missing mean as "NaN", and the
    // doubles with five decimals, so 12.345678 becomes "12.34568".
    Table stats = Table::from_rows({"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
                                   {{Cell("Control"), Cell(std::int64_t{4}), Cell::missing(), Cell(0.5), Cell(0.25),
                                     Cell(12.345678), Cell(10.0)}});
    // The unit is read from the study table's conc column and trimmed: " mg/kg " appears in the
    // caption as "(Unit: mg/kg)".
    Table study = Table::from_rows({"conc"}, {{Cell(" mg/kg ")}});
    Doc d;
    d.gen.word_descriptive_statistics_table(stats, "Count Data", "Offspring", &study);
    auto blocks = d.blocks();
    EXPECT_EQ(paragraphs(blocks),
              (std::vector<std::string>{"Step 2. Descriptive Statistics", "Table 1. Descriptive Statistics for Offspring",
                                        "(Unit: mg/kg)", "Abbreviations & Explanations:",
                                        "- N: Number of replicates, Mean: Average response value.",
                                        "- SD: Standard Deviation, SE: Standard Error, CV (%): Coefficient of Variation."}));
    auto ts = tables(blocks);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0]->cells[1],
              (std::vector<std::string>{"Control", "4", "NaN", "0.50000", "0.25000", "12.34568", "10.00000"}));
}

TEST(WordDataTables, AssumptionAndLimitTestWidths)
{
    Table normality = Table::from_rows({"Dose", "Statistic", "P-value", "Result"},
                                       {{Cell("Control"), Cell("0.91234"), Cell("0.45678"), Cell("Normal")}});
    Table homogeneity = Table::from_rows({"Statistic", "P-value", "Result"}, {{Cell("1.2"), Cell("0.3"), Cell("ok")}});
    Table t = Table::from_rows({"Control vs Dose", "P-value", "Result"},
                               {{Cell("Control vs 100"), Cell(0.0123456), Cell("No significant difference")}});
    Doc d;
    d.gen.word_draw_normality_table(normality, "P>0.05 indicates Normal Distribution.\nNormal.", "Table 1. SW");
    d.gen.word_draw_homogeneity_table(homogeneity, "P>0.05 indicates homogeneity.\nEqual.", "Table 2. Levene");
    // Passes a four-column frame to the homogeneity table on purpose. The 25, 25, 50 layout fits
    // three columns only, so here the widths fall back to equal shares.
    d.gen.word_draw_homogeneity_table(normality, "x\ny", "Table 3. Levene");
    d.gen.word_create_limit_test_table(t, "Table 4. Limit test");
    auto blocks = d.blocks();
    auto ts = tables(blocks);
    ASSERT_EQ(ts.size(), 4u);
    expect_shares(*ts[0], {15, 20, 20, 45});
    expect_shares(*ts[1], {25, 25, 50});
    expect_shares(*ts[2], {25, 25, 25, 25});
    expect_shares(*ts[3], {18, 18, 64});
    // The limit test rounds its P-value to five decimals: 0.0123456 becomes "0.01235".
    EXPECT_EQ(ts[3]->cells[1], (std::vector<std::string>{"Control vs 100", "0.01235", "No significant difference"}));
    // The decision text keeps its line break inside one italic paragraph.
    auto ps = paragraphs(blocks);
    // The text read back holds no character for the line break, so the two lines appear joined
    // without a space.
    EXPECT_NE(std::find(ps.begin(), ps.end(), "P>0.05 indicates Normal Distribution.Normal."), ps.end());
    // All four titles were given by the caller, so no number may be taken.
    EXPECT_EQ(d.counter.tables, 0);
}

TEST(WordDataTables, AssumptionTablesKeepTheirDecisionNoteOnTheirPage)
{
    // Two data rows, so that both an inner row and the last one are checked.
    Table normality = Table::from_rows({"Dose", "Statistic", "P-value", "Result"},
                                       {{Cell("Control"), Cell("0.91234"), Cell("0.45678"), Cell("Normal")},
                                        {Cell("10"), Cell("0.9"), Cell("0.4"), Cell("Normal")}});
    Table homogeneity = Table::from_rows({"Statistic", "P-value", "Result"}, {{Cell("1.2"), Cell("0.3"), Cell("ok")}});
    Doc d;
    d.gen.word_draw_normality_table(normality, "P>0.05 indicates Normal Distribution.\nNormal.", "Table 1. SW");
    d.gen.word_draw_homogeneity_table(homogeneity, "P>0.05 indicates homogeneity.\nEqual.", "Table 2. Levene");
    const auto blocks = d.blocks();
    // keepNext ties a paragraph to the one after it. A missing w:pPr gives a null node, which
    // reads as false, so unformatted paragraphs need no special case.
    const auto keeps_next = [](pugi::xml_node p) { return bool(p.child("w:pPr").child("w:keepNext")); };
    int checked = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i].is_table)
            continue;
        // Every row's paragraphs (the last row's too), the spacer and the
        // note's lines hold together.
        for (auto tr : blocks[i].node.children("w:tr"))
            for (auto tc : tr.children("w:tc"))
                EXPECT_TRUE(keeps_next(tc.child("w:p")));
        // After each table come a spacer at i + 1 and the note at i + 2. The check comes first
        // because both are indexed right below.
        ASSERT_LT(i + 2, blocks.size());
        EXPECT_TRUE(keeps_next(blocks[i + 1].node));
        EXPECT_EQ(blocks[i + 2].text.rfind("P>0.05 indicates", 0), 0u);
        // keepLines stops the note from splitting across pages, while the keepNext flags before it
        // hold the table and the note together.
        EXPECT_TRUE(blocks[i + 2].node.child("w:pPr").child("w:keepLines"));
        ++checked;
    }
    // Without this count the loop would pass even if no table had been drawn.
    EXPECT_EQ(checked, 2);
}

TEST(WordDataTables, ModelComparisonEndpointsQaAndGuide)
{
    ModelFitRecord rec;
    // Below the guide's accuracy limit of 0.9, so Weibull is still named as the best model while
    // the guide reports Linear Interpolation as the method used.
    rec.r2 = 0.85;
    rec.mse = 0.25;
    rec.residual_std = 0.5;
    rec.aic = 20.0;
    rec.shapiro_p = 0.5;
    // With three parameters, ten observations leave the 10 - 3 = 7 degrees of freedom that the
    // guide prints.
    rec.n = 10;
    rec.num_params = 3;
    ModelFitResults res;
    res.results = {{"Weibull", rec}};

    EndpointEstimates est;
    // One estimate per level, each a tenth of its level, so level 10 gives 1.0 and prints as
    // "1.0000". No confidence limits are set, which is why those cells show "-".
    for (int level : effect_levels()) {
        EndpointEstimate e;
        e.level = level;
        e.estimate = level * 0.1;
        e.estimate_gap = Gap::None;
        est.push_back(e);
    }
    // Index 10 is the last level, 90. Its estimate is removed and the gap says why, so the cell
    // must read "> Max". In the drawn table it is row 11, because row 0 is the header.
    est[10].estimate.reset();
    est[10].estimate_gap = Gap::AboveTestedRange;

    QaQcResult qa;
    qa.control_n = 1;
    qa.has_warning_field = true;
    qa.warning = "Insufficient Control Replicates (N<2).";

    Doc d;
    // Of the six calls, the first four draw one table each. The default QaQcResult and the guide
    // draw none, so ts[0] to ts[3] follow the order of these calls.
    d.gen.word_model_comparison_table(res, std::string("Weibull"), "Growth");
    d.gen.word_model_comparison_table(ModelFitResults{}, std::nullopt, "Growth", "Table 9. Given");
    d.gen.word_10_90_endpoint_table(est, "Table 10. EyCx", "Caller note.", "mg/L", "EyC");
    d.gen.word_qa_qc_table(qa, "Table 11. QA");
    d.gen.word_qa_qc_table(QaQcResult{});
    d.gen.word_interpretation_guide(res, std::string("Weibull"));
    auto blocks = d.blocks();
    auto ts = tables(blocks);
    ASSERT_EQ(ts.size(), 4u);
    // Each column has its own precision: four decimals for R2, five for MSE and Res. SD, two for
    // AIC and three for Norm. P.
    EXPECT_EQ(ts[0]->cells, (std::vector<std::vector<std::string>>{
                                {"Model Name", "R2", "MSE", "Res. SD", "AIC", "Norm. P"},
                                {"Weibull", "0.8500", "0.25000", "0.50000", "20.00", "0.500"}}));
    // The no-results row is one merged cell.
    ASSERT_EQ(ts[1]->cells.size(), 2u);
    EXPECT_EQ(ts[1]->cells[1], (std::vector<std::string>{"Nonlinear model fitting skipped."}));
    expect_shares(*ts[2], {15, 20, 32.5, 32.5});
    ASSERT_EQ(ts[2]->cells.size(), 12u);
    EXPECT_EQ(ts[2]->cells[1], (std::vector<std::string>{"EyC10", "1.0000", "-", "-"}));
    EXPECT_EQ(ts[2]->cells[11], (std::vector<std::string>{"EyC90", "> Max", "-", "-"}));
    EXPECT_EQ(ts[3]->cells, (std::vector<std::vector<std::string>>{{"Parameter", "Value / Status"},
                                                                   {"Control Replicates (N)", "1"},
                                                                   {"Validity Flag",
                                                                    "Insufficient Control Replicates (N<2)."}}));
    // The red marks the warning text alone; its label in the same row keeps the default color.
    EXPECT_EQ(run_color(ts[3]->node, "Insufficient Control Replicates (N<2)."), "C80000");
    EXPECT_EQ(run_color(ts[3]->node, "Validity Flag"), "");
    expect_shares(*ts[3], {35, 65});

    auto ps = paragraphs(blocks);
    // Matches whole paragraphs only, so the texts below must be complete.
    auto at = [&](const std::string& s) { return std::find(ps.begin(), ps.end(), s); };
    EXPECT_NE(at("Table 1. Model Comparison result: Fitted Models to the Dose-Growth"), ps.end());
    EXPECT_NE(at("Table 9. Given"), ps.end());
    EXPECT_NE(at("Best Model: Weibull (AIC = 20.00, R2 = 0.8500)"), ps.end());
    EXPECT_NE(at("Best Model: None (Linear Interpolation will be used)"), ps.end());
    // The caller's note and the explanation of "> Max" share one paragraph. The explanation
    // belongs here because the last row holds such a value.
    EXPECT_NE(at("Caller note.'> Max' indicates that the estimated inhibition level exceeds the highest tested "
                 "concentration range."),
              ps.end());
    EXPECT_NE(at("Methodology & Interpretation Guide"), ps.end());
    // The asterisks are part of the written text; they are not turned into bold.
    EXPECT_NE(at("Although 'Weibull' was the best fit, it failed accuracy (R2 < 0.9). Therefore, **Linear "
                 "Interpolation** was used."),
              ps.end());
    EXPECT_NE(at("Method used: Bootstrap Method (1000 iterations)."), ps.end());
    EXPECT_NE(at("Degrees of Freedom (DoF): 7 (Calculated as N - Number of Model Parameters [3])."), ps.end());
    // Only the default model-comparison title took a number.
    EXPECT_EQ(d.counter.tables, 1);
    EXPECT_TRUE(run_has(blocks[0].node, "Table 1. Model Comparison result: Fitted Models to the Dose-Growth", "w:b"));
}

TEST(WordDataTables, X50AndRegressionSummary)
{
    Doc d;
    // Without an estimate the call writes a caption, the unit and the message but no table. The
    // caption still takes number 1.
    d.gen.word_50_endpoint_table(std::nullopt, std::string("No estimate."));
    // The lower limit is 1.75 and the upper is not a number, so the upper cell prints "NC" and the
    // note explaining NC must follow.
    d.gen.word_50_endpoint_table(2.25, std::nullopt, "mg/L", "LC", "Table 5. LC50", 1.75, std::nan(""));
    // The middle part is empty and must draw nothing, so the summary gives two tables. The padded
    // " 1.2345 " must come out trimmed.
    PDF_Table_Generater::RegressionSummary summary = {
        {{"", "coef", "std err"}, {"const", " 1.2345 ", "0.1000"}},
        {},
        {{"Omnibus:", "1.0"}},
    };
    d.gen.word_statsmodels_summary_table(summary, "Table 6. Regression", {0, 1, 2, 3});
    auto blocks = d.blocks();
    auto ps = paragraphs(blocks);
    // Guards the indexes up to 6 below.
    ASSERT_GE(ps.size(), 7u);
    EXPECT_EQ(ps[0], "Table 1. Point Estimates");
    EXPECT_EQ(ps[1], "(Unit: mg/L)");
    EXPECT_EQ(ps[2], "No estimate.");
    EXPECT_EQ(ps[3], "Table 5. LC50");
    EXPECT_EQ(ps[5], "NC: Not Calculable");
    EXPECT_EQ(ps[6], "Table 6. Regression");
    // The legend explains what the drawn parts hold (coefficients and the
    // Omnibus line), nothing of the fit statistics they lack.
    EXPECT_EQ(ps.back().rfind("Abbreviations & Definitions: [Coefficients]  - Coef: Regression Coefficient", 0), 0u)
        << ps.back();
    EXPECT_NE(ps.back().find("Omnibus / Prob(Omnibus)"), std::string::npos);
    EXPECT_EQ(ps.back().find("R-squared"), std::string::npos);
    auto ts = tables(blocks);
    // One table for LC50 and two for the regression parts that hold rows; the first point-estimate
    // call adds none.
    ASSERT_EQ(ts.size(), 3u);
    EXPECT_EQ(ts[0]->cells, (std::vector<std::vector<std::string>>{
                                {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"},
                                {"LC50", "2.25000", "1.75000", "NC"}}));
    EXPECT_EQ(ts[1]->cells, (std::vector<std::vector<std::string>>{{"", "coef", "std err"}, {"const", "1.2345", "0.1000"}}));
    EXPECT_EQ(ts[2]->cells, (std::vector<std::vector<std::string>>{{"Omnibus:", "1.0"}}));
    EXPECT_EQ(d.counter.tables, 1);
}

TEST(WordDataTables, PageGuardsByParagraphCount)
{
    Table normality = Table::from_rows({"Dose", "Statistic", "P-value", "Result"},
                                       {{Cell("Control"), Cell("0.9"), Cell("0.5"), Cell("Normal")}});
    Table stats = Table::from_rows({"Dose", "N", "Mean"}, {{Cell("Control"), Cell(std::int64_t{3}), Cell(1.0)}});
    // The page break depends on how many paragraphs came before. For the normality table the limit
    // is pinned exactly: 14 do not break, 15 do. The descriptive table breaks at 20 and not at 15,
    // so its limit is higher.
    struct Case { int before; bool normality; bool breaks; };
    const Case cases[] = {{15, true, true}, {14, true, false}, {20, false, true}, {15, false, false}};
    for (const auto& c : cases) {
        // A new document for each case, since paragraphs left from an earlier case would count
        // towards the limit.
        Doc d;
        for (int i = 0; i < c.before; ++i)
            d.gen._add_paragraph("filler");
        if (c.normality)
            d.gen.word_draw_normality_table(normality, "a\nb", "Table 1. SW");
        else
            d.gen.word_descriptive_statistics_table(stats, "Count Data", "Growth", nullptr);
        auto blocks = d.blocks();
        // The fillers occupy indexes 0 to before - 1, so this is the first block that the table
        // call wrote. The break must sit there, ahead of the title.
        const bool has_break = blocks.at(c.before).node.select_node(".//w:br[@w:type='page']");
        EXPECT_EQ(has_break, c.breaks) << c.before << " " << c.normality;
    }
}
