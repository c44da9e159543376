// The Statistics engine on small analysis tables: data preparation, the
// descriptive and assumption steps, the transformation choice and the
// group tests, with reference values from scipy 1.10.1 and R multcomp.
#include "engine/app_statistics_v1.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "shell/app_utils.h"

using namespace ostrivan;
using namespace ostrivan::engine;

namespace {

// Feeds small hand-built tables and dose groups to a Statistics object and compares the returned
// tables, texts and typed outcomes with worked or reference values. Most tests enter the engine at
// one stage, so a wrong result points to that stage: preparing raw rows, describing them, checking
// normality and variances, choosing a transformation, or comparing doses with the control. The log
// folder must be redirected before the first engine is built, which the fixture does once for the
// whole suite. The helpers below turn result cells into plain strings and doubles, so that an
// assertion can check a whole column, and with it the row order, at once.
constexpr double inf = std::numeric_limits<double>::infinity();

// GoogleTest builds a new fixture object for each test, so each one starts with its own engine and
// no test can depend on what an earlier one computed. The log folder is the exception: it is set
// once and shared by the suite.
class StatisticsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so that the folder outlives this function: QTemporaryDir deletes its directory
        // when it is destroyed, and a plain local would remove the log folder before the first
        // test ran.
        static QTemporaryDir dir;
        set_log_folder_override(std::filesystem::path(dir.path().toStdString()));
    }
    Statistics s;
};

// Builds a wide table, with one row per dose and one column per replicate. The callers give one
// cell per label and pad short doses with an empty Cell(), so a dose of three values under the
// default labels ends in one missing cell.
Table wide(const std::vector<std::vector<Cell>>& rows, std::vector<Label> labels = {"Dose", "1", "2", "3", "4"})
{
    return Table::from_rows(labels, rows);
}

// Reads a column by position as display text. Comparing the whole vector checks row count, row
// order and label spelling in one assertion.
std::vector<std::string> column_texts(const Table& t, std::size_t c)
{
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.row_count(); ++r) out.push_back(t.at(r, c).display_text());
    return out;
}

// Returns the column labels in table order, so a comparison also fails on an extra, missing or
// moved column.
std::vector<std::string> labels_of(const Table& t)
{
    std::vector<std::string> out;
    for (const Label& l : t.column_labels()) out.push_back(l.text());
    return out;
}

// The cell must hold a number, because the result of to_number() is dereferenced without a check.
// Cells expected to be empty are therefore tested with is_missing() and not through this helper.
double num(const Table& t, std::size_t r, const char* col) { return *t.at(r, Label(col)).to_number(); }
std::string txt(const Table& t, std::size_t r, const char* col) { return t.at(r, Label(col)).display_text(); }

// Control 5 values, doses "1" and "10" of 5, dose "100" of 6.
NumericDataGroup example_groups()
{
    // The means are 10.56, 10.74, 12.5 and 8.6, so dose 1 lies close to the control, dose 10 above
    // it and dose 100 below it. Tests on these groups thus see one non-significant dose and a
    // significant one in each direction. The unequal size of the last dose keeps formulas that
    // assume equal group sizes from passing.
    return {{Label("control"), {10.2, 11.5, 9.8, 10.9, 10.4}},
            {Label("1"), {10.0, 11.9, 10.7, 11.2, 9.9}},
            {Label("10"), {12.5, 13.1, 11.8, 12.9, 12.2}},
            {Label("100"), {8.1, 9.0, 8.7, 9.5, 8.4, 7.9}}};
}

}  // namespace

// ------------------------------------------------------------ preparation

TEST_F(StatisticsTest, EveryControlLabelCountsInEveryOperation)
{
    // The control stands in the second row and dose 10 comes before dose 1, so neither the control
    // nor the expected order can be found by simply taking rows as they come.
    const Table t = Table::from_rows({"Dose", "Value"}, {{Cell("10"), Cell(1.0)},
                                                         {Cell("Vehicle Control"), Cell(2.0)},
                                                         {Cell("1"), Cell(3.0)},
                                                         {Cell("10"), Cell(4.0)}});
    const ControlSplit split = s._get_control_group(t);
    EXPECT_EQ(Cell("Vehicle Control"), split.control_label);
    EXPECT_EQ(1u, split.control_rows.row_count());
    // The other doses keep the order of their first appearance: 10 comes before 1 here, and its
    // two separate rows are gathered into one group.
    ASSERT_EQ(2u, split.others.size());
    EXPECT_EQ(Cell("10"), split.others[0].first);
    EXPECT_EQ(2u, split.others[0].second.row_count());

    // "Vehicle Control" is the control for the preparation too: first, dose 0.
    const Table prepared = s.prepare_analysis_data(t);
    // Preparation sorts, unlike the split above: control first, then doses by their numeric value,
    // with both rows of dose 10 kept.
    EXPECT_EQ((std::vector<std::string>{"Vehicle Control", "1", "10", "10"}), column_texts(prepared, 0));
    EXPECT_EQ(Cell(true), prepared.at(0, Label("Is_Control")));
    EXPECT_EQ(0.0, num(prepared, 0, "Dose_Numeric"));
    const PretreatedStatisticalData pre = s.statistical_pretreat_data(t, kDataTypeContinuous, "Value");
    EXPECT_EQ("Vehicle Control", pre.control_label);
    EXPECT_EQ((std::vector<std::string>{"Vehicle Control", "1", "10", "10"}), column_texts(pre.table, 0));
    // The group tests find it as the control as well.
    const NumericDataGroup groups = {{Label("5"), {1, 2}}, {Label("Vehicle Control"), {3, 4}}};
    // The result is an index into the groups, not a label. The control is second here, so an
    // implementation that assumes it comes first would give 0.
    EXPECT_EQ(std::optional<std::size_t>(1), s._get_control_data(groups));

    // "ctrl" is not among the recognised control labels. Later tests use the same label to build
    // data without a control.
    const Table none = Table::from_rows({"Dose", "Value"}, {{Cell("ctrl"), Cell(1.0)}});
    // Caught by hand instead of with EXPECT_THROW because the message text is checked too.
    try {
        s._get_control_group(none);
        FAIL() << "no control must fail";
    } catch (const StatisticsError& e) {
        EXPECT_STREQ("Control group could not be identified in the data. Please check Dose labels.", e.what());
    }
    EXPECT_THROW(s.prepare_analysis_data(Table::from_rows({"Conc"}, {{Cell(1.0)}})), StatisticsError);
}

// Mixes number-like text, a dash, a stray word, a padded dose and a non-numeric dose in one table,
// to pin how preparation converts and sorts each of them.
TEST_F(StatisticsTest, PreparedDataOrderAndConversion)
{
    const Table t = wide({{Cell("10"), Cell("1.5"), Cell("-"), Cell(2.0), Cell("x")},
                          {Cell("Negative Control"), Cell(1.0), Cell(2.0), Cell(3.0), Cell()},
                          {Cell(" 2 "), Cell(4.0), Cell(5.0), Cell(6.0), Cell()},
                          {Cell("abc"), Cell(1.0), Cell(1.0), Cell(1.0), Cell()}});
    const Table p = s.prepare_analysis_data(t);
    // Doses are trimmed (" 2 " becomes "2") and sorted as numbers, since as text "10" would come
    // before "2". A dose that is not a number goes last.
    EXPECT_EQ((std::vector<std::string>{"Negative Control", "2", "10", "abc"}), column_texts(p, 0));
    EXPECT_EQ((std::vector<std::string>{"Dose", "1", "2", "3", "4", "Is_Control", "Dose_Numeric"}), labels_of(p));
    // Row 2 is dose 10, which was the first row of the input; its text "1.5" is now a number.
    EXPECT_EQ(1.5, num(p, 2, "1"));
    EXPECT_TRUE(p.at(2, Label("2")).is_missing());   // "-"
    EXPECT_TRUE(p.at(2, Label("4")).is_missing());   // "x"
    EXPECT_EQ(0.0, num(p, 0, "Dose_Numeric"));
    // The two helper columns added by the preparation are taken off again, which leaves the dose
    // and the replicate columns as entered.
    EXPECT_EQ((std::vector<std::string>{"Dose", "1", "2", "3", "4"}), labels_of(s.extract_replicate_data(p)));
    // The input is not changed.
    EXPECT_EQ(Cell("1.5"), t.at(0, 1));
}

TEST_F(StatisticsTest, LongTableSummaries)
{
    // Control labels come in three spellings, and values as padded text, "nan" and "-", so one
    // table covers label grouping, number parsing and missing entries. " Control " and "control"
    // are expected to stay separate rows although both count as controls.
    const Table t = Table::from_rows({"Dose", "Replicate No.", "Value"},
                                     {{Cell("10"), Cell(1), Cell(" 4 ")},
                                      {Cell(" Control "), Cell(1), Cell(1.0)},
                                      {Cell("control"), Cell(2), Cell(2.0)},
                                      {Cell("control"), Cell(1), Cell("3")},
                                      {Cell("10"), Cell(2), Cell("nan")},
                                      {Cell("10"), Cell(3), Cell("-")},
                                      {Cell("Negative Control"), Cell(1), Cell(7.0)}});
    const Table sum = s.quantitative_transpose_summary_data(t);
    // Every control label comes first, distinct labels in the order of their
    // first appearance; then the numeric doses.
    EXPECT_EQ((std::vector<std::string>{" Control ", "control", "Negative Control", "10"}), column_texts(sum, 0));
    EXPECT_EQ((std::vector<std::string>{"Dose", "1", "2", "3", "Mean", "SD"}), labels_of(sum));
    // The row "control" holds 3 and 2, entered in reverse replicate order. Their mean is 2.5 and
    // the sample SD is sqrt((0.25 + 0.25) / 1) = sqrt(0.5).
    EXPECT_EQ(2.5, num(sum, 1, "Mean"));
    EXPECT_NEAR(std::sqrt(0.5), num(sum, 1, "SD"), 1e-15);
    // Of the entries " 4 ", "nan" and "-" for dose 10, the first alone counts as a value, so there
    // is a mean but no spread.
    EXPECT_EQ(4.0, num(sum, 3, "Mean"));       // one value
    EXPECT_TRUE(sum.at(3, Label("SD")).is_missing());
    EXPECT_TRUE(sum.at(1, Label("3")).is_missing());  // column 3 has no value at all but is kept

    // The same dose and replicate twice fails here, the first value wins there.
    const Table dup = Table::from_rows({"Dose", "Replicate No.", "Value"},
                                       {{Cell("10"), Cell(1), Cell(1.0)}, {Cell("10"), Cell(1), Cell(2.0)},
                                        {Cell("10"), Cell(2), Cell()}});
    EXPECT_THROW(s.quantitative_transpose_summary_data(dup), StatisticsError);
    const Table tr = s.transpose_statistical_data(dup, kDataTypeContinuous, "Value");
    // Replicate 2 has no value and loses its column here, whereas the summary above kept its empty
    // column 3. Code that reads either table must not assume that both have the same columns.
    EXPECT_EQ((std::vector<std::string>{"Dose", "1", "Mean", "SD"}), labels_of(tr));
    EXPECT_EQ(1.0, num(tr, 0, "1"));

    // No value column: returned unchanged.
    const Table only = Table::from_rows({"Dose", "Replicate No."}, {{Cell("1"), Cell(1)}});
    EXPECT_TRUE(only == s.quantitative_transpose_summary_data(only));
}

TEST_F(StatisticsTest, QuantalPreparationAndGroups)
{
    // The rows cover the awkward counts: no organisms exposed, a missing initial count and a
    // missing affected count.
    const Table t = Table::from_rows({"Dose", "Initial", "Affected"}, {{Cell("10"), Cell(10), Cell(5)},
                                                                       {Cell("control"), Cell(10), Cell(1)},
                                                                       {Cell("10"), Cell(0), Cell(3)},
                                                                       {Cell("20"), Cell(), Cell(2)},
                                                                       {Cell("20"), Cell(8), Cell()}});
    const QuantalPercentData pct = s.calculate_quantal_percentage(t);
    // The percentage column is appended after the three entered ones, and its name is built from
    // the label of the affected column.
    EXPECT_EQ("% of Affected", pct.table.column_label(3).text());
    // 5 affected out of 10 give 50 %.
    EXPECT_EQ(50.0, num(pct.table, 0, "% of Affected"));
    EXPECT_EQ(0.0, num(pct.table, 2, "% of Affected"));    // initial 0
    EXPECT_EQ(0.0, num(pct.table, 3, "% of Affected"));    // initial missing
    // A missing affected count stays missing, unlike a missing or zero initial count, which gives
    // 0 %.
    EXPECT_TRUE(pct.table.at(4, Label("% of Affected")).is_missing());
    EXPECT_THROW(s.calculate_quantal_percentage(Table::from_rows({"Dose", "N"}, {})), StatisticsError);

    const PretreatedStatisticalData pre = s.statistical_pretreat_data(t, kDataTypeQuantal, "Affected");
    EXPECT_EQ("control", pre.control_label);
    EXPECT_EQ("Initial", pre.initial_column);
    EXPECT_EQ("Affected", pre.affected_column);
    const AnalysisGroups g = s.statistical_prepare_analysis_groups(pre.table, kDataTypeQuantal, pre.initial_column,
                                                                   pre.affected_column);
    // Rows of one dose are merged and the control is moved to the front; the scores then number
    // the doses 0, 1, 2 in that order.
    EXPECT_EQ((std::vector<std::string>{"control", "10", "20"}), g.doses);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), g.scores);
    // Counts are summed per dose and missing ones add nothing. Dose 10 has 10 + 0 exposed and 5 +
    // 3 affected; dose 20 has 8 exposed from its second row and 2 affected from its first.
    EXPECT_EQ((std::vector<double>{10, 10, 8}), g.quantal_initials);
    EXPECT_EQ((std::vector<double>{1, 8, 2}), g.quantal_affecteds);
    // These are proportions per row, 5/10 and 0 for the row with nothing exposed, not the
    // percentages of the table above.
    EXPECT_EQ((std::vector<double>{0.5, 0.0}), g.groups[1]);

    // Without a percentage table there are no replicate values to average, so the mean is expected
    // as the text "N/A", while the summed counts are still reported.
    const Table desc = s.calculate_descriptive_statistics(kDataTypeQuantal, g.doses, g.groups, g.quantal_initials,
                                                          g.quantal_affecteds, std::nullopt);
    EXPECT_EQ("N/A", txt(desc, 0, "Mean (%)"));
    EXPECT_EQ(Cell(std::int64_t(10)), desc.at(1, Label("Initial (N)")));
}

TEST_F(StatisticsTest, NumericDataGroupKeepsLabelsAndDropsEmptyRows)
{
    // Dose 0 appears twice, dose 5 has no values at all and "x" is no number. Two groups must
    // remain.
    const Table t = wide({{Cell(0), Cell(1.0), Cell(2.0), Cell(), Cell("x")},
                          {Cell("5"), Cell(), Cell(), Cell(), Cell()},
                          {Cell(10), Cell(3.0), Cell("4"), Cell(), Cell()},
                          {Cell(0), Cell(9.0), Cell(), Cell(), Cell()}});
    const NumericDataGroup g = s.multi_comparison_create_numeric_data_group(t);
    ASSERT_EQ(2u, g.size());
    // The label is still the number 0 and not the text "0".
    EXPECT_TRUE(g[0].first == Label(0));
    EXPECT_EQ((std::vector<double>{9.0}), g[0].second);  // the later row replaced it in place
    EXPECT_EQ((std::vector<double>{3.0, 4.0}), g[1].second);
    // A dose of 0 is taken as the control too, here at index 0.
    EXPECT_EQ(0u, *s._get_control_data(g));
}

// ------------------------------------------------------------ descriptive

TEST_F(StatisticsTest, OutliersByTukeyFences)
{
    // Dose A has quartiles 2 and 4, so an IQR of 2 and fences at 2 - 3 = -1 and 4 + 3 = 7, which
    // 100 exceeds. For B the same interpolated quartiles are 1 and 250.5, with an upper fence of
    // 624.75, so 500 is not reported. In C the IQR is 0 and both fences fall on 10, which shows
    // that a value lying on a fence is no outlier.
    const Table t = Table::from_rows({"Dose", "Replicate No.", "Value"},
                                     {{Cell("A"), Cell(1), Cell(1.0)}, {Cell("A"), Cell(2), Cell(2.0)},
                                      {Cell("A"), Cell(3), Cell(3.0)}, {Cell("A"), Cell(4), Cell(4.0)},
                                      {Cell("A"), Cell(5), Cell(100.0)},
                                      {Cell("B"), Cell(1), Cell(1.0)}, {Cell("B"), Cell(2), Cell(1.0)},
                                      {Cell("B"), Cell(3), Cell(500.0)},
                                      {Cell("C"), Cell(1), Cell(10.0)}, {Cell("C"), Cell(2), Cell(10.0)},
                                      {Cell("C"), Cell(3), Cell(10.0)}, {Cell("C"), Cell(4), Cell(10.0)}});
    const Table out = s.detect_outliers(t, kDataTypeContinuous, "Value", {"A", "B", "C"});
    ASSERT_EQ(1u, out.row_count());
    EXPECT_EQ((std::vector<std::string>{"Dose", "Replicate No.", "Observed Value", "Normal Range (1.5 IQR)"}), labels_of(out));
    EXPECT_EQ("A", txt(out, 0, "Dose"));
    EXPECT_EQ("5", txt(out, 0, "Replicate No."));
    // Observed value and range are texts with four decimals, so they are compared as strings.
    EXPECT_EQ("100.0000", txt(out, 0, "Observed Value"));
    EXPECT_EQ("[-1.0000, 7.0000]", txt(out, 0, "Normal Range (1.5 IQR)"));
    // Quantal data get no outlier check: the table that comes back has no columns at all.
    EXPECT_EQ(0u, s.detect_outliers(t, kDataTypeQuantal, "Value", {"A"}).column_count());
}

TEST_F(StatisticsTest, DescriptiveStatisticsEdgeCases)
{
    // The four doses have one value, none, a negative mean and an even number of values, each of
    // which takes a special case in the formulas.
    const Table d = s.calculate_descriptive_statistics(kDataTypeContinuous, {"a", "b", "c", "d"},
                                                       {{7.0}, {}, {-3.0, -5.0, -7.0}, {1.0, 2.0, 3.0, 10.0}}, {}, {},
                                                       std::nullopt);
    EXPECT_EQ((std::vector<std::string>{"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"}), labels_of(d));
    EXPECT_EQ(7.0, num(d, 0, "Median"));
    // One value has no spread: SD, SE and CV are missing, never 0.
    for (const char* column : {"SD", "SE", "CV (%)"}) {
        EXPECT_TRUE(d.at(0, Label(column)).is_missing()) << column;
        EXPECT_TRUE(d.at(1, Label(column)).is_missing()) << column;
    }
    EXPECT_TRUE(d.at(1, Label("Mean")).is_missing());
    // The values -3, -5 and -7 have mean -5 and SD 2, so the CV is 100 * 2 / -5 = -40. It keeps
    // the sign of the mean.
    EXPECT_NEAR(-40.0, num(d, 2, "CV (%)"), 1e-12);
    EXPECT_NEAR(2.0 / std::sqrt(3.0), num(d, 2, "SE"), 1e-12);
    // With an even count the median is the mean of the two middle values, (2 + 3) / 2.
    EXPECT_EQ(2.5, num(d, 3, "Median"));
    // A mean of 0 (with spread or without) leaves the CV undefined: missing, never 0.
    const Table z = s.calculate_descriptive_statistics(kDataTypeContinuous, {"a", "b", "c"},
                                                       {{-0.1, 0.1, -0.2, 0.2}, {0.0, 0.0}, {1e-12, 3e-12}}, {}, {},
                                                       std::nullopt);
    // The four values cancel to a mean of 0, yet their squares sum to 0.1, so the SD below is
    // sqrt(0.1 / 3) while the CV would divide by zero.
    EXPECT_TRUE(z.at(0, Label("CV (%)")).is_missing());
    EXPECT_NEAR(std::sqrt(0.1 / 3.0), num(z, 0, "SD"), 1e-12);
    EXPECT_TRUE(z.at(1, Label("CV (%)")).is_missing());
    // The mean is 2e-12 and the SD sqrt(2) * 1e-12, a CV of about 70.7 %. A check for a zero mean
    // that used a fixed tolerance such as 1e-9 would wrongly drop it.
    EXPECT_NEAR(100.0 * std::sqrt(2.0) / 2.0, num(z, 2, "CV (%)"), 1e-9);  // small values still have a CV

    // Quantal: one replicate proportion has a mean but no SD or SE; a dose
    // without one (no organisms exposed) has no mean either, never 0 %.
    const Table pct = Table::from_rows({"Dose", "% of Dead"}, {{Cell("Control"), Cell(10.0)},
                                                               {Cell("Control"), Cell(20.0)},
                                                               {Cell("5"), Cell(40.0)}});
    // The groups argument stays empty, so mean and spread have to come from this table. Dose 50
    // has no row in it and an initial count of 0.
    const Table q = s.calculate_descriptive_statistics(kDataTypeQuantal, {"Control", "5", "50"}, {}, {20, 10, 0},
                                                       {3, 4, 0}, pct);
    EXPECT_EQ(15.0, num(q, 0, "Mean (%)"));
    // For 10 and 20 the squared deviations are 25 + 25 over n - 1 = 1, so the SD is sqrt(50), and
    // the SE is sqrt(50) / sqrt(2) = 5.
    EXPECT_NEAR(std::sqrt(50.0), num(q, 0, "SD"), 1e-12);
    EXPECT_NEAR(5.0, num(q, 0, "SE"), 1e-12);
    EXPECT_EQ(40.0, num(q, 1, "Mean (%)"));
    EXPECT_TRUE(q.at(1, Label("SD")).is_missing());
    EXPECT_TRUE(q.at(1, Label("SE")).is_missing());
    for (const char* column : {"Mean (%)", "SD", "SE"})
        EXPECT_TRUE(q.at(2, Label(column)).is_missing()) << column;
}

// ------------------------------------------------------------ assumptions

TEST_F(StatisticsTest, NormalityTableAndDecision)
{
    // Four spellings of a control, each with a different fate in the test: normal, constant, too
    // few values, and clearly skewed by the value 30.
    const Table t = wide({{Cell("0"), Cell(10.2), Cell(11.5), Cell(9.8), Cell(10.9)},
                          {Cell(" 0 "), Cell(5.0), Cell(5.0), Cell(5.0), Cell()},
                          {Cell("0.0"), Cell(1.0), Cell(2.0), Cell(), Cell()},
                          {Cell("control"), Cell(10.0), Cell(12.0), Cell(11.5), Cell(30.0)}});
    const NormalityResult r = s.normality_test(t);
    // Each row of a wide table is tested by itself, even where the labels mean the same dose. Zero
    // doses in any spelling are printed as "Control", while the label "control" stays as entered.
    EXPECT_EQ((std::vector<std::string>{"Control", "Control", "Control", "control"}), column_texts(r.table, 0));
    // scipy.stats.shapiro([10.2, 11.5, 9.8, 10.9]) (scipy 1.10.1): W 0.9709834, p 0.8475640.
    EXPECT_EQ(0.97098, num(r.table, 0, "Statistic"));
    EXPECT_EQ(0.84756, num(r.table, 0, "P-value"));
    EXPECT_EQ("Normal Distribution", txt(r.table, 0, "Result"));
    EXPECT_EQ("All values are identical (Variance=0)", txt(r.table, 1, "Result"));
    EXPECT_TRUE(r.table.at(1, Label("Statistic")).is_missing());
    EXPECT_EQ("Not enough valid values (N<3)", txt(r.table, 2, "Result"));
    EXPECT_EQ("Reject Normal Distribution", txt(r.table, 3, "Result"));
    EXPECT_EQ("P>0.05 indicates Normal Distribution.\nFinal decision: The data does not follow a normal distribution.", r.text);
    // One rejected group settles the outcome as NotMet, even though two other groups could not be
    // tested. NotTested is for data where no group was rejected but some group had no result.
    EXPECT_EQ(AssumptionOutcome::NotMet, r.outcome);
    // The typed groups run parallel to the table rows, and their problem field tells apart the
    // reasons that the table gives as text.
    ASSERT_EQ(4u, r.groups.size());
    EXPECT_EQ(AssumptionOutcome::Met, r.groups[0].outcome);
    EXPECT_EQ(TestProblem::IdenticalValues, r.groups[1].problem);
    EXPECT_EQ(TestProblem::TooFewValues, r.groups[2].problem);
    EXPECT_EQ(AssumptionOutcome::NotMet, r.groups[3].outcome);

    // Only untested groups: normality is not assumed, and the sentence says
    // why; the subject follows the caller.
    const Table pairs = wide({{Cell("1"), Cell(1.0), Cell(2.0), Cell(), Cell()}, {Cell("2"), Cell(3.0), Cell(5.0), Cell(), Cell()}});
    // The last argument changes the subject of the sentence to "The transformation data"; the
    // untested groups are then listed with their reasons.
    const NormalityResult untested = s.normality_test(pairs, std::nullopt, true);
    EXPECT_EQ(AssumptionOutcome::NotTested, untested.outcome);
    // normal() must be false for untested data as well, or a caller would go on to a test that
    // relies on normality.
    EXPECT_FALSE(untested.normal());
    EXPECT_EQ("P>0.05 indicates Normal Distribution.\nFinal decision: The transformation data could not be tested for "
              "normality in every dose group (1: not enough valid values (N<3); 2: not enough valid values (N<3)), so "
              "normality is not assumed.",
              untested.text);
    // One group tested and normal, one too small: still not assumed.
    const Table mixed = wide({{Cell("control"), Cell(10.2), Cell(11.5), Cell(9.8), Cell(10.9)},
                              {Cell("5"), Cell(3.0), Cell(5.0), Cell(), Cell()}});
    EXPECT_EQ(AssumptionOutcome::NotTested, s.normality_test(mixed).outcome);
    // Long form: one group per dose in ascending order, subject named.
    const Table lng = Table::from_rows({"Dose", "Weight"}, {{Cell(2.0), Cell(1.0)}, {Cell(1.0), Cell(2.0)}, {Cell(2.0), Cell(3.0)}});
    // Naming the value column selects the long form. Dose 2.0 gathers 1.0 and 3.0 from two
    // separate rows and dose 1.0 has a single value, so both stay below the three values needed.
    const NormalityResult l = s.normality_test(lng, std::string("Weight"));
    EXPECT_EQ((std::vector<std::string>{"1.0", "2.0"}), column_texts(l.table, 0));
    EXPECT_EQ("P>0.05 indicates Normal Distribution.\nFinal decision: The Weight data could not be tested for normality "
              "in every dose group (1.0: not enough valid values (N<3); 2.0: not enough valid values (N<3)), so "
              "normality is not assumed.",
              l.text);
}

// Goes from ordinary data to the limits of Levene's statistic, a ratio of variation between groups
// to variation within them: both parts zero, too few groups, a zero divisor, and a very small one.
TEST_F(StatisticsTest, HomogeneityResults)
{
    const Table t = wide({{Cell("control"), Cell(10.2), Cell(11.5), Cell(9.8), Cell(10.9)},
                          {Cell("1"), Cell(10.0), Cell(11.9), Cell(10.7), Cell(11.2)},
                          {Cell("10"), Cell(12.5), Cell(13.1), Cell(11.8), Cell()}});
    // Levene's test about the medians worked out from its formula: W 0.2316155,
    // p = upper tail of F(2, 8) = 0.79839.
    const HomogeneityResult r = s.homogeneity_test(t);
    EXPECT_EQ((std::vector<std::string>{"Statistic", "P-value", "Result"}), labels_of(r.table));
    EXPECT_EQ("Equal Variances", txt(r.table, 0, "Result"));
    EXPECT_EQ("P>0.05 indicates Equal Variances.\nFinal decision: The data shows equal variances.", r.text);

    // Each value equals its group median, so all deviations are 0 and the statistic would be 0/0.
    // This is reported as 0 with P 1: constant groups have equal variances even when their means
    // differ.
    const Table constant = wide({{Cell("control"), Cell(5.0), Cell(5.0), Cell(5.0), Cell()},
                                 {Cell("1"), Cell(7.0), Cell(7.0), Cell(7.0), Cell()}});
    const HomogeneityResult c = s.homogeneity_test(constant);
    EXPECT_EQ("0.00000", txt(c.table, 0, "Statistic"));
    EXPECT_EQ("1.00000", txt(c.table, 0, "P-value"));
    EXPECT_EQ("Equal Variances", txt(c.table, 0, "Result"));

    const HomogeneityResult single = s.homogeneity_test(wide({{Cell("control"), Cell(1.0), Cell(2.0), Cell(3.0), Cell()}}));
    EXPECT_EQ("Insufficient Data (Need >= 2 groups)", txt(single.table, 0, "Result"));
    EXPECT_EQ("Insufficient Data", single.text);

    // Spread only in one group, none in the other: the statistic explodes.
    const Table unstable = wide({{Cell("control"), Cell(1.0), Cell(1.0), Cell(1.0), Cell(1.1)},
                                 {Cell("1"), Cell(1.0), Cell(1.0), Cell(5.0), Cell(9.0)}});
    // The medians are 1 and 3, so the deviations are 0, 0, 0, 0.1 and 2, 2, 2, 6. That gives a W
    // of about 8.85 on F(1, 6): finite, but large enough for unequal variances.
    const HomogeneityResult u = s.homogeneity_test(unstable);
    EXPECT_EQ("Unequal Variances", txt(u.table, 0, "Result"));
    // The medians are 1, 1.5 and 5, so the deviations are 0 throughout the first and last group
    // and 0.5 for both values of dose 1.
    const Table exploding = wide({{Cell("control"), Cell(1.0), Cell(1.0), Cell(1.0), Cell(1.0)},
                                  {Cell("1"), Cell(1.0), Cell(2.0), Cell(), Cell()},
                                  {Cell("2"), Cell(5.0), Cell(5.0), Cell(5.0), Cell()}});
    // Absolute deviations constant within every group but not between them:
    // the statistic is infinite, reported as such with its verdict.
    const HomogeneityResult x = s.homogeneity_test(exploding);
    EXPECT_EQ(AssumptionOutcome::NotMet, x.outcome);
    EXPECT_EQ("inf", txt(x.table, 0, "Statistic"));
    EXPECT_EQ("0.00000", txt(x.table, 0, "P-value"));
    EXPECT_EQ("Unequal Variances", txt(x.table, 0, "Result"));
    EXPECT_EQ("P>0.05 indicates Equal Variances.\nFinal decision: The data shows unequal variances.", x.text);
    // A statistic above 1000 (R: anova(lm) of the absolute deviations from
    // the group medians) is printed as computed.
    const HomogeneityResult big = s.homogeneity_test(wide({{Cell("control"), Cell(0.0), Cell(0.0), Cell(10.0), Cell(10.0)},
                                                           {Cell("1"), Cell(0.0), Cell(0.0), Cell(0.0), Cell(0.001)},
                                                           {Cell("2"), Cell(1.0), Cell(1.0), Cell(1.0), Cell(1.0)}}));
    EXPECT_EQ(AssumptionOutcome::NotMet, big.outcome);
    // The deviations are 5 for each control value, one 0.001 in dose 1 and 0 in dose 2. Between
    // groups the mean square is about 33.33, within them 7.5e-7 / 9, which gives roughly 4e8. The
    // cell is text, so it is parsed back, and the narrow tolerance fails if the printed number is
    // cut to a few digits.
    EXPECT_NEAR(3.9998000100e+08, std::stod(txt(big.table, 0, "Statistic")), 1e-3);
    EXPECT_EQ("0.00000", txt(big.table, 0, "P-value"));
}

// ------------------------------------------------------------ transformation

TEST_F(StatisticsTest, TransformationScoresAndChoice)
{
    // All values are well above -1, so each of the three methods can be applied and the choice
    // depends on the scores alone.
    const Table t = wide({{Cell("control"), Cell(12.0), Cell(15.0), Cell(11.0), Cell(30.0)},
                          {Cell("1"), Cell(10.0), Cell(14.0), Cell(9.0), Cell(25.0)},
                          {Cell("10"), Cell(4.0), Cell(6.0), Cell(5.0), Cell(40.0)}});
    const Table prepared = s.prepare_analysis_data(t);
    // Scores from scipy.stats.shapiro, levene(center='median') and boxcox
    // (scipy 1.10.1) on the transformed rows (shapiro runs in single precision).
    // Box-Cox takes one lambda for every value of the table (scipy boxcox of
    // all twelve values + 1: lambda -0.19718351966698203), never one per
    // replicate column, which would give the replicates of a dose different
    // scales.
    struct Expected { const char* method; double score, pass_rate, levene_p; };
    // The pass rates come in thirds because there are three doses. Box-Cox has the lowest Levene P
    // of the three, yet the highest score, since all of its doses pass.
    const Expected cases[] = {{"log", 13.568528816103933, 2.0 / 3.0, 0.7447039236255891},
                              {"sqrt", 13.48822055881222, 2.0 / 3.0, 0.8215281274914237},
                              {"boxcox", 15.275061731537184, 1.0, 0.6927437458315998}};
    for (const auto& e : cases) {
        // The score is computed on a prepared table, whereas transformation_data below takes the
        // raw one.
        const TransformationScore sc = s._evaluate_transformation_score(prepared, e.method);
        EXPECT_NEAR(e.score, sc.score, 1e-4) << e.method;
        EXPECT_NEAR(e.pass_rate, sc.pass_rate, 1e-12) << e.method;
        EXPECT_NEAR(e.levene_p, sc.levene_p, 1e-6) << e.method;
    }
    const TransformationResult r = s.transformation_data(t);
    EXPECT_EQ("boxcox", r.method);
    // The helper columns of the preparation are gone from the result, and Mean and SD are added.
    EXPECT_EQ((std::vector<std::string>{"Dose", "1", "2", "3", "4", "Mean", "SD"}), labels_of(r.table));
    const double lambda = -0.19718351966698203;
    // The Box-Cox formula for a lambda other than 0, applied to x + 1. For x = 12 it gives
    // (13^-0.1972 - 1) / -0.1972, about 2.013.
    auto bc = [&](double x) { return (std::pow(x + 1.0, lambda) - 1.0) / lambda; };
    EXPECT_NEAR(bc(12.0), num(r.table, 0, "1"), 1e-6);
    EXPECT_NEAR(bc(40.0), num(r.table, 2, "4"), 1e-6);  // the same lambda in every column
    // The mean is taken over the transformed values. Transforming the mean of the raw values, 17,
    // would give another number.
    const double m = (bc(12.0) + bc(15.0) + bc(11.0) + bc(30.0)) / 4.0;
    EXPECT_NEAR(m, num(r.table, 0, "Mean"), 1e-6);
    EXPECT_EQ("control", txt(r.table, 0, "Dose"));
}

// Values of -1 or below (changes of weight, say) lie outside log(x + 1) and
// sqrt(x + 1): such a method is no candidate, and whatever is chosen is one
// increasing function of every value, so the order of the values is kept
// (log(x + 1) once left the values <= -1 as they were and moved -0.9 below
// -1.5).
TEST_F(StatisticsTest, TransformationCoversEveryValueOrIsNoCandidate)
{
    // In each row three of the four values are negative, and each row has values below -1, so x +
    // 1 is negative there and neither its logarithm nor its square root exists.
    const Table t = wide({{Cell("control"), Cell(-1.5), Cell(-0.9), Cell(-1.2), Cell(2.5)},
                          {Cell("1"), Cell(-2.0), Cell(-0.95), Cell(-1.1), Cell(3.0)},
                          {Cell("10"), Cell(-3.0), Cell(-0.8), Cell(-1.3), Cell(6.0)}});
    const Table prepared = s.prepare_analysis_data(t);
    // A score of -1 marks a method that cannot be used, so it loses to a candidate with a real
    // score.
    for (const char* method : {"log", "sqrt"})
        EXPECT_EQ(-1.0, s._evaluate_transformation_score(prepared, method).score) << method;
    const TransformationResult r = s.transformation_data(t);
    EXPECT_EQ("boxcox", r.method);
    EXPECT_TRUE(r.applied_to_every_column);
    std::vector<std::pair<double, double>> pairs;  // (entered, transformed)
    // The rows of t already stand in prepared order (control, 1, 10), so the same row index
    // addresses the same dose in both tables.
    for (std::size_t row = 0; row < 3; ++row)
        for (const char* c : {"1", "2", "3", "4"}) pairs.push_back({num(t, row, c), num(r.table, row, c)});
    // After sorting by the entered value, comparing neighbours is enough to show that the order
    // holds over all twelve values. The entered values are distinct, which the strict comparison
    // needs.
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(pairs[i - 1].second, pairs[i].second) << pairs[i - 1].first << " and " << pairs[i].first;
}

TEST_F(StatisticsTest, TransformationEdgeCases)
{
    // No dose with three distinct values: every score -1, Box-Cox applied
    // with the one lambda of all values (scipy boxcox of 2, 2, 3: lambda
    // -5.300396302240266), a column with one value too.
    const Table t = wide({{Cell("control"), Cell(1.0), Cell(1.0), Cell(), Cell()},
                          {Cell("1"), Cell(2.0), Cell(), Cell(), Cell()}});
    // The score is -1 here for lack of data and not because of the range of the values: both doses
    // are too small to be tested.
    EXPECT_EQ(-1.0, s._evaluate_transformation_score(s.prepare_analysis_data(t), "log").score);
    const TransformationResult r = s.transformation_data(t);
    EXPECT_EQ("boxcox", r.method);
    // This is the second control value, the single entry of column 2, so a lambda fitted per
    // column would have nothing to work with. With the common lambda, (2^-5.3004 - 1) / -5.3004 is
    // about 0.1839.
    EXPECT_NEAR(0.18387759, num(r.table, 0, "2"), 1e-6);
    EXPECT_NEAR(0.18810698, num(r.table, 1, "1"), 1e-6);

    // Without a Dose column there is nothing to group by, so the method is "none" and the table
    // comes back as it was, with no exception thrown.
    const Table no_dose = Table::from_rows({"Conc", "1"}, {{Cell(1.0), Cell(2.0)}});
    const TransformationResult n = s.transformation_data(no_dose);
    EXPECT_EQ("none", n.method);
    EXPECT_TRUE(no_dose == n.table);
}

// ------------------------------------------------------------ group tests

TEST_F(StatisticsTest, OmnibusTestsMatchReference)
{
    // 21 values in four groups give the F test 3 and 17 degrees of freedom.
    const NumericDataGroup g = example_groups();
    // scipy.stats.f_oneway / kruskal (scipy 1.10.1).
    const Table f = s.perform_one_way_anova(g);
    EXPECT_EQ((std::vector<std::string>{"F-statistic", "P-value", "Result"}), labels_of(f));
    EXPECT_NEAR(32.11840017836778, num(f, 0, "F-statistic"), 1e-10);
    EXPECT_NEAR(3.164949626662421e-07, num(f, 0, "P-value"), 1e-15);
    EXPECT_EQ("Significant differences among doses", txt(f, 0, "Result"));
    const Table h = s.perform_kruskal_wallis(g);
    EXPECT_NEAR(16.802597402597414, num(h, 0, "H-statistic"), 1e-10);
    EXPECT_NEAR(0.0007759744727967274, num(h, 0, "P-value"), 1e-12);

    // Degenerate and insufficient data.
    const NumericDataGroup same = {{Label("control"), {5, 5, 5}}, {Label("1"), {5, 5, 5}}};
    // Neither pair of groups varies within itself. In "same" the means agree too, and F would be
    // 0/0, which is reported as P 1. Here the means differ, so F is infinite and P is 0.
    const NumericDataGroup differ = {{Label("control"), {5, 5, 5}}, {Label("1"), {7, 7, 7}}};
    EXPECT_EQ(1.0, num(s.perform_one_way_anova(same), 0, "P-value"));
    EXPECT_EQ("No significant differences among doses", txt(s.perform_one_way_anova(same), 0, "Result"));
    const Table fd = s.perform_one_way_anova(differ);
    EXPECT_EQ(0.0, num(fd, 0, "P-value"));
    EXPECT_EQ(inf, num(fd, 0, "F-statistic"));
    EXPECT_EQ("Significant differences among doses", txt(fd, 0, "Result"));
    // With all values tied, the tie correction of Kruskal-Wallis becomes 0 and would divide zero
    // by zero; the expected answer is H 0 with P 1.
    const NumericDataGroup threes = {{Label("control"), {3, 3}}, {Label("1"), {3, 3, 3}}};
    EXPECT_EQ(0.0, num(s.perform_kruskal_wallis(threes), 0, "H-statistic"));
    EXPECT_EQ(1.0, num(s.perform_kruskal_wallis(threes), 0, "P-value"));
    // Ranks tie only on equal values: values a millionth apart are ranked
    // apart (scipy.stats.kruskal, scipy 1.10.1).
    const NumericDataGroup close = {{Label("control"), {1.000001, 1.000001, 1.000001}},
                                    {Label("1"), {1.000002, 1.000002, 1.000002}}};
    // The tied ranks are 2, 2, 2 and 5, 5, 5. H is 12/42 * (36/3 + 225/3) - 21 = 3.857, and
    // dividing by the tie correction 1 - 48/210 gives 5. Had the two values been treated as equal,
    // H would be 0.
    EXPECT_NEAR(4.999999999999996, num(s.perform_kruskal_wallis(close), 0, "H-statistic"), 1e-9);
    EXPECT_NEAR(0.025347318677468363, num(s.perform_kruskal_wallis(close), 0, "P-value"), 1e-12);
    // An empty dose does not count as a group, which leaves one group and nothing to compare it
    // with.
    const NumericDataGroup one = {{Label("control"), {1, 2}}, {Label("1"), {}}};
    EXPECT_EQ("Insufficient", txt(s.perform_one_way_anova(one), 0, "Result"));
    EXPECT_TRUE(s.perform_one_way_anova(one).at(0, Label("P-value")).is_missing());
    EXPECT_EQ("Insufficient", txt(s.perform_kruskal_wallis(one), 0, "Result"));
    // Two groups with one value each leave 2 - 2 = 0 degrees of freedom within groups. This is
    // reported as "Error", apart from the "Insufficient" of a missing group.
    const NumericDataGroup singles = {{Label("control"), {1}}, {Label("1"), {2}}};
    EXPECT_EQ("Error", txt(s.perform_one_way_anova(singles), 0, "Result"));
    // One value against one value carries no evidence of a difference.
    const Table bs = s.ttest_bonferroni(singles);
    EXPECT_TRUE(bs.at(0, Label("P-value")).is_missing());
    EXPECT_EQ("No significant difference from control", txt(bs, 0, "Result"));
}

// The typed twins of the group tests: their tables are the printed ones,
// and a test that could not run is never read as "no difference".
TEST_F(StatisticsTest, GroupTestsCarryTypedOutcomes)
{
    // The functions ending in _result return the printed table together with typed fields.
    // Comparing the tables ensures that the two entry points cannot drift apart.
    const NumericDataGroup g = example_groups();
    const OmnibusResult f = s.one_way_anova_result(g);
    EXPECT_TRUE(f.table == s.perform_one_way_anova(g));
    EXPECT_EQ(Significance::Significant, f.verdict);
    EXPECT_NEAR(3.164949626662421e-07, *f.p_value, 1e-15);

    const NumericDataGroup one = {{Label("control"), {1, 2}}, {Label("1"), {}}};
    const OmnibusResult insufficient = s.one_way_anova_result(one);
    // NotComputed is a verdict of its own, and the P-value is an empty optional, so callers must
    // look at the verdict before reading it.
    EXPECT_EQ(Significance::NotComputed, insufficient.verdict);
    EXPECT_EQ(TestProblem::InsufficientData, insufficient.problem);
    EXPECT_FALSE(insufficient.p_value.has_value());
    EXPECT_EQ(TestProblem::InsufficientData, s.kruskal_wallis_result(one).problem);
    const NumericDataGroup singles = {{Label("control"), {1}}, {Label("1"), {2}}};
    EXPECT_EQ(TestProblem::CalculationError, s.one_way_anova_result(singles).problem);
    const NumericDataGroup same = {{Label("control"), {5, 5, 5}}, {Label("1"), {5, 5, 5}}};
    EXPECT_EQ(Significance::NotSignificant, s.one_way_anova_result(same).verdict);

    // Post-hoc rows follow the table rows.
    const ComparisonResult d = s.dunnett_result(g);
    EXPECT_TRUE(d.table == s.dunnett_multiple_comparison_test(g));
    ASSERT_EQ(3u, d.rows.size());
    EXPECT_EQ(Significance::NotSignificant, d.rows[0].verdict);
    EXPECT_EQ(Significance::Significant, d.rows[1].verdict);
    // Rows follow the order of the groups with the control left out, so index 2 is the third dose.
    EXPECT_EQ(Label("100"), d.rows[2].dose);
    EXPECT_EQ(Label("control"), d.rows[2].control);
    const ComparisonResult tiny = s.dunnett_result(singles);
    ASSERT_EQ(1u, tiny.rows.size());
    EXPECT_EQ(Significance::NotComputed, tiny.rows[0].verdict);
    EXPECT_EQ(TestProblem::InsufficientData, tiny.rows[0].problem);

    // The Bonferroni t-test of one value against one prints "No significant
    // difference" as it always did; the typed row says it was not computed.
    const ComparisonResult bs = s.ttest_bonferroni_result(singles);
    EXPECT_TRUE(bs.table == s.ttest_bonferroni(singles));
    ASSERT_EQ(1u, bs.rows.size());
    EXPECT_EQ(Significance::NotComputed, bs.rows[0].verdict);
    EXPECT_EQ(TestProblem::TestFailed, bs.rows[0].problem);

    // Steel and Wilcoxon: an empty dose is not computed.
    const NumericDataGroup empty_dose = {{Label("control"), {1, 2, 3, 4}}, {Label("1"), {5, 6, 7, 8}}, {Label("2"), {}}};
    const ComparisonResult steel = s.steel_result(empty_dose);
    EXPECT_TRUE(steel.table == s.steel_many_one_rank_test(empty_dose));
    ASSERT_EQ(2u, steel.rows.size());
    // The test checks just that the filled dose has a result; its neighbour without values must
    // not spoil it.
    EXPECT_NE(Significance::NotComputed, steel.rows[0].verdict);
    EXPECT_EQ(Significance::NotComputed, steel.rows[1].verdict);
    EXPECT_EQ(TestProblem::InsufficientData, steel.rows[1].problem);
    EXPECT_TRUE(s.wilcoxon_result(empty_dose).table == s.wilcoxon_rank_sum_test(empty_dose));

    // No control group: the whole test could not run.
    const NumericDataGroup no_control = {{Label("5"), {1, 2, 3}}, {Label("10"), {4, 5, 6}}};
    // The braced list forms an initializer_list that lives as long as the loop, so the reference r
    // stays valid. Putting the six calls in one list holds them all to the same contract: the
    // problem is NoControl, and both the table and the rows are empty.
    for (const ComparisonResult& r : {s.dunnett_result(no_control), s.ttest_bonferroni_result(no_control),
                                      s.steel_result(no_control), s.wilcoxon_result(no_control),
                                      s.ttest_result(no_control), s.mann_whitney_result(no_control)}) {
        EXPECT_EQ(TestProblem::NoControl, r.problem);
        EXPECT_TRUE(r.table.empty());
        EXPECT_TRUE(r.rows.empty());
    }

    // Two-group t-test: a dose with fewer than two values gets no table row
    // but a typed row that says why.
    const NumericDataGroup short_dose = {{Label("control"), {1, 2, 3}}, {Label("1"), {4, 5, 6}}, {Label("2"), {7}}};
    const ComparisonResult t = s.ttest_result(short_dose);
    EXPECT_TRUE(t.table == s.ttest(short_dose));
    EXPECT_EQ(1u, t.table.row_count());
    // There are more typed rows than table rows here, so for this test an index into rows must not
    // be used as a row number of the table; the dose has to be matched.
    ASSERT_EQ(2u, t.rows.size());
    EXPECT_EQ(TestProblem::InsufficientData, t.rows[1].problem);
}

// Checks the unrounded typed values next to the printed ones, and that a test that did not run or
// an infinite statistic is never read as equal variances.
TEST_F(StatisticsTest, HomogeneityAndTransformationAreTyped)
{
    const Table t = wide({{Cell("control"), Cell(10.2), Cell(11.5), Cell(9.8), Cell(10.9)},
                          {Cell("1"), Cell(10.0), Cell(11.9), Cell(10.7), Cell(11.2)},
                          {Cell("10"), Cell(12.5), Cell(13.1), Cell(11.8), Cell()}});
    const HomogeneityResult r = s.homogeneity_test(t);
    EXPECT_TRUE(r.equal_variances());
    // Levene about the medians by its formula: W 0.2316155, F(2, 8) tail 0.79839.
    EXPECT_NEAR(0.2316155, *r.statistic, 1e-6);
    EXPECT_NEAR(0.79839, *r.p_value, 1e-5);
    const HomogeneityResult single = s.homogeneity_test(wide({{Cell("control"), Cell(1.0), Cell(2.0), Cell(3.0), Cell()}}));
    // A single group gives NotTested with a reason, which is different from variances found to be
    // unequal.
    EXPECT_EQ(AssumptionOutcome::NotTested, single.outcome);
    EXPECT_EQ(TestProblem::InsufficientData, single.problem);
    const HomogeneityResult x = s.homogeneity_test(wide({{Cell("control"), Cell(1.0), Cell(1.0), Cell(1.0), Cell(1.0)},
                                                         {Cell("1"), Cell(1.0), Cell(2.0), Cell(), Cell()},
                                                         {Cell("2"), Cell(5.0), Cell(5.0), Cell(5.0), Cell()}}));
    EXPECT_EQ(AssumptionOutcome::NotMet, x.outcome);  // an infinite statistic: unequal variances
    EXPECT_FALSE(x.equal_variances());

    const TransformationResult tr = s.transformation_data(t);
    // The method is held both as text and as an enum value; the two must name the same
    // transformation.
    EXPECT_EQ(tr.method, transformation_method_name(tr.kind));
    // Parsing a method name ignores case and surrounding spaces.
    EXPECT_EQ(TransformationMethod::Log, transformation_method_of(" LOG "));
    // A word that names no single transformation gives None, so callers must handle an automatic
    // choice before they parse the name.
    EXPECT_EQ(TransformationMethod::None, transformation_method_of("Auto"));
}

TEST_F(StatisticsTest, DunnettMatchesMultcomp)
{
    // R multcomp glht(aov(y ~ g), mcp(g = "Dunnett")) single-step,
    // GenzBretz(abseps = 1e-9) (R 4.2, multcomp 1.4-22).
    const Table d = s.dunnett_multiple_comparison_test(example_groups());
    EXPECT_EQ((std::vector<std::string>{"Control", "Dose", "P-value", "Result"}), labels_of(d));
    ASSERT_EQ(3u, d.row_count());
    // In dose order 1, 10, 100. The test below allows 1e-5 because both sides come from numerical
    // integration.
    const double expected[] = {0.94761566906945993, 0.00064080434075008963, 0.00037421449289420927};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], num(d, i, "P-value"), 1e-5) << i;
    EXPECT_EQ((std::vector<std::string>{"control", "control", "control"}), column_texts(d, 0));
    EXPECT_EQ((std::vector<std::string>{"1", "10", "100"}), column_texts(d, 1));
    EXPECT_EQ((std::vector<std::string>{"No significant difference from control", "Significant difference from control",
                                        "Significant difference from control"}),
              column_texts(d, 3));
    // A second run must give the identical table, so the integration may not depend on unseeded
    // random numbers.
    EXPECT_TRUE(d == s.dunnett_multiple_comparison_test(example_groups()));
}

TEST_F(StatisticsTest, DunnettDegenerateAndFallback)
{
    // The pooled variance is 0, so no t value can be formed and the means decide: 5 against 5
    // gives P 1, and 6 against 5 gives P 0.
    const NumericDataGroup constant = {{Label("control"), {5, 5, 5}}, {Label("1"), {5, 5, 5}}, {Label("2"), {6, 6, 6}}};
    const Table c = s.dunnett_multiple_comparison_test(constant);
    EXPECT_EQ(1.0, num(c, 0, "P-value"));
    EXPECT_EQ("No significant difference from control", txt(c, 0, "Result"));
    EXPECT_EQ(0.0, num(c, 1, "P-value"));
    EXPECT_EQ("Significant difference from control", txt(c, 1, "Result"));

    // One value in each of two groups leaves 2 - 2 = 0 degrees of freedom. The dose still gets its
    // row, with a missing P-value and the reason as its result.
    const NumericDataGroup tiny = {{Label("control"), {1.0}}, {Label("1"), {2.0}}};
    const Table t = s.dunnett_multiple_comparison_test(tiny);
    ASSERT_EQ(1u, t.row_count());
    EXPECT_TRUE(t.at(0, Label("P-value")).is_missing());
    EXPECT_EQ("Insufficient data (df <= 0)", txt(t, 0, "Result"));
    // With no recognised control the table has no columns at all, which callers can tell apart
    // from a table whose rows hold missing values.
    EXPECT_EQ(0u, s.dunnett_multiple_comparison_test({{Label("ctrl"), {1, 2}}, {Label("1"), {3, 4}}}).column_count());

    // The seeded simulation is reproducible and close to the integral.
    const Table mc1 = s._dunnett_monte_carlo_fallback(example_groups(), Label("control"));
    const Table mc2 = s._dunnett_monte_carlo_fallback(example_groups(), Label("control"));
    EXPECT_TRUE(mc1 == mc2);
    const Table exact = s.dunnett_multiple_comparison_test(example_groups());
    // The tolerance of 0.01 leaves room for the sampling error of the simulation; the verdicts
    // compared next must agree exactly.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(num(exact, i, "P-value"), num(mc1, i, "P-value"), 0.01) << i;
    EXPECT_EQ(column_texts(exact, 3), column_texts(mc1, 3));
    // One treated dose: the pooled two-sample t-test p.
    // scipy.stats.ttest_ind([1, 2, 3, 4], [3.5, 4.5, 5]) p (scipy 1.10.1).
    const NumericDataGroup two = {{Label("control"), {1, 2, 3, 4}}, {Label("5"), {3.5, 4.5, 5}}};
    // With one comparison there is nothing to adjust for, so the integral must reduce to the
    // ordinary t-test.
    EXPECT_NEAR(0.08303598940929694, num(s.dunnett_multiple_comparison_test(two), 0, "P-value"), 1e-8);
    // The control is passed by label here, and a label that is not among the groups gives an empty
    // table.
    EXPECT_EQ(0u, s._dunnett_monte_carlo_fallback(two, Label("nothere")).column_count());
    EXPECT_EQ("Error in Calculation", txt(s._dunnett_monte_carlo_fallback(two, Label("control"), 0.05, 0), 0, "Result"));
    // Constant groups in the simulation path: decided by the means.
    const Table mcc = s._dunnett_monte_carlo_fallback(constant, Label("control"));
    EXPECT_EQ((std::vector<std::string>{"No significant difference from control", "Significant difference from control"}), column_texts(mcc, 3));
}

// The same data entered in another unit (ng/L for mg/L, mol/L, ...) give the
// same P-values and verdicts: no test takes small values for constant ones
// (values near 1e-6 with a spread near 1e-7 once gave ANOVA F = inf and
// Dunnett P = 0 for every dose, and values below 1e-8 a Kruskal-Wallis
// P of 1).
TEST_F(StatisticsTest, ResultsDoNotDependOnTheUnitOfTheValues)
{
    const NumericDataGroup base = example_groups();
    const Table anova = s.perform_one_way_anova(base), kruskal = s.perform_kruskal_wallis(base);
    const Table dunnett = s.dunnett_multiple_comparison_test(base);
    const Table simulated = s._dunnett_monte_carlo_fallback(base, Label("control"));
    // Turns the groups into the wide form that the homogeneity test reads. Rows are padded to six
    // cells because the largest dose has six values; the shorter groups end in missing cells.
    auto levene_of = [&](const NumericDataGroup& g) {
        std::vector<std::vector<Cell>> rows;
        for (const auto& [label, values] : g) {
            std::vector<Cell> row{Cell(label.text())};
            for (std::size_t i = 0; i < 6; ++i) row.push_back(i < values.size() ? Cell(values[i]) : Cell());
            rows.push_back(row);
        }
        return s.homogeneity_test(wide(rows, {"Dose", "1", "2", "3", "4", "5", "6"}));
    };
    const HomogeneityResult levene = levene_of(base);
    for (double unit : {1e-3, 1e-7, 1e-9, 1e-12, 1e6}) {
        // Scales a copy, so that each unit starts from the original values and rounding does not
        // build up from one pass to the next.
        NumericDataGroup scaled = base;
        for (auto& [label, values] : scaled)
            for (double& v : values) v *= unit;
        const std::string at = "unit " + std::to_string(unit);
        const Table f = s.perform_one_way_anova(scaled);
        // F divides one mean square by another, so the square of the unit cancels out. Just
        // rounding error may remain, as with the ranks and the t values below.
        EXPECT_NEAR(num(anova, 0, "F-statistic"), num(f, 0, "F-statistic"), 1e-6) << at;
        EXPECT_NEAR(num(anova, 0, "P-value"), num(f, 0, "P-value"), 1e-12) << at;
        EXPECT_NEAR(num(kruskal, 0, "P-value"), num(s.perform_kruskal_wallis(scaled), 0, "P-value"), 1e-12) << at;
        const Table d = s.dunnett_multiple_comparison_test(scaled);
        const Table mc = s._dunnett_monte_carlo_fallback(scaled, Label("control"));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(num(dunnett, i, "P-value"), num(d, i, "P-value"), 1e-9) << at << " dose " << i;
            // Much tighter than the 0.01 allowed against the integral: the seed is fixed, so both
            // runs draw the same numbers and differ at most by the rounding of the observed
            // statistics.
            EXPECT_NEAR(num(simulated, i, "P-value"), num(mc, i, "P-value"), 1e-9) << at << " dose " << i;
        }
        EXPECT_EQ(column_texts(dunnett, 3), column_texts(d, 3)) << at;
        EXPECT_EQ(column_texts(simulated, 3), column_texts(mc, 3)) << at;
        const HomogeneityResult h = levene_of(scaled);
        // Must stop the test on failure, because the next line dereferences the P-value.
        ASSERT_TRUE(h.p_value.has_value()) << at;
        EXPECT_NEAR(*levene.p_value, *h.p_value, 1e-9) << at;
    }
    // Constant groups stay constant in any unit and are decided by their means.
    for (double unit : {1.0, 1e-9}) {
        // Values within a group come from the same product, so they are equal to the last bit and
        // the group stays exactly constant after scaling.
        const NumericDataGroup constant = {
            {Label("control"), {5 * unit, 5 * unit, 5 * unit}}, {Label("1"), {5 * unit, 5 * unit}}, {Label("2"), {6 * unit, 6 * unit}}};
        EXPECT_EQ((std::vector<std::string>{"No significant difference from control", "Significant difference from control"}),
                  column_texts(s.dunnett_multiple_comparison_test(constant), 3)) << unit;
        EXPECT_EQ(inf, num(s.perform_one_way_anova(constant), 0, "F-statistic")) << unit;
    }
}

TEST_F(StatisticsTest, ManyToOneRankAndTTests)
{
    const NumericDataGroup g = example_groups();
    // Bonferroni t: scipy.stats.ttest_ind p times 3 (scipy 1.10.1).
    const Table b = s.ttest_bonferroni(g);
    EXPECT_EQ((std::vector<std::string>{"Control", "Dose", "T-statistic", "P-value", "Adjusted P-value", "Result"}), labels_of(b));
    // The means are 10.56 and 10.74, so control minus dose is negative when the dose lies higher.
    EXPECT_NEAR(-0.3776316112335095, num(b, 0, "T-statistic"), 1e-12);  // control minus dose
    EXPECT_NEAR(0.7155261888872212, num(b, 0, "P-value"), 1e-12);
    // 3 * 0.7155 is about 2.15; adjusted P-values are capped at 1.
    EXPECT_EQ(1.0, num(b, 0, "Adjusted P-value"));
    EXPECT_NEAR(3 * 0.0008684490087393556, num(b, 1, "Adjusted P-value"), 1e-12);
    EXPECT_EQ("Significant difference from control", txt(b, 2, "Result"));

    // Steel: rank-sum z of each dose against the control, p adjusted through
    // the joint normal (reference: the one-factor integral by
    // scipy.integrate.quad, scipy 1.10.1).
    const Table st = s.steel_many_one_rank_test(g);
    EXPECT_EQ((std::vector<std::string>{"Control", "Dose", "Statistic", "P-value", "Result"}), labels_of(st));
    // z of the control (positive when the control ranks higher).
    const double z[] = {-0.3133397807202561, -2.6111648393354674, 2.7386127875258306};
    // The same z gives a larger P here than in a single rank-sum test (0.025 against 0.009 for
    // dose 10), because the joint normal accounts for the three comparisons.
    const double p[] = {0.9802557316781497, 0.02498178166524751, 0.017277281050365075};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(z[i], num(st, i, "Statistic"), 1e-12) << i;
        EXPECT_NEAR(p[i], num(st, i, "P-value"), 1e-9) << i;
    }
    EXPECT_EQ("Significant difference from control", txt(st, 1, "Result"));

    // Wilcoxon rank-sum with Bonferroni: scipy.stats.ranksums p times 3.
    const Table w = s.wilcoxon_rank_sum_test(g);
    EXPECT_EQ((std::vector<std::string>{"Control", "Dose", "Statistic", "P-value", "Adjusted P-value", "Result"}), labels_of(w));
    EXPECT_NEAR(0.009023438818080326, num(w, 1, "P-value"), 1e-12);
    EXPECT_NEAR(3 * 0.009023438818080326, num(w, 1, "Adjusted P-value"), 1e-12);
    EXPECT_EQ(1.0, num(w, 0, "Adjusted P-value"));
    EXPECT_EQ("Significant difference from control", txt(w, 1, "Result"));
    // Complete separation of 3 against 3 gives a rank sum of 6 against an expected 10.5, and a z
    // of -4.5 / sqrt(5.25) = -1.96. The factor is 2, the number of doses. Without the adjustment
    // the verdict would turn to significant.
    const NumericDataGroup borderline = {{Label("control"), {1, 2, 3}}, {Label("1"), {4, 5, 6}}, {Label("2"), {4, 5, 6}}};
    // Raw p 0.0495 each, adjusted 0.099: not significant.
    EXPECT_EQ("No significant difference from control", txt(s.wilcoxon_rank_sum_test(borderline), 0, "Result"));

    EXPECT_EQ(0u, s.steel_many_one_rank_test({{Label("ctrl"), {1}}}).column_count());
    EXPECT_EQ(0u, s.ttest_bonferroni({{Label("ctrl"), {1}}, {Label("1"), {2}}}).column_count());
    // A control without any dose also gives the empty table, just as data without a control do.
    EXPECT_EQ(0u, s.wilcoxon_rank_sum_test({{Label("control"), {1}}}).column_count());
}

TEST_F(StatisticsTest, TwoGroupTests)
{
    const NumericDataGroup g = example_groups();
    const Table t = s.ttest(g);
    EXPECT_EQ((std::vector<std::string>{"Control vs Dose", "P-value", "Result"}), labels_of(t));
    EXPECT_EQ("control vs 10", txt(t, 1, "Control vs Dose"));
    // The same P as the unadjusted one of the Bonferroni t-test: this test makes no correction for
    // the number of doses.
    EXPECT_NEAR(0.0008684490087393556, num(t, 1, "P-value"), 1e-12);
    EXPECT_EQ("Difference from Control", txt(t, 1, "Result"));
    EXPECT_EQ("No difference from Control", txt(t, 0, "Result"));
    // scipy.stats.mannwhitneyu(two-sided, auto) (scipy 1.10.1).
    const Table u = s.mann_whitney_u_test(g);
    EXPECT_EQ((std::vector<std::string>{"Control vs Dose", "U-statistic", "P-value", "Result"}), labels_of(u));
    // U is counted for the control. No control value exceeds a value of dose 10, so it is 0.
    EXPECT_EQ(0.0, num(u, 1, "U-statistic"));
    // The exact distribution is used: two of the C(10, 5) = 252 arrangements are as extreme, and
    // 2/252 = 0.0079365. For dose 100 it is 2 / C(11, 5) = 2/462.
    EXPECT_NEAR(0.007936507936507936, num(u, 1, "P-value"), 1e-14);
    EXPECT_NEAR(0.004329004329004329, num(u, 2, "P-value"), 1e-14);

    // A dose of one value: no t-test row; the Bonferroni t-test tests it.
    const NumericDataGroup single = {{Label(0), {5, 6, 7}}, {Label(1), {9}}, {Label(10), {5, 6, 8}}};
    const Table ts = s.ttest(single);
    // Dose 1 has one value and no row, so dose 10 moves up to row 0. Rows must be found by their
    // text and not by the position of the dose.
    ASSERT_EQ(1u, ts.row_count());
    EXPECT_EQ("0 vs 10", txt(ts, 0, "Control vs Dose"));
    EXPECT_EQ(2u, s.ttest_bonferroni(single).row_count());
    // The numeric label 0 reaches the Control column as an integer cell and is not turned into
    // text.
    EXPECT_EQ(Cell(std::int64_t(0)), s.ttest_bonferroni(single).at(0, Label("Control")));

    // Constant groups.
    const NumericDataGroup equal = {{Label("control"), {5, 5, 5}}, {Label("1"), {5, 5, 5}}, {Label("2"), {6, 6, 6}}};
    // With no spread in either group the means decide, as in the Dunnett test: equal means give P
    // 1, different means P 0.
    const Table te = s.ttest(equal);
    EXPECT_EQ(1.0, num(te, 0, "P-value"));
    EXPECT_EQ("No difference from Control", txt(te, 0, "Result"));
    EXPECT_EQ(0.0, num(te, 1, "P-value"));
    EXPECT_EQ("Difference from Control", txt(te, 1, "Result"));
    const Table be = s.ttest_bonferroni(equal);
    EXPECT_EQ("No significant difference from control", txt(be, 0, "Result"));
    EXPECT_EQ("Significant difference from control", txt(be, 1, "Result"));
    // The t of a certain difference is infinite (control 5 minus dose 6),
    // never the 0 of equal means beside an adjusted P of 0.
    EXPECT_EQ(0.0, num(be, 0, "T-statistic"));
    EXPECT_EQ(-inf, num(be, 1, "T-statistic"));
    EXPECT_EQ(0.0, num(be, 1, "Adjusted P-value"));
    EXPECT_EQ(0u, s.mann_whitney_u_test({{Label("ctrl"), {1}}, {Label("1"), {2}}}).column_count());
}

TEST_F(StatisticsTest, PretreatAndGroupSummaryTables)
{
    // Dose is not the first column here, and Conc mixes a number in text form with a dash and a
    // word.
    const Table t = Table::from_rows({"Conc", "Dose", "Rep"}, {{Cell("-"), Cell("b"), Cell(1)},
                                                              {Cell("2.5"), Cell("a"), Cell(2)},
                                                              {Cell("x"), Cell("b"), Cell(3)}});
    const Table p = s.pretreat_data(t);
    // Dose is moved to the front and the other columns keep their order. The rows are not sorted:
    // dose "a" is still the second one.
    EXPECT_EQ((std::vector<std::string>{"Dose", "Conc", "Rep"}), labels_of(p));
    EXPECT_TRUE(p.at(0, Label("Conc")).is_missing());
    EXPECT_EQ(2.5, num(p, 1, "Conc"));
    EXPECT_TRUE(p.at(2, Label("Conc")).is_missing());
    EXPECT_THROW(s.pretreat_data(Table::from_rows({"Conc"}, {})), StatisticsError);

    const Table bio = Table::from_rows({"Dose", "Replicate", "0h", "24h"}, {{Cell("control"), Cell(1), Cell(1.0), Cell(2.04)},
                                                                         {Cell("control"), Cell(2), Cell(1.0), Cell(3.0)},
                                                                         {Cell("5"), Cell(1), Cell(1.0), Cell(1.5)}});
    // Dose becomes the row label and leaves the columns. The eight rows are one heading row, then
    // control with its two replicates, Mean and SD, then dose 5 with one replicate, Mean and SD.
    const Table g = s.groupby_cal_mean_and_std(bio);
    EXPECT_EQ((std::vector<std::string>{"Replicate", "0h", "24h"}), labels_of(g));
    ASSERT_EQ(8u, g.row_count());
    EXPECT_TRUE(g.row_label(0).first == Label("Dose"));
    // The first row repeats the column names as cell values, so numeric reading has to start at
    // row 1.
    EXPECT_EQ("24h", txt(g, 0, "24h"));
    EXPECT_EQ("Mean", txt(g, 3, "Replicate"));
    EXPECT_TRUE(g.row_label(3).first == Label(""));
    EXPECT_EQ(2.5, num(g, 3, "24h"));        // 2.52 rounded to one decimal
    // The values 2.04 and 3.0 differ by 0.96, so the SD is 0.96 / sqrt(2) = 0.6788.
    EXPECT_EQ(0.7, num(g, 4, "24h"));        // SD 0.6788 rounded
    EXPECT_TRUE(g.at(7, Label("24h")).is_missing());  // SD of one value
}

TEST_F(StatisticsTest, SignificanceBoundaryAndFailedNormality)
{
    // Mann-Whitney exact p of 3 vs 3 completely separated is 0.1; the
    // Kruskal-Wallis p of two groups of 5, 5, 5 and 7, 7, 7 is 0.0253.
    const NumericDataGroup sep = {{Label("control"), {1, 2, 3}}, {Label("1"), {4, 5, 6}}};
    EXPECT_EQ("No difference from Control", txt(s.mann_whitney_u_test(sep), 0, "Result"));
    const NumericDataGroup constant = {{Label("control"), {5, 5, 5}}, {Label("1"), {7, 7, 7}}};
    EXPECT_EQ("Significant differences among doses", txt(s.perform_kruskal_wallis(constant), 0, "Result"));

    // More values than the Shapiro-Wilk routine supports: "Test Failed",
    // which never counts as a passed assumption.
    std::vector<std::vector<Cell>> rows;
    // The sine gives repeatable values that are not all equal, so the group cannot be turned away
    // as constant or too small, and its size is what makes the test fail.
    for (int i = 0; i < 5001; ++i) rows.push_back({Cell("control"), Cell(std::sin(i * 1.0))});
    const NormalityResult r = s.normality_test(Table::from_rows({"Dose", "Value"}, rows), std::string("Value"));
    EXPECT_EQ("Test Failed", txt(r.table, 0, "Result"));
    EXPECT_EQ(AssumptionOutcome::NotTested, r.outcome);
    EXPECT_EQ(TestProblem::TestFailed, r.groups[0].problem);
    // The passing sentence must be absent, and the text must name the group together with its
    // reason, so a reader of the report cannot take a failed test for a normal distribution.
    EXPECT_EQ(std::string::npos, r.text.find("follows a normal distribution"));
    EXPECT_NE(std::string::npos, r.text.find("control: the test failed"));
}
