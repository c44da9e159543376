// The main window's ribbon: six tabs, each with a pull-down menu button, an
// icon toolbar and a settings strip; the analysis dispatch, the Help pages
// and the About box.

#include "shell/app_menu_v4.h"

#include "platform/ini/ini.h"
#include "shell/app_config.h"
#include "shell/app_dialogs.h"
#include "shell/user_interaction.h"
#include "sheet/app_launchers.h"
#include "sheet/app_spreadsheet_v1.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <system_error>

namespace ostrivan {

namespace fs = std::filesystem;

// ---- help links ---------------------------------------------------------------------

namespace {
// Turns one optional setting into a link, with the built-in one as the way out. An absent key
// gives the fallback silently; a present but unusable value also logs a warning, so a typing
// mistake in the settings file can be found. Only http and https addresses with a host pass: a
// bare host name parses as a relative path with an empty scheme and is refused, as is a file
// address.
QUrl checked_url(const std::optional<std::string>& text, const QUrl& fallback, const char* key)
{
    if (!text)
        return fallback;
    // Outer blanks are trimmed first, since strict parsing marks malformed text as invalid instead
    // of repairing it.
    QUrl url(QString::fromStdString(*text).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "https" || scheme == "http") && !url.host().isEmpty())
        return url;
    OST_LOG_WARNING(general_logger(), "Ignoring settings.ini [help] {}: not a web address: {}", key, *text);
    return fallback;
}
}  // namespace

// Starts from the defaults that HelpLinks carries and replaces them key by key, so one bad address
// does not cost the other. If reading throws, the warning is logged and the links hold whatever
// had been set up to that point. The caller gets a full set in each case and needs no error
// handling.
HelpLinks load_help_links(const fs::path& ini_file)
{
    HelpLinks links;
    std::error_code ec;
    // The error_code form keeps a path that cannot be examined from throwing here, outside the try
    // block; it then counts as no file, and the defaults are returned without a log entry.
    if (!fs::is_regular_file(ini_file, ec))
        return links;
    try {
        ini::Document doc = ini::Document::read_file(ini_file);
        links.tutorials = checked_url(doc.get("help", "tutorials_url"), links.tutorials, "tutorials_url");
        links.homepage = checked_url(doc.get("help", "homepage_url"), links.homepage, "homepage_url");
    } catch (const std::exception& e) {
        OST_LOG_WARNING(general_logger(), "Could not read {}: {}", ini_file.string(), e.what());
    }
    return links;
}

// The Help commands call this on each click, so an edited settings file takes effect without a
// restart.
HelpLinks load_help_links()
{
    return load_help_links(resource_path("hesk/app_support/settings.ini"));
}

// Strips the two-digit sort prefix from a menu key: "10Exit" becomes "Exit". Exactly two digits
// go, so a three-digit prefix would leave its last digit in the label, and a key without the
// prefix is shown as it stands.
QString menu_label(const QString& key)
{
    if (key.size() >= 2 && key[0].isDigit() && key[1].isDigit())
        return key.mid(2);
    return key;
}

// ---- tables -----------------------------------------------------------------------------

namespace {
// Looks up with find rather than the index operator, so an unknown key adds nothing to the map.
// The null pixmap returned instead makes add_toolbar_buttons leave that button out.
QPixmap image_of(const std::map<QString, QPixmap>& images, const char* key)
{
    auto it = images.find(key);
    return it == images.end() ? QPixmap() : it->second;
}
}  // namespace

// The key carries both position and label: build_pulldown_menu walks the map in text order, then
// menu_label cuts the number off. Numbers need their leading zero, or "10Exit" would sort before
// "2...". Separators have an empty command and need distinct numbers too, as equal keys would
// merge into one entry. The open command passes true to loadStudy where the toolbar passes false,
// so the two are not interchangeable.
MenuItems HESK::file_menu_items()
{
    return {
        {"01Open Ostrivan Data", {[this] { loadStudy({}, true); }}},
        {"02Save As Ostrivan Data", {[this] { saveasStudy(); }}},
        {"03sep", {}},
        {"04Open Excel Data", {[this] { importExcel({}, true); }}},
        {"05Save As Excel Data", {[this] { exportExcel(); }}},
        {"06sep", {}},
        {"07Open CSV Data", {[this] { importCSV(); }}},
        {"08Save As CSV Data", {[this] { exportCSV(); }}},
        {"09sep", {}},
        {"10Exit", {[this] { request_exit(); }}},
    };
}

// The strings given to createData select the kind of sheet and are repeated in
// enter_data_toolbar_items; change both lists together, or the menu and the icon for one kind will
// drift apart.
MenuItems HESK::enter_data_menu_items()
{
    return {
        {"01Range-Finding Test Data", {[this] { createData("range_finding"); }}},
        {"02sep", {}},
        {"03Count Data (Ex: OECD TG 471, 490 ...)", {[this] { createData("count"); }}},
        {"04sep", {}},
        {"05Quantal Data (Ex: OECD TG 202, 203, 473, 474, 487...)", {[this] { createData("quantal"); }}},
        {"06sep", {}},
        {"07Quantitative/Continuous Data (Ex: OECD TG 211, 489...)", {[this] { createData("quantitative"); }}},
        {"08sep", {}},
        {"09Algae and Cyanobacteria, Growth Inhibition Test Data", {[this] { createData("algae"); }}},
        {"10sep", {}},
    };
}

// These commands are the same member calls as in data_sheet_menu_toolbar_items. The lambdas hold
// only the window pointer, so the sheet acted on is settled when the command runs, not when the
// menu is built.
MenuItems HESK::data_sheet_menu_items()
{
    return {
        {"01Add Data Sheet", {[this] { addSheet(); }}},
        {"02sep", {}},
        {"03Remove Data Sheet", {[this] { deleteSheet(); }}},
        {"04sep", {}},
        {"05Copy Data Sheet", {[this] { copySheet(); }}},
        {"06sep", {}},
        {"07Rename Data Sheet", {[this] { renameSheet(); }}},
    };
}

// The string handed to _call is a lookup key for launchers_ and, if nothing is registered there,
// the name passed to launch_analysis. It is compared with case, so the capital H of
// "HypothesisEstimation" matters.
MenuItems HESK::endpoint_menu_items()
{
    return {
        {"01Definitive Test Concentration Selection", {[this] { _call("definitiveEstimation"); }}},
        {"02sep", {}},
        {"03Point Estimates (LCx, ECx, LDx, ICx)", {[this] { _call("pointEstimation"); }}},
        {"04sep", {}},
        {"05Hypothesis Tests (NOEC, LOEC)", {[this] { _call("HypothesisEstimation"); }}},
        {"06sep", {}},
        {"07Algae Growth Inhibition Test", {[this] { _call("algaeEstimation"); }}},
    };
}

// The names follow the same rule as in endpoint_menu_items: the text after the number may be
// reworded freely, but the string given to _call must match the one used with set_launcher.
MenuItems HESK::statistics_menu_items()
{
    return {
        {"01Frequency Analysis (Fisher's Exact/Chi-square)", {[this] { _call("frequency_analysis"); }}},
        {"02sep", {}},
        {"03Trend Analysis (CA, JT, Linear Contrast F-test)", {[this] { _call("trend_analysis"); }}},
        {"04sep", {}},
        {"05Two-Group Comparison (T-test, Mann-Whitney U, ...)", {[this] { _call("two_group_comparison"); }}},
        {"06sep", {}},
        {"07Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)", {[this] { _call("multi_group_comparison"); }}},
    };
}

// The dialog pointer that about() returns is dropped here; the box deletes itself when closed, so
// nothing leaks.
MenuItems HESK::help_menu_items()
{
    return {
        {"01Ostrivan Tutorials", {[this] { manual_run(); }}},
        {"02sep", {}},
        {"03Visit Homepage", {[this] { online_documentation(); }}},
        {"04sep", {}},
        {"05Check for Updates..", {[this] { install_updates(); }}},
        {"06sep", {}},
        {"07About", {[this] { about(); }}},
    };
}

// Unlike the menus, a toolbar shows its entries in the order written, so no number is needed and
// separators may repeat. The entry with empty fields and a final true is the separator. The
// pixmaps are copied out of images_ when the list is built, so _load_image_resources has to run
// before the ribbon is created.
ToolbarItems HESK::file_toolbar_items()
{
    return {
        // The toolbar's open button asks to save only once the file was read.
        {"Open Ostrivan", [this] { loadStudy({}, false); }, image_of(images_, "open_osv"), "Open Ostrivan Data"},
        {"Open Excel", [this] { importExcel({}, true); }, image_of(images_, "open_excel"), "Open Excel Data"},
        {"Open CSV", [this] { importCSV(); }, image_of(images_, "open_csv"), "Open CSV Data"},
        {{}, {}, {}, {}, true},
        {"Save As Ostrivan", [this] { saveasStudy(); }, image_of(images_, "save_osv"), "Save as Ostrivan"},
        {"Save As Excel", [this] { exportExcel(); }, image_of(images_, "save_excel"), "Save As Excel"},
        {"Save As CSV", [this] { exportCSV(); }, image_of(images_, "save_csv"), "Save As CSV"},
    };
}

// The image keys must match those in toolbar_icon_files; a misspelt one raises no error, its
// button is just absent.
ToolbarItems HESK::enter_data_toolbar_items()
{
    return {
        {"Range-Finding Test Data", [this] { createData("range_finding"); }, image_of(images_, "create_range_finding"),
         "Range-Finding Test Data"},
        {"Count Data", [this] { createData("count"); }, image_of(images_, "create_count"), "Count Data"},
        {"Quantal Data", [this] { createData("quantal"); }, image_of(images_, "create_quantal"), "Quantal Data"},
        {"Quantitative/Continuous Data", [this] { createData("quantitative"); },
         image_of(images_, "create_quantitative"), "Quantitative/Continuous Data"},
        {"Algae Test Data", [this] { createData("algae"); }, image_of(images_, "create_algae"),
         "Algae & Cyanobacteria Test Data"},
    };
}

// Offers the four sheet commands of the matching menu; a command added there does not appear here
// by itself.
ToolbarItems HESK::data_sheet_menu_toolbar_items()
{
    return {
        {"Add Sheet", [this] { addSheet(); }, image_of(images_, "add_sheet"), "Add Data Sheet"},
        {"Remove Sheet", [this] { deleteSheet(); }, image_of(images_, "remove_sheet"), "Remove Data Sheet"},
        {"Copy Sheet", [this] { copySheet(); }, image_of(images_, "copy_sheet"), "Copy Data Sheet"},
        {"Rename Sheet", [this] { renameSheet(); }, image_of(images_, "rename_sheet"), "Rename Data Sheet"},
    };
}

// Image keys and analysis names are separate vocabularies: "point" finds the icon while
// "pointEstimation" finds the launcher.
ToolbarItems HESK::endpoint_toolbar_items()
{
    return {
        {"Definitive Test", [this] { _call("definitiveEstimation"); }, image_of(images_, "definitive_test"),
         "Definitive Conc. Setting"},
        {"Point Estimates", [this] { _call("pointEstimation"); }, image_of(images_, "point"), "Point Estimation"},
        {"Hypothesis Tests", [this] { _call("HypothesisEstimation"); }, image_of(images_, "hypothesis"),
         "Hypothesis Tests"},
        {"Algae Estimates", [this] { _call("algaeEstimation"); }, image_of(images_, "algae_analysis"),
         "Algae & Cyanobacteria Growth Inhibition Estimation"},
    };
}

// The first text of an entry becomes the button's object name, not a visible caption; what the
// user reads is the last text, shown as the tooltip.
ToolbarItems HESK::statistics_toolbar_items()
{
    return {
        {"Frequency Analysis", [this] { _call("frequency_analysis"); }, image_of(images_, "freq_comp"),
         "Frequency Analysis (Fisher's Exact/Chi-square)"},
        {"Trend Analysis", [this] { _call("trend_analysis"); }, image_of(images_, "trend"),
         "Trend Analysis (CA, JT, Linear Contrast F-test)"},
        {"Two-Group Comparison", [this] { _call("two_group_comparison"); }, image_of(images_, "two_group"),
         "Two-Group Comparison (t-test, Mann-Whitney U, ...)"},
        {"Multi-Group Comparison", [this] { _call("multi_group_comparison"); }, image_of(images_, "multi_group"),
         "Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)"},
    };
}

// The keys "homepage" and "updates" stand for files with other names, visit_homepage.png and
// check_updates.png; toolbar_icon_files holds the mapping.
ToolbarItems HESK::help_toolbar_items()
{
    return {
        {"Tutorials", [this] { manual_run(); }, image_of(images_, "manual"), "Ostrivan Tutorials"},
        {"Homepage", [this] { online_documentation(); }, image_of(images_, "homepage"), "Visit Homepage"},
        {"Check for Updates", [this] { install_updates(); }, image_of(images_, "updates"), "Check for Updates..."},
        {"About", [this] { about(); }, image_of(images_, "about"), "About"},
    };
}

// ---- building -------------------------------------------------------------------------------

void HESK::setup_tabbed_interface()
{
    // A second call would otherwise add another ribbon above the first and overwrite the tab
    // entries that preference_strips reads.
    if (notebook_)
        return;
    notebook_ = new QTabWidget(centralWidget());
    notebook_->setObjectName("notebook");
    // The Maximum policy caps the ribbon at its preferred height, so spare vertical room goes to
    // the workbook below it.
    notebook_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // The ribbon never widens the window beyond its start-up size; on a
    // narrow window its right end is cut off.
    notebook_->setMinimumWidth(1);
    const QString style = "QTabBar::tab { padding: 5px 10px; font-family: Helvetica; font-size: 9pt; }"
                          "QTabBar::tab:selected { background: lightgray; }"
                          "QTabBar::tab:hover { background: lightblue; }";
    notebook_->setStyleSheet(style);
    // The workbook's sheet tabs share the ribbon's style; nb_ exists since the constructor, so no
    // check is needed.
    nb_->setStyleSheet(style);
    auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout());
    // Index 0 puts the ribbon above the workbook even if setupTS had already placed the splitter.
    // Stretch 0 against the splitter's 1 leaves the extra height to the sheets.
    layout->insertWidget(0, notebook_, 0);

    // Functions are passed instead of finished lists because the two are used at different times:
    // the menu function is kept and run on each click, the toolbar function once, inside
    // create_tab.
    create_tab("File", [this] { return file_menu_items(); }, [this] { return file_toolbar_items(); });
    create_tab("Create Data Sheet", [this] { return enter_data_menu_items(); },
               [this] { return enter_data_toolbar_items(); });
    create_tab("Data Sheet Utility", [this] { return data_sheet_menu_items(); },
               [this] { return data_sheet_menu_toolbar_items(); });
    create_tab("Endpoint Analysis", [this] { return endpoint_menu_items(); },
               [this] { return endpoint_toolbar_items(); });
    create_tab("Statistical Analysis", [this] { return statistics_menu_items(); },
               [this] { return statistics_toolbar_items(); });
    create_tab("Help", [this] { return help_menu_items(); }, [this] { return help_toolbar_items(); });
}

// Sets the font on the tab bars of both the ribbon and the workbook. setup_main_window calls it
// after applyStyles; the ribbon is checked because it is created later than nb_.
void HESK::set_tab_styles()
{
    // The selected tab's label is not bold: one font in every state.
    QFont f("Helvetica", 9);
    f.setBold(false);
    if (notebook_)
        notebook_->tabBar()->setFont(f);
    nb_->tabBar()->setFont(f);
}

// Builds one ribbon page: a top row with the menu button and the toolbar, and below it the
// settings strip. The name serves as caption, as part of the object name and as key in tabs_dict_,
// so two tabs must not share it.
void HESK::create_tab(const QString& tab_name, std::function<MenuItems()> menu_items_func,
                      std::function<ToolbarItems()> toolbar_items_func)
{
    // Created without a parent, because addTab takes the page over and the notebook then owns it
    // with its contents.
    auto* tab = new QWidget;
    tab->setObjectName("tab_" + tab_name);
    notebook_->addTab(tab, tab_name);
    tabs_dict_[tab_name] = tab;

    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    column->addLayout(top);

    auto* button = new QPushButton(tab_name + "  \u25BC", tab);
    button->setObjectName("menu_button");
    // A common minimum of about thirty average characters keeps the menu buttons of short and long
    // tab names alike in width, so the toolbars start at nearly the same place.
    button->setMinimumWidth(button->fontMetrics().averageCharWidth() * 30);
    button->setContentsMargins(5, 5, 5, 5);
    top->addWidget(button, 0);
    // The lambda captures the name and the function by value, since both parameters are gone by
    // the time the button is clicked.
    connect(button, &QPushButton::clicked, this,
            [this, button, tab_name, menu_items_func] { show_pulldown_menu(button, tab_name, menu_items_func); });

    auto* toolbar = new QFrame(tab);
    toolbar->setObjectName("toolbar");
    // The layout must exist before add_toolbar_buttons runs, as that method fetches it from the
    // frame.
    auto* tl = new QHBoxLayout(toolbar);
    tl->setContentsMargins(2, 2, 2, 2);
    tl->setSpacing(4);
    top->addWidget(toolbar, 1);
    add_toolbar_buttons(toolbar, toolbar_items_func());
    // Added after the buttons, the stretch takes the free width on the right and keeps them packed
    // to the left.
    tl->addStretch(1);

    auto* holder = new QFrame(tab);
    holder->setObjectName("strip_frame");
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 5, 0, 5);
    // Each tab gets its own strip, but the strips share the window's options_ through the pointer.
    // A change comes back through the callback to apply_preferences, which updates the current
    // sheet and saves.
    auto* strip = new PreferencesDialog(holder, &options_, nullptr,
                                        [this](const SettingMap& o) { apply_preferences(o); });
    strip->setObjectName("preferences");
    hl->addWidget(strip);
    column->addWidget(holder, 1);
}

// Turns a key-sorted item map into a menu owned by the given parent. What the key ends with
// decides first: anything ending in "sep" becomes a separator, so a real command's label must not
// end that way.
QMenu* HESK::build_pulldown_menu(const MenuItems& items, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setTearOffEnabled(false);
    applyStyle(menu);
    for (const auto& [key, entry] : items) {  // std::map: sorted as text
        if (key.endsWith("sep")) {
            menu->addSeparator();
            continue;
        }
        // An entry with no command is left out rather than shown as an item that would call an
        // empty function.
        if (!entry.cmd)
            continue;
        QAction* action = menu->addAction(menu_label(key));
        // The command is copied into the connection because the item map is usually a temporary
        // that is gone before the user picks something.
        auto cmd = entry.cmd;
        connect(action, &QAction::triggered, this, [cmd] { cmd(); });
    }
    return menu;
}

// Rebuilds the menu from its function on each click and retires the one before. The window is the
// menu's parent, while the button only supplies the position.
void HESK::show_pulldown_menu(QWidget* caller_widget, const QString& category,
                              const std::function<MenuItems()>& menu_items_func)
{
    if (pulldown_)
        pulldown_->deleteLater();
    QMenu* menu = build_pulldown_menu(menu_items_func(), this);
    menu->setObjectName("pulldown_" + category);
    // Closing the menu deletes it; without this each click would leave one more menu attached to
    // the window until exit.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    pulldown_ = menu;
    // popup returns at once instead of waiting for a choice. The point is the button's lower left
    // corner: for a button 28 pixels high, (0, 28) in its own coordinates.
    menu->popup(caller_widget->mapToGlobal(QPoint(0, caller_widget->height())));
}

// Fills a frame whose layout must already be a QHBoxLayout, appending separators and buttons in
// list order.
void HESK::add_toolbar_buttons(QWidget* frame, const ToolbarItems& items)
{
    auto* layout = qobject_cast<QHBoxLayout*>(frame->layout());
    for (const auto& item : items) {
        if (item.separator) {
            auto* line = new QFrame(frame);
            line->setObjectName("toolbar_separator");
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
            continue;
        }
        if (item.img.isNull() || !item.cmd)
            continue;  // a missing icon leaves its button out; the menu keeps the command
        auto* button = new QToolButton(frame);
        button->setObjectName(item.name);
        button->setIcon(QIcon(item.img));
        // Matches the 30 x 30 size to which _load_image_resources scales the pictures; change both
        // together, or the icons will be shrunk or sit small in their buttons.
        button->setIconSize(QSize(30, 30));
        button->setAutoRaise(true);
        button->setStyleSheet("QToolButton { font-family: Helvetica; font-size: 9pt; }"
                              "QToolButton:hover { background: lightblue; }");
        if (!item.tooltip.isEmpty())
            ToolTip::createToolTip(button, item.tooltip);  // the program's yellow hint, as on every other button
        // The connection keeps its own copy, as the item list passed by create_tab lives only for
        // that one call.
        auto cmd = item.cmd;
        connect(button, &QToolButton::clicked, this, [cmd] { cmd(); });
        layout->addWidget(button);
    }
}

// Collects the strips by searching the pages in tabs_dict_, so no second list has to be kept up to
// date. The result follows that container's order, not necessarily the order of the tabs, and is
// empty before the ribbon is built.
std::vector<PreferencesDialog*> HESK::preference_strips() const
{
    std::vector<PreferencesDialog*> out;
    for (const auto& [name, tab] : tabs_dict_)
        if (auto* strip = tab->findChild<PreferencesDialog*>())
            out.push_back(strip);
    return out;
}

// ---- commands ---------------------------------------------------------------------------------

void HESK::set_launcher(const std::string& name, std::function<void(SpreadSheet&)> launcher)
{
    // Registering a name again replaces its launcher. Registering an empty function restores the
    // standard route, since _call tests the stored function before using it.
    launchers_[name] = std::move(launcher);
}

// Runs an analysis on the current sheet, preferring a launcher registered under that name over
// launch_analysis. With no current sheet the command does nothing and shows no message.
void HESK::_call(const std::string& launcher)
{
    SpreadSheet* table = getCurrentData();
    if (!table)
        return;
    auto it = launchers_.find(launcher);
    if (it != launchers_.end() && it->second) {
        it->second(*table);
        return;
    }
    // The sheet opens the analysis on itself; one whose dialog is not part
    // of this build says so.
    launch_analysis(*table, launcher);
}

// Sends the address to url_opener_ if one is set, and otherwise to the desktop's browser. The log
// entry is written before the attempt, so it does not prove that a page opened.
bool HESK::open_url(const QUrl& url)
{
    OST_LOG_INFO(general_logger(), "Opening {}", url.toString().toStdString());
    if (url_opener_)
        return url_opener_(url);
    return QDesktopServices::openUrl(url);  // a failure is not reported
}

void HESK::manual_run()
{
    online_manual();
}

void HESK::online_manual()
{
    open_url(load_help_links().tutorials);
}

void HESK::online_documentation()
{
    open_url(load_help_links().homepage);
}

// Shows the box and returns at once; application modality blocks the other windows, not this call.
// Because the box deletes itself on closing, the returned pointer must not be kept beyond that.
QDialog* HESK::about()
{
    auto* box = new QDialog(this);
    box->setObjectName("about");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle("About Ostrivan");
    set_icon(box);
    box->setWindowModality(Qt::ApplicationModal);
    // The background colour is unset until the splash or setup_main_window has applied the styles;
    // until then the box keeps the default palette.
    if (bg_.isValid()) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, bg_);
        box->setPalette(pal);
        box->setAutoFillBackground(true);
    }
    auto* layout = new QVBoxLayout(box);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    const fs::path logo = resource_path("hesk/resources/logo.png");
    std::error_code ec;
    // Without a logo file the box shows the version alone. The text "Ostrivan" stands in only when
    // the file exists but yields no usable picture.
    if (fs::exists(logo, ec)) {
        QImageReader reader(QString::fromStdString(logo.string()));
        QImage image = reader.read();
        auto* label = new QLabel(box);
        label->setObjectName("about_logo");
        label->setAlignment(Qt::AlignCenter);
        // The picture is halved with integer division, 301 x 121 giving 150 x 60. A side of 1
        // would become 0 and leave an empty image, hence the lower limit of 2.
        if (!image.isNull() && image.width() >= 2 && image.height() >= 2) {
            label->setPixmap(QPixmap::fromImage(
                image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            label->setContentsMargins(5, 15, 5, 15);
        } else {
            OST_LOG_ERROR(general_logger(), "Logo resizing failed in About: {}",
                          reader.errorString().toStdString());
            QFont f("Helvetica", 20);
            f.setBold(true);
            label->setFont(f);
            label->setText("Ostrivan");
            label->setContentsMargins(0, 10, 0, 10);
        }
        layout->addWidget(label);
    }
    auto* version = new QLabel(QString("Version: ") + APP_VERSION, box);
    version->setObjectName("about_version");
    version->setFont(QFont("Helvetica", 10));
    version->setAlignment(Qt::AlignCenter);
    version->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(version);

    center_window(box, 500, 450);
    // Repeats the size given to center_window; with different numbers the box would end up off
    // centre.
    box->setFixedSize(500, 450);
    box->show();
    return box;
}

// Called by the settings strips with the complete map, which replaces options_ as a whole, so a
// key missing from it is lost. The strips' pointer stays good because the object is assigned to,
// not exchanged. The options are saved even with no sheet open.
void HESK::apply_preferences(const SettingMap& updated_options)
{
    options_ = updated_options;
    if (currenttable_)
        apply_options(options_, *currenttable_);
    saveAppOptions();
}

}  // namespace ostrivan
