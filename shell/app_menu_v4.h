#pragma once
// The main window HESK: construction, the splash screen with its progress
// steps, the delayed start-up, the window geometry, the status bar, the
// paned window holding the sheet notebook, bringing the window to the
// front and quitting. The ribbon, the workbook commands, project files and
// the updater are further operations of the same object; their methods are
// declared here so that the modules that build them slot in.

#include "shell/app_dialogs.h"
#include "shell/app_utils.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QLabel;
class QSplitter;
class QStatusBar;
class QTabWidget;

namespace ostrivan {

// Makes every pixel whose red, green and blue are all above 240 fully
// transparent white (255, 255, 255, 0); all other pixels keep their values.
QImage make_near_white_transparent(const QImage& image);

struct WindowGeometry {
    int width = 800;
    int height = 600;
    int x = 0;
    int y = 0;
    // "800x600+560+240"
    QString text() const;
};
// 800 x 600 when the screen is narrower than 1920 or lower than 1200
// pixels, else 1200 x 800, centred (each offset halved, rounded down).
WindowGeometry best_geometry_for_screen(int screen_width, int screen_height);

// The toolbar icons: key and file name below hesk/resources/, in loading
// order.
const std::vector<std::pair<QString, QString>>& toolbar_icon_files();

class HESK : public QMainWindow {
    Q_OBJECT
public:
    // `parent`: when given, the main window is a top-level window over it.
    // The three names are the files named on the command line (empty when
    // not given); the window stays hidden until start-up has finished.
    explicit HESK(QWidget* parent = nullptr, QString studyfile = {}, QString excel = {}, QString csv = {});
    ~HESK() override;

    // Shows the splash, schedules the delayed start-up 100 ms later and runs
    // the event loop until quit(). Returns the program's exit status: 0, or 1
    // when the start-up failed.
    int start();
    // start() without running the event loop (for callers that run it).
    void begin();

    void show_splash_screen();
    void update_progress(int value, const QString& text);
    void setup_main_window(const QString& studyfile, const QString& excel, const QString& csv);
    void setConfigDir();
    void setupTS();
    QString getBestGeometry() const;
    void setGeometry();
    void bring_to_foreground(bool set_focus = true);
    void quit();

    // Workbook operations (filled in by the workbook module).
    virtual void newStudy();
    virtual QWidget* addSheet(const QString& sheetname);
    virtual bool loadProjectstudy(const QString& studyfile);
    virtual bool importExcel(const QString& filename);
    virtual bool importCSVSheet(const QString& filename);
    // Hooks of later modules; they do nothing here.
    virtual void load_options();
    virtual void loadAppOptions();
    virtual void setup_tabbed_interface();
    virtual void set_tab_styles();
    virtual void check_updates_in_background();

    // ---- state, for the modules built on this window and for tests ----
    bool startup_completed() const { return startup_completed_; }
    bool startup_failed() const { return startup_failed_; }
    int exit_status() const { return exit_status_; }
    // Every (per cent, text) pair announced, also when there is no splash.
    const std::vector<std::pair<int, QString>>& progress_history() const { return progress_history_; }
    QWidget* splash() const { return splash_; }
    const QImage& splash_image() const { return img_; }
    ProgressManager* progress_manager() const { return progress_manager_; }
    QStatusBar* status_bar() const { return status_bar_; }
    QLabel* update_label() const { return update_label_; }
    QSplitter* pw() const { return pw_; }
    QTabWidget* nb() const { return nb_; }
    const QString& winsize() const { return winsize_; }
    const std::filesystem::path& configpath() const { return configpath_; }
    const std::filesystem::path& defaultsavedir() const { return defaultsavedir_; }
    QColor bg() const { return bg_; }
    const SettingMap& options() const { return options_; }
    const std::map<QString, QPixmap>& images() const { return images_; }
    // Sheet names in the workbook's order.
    const std::vector<QString>& sheet_names() const { return sheet_order_; }
    QWidget* sheet(const QString& name) const;
    bool projopen() const { return projopen_; }
    // Pauses of the progress steps (20 ms per step, 100 ms at the end);
    // tests may shorten them.
    void set_progress_pauses(int step_ms, int final_ms)
    {
        step_pause_ms_ = step_ms;
        final_pause_ms_ = final_ms;
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void _load_image_resources();
    void _background_import_modules();
    void delayed_initialisation();
    void fail_startup(const std::string& reason);
    void remove_splash();

    QString studyfile_, excel_, csv_;
    SettingMap options_;
    SettingMap appoptions_;
    QWidget* currenttable_ = nullptr;
    QObject* updater_ = nullptr;
    QPointer<ProgressManager> progress_manager_;
    std::filesystem::path configpath_;
    std::filesystem::path defaultsavedir_;
    QPointer<QWidget> splash_;
    QImage img_;
    QColor bg_;
    QStatusBar* status_bar_ = nullptr;
    QLabel* update_label_ = nullptr;
    QSplitter* pw_ = nullptr;
    QTabWidget* nb_ = nullptr;
    QString winsize_;
    std::map<QString, QPixmap> images_;
    std::map<QString, QWidget*> sheets_;
    std::vector<QString> sheet_order_;
    bool projopen_ = false;
    bool startup_completed_ = false;
    bool startup_failed_ = false;
    bool quitting_ = false;
    int exit_status_ = 0;
    int step_pause_ms_ = 20;
    int final_pause_ms_ = 100;
    std::vector<std::pair<int, QString>> progress_history_;
};

}  // namespace ostrivan
