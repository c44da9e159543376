// The module logs of the point reports, read back from their files after
// report runs through the entry functions: the lines a user validating the
// program looks for are in the log of the module that wrote the report.
// A binary of its own, so that every module logger of the process opens its
// file in this test's log folder.
#include "point/icp_report.h"
#include "point/point_report.h"
#include "point/point_run.h"

#include "platform/csv/csv.h"
#include "platform/log/module_log.h"
#include "shell/user_interaction.h"

#include "tests/point/report_fixture.h"
#include "tests/point/report_readback.h"

#include <gtest/gtest.h>

#include <array>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

using point_readback::slurp;

// The file of a module logger, which must lie in the test's log folder.
std::string module_log(const std::string& logger, const fs::path& logs)
{
    const auto file = module_log_file(logger);
    EXPECT_TRUE(file) << logger;
    if (!file)
        return {};
    EXPECT_EQ(file->parent_path(), logs) << logger;
    return slurp(*file);
}

void write_table(const fs::path& p, const std::vector<table::Label>& labels,
                 const std::vector<std::vector<table::Cell>>& rows)
{
    fs::create_directories(p.parent_path());
    csv::write_file(Table::from_rows(labels, rows), p);
}

std::vector<std::vector<table::Cell>> quantal(const std::vector<std::array<const char*, 3>>& rows)
{
    std::vector<std::vector<table::Cell>> out;
    for (const auto& r : rows)
        out.push_back({table::Cell(r[0]), table::Cell(r[1]), table::Cell(r[2])});
    return out;
}

}  // namespace

TEST(PointReportLogs, TheLinesOfEachReportAreInItsModuleLog)
{
    point_fixture::ReportFolder f;
    f.write_record("mg/L", "LC", "Acute Toxicity", "OECD 203", kQuantalData);
    const fs::path logs = f.root / "logs";
    const fs::path support = point_support_folder();
    const std::vector<table::Label> counts = {"Dose", "No. Exposed", "No. Responding"};
    ScriptedUserInteraction si;

    // Graphical method: the estimate in the PDF log, the start line in the
    // Word log.
    const fs::path graphical = support / "graphical_initial_data.csv";
    write_table(graphical, counts,
                quantal({{{"Control", "10", "0"}}, {{"1", "10", "0"}}, {{"2", "10", "0"}}, {{"4", "10", "0"}},
                         {{"8", "10", "10"}}}));
    ASSERT_TRUE(graphical_create_pdf(graphical.string(), "Mortality", (f.root / "g.pdf").string()));
    ASSERT_TRUE(graphical_create_word(graphical.string(), "Mortality", (f.root / "g.docx").string(), false));
    // A group with more responding than exposed organisms ends the
    // calculation; the report says so and the PDF log has the error.
    const fs::path broken = support / "graphical_broken.csv";
    write_table(broken, counts,
                quantal({{{"Control", "10", "0"}}, {{"1", "10", "0"}}, {{"2", "10", "12"}}, {{"4", "10", "10"}}}));
    ASSERT_TRUE(graphical_create_pdf(broken.string(), "Mortality", (f.root / "g_broken.pdf").string()));
    // A control that responds in the hand-off table: the user did not accept
    // the correction, and the log says it was not applied.
    const fs::path uncorrected = support / "graphical_uncorrected.csv";
    write_table(uncorrected, counts,
                quantal({{{"Control", "10", "1"}}, {{"1", "10", "0"}}, {{"2", "10", "0"}}, {{"4", "10", "10"}}}));
    ASSERT_TRUE(graphical_create_pdf(uncorrected.string(), "Mortality", (f.root / "g_uncorrected.pdf").string()));

    const std::string gpdf = module_log("graphical_pdf_report_v1", logs);
    EXPECT_NE(gpdf.find("| INFO     | graphical_pdf_report_v1.cpp:"), std::string::npos) << gpdf;
    EXPECT_NE(gpdf.find("Graphical (Geometric Mean) LC50 = 5.65685\n"), std::string::npos) << gpdf;
    EXPECT_NE(gpdf.find("| ERROR    | graphical_pdf_report_v1.cpp:"), std::string::npos) << gpdf;
    EXPECT_NE(gpdf.find("Error in Graphical LC50 calculation: the dose '2' has more responding (12) than exposed "
                        "(10) organisms.\n"),
              std::string::npos)
        << gpdf;
    EXPECT_NE(gpdf.find("Control mortality: 10.0% \u2192 Abbott's correction not applied (not accepted for this "
                        "column)\n"),
              std::string::npos)
        << gpdf;
    const std::string gword = module_log("graphical_word_report_v1", logs);
    EXPECT_NE(gword.find("=== START GRAPHICAL WORD REPORT GENERATION (1:1 Match) ===\n"), std::string::npos) << gword;
    // The Word twin writes none of the PDF's calculation lines.
    EXPECT_EQ(gword.find("Graphical (Geometric Mean)"), std::string::npos) << gword;

    // Probit: the hand-off table has no corrected proportions of its own.
    const fs::path probit = support / "probit_initial_data.csv";
    write_table(probit, counts,
                quantal({{{"Control", "10", "0"}}, {{"1", "10", "0"}}, {{"2", "10", "1"}}, {{"4", "10", "4"}},
                         {{"8", "10", "8"}}, {{"16", "10", "10"}}}));
    ASSERT_TRUE(probit_create_pdf(probit.string(), "Mortality", (f.root / "p.pdf").string()));
    const std::string plog = module_log("probit_mlh_pdf_report_v1", logs);
    EXPECT_NE(plog.find("| WARNING  | probit_mlh_pdf_report_v1.cpp:"), std::string::npos) << plog;
    EXPECT_NE(plog.find("Corrected Prop. column not found. Using raw Proportion.\n"), std::string::npos) << plog;

    // No-effect without a numeric treatment dose: the fallback text, and
    // why, in the PDF log.
    const fs::path no_effect = support / "no_effect_initial_data.csv";
    write_table(no_effect, counts, quantal({{{"Control", "10", "0"}}, {{"high", "10", "1"}}}));
    ASSERT_TRUE(no_effect_create_pdf(no_effect.string(), "Mortality", (f.root / "n.pdf").string()));
    const std::string nlog = module_log("no_effect_pdf_report_v2", logs);
    EXPECT_NE(nlog.find("Failed to calculate the highest concentration (using fallback): no treatment dose reads "
                        "as a number\n"),
              std::string::npos)
        << nlog;

    // ICp from a table in wide form (one column per replicate).
    const fs::path icp = support / "icp_initial_data.csv";
    write_table(icp, {"Dose", "1", "2", "3"},
                {{table::Cell("Control"), table::Cell("10"), table::Cell("11"), table::Cell("9")},
                 {table::Cell("1"), table::Cell("9"), table::Cell("10"), table::Cell("8")},
                 {table::Cell("2"), table::Cell("6"), table::Cell("7"), table::Cell("5")},
                 {table::Cell("4"), table::Cell("3"), table::Cell("2"), table::Cell("4")}});
    ASSERT_TRUE(icp_create_pdf(icp.string(), "Length", (f.root / "i.pdf").string()));
    const std::string ilog = module_log("quantitative_point_pdf_report_v2", logs);
    EXPECT_NE(ilog.find("Analysis data transformed from Wide to Long format: 3 replicate columns into Dose, "
                        "Replicate No. and the response.\n"),
              std::string::npos)
        << ilog;
    EXPECT_TRUE(si.messages().empty());
}
