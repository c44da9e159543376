#pragma once
// One run of the algae analysis as "Estimation" starts it, free of any
// window: the form is checked and saved as the study record, the 96-hour
// question, the report folder, the sheet written to the hand-off file and
// both files read back, the analysis, and the report built by the report
// writer registered for the chosen format. Without a registered writer the
// run ends after the analysis with "Module Missing"; its outcome still holds
// the computed results.
//
// Report writers register themselves with one call:
//     register_algae_report("PDF", &my_pdf_entry);

#include "algae/algae_analysis.h"
#include "platform/feedback/feedback.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostrivan::algae {

// Builds the report of `analysis` at `report_path` (an absolute path whose
// folder exists); true when the report was saved. It tells the user about
// its own failures through `feedback`.
using AlgaeReportEntry =
    std::function<bool(const AlgaeAnalysis& analysis, const std::filesystem::path& report_path, Feedback& feedback)>;

// `report_format` "PDF" or "Word"; an empty entry removes the writer.
void register_algae_report(const std::string& report_format, AlgaeReportEntry entry);
// The writer of that format; empty when none is registered.
AlgaeReportEntry algae_report_entry(const std::string& report_format);

struct AlgaeRunHooks {
    // The report folder (the shell's folder chooser); an empty path ends the run.
    std::function<std::filesystem::path()> choose_folder;
    // Removes an earlier report of the same name; false ends the run (the
    // hook has told the user). Default: the shell's delete_existing_report
    // or delete_existing_word_report.
    std::function<bool(const std::filesystem::path&, const std::string& report_format)> clear_old_report;
    // Opens the finished report. Default: the shell's open_report_file
    // without a message.
    std::function<void(const std::filesystem::path&)> open_report;
};

enum class AlgaeRunStatus {
    Produced,       // the report was built and opened
    Refused,        // a check of the form, the data or the test type stopped the run
    Cancelled,      // the user answered No, or no folder was chosen
    ModuleMissing,  // analysed, but no report writer for the format
    Failed,         // a file could not be written or read, or the report was not built
};

struct AlgaeRunOutcome {
    AlgaeRunStatus status = AlgaeRunStatus::Failed;
    std::optional<AlgaeAnalysis> analysis;  // present once the analysis ran
    std::filesystem::path report;           // the report's path once known
    std::string reason;                     // why the run ended without a report
};

// `sheet`: the sheet's table as the dialog holds it; `form`: the form as it
// stands. Every message goes through `feedback`.
AlgaeRunOutcome run_algae(const table::Table& sheet, const AlgaeStudyRecord& form, Feedback& feedback,
                          const AlgaeRunHooks& hooks, int n_boot = 1000);

}  // namespace ostrivan::algae
