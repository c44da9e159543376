// Every point report, both formats, built with no user interface at all:
// what a report tells goes to the Feedback it is given, never to a box; the
// computations run once for both formats.
#include "point/point_report.h"
#include "point/point_reports.h"
#include "point/probit_computations.h"

#include "shell/user_interaction.h"
#include "tests/point/report_fixture.h"

#include <gtest/gtest.h>

using namespace ostrivan;
using namespace ostrivan::point;

namespace {

Table quantal(const std::vector<std::array<const char*, 3>>& rows)
{
    std::vector<std::vector<Cell>> cells;
    for (const auto& r : rows)
        cells.push_back({Cell(r[0]), Cell(r[1]), Cell(r[2])});
    return numeric_analysis_table(Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, cells));
}

Table continuous()
{
    std::vector<std::vector<Cell>> cells;
    const std::vector<std::pair<const char*, double>> doses = {{"Control", 100}, {"1", 96}, {"3", 84},
                                                               {"10", 55}, {"30", 24}, {"100", 8}};
    for (const auto& [dose, mean] : doses)
        for (int r = 1; r <= 3; ++r)
            cells.push_back({Cell(dose), Cell(std::to_string(r)), Cell(std::to_string(mean + (r - 2) * 1.5))});
    return numeric_analysis_table(Table::from_rows({"Dose", "Replicate No.", "Response"}, cells));
}

PointReportInputs inputs(Table data)
{
    PointReportInputs in;
    in.study = point_record_table({"S-7", "Copper", "mg/L", "Zebrafish (Danio rerio)", "Not Applicable", "LC",
                                   "Elendt M4", "J. Doe", "Acute Toxicity", "OECD 203", "PDF", kQuantalData});
    in.data = std::move(data);
    in.header_name = "Mortality";
    return in;
}

}  // namespace

TEST(PointReportsWithoutUi, EveryReportBuildsInBothFormatsWithoutABox)
{
    point_fixture::ReportFolder folder;
    ScriptedUserInteraction ui;  // must record nothing
    const Table dose_response = quantal({{{"Control", "20", "0"}},
                                         {{"1", "20", "1"}},
                                         {{"2", "20", "5"}},
                                         {{"4", "20", "13"}},
                                         {{"8", "20", "20"}}});
    for (const PointMethod& m : point_methods()) {
        SCOPED_TRACE(m.name);
        const PointReportFactory factory = find_point_report_factory(m.name);
        ASSERT_TRUE(factory);
        auto report = factory(inputs(m.name == "ICp" ? continuous() : dose_response));
        RecordingFeedback feedback;
        const auto pdf = report->build_pdf(feedback);
        ASSERT_NE(pdf, nullptr);
        EXPECT_GE(pdf->page_no(), 1);
        EXPECT_FALSE(pdf->output_to_bytes().empty());
        const auto word = report->build_word(feedback);
        ASSERT_NE(word, nullptr);
        EXPECT_GT(word->paragraphs().size(), 5u);
        EXPECT_FALSE(word->save_to_bytes().empty());
        for (const auto& n : feedback.notices())
            EXPECT_EQ(n.message, MessageKind::Warning) << n.title << ": " << n.text;
    }
    EXPECT_TRUE(ui.records().empty()) << ui.records().front().title.toStdString();
}

// The probit warning for too few least-squares rows: once per build, in the
// words of the format being built, through the Feedback.
TEST(PointReportsWithoutUi, TheAnalysisWarningGoesToTheFeedback)
{
    point_fixture::ReportFolder folder;
    ScriptedUserInteraction ui;
    auto report = find_point_report_factory("Probit")(inputs(quantal({{{"Control", "100", "0"}},
                                                                       {{"1", "100", "98"}},
                                                                       {{"2", "100", "99"}},
                                                                       {{"4", "100", "99"}},
                                                                       {{"8", "100", "99"}}})));
    RecordingFeedback feedback;
    report->build_pdf(feedback);
    report->build_word(feedback);
    const auto notices = feedback.notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].title, "Analysis Warning");
    EXPECT_EQ(notices[0].text, kProbitLeastSquaresWarningPdf);
    EXPECT_EQ(notices[1].title, "Analysis Warning");
    EXPECT_EQ(notices[1].text, kProbitLeastSquaresWarningWord);
    EXPECT_TRUE(ui.records().empty());
}
