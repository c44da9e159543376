// The ICp report of continuous data built through its entry functions from a
// study record and hand-off table written as the point-estimation run writes
// them; every table is read back from the PDF and from the Word document.
#include "point/point_report.h"

#include "platform/csv/csv.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include "tests/point/report_fixture.h"
#include "tests/point/report_readback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

using namespace point_readback;


// Lays out the input of one report under the study folder: record() writes the study record,
// hand_off() the data table, and out() gives a path for the finished document. The tests write
// both inputs before they call a report function.
struct Fixture : point_fixture::ReportFolder {
    void record(const std::string& conc = "mg/L", const std::string& endpoint = "LC")
    {
        // Only the concentration unit and the endpoint vary between tests; an empty endpoint
        // stands for a record without a label.
        write_record(conc, endpoint, "Growth Inhibition", "OECD 201", kContinuousData);
    }
    // The hand-off table as the run writes it: Dose as text, the replicate
    // number, the analysed column's value as `Response`.
    fs::path hand_off(const Rows& rows)
    {
        // The name is fixed, so a second call replaces the table of the first.
        const fs::path p = root / "hesk/app_support" / "icp_initial_data.csv";
        fs::create_directories(p.parent_path());
        std::vector<std::vector<Cell>> cells;
        // Each row is dose, replicate, value. The dose stays text because "Control" and "8" share
        // the column; std::stoll and std::stod throw if the other two are not numbers.
        for (const Row& r : rows)
            cells.push_back({Cell(r[0]), Cell(std::stoll(r[1])), Cell(std::stod(r[2]))});
        csv::write_file(Table::from_rows({"Dose", "Replicate No.", "Response"}, cells), p);
        return p;
    }
    fs::path out(const std::string& name) const
    {
        // Made on demand, so the report functions find the folder in place; calling it again does
        // no harm.
        fs::create_directories(root / "out");
        return root / "out" / name;
    }
};



// Three replicates per dose falling steadily with the dose.
Rows long_rows(const std::string& control, const std::vector<std::string>& doses,
               const std::vector<std::vector<double>>& values)
{
    // One row per value: values[d][r] becomes replicate r + 1 of doses[d]. The label in `control`
    // takes the place of doses[0], and `values` needs an entry for each dose.
    Rows out;
    for (std::size_t d = 0; d < doses.size(); ++d)
        for (std::size_t r = 0; r < values[d].size(); ++r) {
            std::ostringstream v;
            // 17 significant digits bring a double back exactly when hand_off() parses the text.
            v.precision(17);
            v << values[d][r];
            out.push_back({d == 0 ? control : doses[d], std::to_string(r + 1), v.str()});
        }
    return out;
}

// The first entry is a placeholder that long_rows() replaces with the control label.
const std::vector<std::string> kDoses = {"", "1", "2", "4", "8", "16"};
// kValues[d] belongs to kDoses[d]; the means fall from 100 through 97, 85, 57.7 and 30.3 to 10.3,
// which lets a sigmoid model fit well.
const std::vector<std::vector<double>> kValues = {{100, 98, 102}, {97, 95, 99}, {85, 88, 82},
                                                  {60, 55, 58},   {30, 28, 33}, {10, 12, 9}};


// The same data as the report shows them: a row per dose, a column per replicate and four
// decimals.
const Rows kSummary = {{"Dose", "1", "2", "3"},
                       {"Control", "100.0000", "98.0000", "102.0000"},
                       {"1", "97.0000", "95.0000", "99.0000"},
                       {"2", "85.0000", "88.0000", "82.0000"},
                       {"4", "60.0000", "55.0000", "58.0000"},
                       {"8", "30.0000", "28.0000", "33.0000"},
                       {"16", "10.0000", "12.0000", "9.0000"}};
// The header rows serve to find the tables, so they must match the report cell for cell.
const Row kModelHeader = {"Model Name", "R2", "MSE", "Res. SD", "AIC", "Norm. P"};
const Row kEstimateHeader = {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"};
// The prefix is IC, as for a record without an endpoint; the test with an endpoint swaps the first
// two characters.
const std::vector<std::string> kLevels = {"IC10", "IC20", "IC25", "IC30", "IC40", "IC50",
                                          "IC60", "IC70", "IC75", "IC80", "IC90"};
// Control 100, 98, 102: mean 100, sample SD 2, CV 2 %.
const Rows kQaQc = {{"Parameter", "Value / Status"},
                    {"Control Replicates (N)", "3"},
                    {"Control CV (%)", "2.00"},
                    {"Validity Flag", "Pass"}};

// The rows of `lines` from the one starting with `header` up to (not
// including) the first row of another width.
Rows table_at(const Rows& lines, const Row& header)
{
    // Stays empty when the header is not found, so the caller's size check is what fails.
    Rows out;
    const std::size_t i = find_rows(lines, {header});
    if (i == std::string::npos)
        return out;
    // The PDF lines carry no mark for the end of a table, so a change in the number of cells ends
    // it. A line of equal width directly below would be taken in as well.
    for (std::size_t k = i; k < lines.size() && lines[k].size() == header.size(); ++k)
        out.push_back(lines[k]);
    return out;
}

// std::stod throws when the text does not start with a number, so an unreadable cell fails the
// test.
double number(const std::string& s) { return std::stod(s); }

// The estimates table: every level once, in order, each estimate inside its
// limits and the estimates rising with the level.
void expect_estimates(const Rows& t)
{
    // A failed ASSERT leaves only this helper, not the test that called it; it guards the fixed
    // indexes below.
    ASSERT_EQ(t.size(), kLevels.size() + 1);
    EXPECT_EQ(t.front(), kEstimateHeader);
    // Starting from 0 also demands that the lowest level has a positive estimate.
    double last = 0;
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
        const Row& r = t[i + 1];
        EXPECT_EQ(r[0], kLevels[i]);
        const double est = number(r[1]);
        EXPECT_LT(number(r[2]), est) << r[0];
        EXPECT_GT(number(r[3]), est) << r[0];
        EXPECT_GT(est, last) << r[0];
        last = est;
    }
    // The responses halve between 2 and 8 (85 -> 57.7 -> 30): IC50 lies there.
    EXPECT_GT(number(t[6][1]), 4.0);
    // Row 0 is the header, so t[6] holds kLevels[5], which is IC50.
    EXPECT_LT(number(t[6][1]), 6.0);
}

}  // namespace

TEST(IcpReports, PdfAndWordShowEveryTableTheFigureAndTheGuide)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record("mg/L", "");  // no endpoint label: the caption names ICx
    const fs::path data = f.hand_off(long_rows("Control", kDoses, kValues));
    const std::string caption =
        "Figure 1. Log-Logistic Model for estimation of ICx values and 95% Confidence Intervals.";

    const fs::path pdf = f.out("icp.pdf");
    ASSERT_TRUE(icp_create_pdf(data.string(), "Growth", pdf.string()));
    // The report must be made without any message to the user.
    EXPECT_TRUE(si.messages().empty());
    const Rows lines = pdf_lines(pdf);
    // Finds the rows of the summary as one unbroken run, so a missing or changed row fails here.
    const std::size_t t1 = find_rows(lines, kSummary);
    ASSERT_NE(t1, std::string::npos) << dump(lines);
    const Rows models = table_at(lines, kModelHeader);
    // The header and seven models; table_at() stops at the first line of another width.
    ASSERT_EQ(models.size(), 8u) << dump(lines);
    std::vector<std::string> names;
    for (std::size_t i = 1; i < models.size(); ++i)
        names.push_back(models[i][0]);
    // The order of the rows is fixed too, and the best model is not moved to the top.
    EXPECT_EQ(names, (std::vector<std::string>{"Exponential", "Gompertz", "Logistic", "Log-Logistic", "Weibull",
                                               "Linear", "Logistic with Hormesis"}));
    const Rows estimates = table_at(lines, kEstimateHeader);
    expect_estimates(estimates);
    const std::size_t t4 = find_rows(lines, kQaQc);
    ASSERT_NE(t4, std::string::npos) << dump(lines);
    // The data summary comes before the QA/QC table.
    EXPECT_LT(t1, t4);
    for (const char* s : {"Table 1. Data Summary for Growth", "(Unit: mg/L)",
                          "Table 2. Model Comparison result: Fitted Models to the Dose-Growth",
                          "Best Model: Log-Logistic", "Table 3. Point Estimates",
                          "Note: Estimates based on the Best Model (Log-Logistic, R2 = ",
                          "Table 4. Growth: Quality Assurance (QA/QC) Summary", "Methodology & Interpretation Guide",
                          "Method used: Delta Method (Jacobian matrix).",
                          // the caption wraps in the 125 mm block
                          "Figure 1. Log-Logistic Model for estimation of ICx values and 95% Confidence",
                          "Linear and Nonlinear Regression Method (Growth)"})
        EXPECT_TRUE(has_line(lines, s)) << s << "\n" << dump(lines);
    // No replicate is missing in kValues, so the note that explains nan must not appear.
    EXPECT_FALSE(has_line(lines, "(nan: not-a-number)"));
    EXPECT_FALSE(has_line(lines, "Table 5."));

    const fs::path docx = f.out("icp.docx");
    ASSERT_TRUE(quantitative_point_create_word(data.string(), "Growth", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t w1 = table_index(w, kSummary.front());
    ASSERT_NE(w1, std::string::npos);
    // The other three tables are reached by their place after the summary, so all four must exist
    // before they are indexed.
    ASSERT_LT(w1 + 3, w.tables.size());
    EXPECT_EQ(w.tables[w1], kSummary);
    EXPECT_EQ(w.tables[w1 + 1], models);     // the same cells as in the PDF
    EXPECT_EQ(w.tables[w1 + 2], estimates);
    EXPECT_EQ(w.tables[w1 + 3], kQaQc);
    // Each heading must stand further down than the one before it; starting from 0 also means that
    // the first cannot be the very first paragraph. The figure caption falls between Tables 3 and
    // 4.
    std::size_t last = 0;
    for (const std::string& s : {std::string("Table 1. Data Summary for Growth"),
                                 std::string("Table 2. Model Comparison result: Fitted Models to the Dose-Growth"),
                                 std::string("Table 3. Point Estimates"), caption,
                                 std::string("Table 4. Growth: Quality Assurance (QA/QC) Summary"),
                                 std::string("Methodology & Interpretation Guide")}) {
        // Here the whole caption can be looked up, because a Word paragraph is not broken into
        // lines as in the PDF.
        const std::size_t p = paragraph_index(w, s);
        ASSERT_NE(p, std::string::npos) << s;
        EXPECT_GT(p, last) << s;
        last = p;
    }
    // The model figure is the only picture.
    EXPECT_EQ(w.pictures, 1);
}

TEST(IcpReports, TheEndpointOfTheRecordNamesTheEstimatesAndTheCaption)
{
    // The file name, the caption and the table carry one prefix: the record's.
    Fixture f;
    ScriptedUserInteraction si;
    // The same data as in the test above, so that only the endpoint differs.
    f.record("mg/L", "EC");
    const fs::path data = f.hand_off(long_rows("Control", kDoses, kValues));
    const fs::path docx = f.out("icp_ec.docx");
    ASSERT_TRUE(quantitative_point_create_word(data.string(), "Growth", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t t = table_index(w, kEstimateHeader);
    ASSERT_NE(t, std::string::npos);
    ASSERT_EQ(w.tables[t].size(), kLevels.size() + 1);
    // "IC10" without its first two characters is "10", which gives "EC10" for the first row under
    // the header.
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        EXPECT_EQ(w.tables[t][i + 1][0], "EC" + kLevels[i].substr(2));
    // With an endpoint in the record the caption says "EC values", without the x that follows the
    // default IC.
    EXPECT_NE(paragraph_index(w, "Figure 1. Log-Logistic Model for estimation of EC values and 95% Confidence Intervals."),
              std::string::npos);
}

TEST(IcpReports, VehicleControlKeepsItsQaQcTable)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    // Control 90, 100, 110: mean 100, sample SD 10, CV 10 %.
    std::vector<std::vector<double>> values = kValues;
    // Only the control row changes, so the QA/QC figures move while the treated doses stay as they
    // were.
    values[0] = {90, 100, 110};
    // The control now bears another label, which the report must still take for the control group.
    const fs::path data = f.hand_off(long_rows("Vehicle Control", kDoses, values));
    // 100 * 10 / 100 gives the CV of 10.00, and the flag is still Pass.
    const Rows qa = {{"Parameter", "Value / Status"},
                     {"Control Replicates (N)", "3"},
                     {"Control CV (%)", "10.00"},
                     {"Validity Flag", "Pass"}};

    const fs::path pdf = f.out("vehicle.pdf");
    ASSERT_TRUE(icp_create_pdf(data.string(), "Growth", pdf.string()));
    const Rows lines = pdf_lines(pdf);
    EXPECT_NE(find_rows(lines, qa), std::string::npos) << dump(lines);
    // The summary keeps the label as given and does not shorten it to "Control".
    EXPECT_NE(find_rows(lines, {{"Vehicle Control", "90.0000", "100.0000", "110.0000"}}), std::string::npos);
    EXPECT_TRUE(has_line(lines, "Table 4. Growth: Quality Assurance (QA/QC) Summary"));

    const fs::path docx = f.out("vehicle.docx");
    ASSERT_TRUE(quantitative_point_create_word(data.string(), "Growth", docx.string(), false));
    const WordDoc w = read_word(docx);
    EXPECT_NE(table_index(w, qa.front()), std::string::npos);
    // The header only locates the table; this compares its cells.
    EXPECT_EQ(w.tables[table_index(w, qa.front())], qa);
}

TEST(IcpReports, PoorFitGivesInterpolationAndNoModelCurve)
{
    Fixture f;
    ScriptedUserInteraction si;
    // The defaults apply, so the endpoint is LC and the captions below name LC values.
    f.record();
    // Replicates scattered far about a falling trend: no model reaches R2 0.9.
    const std::vector<std::vector<double>> scattered = {{100, 60, 140}, {130, 50, 90}, {40, 120, 80},
                                                        {20, 100, 60},  {70, 10, 40},  {5, 50, 15}};
    const fs::path data = f.hand_off(long_rows("Control", kDoses, scattered));
    const fs::path pdf = f.out("poor.pdf");
    ASSERT_TRUE(icp_create_pdf(data.string(), "Growth", pdf.string()));
    const Rows lines = pdf_lines(pdf);
    // The sentence is checked in two pieces, because the R2 between them depends on the fit and is
    // not pinned here.
    EXPECT_TRUE(has_line(lines, "failed accuracy (R2 = ")) << dump(lines);
    EXPECT_TRUE(has_line(lines, "< 0.9), estimates are based on Linear Interpolation.")) << dump(lines);
    EXPECT_TRUE(has_line(lines, "Figure 1. Linear Interpolation for estimation of LC values")) << dump(lines);
    // Interpolation takes its limits from a bootstrap, whereas the fitted model in the first test
    // names the Delta Method.
    EXPECT_TRUE(has_line(lines, "Method used: Bootstrap Method (1000 iterations)."));
    // The note for a fitted model and the note for interpolation exclude each other.
    EXPECT_FALSE(has_line(lines, "Note: Estimates based on the Best Model"));

    const fs::path docx = f.out("poor.docx");
    ASSERT_TRUE(quantitative_point_create_word(data.string(), "Growth", docx.string(), false));
    const WordDoc w = read_word(docx);
    // The text looked for is only the end of the sentence, so the paragraphs are searched for it
    // one by one.
    bool note = false;
    for (const auto& p : w.paragraphs)
        note = note || p.find("estimates are based on Linear Interpolation.") != std::string::npos;
    EXPECT_TRUE(note);
    EXPECT_NE(paragraph_index(w, "Figure 1. Linear Interpolation for estimation of LC values and 95% Confidence "
                                 "Intervals."),
              std::string::npos);
}

TEST(IcpReports, MissingReplicatesShowNanAndTheNote)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    // Dose 4 has a single value (no SD), dose 2 lacks replicate 3.
    const fs::path data = f.hand_off({{"Control", "1", "100"}, {"Control", "2", "98"}, {"Control", "3", "102"},
                                      {"2", "1", "80"}, {"2", "2", "84"}, {"4", "1", "50"},
                                      {"8", "1", "20"}, {"8", "2", "24"}, {"8", "3", "22"}});
    // The widest dose sets the number of replicate columns, here 3. Dose 4 has only replicate 1,
    // so its other two cells read nan.
    const Rows summary = {{"Dose", "1", "2", "3"},
                          {"Control", "100.0000", "98.0000", "102.0000"},
                          {"2", "80.0000", "84.0000", "nan"},
                          {"4", "50.0000", "nan", "nan"},
                          {"8", "20.0000", "24.0000", "22.0000"}};
    const fs::path pdf = f.out("nan.pdf");
    ASSERT_TRUE(icp_create_pdf(data.string(), "Growth", pdf.string()));
    const Rows lines = pdf_lines(pdf);
    EXPECT_NE(find_rows(lines, summary), std::string::npos) << dump(lines);
    // The note goes with the nan cells; the first test checks that it is absent when the data are
    // complete.
    EXPECT_TRUE(has_line(lines, "(nan: not-a-number)"));

    const fs::path docx = f.out("nan.docx");
    ASSERT_TRUE(quantitative_point_create_word(data.string(), "Growth", docx.string(), false));
    const WordDoc w = read_word(docx);
    ASSERT_NE(table_index(w, summary.front()), std::string::npos);
    EXPECT_EQ(w.tables[table_index(w, summary.front())], summary);
    // The note stands in the note table under the summary.
    const std::size_t t = table_index(w, summary.front());
    ASSERT_LT(t + 1, w.tables.size());
    // The cells are joined, so the check does not depend on which cell of the note table holds the
    // text.
    std::string notes;
    for (const Row& r : w.tables[t + 1])
        for (const std::string& cell : r)
            notes += cell;
    EXPECT_NE(notes.find("(nan: not-a-number)"), std::string::npos) << notes;
}

TEST(IcpReports, TooFewValuesEndAfterTheSummaryAndSayWhy)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    // Four values in two doses: nothing can be fitted.
    const fs::path data = f.hand_off({{"Control", "1", "100"}, {"Control", "2", "98"}, {"5", "1", "50"},
                                      {"5", "2", "52"}});
    // No dose has a third replicate, so the table has only two replicate columns.
    const Rows summary = {{"Dose", "1", "2"}, {"Control", "100.0000", "98.0000"}, {"5", "50.0000", "52.0000"}};
    // The data miss both limits: 4 values where 5 are needed, and 2 doses where 3 are needed.
    const std::string reason = "The dose-response models cannot be fitted: they need at least 5 values and at least "
                               "3 doses with a mean, and the data hold 4 values in 2 doses with a mean.";

    const fs::path pdf = f.out("few.pdf");
    // Too little data is not a failure: the function still returns true and writes a shorter
    // report.
    ASSERT_TRUE(icp_create_pdf(data.string(), "Growth", pdf.string()));
    const Rows lines = pdf_lines(pdf);
    EXPECT_NE(find_rows(lines, summary), std::string::npos) << dump(lines);
    // Only the start of the reason is looked for, since the full sentence may wrap in the PDF; the
    // Word check below compares all of it.
    EXPECT_TRUE(has_line(lines, "The dose-response models cannot be fitted")) << dump(lines);
    // The sign-off line is still printed although the report ends early.
    EXPECT_TRUE(has_line(lines, "Analyst:"));
    // Fragments of the later headings, none of which may appear once fitting is ruled out.
    for (const char* s : {"Table 2.", "Point Estimates", "Quality Assurance", "Methodology"})
        EXPECT_FALSE(has_line(lines, s)) << s;

    const fs::path docx = f.out("few.docx");
    ASSERT_TRUE(quantitative_point_create_word(data.string(), "Growth", docx.string(), false));
    const WordDoc w = read_word(docx);
    ASSERT_NE(table_index(w, summary.front()), std::string::npos);
    EXPECT_EQ(w.tables[table_index(w, summary.front())], summary);
    EXPECT_NE(paragraph_index(w, reason), std::string::npos);
    EXPECT_EQ(table_index(w, kModelHeader), std::string::npos);
    // Without a fit there is no curve to draw, so the document holds no figure.
    EXPECT_EQ(w.pictures, 0);
}

TEST(IcpReports, TableWithoutASummaryIsAReportError)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    // The same replicate of a dose given twice.
    const fs::path data = f.hand_off({{"Control", "1", "100"}, {"Control", "1", "98"}, {"5", "1", "50"},
                                      {"5", "2", "52"}, {"10", "1", "20"}, {"10", "2", "22"}});
    const fs::path pdf = f.out("dup.pdf");
    EXPECT_FALSE(icp_create_pdf(data.string(), "Growth", pdf.string()));
    // A refused report must not leave a file that could be taken for a result.
    EXPECT_FALSE(fs::exists(pdf));
    // Checked before front() is called, which needs at least one message.
    ASSERT_FALSE(si.messages().empty());
    // The message must name the repeated replicate, so that the user can find it in the data.
    EXPECT_TRUE(si.messages().front().text.contains("replicate number 1 twice"))
        << si.messages().front().text.toStdString();
}
