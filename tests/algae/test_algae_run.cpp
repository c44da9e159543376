// One algae run without a window: the form saved first, the hand-off file
// written and read back, the 96-hour question, the analysis and the report
// writer registered for the format (or "Module Missing" without one).
#include "algae/algae_run.h"

#include "algae_fixtures.h"
#include "platform/csv/csv.h"
#include "platform/log/module_log.h"
#include "shell/user_interaction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::algae;
using namespace algae_fixtures;
namespace fs = std::filesystem;

namespace {

struct RunFixture : testing::Test {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    RecordingFeedback feedback;
    ScriptedUserInteraction si;
    AlgaeRunHooks hooks;
    std::vector<fs::path> opened;

    void SetUp() override
    {
        set_resource_root(root);
        set_log_folder_override(root / "logs");
        hooks.choose_folder = [this] { return root / "reports"; };
        hooks.open_report = [this](const fs::path& p) { opened.push_back(p); };
    }
    void TearDown() override
    {
        register_algae_report("PDF", {});
        register_algae_report("Word", {});
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& n : feedback.notices())
            out.push_back(n.title);
        return out;
    }
};

}  // namespace

TEST_F(RunFixture, WithoutAReportWriterTheRunEndsAfterTheAnalysisWithModuleMissing)
{
    const AlgaeRunOutcome o = run_algae(sheet_of(definitive_groups()), record(), feedback, hooks, 100);
    EXPECT_EQ(o.status, AlgaeRunStatus::ModuleMissing);
    ASSERT_TRUE(o.analysis);
    EXPECT_EQ(o.analysis->growth_tests.noec_loec->loec, "3.2");
    EXPECT_EQ(titles(), std::vector<std::string>{"Module Missing"});
    EXPECT_EQ(o.report, root / "reports" / "ALG-1_Algae_Report.pdf");
    EXPECT_FALSE(fs::exists(o.report));
    // The form was saved as the record and the sheet as the hand-off file.
    EXPECT_EQ(read_algae_record(algae_record_path()), record());
    EXPECT_EQ(read_biomass_hand_off(algae_hand_off_path()), sheet_of(definitive_groups()));
}

TEST_F(RunFixture, TheWriterGetsTheAnalysisOfWhatTheFormShows)
{
    // An older record on disk must not reach the report.
    AlgaeStudyRecord old = record();
    old.species = "Navicula pelliculosa";
    write_algae_record(old, algae_record_path());

    std::optional<AlgaeAnalysis> seen;
    register_algae_report("Word", [&](const AlgaeAnalysis& a, const fs::path& path, Feedback&) {
        seen = a;
        std::ofstream(path) << "report";
        return true;
    });
    AlgaeStudyRecord form = record();
    form.report_format = "Word";
    form.study = "ST/9";
    const AlgaeRunOutcome o = run_algae(sheet_of(definitive_groups()), form, feedback, hooks, 100);
    EXPECT_EQ(o.status, AlgaeRunStatus::Produced);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->record.species, "Pseudokirchneriella subcapita");
    EXPECT_EQ(seen->validity.criterion(CriterionId::AverageRateCv).limit, 7);
    EXPECT_EQ(opened, std::vector<fs::path>{root / "reports" / "ST_9_Algae_Report.docx"});
    EXPECT_TRUE(feedback.notices().empty());
}

TEST_F(RunFixture, AHandOffFileThatCannotBeWrittenStopsTheRun)
{
    // An earlier run's hand-off file is there, and the new one cannot replace it.
    write_biomass_hand_off(sheet_of(definitive_groups()), algae_hand_off_path());
    fs::remove(algae_hand_off_path());
    fs::create_directories(algae_hand_off_path() / "blocked");
    bool called = false;
    register_algae_report("PDF", [&](const AlgaeAnalysis&, const fs::path&, Feedback&) { return called = true; });
    const AlgaeRunOutcome o = run_algae(sheet_of(definitive_groups()), record(), feedback, hooks, 100);
    EXPECT_EQ(o.status, AlgaeRunStatus::Failed);
    EXPECT_FALSE(o.analysis);
    EXPECT_FALSE(called);
    ASSERT_EQ(titles(), std::vector<std::string>{"File Error"});
    EXPECT_NE(feedback.notices()[0].text.find("No report was built."), std::string::npos);
}

TEST_F(RunFixture, ChecksBeforeTheAnalysis)
{
    // An incomplete form: nothing is written.
    AlgaeStudyRecord form = record();
    form.test_type.clear();
    EXPECT_EQ(run_algae(sheet_of(definitive_groups()), form, feedback, hooks, 100).status, AlgaeRunStatus::Refused);
    EXPECT_FALSE(fs::exists(algae_record_path()));
    // 96-hour data with a 72-hour exposure: the question; No ends the run.
    feedback.entries.clear();
    EXPECT_EQ(run_algae(sheet_of(definitive_groups(), 4), record(), feedback, hooks, 100).status,
              AlgaeRunStatus::Cancelled);
    ASSERT_EQ(feedback.entries.size(), 1u);
    EXPECT_EQ(feedback.entries[0].title, "Time Mismatch");
    // Yes goes on; the criteria are then not assessed, and say why.
    feedback.entries.clear();
    feedback.answers.push_back(true);
    const AlgaeRunOutcome yes = run_algae(sheet_of(definitive_groups(), 4), record(), feedback, hooks, 100);
    ASSERT_TRUE(yes.analysis);
    EXPECT_EQ(yes.analysis->data.test_days, 4);
    EXPECT_EQ(yes.analysis->validity.criteria[0].verdict, Verdict::NotAssessed);
    // A test type that does not fit the dose groups.
    feedback.entries.clear();
    EXPECT_EQ(run_algae(sheet_of(definitive_groups()), record("Limit Test"), feedback, hooks, 100).status,
              AlgaeRunStatus::Refused);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Test Type Mismatch", "Analysis Halted"}));
}
