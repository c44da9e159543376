#pragma once
// The main window HESK: construction, the splash screen with its progress
// steps, the delayed start-up, the window geometry, the status bar, the
// paned window holding the sheet notebook, bringing the window to the
// front and quitting; the ribbon of six tabs with its pull-down menus,
// icon toolbars and settings strips (app_menu_ribbon.cpp); the workbook of
// sheets with the Excel and CSV commands (app_menu_workbook.cpp); project
// files and the application options (app_menu_project.cpp); and the
// updater's status-bar side (app_menu_update.cpp).
//
// Everything that asks or tells the user goes through ui(), so tests drive
// the whole window with a ScriptedUserInteraction.

#include "platform/table/table.h"
#include "shell/app_dialogs.h"
#include "shell/app_update_v1.h"
#include "shell/app_utils.h"

#include <QUrl>

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QDialog;
class QLabel;

class QSplitter;
class QStatusBar;
class QTabWidget;

namespace ostrivan {

class SpreadSheet;
class PreferencesDialog;

// The maker's web pages opened from the Help tab. Each can be replaced by
// a key of hesk/app_support/settings.ini, section [help]: tutorials_url,
// homepage_url (http or https addresses only; anything else is ignored
// with a warning and the built-in address is used).
inline constexpr const char* TUTORIALS_URL = "https://ostrivan.example/tutorials";
inline constexpr const char* HOMEPAGE_URL = "https://ostrivan.example/";
struct HelpLinks {
    QUrl tutorials{QString::fromLatin1(TUTORIALS_URL)};
    QUrl homepage{QString::fromLatin1(HOMEPAGE_URL)};
};
HelpLinks load_help_links(const std::filesystem::path& ini_file);
// load_help_links of hesk/app_support/settings.ini below the resource folder.
HelpLinks load_help_links();

// One pull-down menu: keys sorted as text give the order; a key begins with
// a two-digit order prefix that is not shown ("01Open Ostrivan Data"), a
// key ending in "sep" is a separator, an entry without a command is left
// out.
struct MenuEntry {
    std::function<void()> cmd;
};
using MenuItems = std::map<QString, MenuEntry>;
// The label shown for a key: the key without its first two characters when
// both are digits, else the whole key.
QString menu_label(const QString& key);

// One icon toolbar, in button order. An entry with `separator` set is a
// vertical separator; a button is shown only when it has both an image and
// a command.
struct ToolbarEntry {
    QString name;
    std::function<void()> cmd;
    QPixmap img;
    QString tooltip;
    bool separator = false;
};
using ToolbarItems = std::vector<ToolbarEntry>;

// The analysis launchers a sheet offers, by name.
inline const std::vector<std::string>& analysis_launcher_names()
{
    static const std::vector<std::string> names = {
        "definitiveEstimation", "pointEstimation",      "HypothesisEstimation", "algaeEstimation",
        "frequency_analysis",   "trend_analysis",       "two_group_comparison", "multi_group_comparison"};
    return names;
}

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

    // ---- workbook (app_menu_workbook.cpp) ----
    // A new workbook: closes the open one first (asking to save; false and
    // nothing changed when the user cancels), then adds the given sheets in
    // the sorted order of their names (none: one empty "Sheet1"), sets the
    // file name and the title and marks the workbook open.
    struct SheetData {
        QString name;
        table::Table table;
        std::optional<SettingMap> meta;  // the sheet's stored settings
    };
    bool newStudy(const std::vector<SheetData>* data = nullptr, const QString& filename = {});
    // Closes the open workbook after "Save this study?": true (saved),
    // false (not saved, or no workbook open), nothing (cancelled, or the
    // save did not happen; the workbook then stays as it was).
    std::optional<bool> closeStudy();
    // Adds a sheet; asks for the name when none is given. Returns the name,
    // or nothing when no sheet was added.
    std::optional<QString> addSheet(std::optional<QString> sheetname = std::nullopt,
                                    std::optional<table::Table> df = std::nullopt,
                                    const SettingMap* meta = nullptr, bool select = false);
    // The name "Add Data Sheet" proposes: "Sheet" and the number of tabs
    // plus one, counting on while that name is taken.
    std::optional<QString> propose_sheet_name() const;
    void deleteSheet();
    void copySheet();
    void renameSheet();
    SpreadSheet* getCurrentTable() const;
    std::optional<QString> getCurrentSheet() const;
    SpreadSheet* getCurrentData() const { return getCurrentTable(); }
    // Import commands; with no file name they ask for one. True when a
    // sheet was added.
    bool importExcel(const QString& filename = {}, bool asksave = true);
    bool importCSV(const QString& filename = {});
    // The current sheet's table to an Excel workbook or a CSV file (asks
    // for the file). True when written.
    bool exportExcel(const QString& filename = {});
    bool exportCSV(const QString& filename = {});
    // Start-up loads of the files named on the command line.
    virtual bool loadProjectstudy(const QString& studyfile);
    virtual bool importCSVSheet(const QString& filename);
    // The sheet whose settings the strip's "Apply" changes (the one added
    // last); nullptr once that sheet was removed.
    SpreadSheet* currenttable() const { return currenttable_; }
    const QString& filename() const { return filename_; }

    // ---- project files and options (app_menu_project.cpp) ----
    bool saveasStudy();
    bool saveStudy(const QString& filename = {});
    bool doSaveStudy(const QString& filename);
    // The sheet's stored settings, and putting them back (the font style
    // always comes back normal).
    SettingMap saveMeta(const SpreadSheet& table) const;
    void loadMeta(SpreadSheet& table, const SettingMap& meta);
    bool loadStudy(const QString& filename = {}, bool asksave = true);
    virtual void load_options();
    virtual void loadAppOptions();
    void saveAppOptions();
    const std::vector<std::string>& recent_files() const { return recent_; }

    // ---- ribbon (app_menu_ribbon.cpp) ----
    virtual void setup_tabbed_interface();
    virtual void set_tab_styles();
    void create_tab(const QString& tab_name, std::function<MenuItems()> menu_items_func,
                    std::function<ToolbarItems()> toolbar_items_func);
    // Builds the pull-down of a table (also what the tab's button shows).
    QMenu* build_pulldown_menu(const MenuItems& items, QWidget* parent);
    void show_pulldown_menu(QWidget* caller_widget, const QString& category,
                            const std::function<MenuItems()>& menu_items_func);
    void add_toolbar_buttons(QWidget* frame, const ToolbarItems& items);
    MenuItems file_menu_items();
    MenuItems enter_data_menu_items();
    MenuItems data_sheet_menu_items();
    MenuItems endpoint_menu_items();
    MenuItems statistics_menu_items();
    MenuItems help_menu_items();
    ToolbarItems file_toolbar_items();
    ToolbarItems enter_data_toolbar_items();
    ToolbarItems data_sheet_menu_toolbar_items();
    ToolbarItems endpoint_toolbar_items();
    ToolbarItems statistics_toolbar_items();
    ToolbarItems help_toolbar_items();
    // Dispatches an analysis command to the current sheet's launcher
    // (launch_analysis); nothing happens without a sheet.
    void _call(const std::string& launcher);
    // Replaces the launcher of an analysis (called with the current sheet).
    void set_launcher(const std::string& name, std::function<void(SpreadSheet&)> launcher);
    // "Create Data Sheet": closes the workbook (asking to save; Cancel ends
    // the command), runs the template dialog of `kind` ("range_finding",
    // "count", "quantal", "quantitative", "algae") and shows the layout it
    // wrote as the only sheet "Sheet1", or an empty workbook and the
    // "Creation Canceled" box.
    virtual void createData(const std::string& kind);
    // Lets `table` import a file of the support folder; `fallback_load`
    // runs when the file is missing. True when either happened.
    bool _load_generated_csv_to_current_table(SpreadSheet* table, const std::string& csv_filename,
                                              const std::function<bool()>& fallback_load,
                                              const std::string& fallback_name);
    void manual_run();
    void online_manual();
    void online_documentation();
    // The About box (application modal; returned so callers may wait for it).
    QDialog* about();
    void apply_preferences(const SettingMap& updated_options);
    // Exit and the window's close control: asks to save an open workbook
    // through closeStudy; Cancel keeps the program running.
    bool request_exit();
    // Opens a web page (QDesktopServices by default; tests record instead).
    void set_url_opener(std::function<bool(const QUrl&)> opener) { url_opener_ = std::move(opener); }
    QTabWidget* notebook() const { return notebook_; }
    const std::map<QString, QWidget*>& tabs_dict() const { return tabs_dict_; }
    // The pull-down shown last (nullptr once it is gone).
    QMenu* pulldown_menu() const { return pulldown_; }
    std::vector<PreferencesDialog*> preference_strips() const;

    // ---- updater (app_menu_update.cpp) ----
    virtual void check_updates_in_background();
    void install_updates();
    UpdateController* update_controller();
    // Replaces the update settings (tests point them at a local server).
    void set_update_settings(UpdateSettings settings);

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
    // Sheet names in the workbook's order (a renamed sheet moves to the end).
    const std::vector<QString>& sheet_names() const { return sheet_order_; }
    // Sheet names in the order of their tabs.
    std::vector<QString> tab_names() const;
    SpreadSheet* sheet(const QString& name) const;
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

    friend class HeskUpdateHost;  // the updater's view of this window
    bool eventFilter(QObject* watched, QEvent* event) override;

    void remove_all_sheets();
    bool open_url(const QUrl& url);


    QString studyfile_, excel_, csv_;
    SettingMap options_;
    SettingMap appoptions_;
    std::vector<std::string> recent_;
    SpreadSheet* currenttable_ = nullptr;
    QString filename_;
    QTabWidget* notebook_ = nullptr;
    std::map<QString, QWidget*> tabs_dict_;
    QPointer<QMenu> pulldown_;
    std::map<std::string, std::function<void(SpreadSheet&)>> launchers_;
    std::function<bool(const QUrl&)> url_opener_;
    std::unique_ptr<UpdateHost> update_host_;
    UpdateController* update_controller_ = nullptr;
    std::optional<UpdateSettings> update_settings_;
    QPointer<ProgressManager> update_progress_;
    std::function<void()> update_click_;
    QLabel* check_label_ = nullptr;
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
    std::map<QString, SpreadSheet*> sheets_;
    std::map<QString, QWidget*> sheetframes_;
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
