/*
 * Supplies the parts of an analysis run that need Qt: a progress bar on the main window, a bundle
 * of services and two modal notices. The bar is handed out behind the RunProgress interface, and
 * its raw pointer can then go into the services together with the feedback, the logger and two
 * callbacks. The notices take a separate path: a kind selects a text record, the builder turns
 * that record into a dialog, and the two public functions run the dialog to its end and delete it.
 */
#include "comparison/analysis_driver_ui.h"

#include "shell/app_dialogs.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrivan::comparison {

namespace {

// Adapts ProgressManager to RunProgress, converting the text from std::string to QString. bar()
// gives initialize_progress_manager the concrete manager, on which it calls start() before the
// object leaves as a plain RunProgress.
class MainWindowProgress final : public RunProgress {
public:
    explicit MainWindowProgress(QWidget* main_window) : bar_(main_window, "top") {}
    void update(double percent, const std::string& text) override
    {
        bar_.update(percent, QString::fromStdString(text));
    }
    void stop() override { bar_.stop(); }
    ProgressManager& bar() { return bar_; }

private:
    ProgressManager bar_;
};

// One entry of body is one printed line. The window gets a fixed width and height in pixels, so a
// longer text needs a larger height here as well.
struct NoticeText {
    const char* title;
    const char* heading;
    int width, height;
    QStringList body;
};

// The returned reference stays valid for the whole program, because the records are function-local
// statics built on the first call. A kind other than Quantal gets the frequency text.
const NoticeText& notice_text(DataTypeNotice kind)
{
    static const NoticeText quantal = {
        "Important Notice: Quantal Data Detected",
        "QUANTAL DATA ANALYSIS NOTICE",
        450,
        550,
        {"Your data has been identified as Quantal Data.",
         "",
         "Depending on the study type:",
         "",
         "  \u2022 Ecotoxicity Tests (OECD TG 201, 202, 203):",
         "    \u2192 Frequency Analysis apply.",
         "    \u2192 Proportion-based multiple comparison",
         "      is recommended.",
         "      (OECD Series No. 54, 2006)",
         "",
         "  \u2022 Genotoxicity Tests",
         "    (OECD TG 474 Micronucleus, etc.):",
         "    \u2192 Frequency Analysis apply.",
         "      (OECD TG 474; ICH S2(R1), 2011)",
         "",
         "  \u2022 Repeated Dose Toxicity",
         "    (Tumor/Lesion incidence):",
         "    \u2192 Trend Analysis or Frequency Analysis",
         "      may be more appropriate.",
         "",
         "Please use the 'Frequency Analysis' method.",
         "",
         "Thank you!"}};
    static const NoticeText frequency = {
        "Important Notice: Count or Quantitative Data Detected",
        "INAPPROPRIATE DATA TYPE DETECTED",
        400,
        430,
        {"Your data is identified as Count or Continuous Data.",
         "",
         "Applying Frequency Analysis (Fisher/Chi-square) to this data",
         "is NOT recommended for the following reasons:",
         "",
         " 1. Information Loss:",
         "    Converting magnitude to binary (0/1) hides toxicological",
         "    variability and reduces statistical power.",
         "",
         " 2. Regulatory Guidelines (OECD No. 54):",
         "    Using Frequency Analysis for these data can lead to",
         "    False Negative (Type II error) results.",
         "",
         "Please use 'Two-Group or Multi-Group Comparison'",
         "method instead.",
         "",
         "Thank you!"}};
    return kind == DataTypeNotice::Quantal ? quantal : frequency;
}

}  // namespace

std::unique_ptr<RunProgress> initialize_progress_manager(QWidget* main_window,
                                                          const std::shared_ptr<spdlog::logger>& log)
{
    if (!main_window) {
        OST_LOG_ERROR(general_logger(), "No main window for the progress bar; the run goes on without one.");
        return nullptr;
    }
    auto progress = std::make_unique<MainWindowProgress>(main_window);
    progress->bar().start("Generating Reports...", 400, 3, "determinate", "right");
    // The bar has already started, so a failure of this first update is logged and the caller
    // still receives the bar. An exception from start() lies outside the try and reaches the
    // caller.
    try {
        progress->update(0, "Initializing analysis...");
    } catch (const std::exception& e) {
        OST_LOG_WARNING(log ? log : general_logger(), "ProgressManager initial update failed: {}", e.what());
    }
    return progress;
}

LoopServices dialog_loop_services(Feedback& feedback, RunProgress* progress,
                                  const std::shared_ptr<spdlog::logger>& log, QWidget* parent)
{
    LoopServices s;
    // The feedback and the progress are borrowed, so both must outlive the returned services; the
    // logger is shared.
    s.feedback = &feedback;
    s.progress = progress;
    s.log = log;
    s.pause = [](int ms) { pause_event_loop(ms); };
    // The parent is captured as a raw pointer, so the widget must still exist whenever a report is
    // opened.
    s.open_report = [parent](const std::filesystem::path& path) { open_report_file(path, parent, false); };
    return s;
}

QDialog* make_data_type_notice(DataTypeNotice kind, QWidget* parent)
{
    const NoticeText& t = notice_text(kind);
    auto* dlg = new QDialog(parent);
    dlg->setObjectName(kind == DataTypeNotice::Quantal ? "quantal_notice" : "frequency_notice");
    dlg->setWindowTitle(t.title);
    dlg->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dlg->setModal(true);
    set_icon(dlg);
    dlg->setFixedSize(t.width, t.height);
    // Layout, labels and button are children of the dialog and go with it. The dialog itself
    // belongs to `parent`; without one the caller has to delete it.
    auto* layout = new QVBoxLayout(dlg);
    layout->setContentsMargins(25, 25, 25, 25);
    auto* heading = new QLabel(t.heading, dlg);
    heading->setObjectName("notice_heading");
    heading->setFont(QFont("Helvetica", 13, QFont::Bold));
    heading->setStyleSheet("color: magenta;");
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(15);
    auto* body = new QLabel(t.body.join('\n'), dlg);
    body->setObjectName("notice_body");
    body->setFont(QFont("Helvetica", 10));
    body->setAlignment(Qt::AlignCenter);
    // The stretch factor of 1 gives the spare height to the body, which keeps the button at the
    // foot of the fixed window.
    layout->addWidget(body, 1);
    layout->addSpacing(20);
    auto* ok = new QPushButton("OK", dlg);
    // The width follows the font: about 15 average characters plus 12 pixels, so a character of 7
    // pixels gives at least 117.
    ok->setMinimumWidth(ok->fontMetrics().averageCharWidth() * 15 + 12);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    center_window(dlg, t.width, t.height);
    return dlg;
}

namespace {
void run_notice(DataTypeNotice kind)
{
    // No parent is passed, so nothing else would free the dialog. exec() blocks in its own event
    // loop until the dialog closes, and the delete can follow directly.
    QDialog* dlg = make_data_type_notice(kind);
    dlg->exec();
    delete dlg;
}
}  // namespace

void show_custom_quantal_notice() { run_notice(DataTypeNotice::Quantal); }
void show_frequency_inappropriate_notice() { run_notice(DataTypeNotice::Frequency); }

}  // namespace ostrivan::comparison
