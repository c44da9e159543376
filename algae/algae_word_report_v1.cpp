// The Word entries of the algae report, algae_create_word; the report
// itself (Algae_Word_Report = Algae_Report) is in algae_pdf_report_v1.cpp.
#include "algae/algae_report.h"

#include "platform/log/module_log.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

namespace fs = std::filesystem;

namespace ostrivan::algae {

namespace {

std::shared_ptr<spdlog::logger> word_log()
{
    return setup_module_logger("algae_word_report_v1", "algae_word_report_v1.log");
}

}  // namespace

bool algae_create_word(const AlgaeAnalysis& analysis, const fs::path& report_path, Feedback& feedback)
{
    auto log = word_log();
    OST_LOG_INFO(log, "Starting Word report generation: {}", report_path.string());
    // Set by either callback below once it has logged and shown its error, so that the same
    // failure is not logged again at the end.
    bool told = false;
    // The document is built inside the first lambda, so building and saving fail through the same
    // call. The two callbacks separate an error that comes with a text from a save that failed
    // without one.
    const bool saved = save_word_report(
        [&] { return Algae_Word_Report(analysis).build_word(feedback); }, report_path,
        [&](const std::string& error) {
            OST_LOG_ERROR(log, "Word Gen Error: {}", error);
            feedback.notice(MessageKind::Error, "Error", error);
            told = true;
        },
        [&] {
            OST_LOG_ERROR(log, "Word Gen Error: Failed to save the Word report safely.");
            feedback.notice(MessageKind::Error, "Error", "Failed to save the Word report safely.");
            told = true;
        });
    if (saved) {
        feedback.progress(100, "Processing... 100% (Complete)");
        OST_LOG_INFO(log, "Word file saved successfully: {}", report_path.string());
    } else if (!told) {
        // Reached when saving returned false without using a callback; this leaves a trace in the
        // log, but shows the user nothing.
        OST_LOG_ERROR(log, "Word report not saved: {}", report_path.string());
    }
    return saved;
}

// Stand-alone entry that works from the hand-off file instead of an analysis in memory, then opens
// the result. An empty path selects the default document, and the second parameter is ignored.
bool algae_create_word(const std::string& output_path, const std::string& /*header_name*/)
{
    UiFeedback feedback;
    const fs::path out = output_path.empty() ? resource_path("hesk/app_support/algae_report.docx") : fs::path(output_path);
    // The old report goes first, so if loading the analysis then fails, no report remains at that
    // path.
    if (!delete_existing_word_report(out))
        return false;
    const auto analysis = load_algae_analysis(algae_hand_off_path(), feedback);
    if (!analysis)
        return false;
    if (!algae_create_word(*analysis, out, feedback))
        return false;
    open_report_file(out, nullptr, false);
    return true;
}

}  // namespace ostrivan::algae
