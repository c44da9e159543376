/*
 * Takes a run from the filled form to an opened report, leaving at the first step that cannot go
 * on, with a status and a reason. Everything that may stop it cheaply comes first: form checks,
 * questions to the user, the folder. Then both input files are written and read back, so the
 * analysis works on what is on disk and not on the caller's objects. The report writers sit in one
 * shared map keyed by format, so registration must come before the run that needs them.
 */
#include "algae/algae_run.h"

#include "platform/log/module_log.h"
#include "shell/report_build_thread.h"
#include "shell/report_output.h"
#include "shell/rows_without_dose.h"

#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace ostrivan::algae {

namespace {

std::map<std::string, AlgaeReportEntry>& writers()
{
    // Built on the first call, so a registration made during static initialisation elsewhere still
    // finds a constructed map.
    static std::map<std::string, AlgaeReportEntry> w;
    return w;
}

// Folds every string onto the two keys of the map: only the exact "Word" stays, while "word", ""
// or "PDF" all give "PDF". Registration, lookup and the run share it, so they agree on the key.
std::string format_of(const std::string& report_format) { return report_format == "Word" ? "Word" : "PDF"; }

std::shared_ptr<spdlog::logger> log() { return setup_module_logger("algae_estimation", "algae_estimation.log"); }

void tell(Feedback& feedback, const AlgaeNotice& n) { feedback.notice(n.kind, n.title, n.text); }

}  // namespace

void register_algae_report(const std::string& report_format, AlgaeReportEntry entry)
{
    // Assignment replaces a writer already held for the format, which makes registering twice
    // harmless. An empty entry must be erased, not stored.
    if (entry)
        writers()[format_of(report_format)] = std::move(entry);
    else
        writers().erase(format_of(report_format));
}

// Returns a copy, so a writer being run is unaffected when the map changes. The caller must test
// it before calling, as calling an empty std::function throws.
AlgaeReportEntry algae_report_entry(const std::string& report_format)
{
    const auto it = writers().find(format_of(report_format));
    return it == writers().end() ? AlgaeReportEntry{} : it->second;
}

AlgaeRunOutcome run_algae(const table::Table& sheet, const AlgaeStudyRecord& form, Feedback& feedback,
                          const AlgaeRunHooks& hooks, int n_boot)
{
    AlgaeRunOutcome out;
    const std::string format = format_of(form.report_format);
    // Shows the notice and returns a copy of `out` as filled so far. A refusal after the analysis
    // therefore still carries the results and the report path.
    auto refuse = [&](const AlgaeNotice& n, AlgaeRunStatus status = AlgaeRunStatus::Refused) {
        tell(feedback, n);
        out.status = status;
        out.reason = n.text;
        return out;
    };

    // The report shows what the form shows: the form is checked and saved first.
    if (auto n = check_record_entries(form))
        return refuse(*n);

    const ExposureCheck exposure = check_exposure_against_data(sheet, form.exposure);
    if (exposure.refusal)
        return refuse(*exposure.refusal);
    // A refusal has already ended the run above; a question only ends it on No. Without a question
    // the user is not asked at all.
    if (exposure.question && !feedback.ask_yes_no(exposure.question->title, exposure.question->text)) {
        out.status = AlgaeRunStatus::Cancelled;
        out.reason = "the 96-hour data were not confirmed";
        return out;
    }

    // Rows without a dose belong to no group: the user hears how many are
    // left out and may stop.
    std::vector<std::string> data_columns;
    for (const auto& label : sheet.column_labels())
        data_columns.push_back(label.text());
    if (!confirm_rows_without_dose(sheet, data_columns, feedback)) {
        out.status = AlgaeRunStatus::Cancelled;
        out.reason = "rows without a dose were not to be left out";
        return out;
    }

    // A missing hook gives an empty path and so counts as cancelled. Nothing has been written by
    // this function up to here, so cancelling leaves the files of the previous run in place.
    const fs::path folder = hooks.choose_folder ? hooks.choose_folder() : fs::path();
    if (folder.empty()) {
        out.status = AlgaeRunStatus::Cancelled;
        out.reason = "no report folder";
        return out;
    }

    const fs::path record_path = algae_record_path();
    const fs::path hand_off = algae_hand_off_path();
    try {
        write_algae_record(form, record_path);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Study record not written: {}", e.what());
        return refuse({MessageKind::Error, "File Error",
                       "The study information could not be saved:\n" + record_path.string() + "\n\n" + e.what() +
                           "\n\nNo report was built."},
                      AlgaeRunStatus::Failed);
    }
    // The record is already saved at this point, so a failure here leaves the new record beside
    // whatever hand-off file exists.
    try {
        write_biomass_hand_off(sheet, hand_off);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Hand-off file not written: {}", e.what());
        return refuse({MessageKind::Error, "File Error",
                       "The algae data could not be written for the analysis:\n" + hand_off.string() + "\n\n" +
                           e.what() + "\n\nNo report was built."},
                      AlgaeRunStatus::Failed);
    }

    AlgaeStudyRecord record;
    table::Table biomass;
    try {
        record = read_algae_record(record_path);
        biomass = read_biomass_hand_off(hand_off);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Data Load Error: {}", e.what());
        return refuse({MessageKind::Error, "Data Load Error", std::string("Failed to load required data files:\n") + e.what()},
                      AlgaeRunStatus::Failed);
    }

    // The lambda holds `record`, `biomass` and `n_boot` by reference. That works because the call
    // hands back the finished outcome, so these locals outlive the work.
    feedback.progress(10, "Analysing the algae data...");
    // The fits and the bootstrap run on a worker while the window stays
    // responsive, as the report's build does.
    AlgaeAnalysisOutcome analysed = run_report_build_for([&] { return analyse_algae(record, biomass, n_boot); });
    if (!analysed.analysis) {
        // The user sees every notice, but only the last one becomes the reason; with no notices
        // the reason stays empty.
        for (const auto& n : analysed.notices)
            tell(feedback, n);
        out.status = AlgaeRunStatus::Refused;
        out.reason = analysed.notices.empty() ? std::string() : analysed.notices.back().text;
        return out;
    }
    // Stored before the writer is looked up, so that a run without a writer can still return its
    // results. The path set next is only the intended one: the status tells whether the file was
    // produced.
    out.analysis = std::move(analysed.analysis);
    out.report = folder / algae_report_file_name(form.study, format);

    // Looked up before the earlier report is cleared, so a missing writer does not cost the user
    // the old file.
    const AlgaeReportEntry entry = algae_report_entry(format);
    if (!entry) {
        OST_LOG_ERROR(log(), "No {} report module for the algae analysis.", format);
        return refuse({MessageKind::Error, "Module Missing",
                       "The algae report module is not available in " + format +
                           " format. The analysis was computed, but no report was written."},
                      AlgaeRunStatus::ModuleMissing);
    }
    const bool cleared = hooks.clear_old_report
                             ? hooks.clear_old_report(out.report, format)
                             : (format == "Word" ? delete_existing_word_report(out.report)
                                                 : delete_existing_report(out.report));
    // No notice here, unlike the other failures, because the step that clears the file has already
    // told the user.
    if (!cleared) {
        out.status = AlgaeRunStatus::Failed;
        out.reason = "an earlier report of that name is open in another program";
        return out;
    }
    try {
        // The error code keeps a failed folder creation from throwing; it then shows up as a
        // report that cannot be saved.
        std::error_code ec;
        fs::create_directories(out.report.parent_path(), ec);
        feedback.progress(20, "Building the report...");
        const bool saved = entry(*out.analysis, fs::absolute(out.report), feedback);
        // The writer's true is not enough: the file must exist and hold at least one byte. The
        // order matters, since file_size throws for a missing file.
        if (saved && fs::exists(out.report) && fs::file_size(out.report) > 0) {
            out.status = AlgaeRunStatus::Produced;
            if (hooks.open_report)
                hooks.open_report(out.report);
            else
                open_report_file(out.report, nullptr, false);
            return out;
        }
        // Only logged, because a writer reports its own failures through `feedback`.
        OST_LOG_ERROR(log(), "Report generation failed: {} not found or empty.", out.report.string());
        out.status = AlgaeRunStatus::Failed;
        out.reason = "the report was not built";
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Output failed: {} | {}", out.report.string(), e.what());
        return refuse({MessageKind::Error, "File Error",
                       "The report file '" + out.report.filename().string() +
                           "' is already open or protected.\nPlease close the file and try again."},
                      AlgaeRunStatus::Failed);
    }
    return out;
}

}  // namespace ostrivan::algae
