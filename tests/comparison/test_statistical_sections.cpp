// The sections every statistical report shares, built into both forms of a
// report that uses them the way the statistical reports do: the study
// block and its value getter, the data preparation (control labels, dose
// order, repeated replicates), the raw-data and quantal proportion tables,
// Step 1 and Step 2, the assumption tables and the transformation tables.
#include "tests/comparison/statistical_report_fixture.h"

#include "comparison/statistical_sections.h"
#include "engine/report/analysis_report.h"
#include "shell/user_interaction.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrivan;
using namespace ostrivan::comparison;
using namespace statistical_fixture;
namespace report = ostrivan::engine::report;

namespace {

// A statistical report made of the shared sections alone.
class SectionsReport final : public report::Analysis_Report {
public:
    SectionsReport(report::StudyRecord study, Table data, std::string header, std::string data_type)
        : Analysis_Report(std::move(study), std::move(data), std::move(header),
                          report::ReportFrame{.report_title = "Ostrivan Sections Report"}),
          data_type_(std::move(data_type))
    {
    }

    // Filled by compute and left public, so that a test can check the calculated values directly
    // after a build besides reading the printed text.
    StatisticalData data;
    RawDataSummary raw;
    Table outliers, descriptive;
    AssumptionTests tests;
    // Stays empty when the assumptions are met or the data are quantal; the writing step takes
    // that as the sign to leave the transformation tables out.
    std::optional<TransformationTests> transformation;

protected:
    // The preparation comes first because every later step works on its result: the cleaned
    // labels, the dose order and the wide table. If it throws, the build ends there and no section
    // is written.
    void compute(Feedback&) override
    {
        data = prepare_statistical_data(stats(), *data_table(), data_type_, header_name());
        // Quantal data have no raw summary, so the member keeps its default. The writing step
        // branches on the same text and must go on doing so, or it would print an empty summary.
        if (data_type_ != "Quantal Data")
            raw = raw_data_summary(stats(), data);
        outliers = outlier_table(stats(), data);
        descriptive = descriptive_statistics(stats(), data);
        tests = assumption_tests(stats(), data.wide, data);
        // The tests count as not passed also when one could not be run, so too small a group leads
        // to a transformation just as a rejected one does.
        if (!tests.passed() && data_type_ != "Quantal Data")
            transformation = transform_and_test(stats(), data, study_info());
    }
    // Takes the header from the prepared data, so it gives the right method line only after
    // compute has run.
    std::optional<report::StudyBlock> study_block() const override
    {
        return statistical_study_block(study_info(), "Sections Test", data.header);
    }
    // Only prints what compute has stored. The order of the calls decides the table numbers: the
    // raw data come first, the outlier step uses no number when it finds nothing, and the
    // descriptive table is then Table 2.
    void write_sections(report::ReportWriter& out) override
    {
        write_data_notes(out, data);
        if (data_type_ == "Quantal Data")
            write_quantal_proportion_table(out, data);
        else
            write_raw_data_summary(out, raw, data.header, dose_unit(study_info()));
        write_outliers(out, outliers, data_type_);
        write_descriptive_statistics(out, descriptive, data, study_info());
        // The assumption tables are printed for every data type, quantal data included, while the
        // transformation tables follow only if there was a transformation.
        write_normality_table(out, tests.normality, data.header, false);
        write_homogeneity_table(out, tests.homogeneity, data.header, false);
        if (transformation)
            write_transformation_tables(out, *transformation, data.header, study_info());
    }

private:
    std::string data_type_;
};

struct SectionsTest : ::testing::Test {
    ReportFolder folder;
    ScriptedUserInteraction ui;
    RecordingFeedback feedback;

    // Writes the record to its file and reads it back, so the study values pass through the CSV
    // reader as they do in a real run. The changes replace single fields of the fixture's standard
    // record.
    report::StudyRecord record(const std::map<std::string, std::string>& changes = {})
    {
        folder.write_record(changes);
        csv::ReadOptions o;
        return report::StudyRecord(csv::read_file(folder.support("statistical_analysis_enter_df.csv"), o));
    }

    // Both forms of the report, saved; the report object for its values.
    struct Built {
        Rows pdf;
        WordDoc word;
    };
    // Builds both forms from the same report object, saves them and reads the files back, so the
    // checks see what a reader would. The name must differ between builds in one test, since it
    // becomes the file name.
    Built build(SectionsReport& r, const std::string& name)
    {
        const fs::path pdf = folder.report(name + ".pdf");
        const fs::path word = folder.report(name + ".docx");
        auto p = r.build_pdf(feedback);
        auto w = r.build_word(feedback);
        PdfDocumentReport pr(*p);
        DocxDocumentReport wr(*w);
        // The function returns a value, and the ASSERT macros work only in functions returning
        // void, so a failed save is recorded here and the reading goes on.
        EXPECT_TRUE(output_pdf(pr, pdf));
        EXPECT_TRUE(output_word(wr, word));
        return {pdf_lines(pdf), read_word(word)};
    }
};

// Compares cells by their shown text, so that a label and a number can stand in the same expected
// list.
std::vector<std::string> column_of(const Table& t, const std::string& name)
{
    std::vector<std::string> out;
    for (const Cell& c : t.column(name).cells)
        out.push_back(c.display_text());
    return out;
}

}  // namespace

TEST_F(SectionsTest, TheStudyBlockPrintsTheSameTrimmedValuesInBothForms)
{
    // Each field tries one rule: blanks before and after a value, a quoted "'Direct input'" that
    // must print as nothing, and an empty title.
    SectionsReport r(record({{"study", "  007 "}, {"sex", "Female"}, {"material", "Zinc  "},
                             {"exposure", "'Direct input'"}, {"test_title", ""}}),
                     analysis_table_of(long_table({{"Control", {"1", "2", "3"}}, {"10", {"2", "3", "4"}}})), "Weight",
                     "Quantitative/Continuous Data");
    const Built b = build(r, "block");
    // PDF: the cells of one line.
    EXPECT_NE(find_rows(b.pdf, {{"Study Title: ", " Test"}}), std::string::npos) << dump(b.pdf);
    // The method line joins three sources: the test name given by the report, the header of the
    // value column and the sex from the record.
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", "Sections Test for Weight (Sex: Female)"}}), std::string::npos);
    // (an empty cell draws no text)
    EXPECT_NE(find_rows(b.pdf, {{"Study No.:", "007", "Test Material:", "Zinc"}, {"Exposure Time:", "Test Medium:", "Elendt M4"}}),
              std::string::npos)
        << dump(b.pdf);
    // Word: the same values in the framed tables.
    ASSERT_GE(b.word.tables.size(), 3u);
    // The empty title leaves only the fixed ending, with its leading blank.
    EXPECT_EQ(b.word.tables[0], (Rows{{"Study Title: ", " Test"}}));
    EXPECT_EQ(b.word.tables[1], (Rows{{"Analysis Method: ", "Sections Test for Weight (Sex: Female)"}}));
    // Word keeps the empty exposure cell, so this row has four cells where the same line of the
    // PDF has three texts.
    EXPECT_EQ(b.word.tables[2], (Rows{{"Study No.:", "007", "Test Material:", "Zinc"},
                                      {"Exposure Time:", "", "Test Medium:", "Elendt M4"}}));
}

TEST_F(SectionsTest, ControlLabelsComeFirstAndDosesInOrderEverywhere)
{
    // The groups are entered in a deliberately wrong order, with the control third and a blank
    // before its label, so that no expected order can come from the input by chance.
    const Table t = analysis_table_of(long_table({{"high", {"5", "6", "7"}},
                                                  {"10", {"3", "4", "5"}},
                                                  {" Vehicle Control", {"1", "2", "3"}},
                                                  {"2.5", {"2", "3", "4"}}}));
    SectionsReport r(record(), t, "Weight", "Quantitative/Continuous Data");
    const Built b = build(r, "order");
    // The blank before the label is gone here; the prepared data hold the trimmed form.
    EXPECT_EQ(r.data.control_label, "Vehicle Control");
    // The control leads, then the numeric doses by value, then the label that is no number. Sorted
    // as text, "10" would stand before "2.5".
    EXPECT_EQ(r.data.doses, (std::vector<std::string>{"Vehicle Control", "2.5", "10", "high"}));
    // The raw, descriptive and normality tables are each compared with the same list, so one that
    // sorted the doses on its own would show up here.
    EXPECT_EQ(column_of(r.raw.table, "Dose"), r.data.doses);
    EXPECT_EQ(column_of(r.descriptive, "Dose"), r.data.doses);
    EXPECT_EQ(column_of(r.tests.normality.table, "Dose"), r.data.doses);
    // Raw data table 1, no outliers (no number used), descriptive table 2.
    EXPECT_TRUE(has_line(b.pdf, "Table 1. Raw Data Summary for Weight"));
    EXPECT_TRUE(has_line(b.pdf, "No statistical outliers were detected"));
    EXPECT_TRUE(has_line(b.pdf, "Table 2. Descriptive Statistics for Weight")) << dump(b.pdf);
    // The replicate numbers become the column headings, and each value is printed with four
    // decimals, so the entered "1" appears as 1.0000.
    EXPECT_NE(find_rows(b.pdf, {{"Dose", "1", "2", "3"}, {"Vehicle Control", "1.0000", "2.0000", "3.0000"},
                                {"2.5", "2.0000", "3.0000", "4.0000"}}),
              std::string::npos)
        << dump(b.pdf);
    EXPECT_NE(table_index(b.word, {"Dose", "1", "2", "3"}), std::string::npos);
}

TEST_F(SectionsTest, AnAssumptionThatCouldNotBeTestedIsNotMetAndTheTablesSayWhy)
{
    // The 10 group holds two values: Shapiro-Wilk cannot run there.
    const Table t = analysis_table_of(long_table({{"0", {"10.1", "9.8", "10.4", "10.0"}},
                                                  {"10", {"9.0", "8.7", "", ""}},
                                                  {"20", {"7.9", "8.4", "8.1", "8.0"}}}));
    SectionsReport r(record(), t, "Weight", "Quantitative/Continuous Data");
    const Built b = build(r, "untested");
    // Not tested is an outcome of its own, different from a rejected test, but the next check
    // shows that both keep the assumptions from passing.
    EXPECT_EQ(r.tests.normality.outcome, engine::AssumptionOutcome::NotTested);
    EXPECT_FALSE(r.tests.passed());
    // The control "0" keeps its label; the row of 10 says why it has no statistic.
    EXPECT_EQ(column_of(r.tests.normality.table, "Dose"), (std::vector<std::string>{"0", "10", "20"}));
    EXPECT_TRUE(has_line(b.pdf, "Not enough valid values (N<3)")) << dump(b.pdf);
    EXPECT_TRUE(has_line(b.pdf, "Final decision: The Weight data could not be tested for normality")) << dump(b.pdf);
    // Guards against the wrong conclusion: with one dose untested, the text must not claim
    // normality for the data as a whole.
    EXPECT_FALSE(has_line(b.pdf, "follows a normal distribution"));
    // Not met, so the transformation runs and its three tables follow.
    ASSERT_TRUE(r.transformation);
    // The name of the transformation is taken from the result, not fixed in the test, so this
    // holds whichever one the engine chooses for these values.
    EXPECT_TRUE(has_line(b.pdf, "Transformed Data Summary for Weight (" + r.transformation->title() + " transformation)"));
    EXPECT_TRUE(has_line(b.pdf, "Shapiro-Wilk's test for normality on the transformed Weight."));
    EXPECT_TRUE(has_line(b.pdf, "Levene's test for homogeneity on the transformed Weight."));
    // The flag stays true after the first match. A paragraph has to equal the whole sentence, not
    // just contain part of it.
    bool word_note = false;
    for (const auto& p : b.word.paragraphs)
        word_note = word_note || p == "Note: Data were transformed using the " + r.transformation->method +
                                          " method prior to statistical analysis.";
    EXPECT_TRUE(word_note);
}

TEST_F(SectionsTest, ARejectedDoseNamesTheColumnInTheDecisionAndTheTransformedTextsKeepTheEngines)
{
    // A strongly skewed control rejects normality.
    const Table t = analysis_table_of(long_table({{"Control", {"1", "1.1", "1.2", "1.3", "9"}},
                                                  {"5", {"2", "2.2", "2.1", "2.4", "2.3"}},
                                                  {"50", {"3", "3.1", "3.3", "3.2", "3.4"}}}));
    SectionsReport r(record(), t, "Weight", "Quantitative/Continuous Data");
    const Built b = build(r, "rejected");
    // All groups have five values and could be tested, so this is a true rejection, caused by the
    // 9 among control values of 1 to 1.3.
    EXPECT_EQ(r.tests.normality.outcome, engine::AssumptionOutcome::NotMet);
    EXPECT_TRUE(has_line(b.pdf, "Final decision: The Weight data does not follow a normal distribution.")) << dump(b.pdf);
    ASSERT_TRUE(r.transformation);
    // The text on the transformed data says "The data" without the column's name, unlike the
    // decision printed for the untransformed values above.
    EXPECT_NE(r.transformation->tests.normality.text.find("Final decision: The data "), std::string::npos);
}

// Data in a small unit: the transformation acts on the values as entered.
// Rounded to 4 decimals first, the doses 5 and 50 became constant groups
// (0.0002 and 0.0003 five times) and their transformed normality "All
// values are identical".
TEST_F(SectionsTest, TheTransformationActsOnTheValuesAsEntered)
{
    // The values within the two dose groups differ only in the fifth decimal, so any rounding to
    // four decimals before the transformation would wipe the differences out.
    const Table t = analysis_table_of(long_table({{"Control", {"0.0001", "0.00011", "0.00012", "0.00013", "0.0009"}},
                                                  {"5", {"0.0002", "0.00022", "0.00021", "0.00024", "0.00023"}},
                                                  {"50", {"0.0003", "0.00031", "0.00033", "0.00032", "0.00034"}}}));
    SectionsReport r(record(), t, "Weight", "Quantitative/Continuous Data");
    // The files read back are not needed here; the build is run for the results it leaves in the
    // report object.
    build(r, "small unit");
    ASSERT_TRUE(r.transformation);
    // Stops the test if a group is missing, since the loop further down reaches three groups by
    // index.
    ASSERT_EQ(r.transformation->tests.normality.groups.size(), 3u);
    for (const auto& g : r.transformation->tests.normality.groups) {
        // A group that could not be tested has a problem and no statistic. With the values rounded
        // first, both dose groups would fail here as constant.
        EXPECT_EQ(g.problem, engine::TestProblem::None) << g.dose.display_text();
        EXPECT_TRUE(g.statistic.has_value()) << g.dose.display_text();
    }
    // scipy.stats.shapiro(numpy.log1p(values)) (scipy 1.10.1), to the 5
    // decimals the table keeps.
    EXPECT_EQ(r.transformation->method, "log");
    // The values follow the dose order: control, 5, 50. Both dose groups are five values in even
    // steps of 0.00001. The statistic does not depend on order, shift or scale, and the logarithm
    // is almost linear for such small values, so their results agree to five decimals.
    const double w[] = {0.58337, 0.98676, 0.98676}, p[] = {0.00037, 0.96717, 0.96717};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(*r.transformation->tests.normality.groups[i].statistic, w[i], 1e-5) << i;
        EXPECT_NEAR(*r.transformation->tests.normality.groups[i].p_value, p[i], 1e-5) << i;
    }
}

TEST_F(SectionsTest, ARepeatedReplicateEndsBothFormsWithADataErrorNamingThePair)
{
    Table t = long_table({{"Control", {"1", "2", "3"}}, {"10", {"3", "4", "5"}}});
    // Rows count from 0 here: 0 to 2 are the control and 3 to 5 are dose 10. Row 4 held replicate
    // 2 and now repeats the 1 of row 3. The error message counts from 1 and so names rows 4 and 5.
    t.set(4, 1, Cell("1"));  // dose 10 has replicate 1 twice
    // A new report is made for each form, so the second build does not start from what the first,
    // failed one left behind.
    for (const bool word : {false, true}) {
        SectionsReport r(record(), analysis_table_of(t), "Weight", "Quantitative/Continuous Data");
        try {
            if (word)
                r.build_word(feedback);
            else
                r.build_pdf(feedback);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and makes the test fail too.
            ADD_FAILURE() << "the report was built";
        } catch (const report::ReportError& e) {
            EXPECT_NE(std::string(e.what()).find("Dose '10', Replicate No. 1 (rows 4 and 5 of the analysis table)"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(SectionsTest, WithoutAControlThereIsNoReport)
{
    // Neither label is a control word or the zero dose that another test here accepts as control,
    // so the lowest dose must not be taken in its place.
    SectionsReport r(record(), analysis_table_of(long_table({{"1", {"1", "2", "3"}}, {"10", {"3", "4", "5"}}})),
                     "Weight", "Count Data");
    // Any standard exception will do; the type and the text are left open, unlike in the test on
    // repeated replicates.
    EXPECT_THROW(r.build_pdf(feedback), std::exception);
}

TEST_F(SectionsTest, TwelveReplicatesAreDrawnInTwoParts)
{
    std::vector<std::string> v;
    // The value equals its replicate number, 1 to 12, in both groups.
    for (int i = 1; i <= 12; ++i)
        v.push_back(std::to_string(i));
    SectionsReport r(record(), analysis_table_of(long_table({{"Control", v}, {"10", v}})), "Length",
                     "Quantitative/Continuous Data");
    const Built b = build(r, "parts");
    // The first part takes eight replicates, which leaves 9 to 12 for the second.
    EXPECT_NE(find_rows(b.pdf, {{"Dose", "1", "2", "3", "4", "5", "6", "7", "8"}}), std::string::npos) << dump(b.pdf);
    EXPECT_TRUE(has_line(b.pdf, "(Table continued - Part 2)"));
    // The dose column is repeated in the second part, so its rows can be read without the first.
    EXPECT_NE(find_rows(b.pdf, {{"Dose", "9", "10", "11", "12"}}), std::string::npos);
    EXPECT_NE(table_index(b.word, {"Dose", "9", "10", "11", "12"}), std::string::npos);
}

TEST_F(SectionsTest, QuantalDataGiveTheProportionTableAndPercentStatistics)
{
    // 1, 2 and 3 of 10 affected in the control; a treated replicate with no
    // organism exposed holds no proportion and is named in the note.
    const Table t = analysis_table_of(Table::from_rows(
        {Label("Dose"), Label("Replicate No."), Label("Exposed"), Label("Dead")},
        {{Cell("Control"), Cell("1"), Cell("10"), Cell("1")},
         {Cell("Control"), Cell("2"), Cell("10"), Cell("2")},
         {Cell("Control"), Cell("3"), Cell("10"), Cell("3")},
         {Cell("5"), Cell("1"), Cell("10"), Cell("5")},
         {Cell("5"), Cell("2"), Cell("0"), Cell("0")},
         {Cell("5"), Cell("3"), Cell("10"), Cell("7")}}));
    SectionsReport r(record(), t, "Dead", "Quantal Data");
    const Built b = build(r, "quantal");
    EXPECT_TRUE(has_line(b.pdf, "Table 1. Raw Data and Calculated Proportion for Dead")) << dump(b.pdf);
    // The share is a column calculated by the report; the sheet gives only the two counts.
    EXPECT_NE(find_rows(b.pdf, {{"Dose", "Replicate No.", "Exposed", "Dead", "% of Dead"}}), std::string::npos);
    // The outlier step still prints a line for quantal data, but it says the search does not apply
    // rather than that nothing was found.
    EXPECT_TRUE(has_line(b.pdf, "Outlier detection is not applicable for Quantal (Proportional) Data."));
    EXPECT_TRUE(has_line(b.pdf, "Descriptive Statistics for Dead (Calculated Proportion)"));
    // The control's replicates give 10, 20 and 30 %: the mean is 20, the SD 10 and the SE 10 /
    // sqrt(3) = 5.77350, beside the sums 30 and 6. At dose 5 only 50 % and 70 % count, so the mean
    // is 60, the SD 14.14214 and the SE 10. Counting the empty replicate as 0 % would pull the
    // mean down to 40.
    EXPECT_NE(find_rows(b.pdf, {{"Control", "30", "6", "20.00000", "10.00000", "5.77350"}}), std::string::npos)
        << dump(b.pdf);
    // The replicate without organisms counts neither as 0 % nor in the mean.
    EXPECT_NE(find_rows(b.pdf, {{"5", "20", "12", "60.00000", "14.14214", "10.00000"}}), std::string::npos)
        << dump(b.pdf);
    EXPECT_TRUE(has_line(b.pdf, "5 (replicate 2): no organisms exposed")) << dump(b.pdf);
    EXPECT_TRUE(has_line(b.pdf, "The per-animal proportion data of Dead"));
}

// Counts print as whole numbers in the proportion table, also when the
// sheet stored them as reals ("10.0").
TEST_F(SectionsTest, QuantalCountsPrintAsWholeNumbers)
{
    // The counts and replicate numbers are stored as reals on purpose; as text they would not show
    // how a real is printed.
    const Table t = analysis_table_of(Table::from_rows(
        {Label("Dose"), Label("Replicate No."), Label("Exposed"), Label("Dead")},
        {{Cell("Control"), Cell(1.0), Cell(10.0), Cell(1.0)},
         {Cell("Control"), Cell(2.0), Cell(10.0), Cell(0.0)},
         {Cell("5"), Cell(1.0), Cell(10.0), Cell(4.0)},
         {Cell("5"), Cell(2.0), Cell(10.0), Cell(6.0)}}));
    SectionsReport r(record(), t, "Dead", "Quantal Data");
    const Built b = build(r, "quantal_counts");
    // The counts lose their decimals, while the calculated share keeps four: 1 of 10 prints as
    // 10.0000.
    EXPECT_NE(find_rows(b.pdf, {{"Dose", "Replicate No.", "Exposed", "Dead", "% of Dead"},
                                {"Control", "1", "10", "1", "10.0000"}}),
              std::string::npos)
        << dump(b.pdf);
}

// A replicate whose affected count is missing adds no organisms to the
// dose's summed counts: their outcome is unknown, so they are neither
// affected nor unaffected (the sums agree with the proportions and with
// the tests that read the sums).
TEST_F(SectionsTest, QuantalSumsTakeOnlyReplicatesWithBothCounts)
{
    // Dose 5 has one complete replicate, one without its affected count and one without its
    // exposed count, so both ways of being incomplete are covered.
    const Table t = analysis_table_of(Table::from_rows(
        {Label("Dose"), Label("Replicate No."), Label("Exposed"), Label("Dead")},
        {{Cell("Control"), Cell("1"), Cell("10"), Cell("1")},
         {Cell("Control"), Cell("2"), Cell("10"), Cell("1")},
         {Cell("5"), Cell("1"), Cell("10"), Cell("8")},
         {Cell("5"), Cell("2"), Cell("10"), Cell("")},
         {Cell("5"), Cell("3"), Cell(""), Cell("4")}}));
    SectionsReport r(record(), t, "Dead", "Quantal Data");
    const Built b = build(r, "quantal_missing");
    // One sum per dose, control first. Dose 5 keeps only the 10 exposed of replicate 1; with
    // replicate 2 it would be 20, and 8 of 20 would read as 40 % instead of 80 %.
    EXPECT_EQ(r.data.initials, (std::vector<double>{20, 10}));
    // The 4 affected of replicate 3 are left out as well, because nobody knows out of how many
    // they came; otherwise the sum would be 12 affected of 10 exposed.
    EXPECT_EQ(r.data.affecteds, (std::vector<double>{2, 8}));
    // One replicate proportion is left at dose 5: no SD or SE, and the note says why.
    EXPECT_NE(find_rows(b.pdf, {{"5", "10", "8", "80.00000", "N/A", "N/A"}}), std::string::npos) << dump(b.pdf);
    // The note names the dose and the number of proportions it has, so a reader can tell a
    // statistic that cannot be calculated from a forgotten one.
    EXPECT_TRUE(has_line(b.pdf, "N/A: not available. SD and SE need at least two replicate proportions; dose 5 has "
                                "one."))
        << dump(b.pdf);
    // The reason differs from the one for a replicate with no organisms exposed: there the count
    // is zero, here it is unknown.
    EXPECT_TRUE(has_line(b.pdf, "5 (replicate 2): the affected count is missing")) << dump(b.pdf);
}
