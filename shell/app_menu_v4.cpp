/*
 * Runs the main window from construction to exit. The constructor builds only the bare workbook
 * structure; begin() shows the splash and leaves the rest to a timer, which calls
 * delayed_initialisation and through it setup_main_window. That method loads options and images,
 * builds the ribbon, opens the requested data and reports its steps to the splash. An exception on
 * the way ends in fail_startup, which sets a nonzero exit status. Later timers and the close
 * handling consult quitting_ and startup_completed_, so these flags must be set at the right
 * moment.
 */
#include "shell/app_menu_v4.h"

#include "shell/app_dialogs.h"
#include "shell/sheet_notebook.h"
#include "shell/user_interaction.h"
#include "sheet/app_spreadsheet_v1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

namespace ostrivan {

namespace fs = std::filesystem;

// Makes a pixel fully transparent if its red, green and blue all exceed 240: (241, 241, 241) is
// cleared, (240, 255, 255) stays. The source image is not changed.
QImage make_near_white_transparent(const QImage& image)
{
    // Four bytes per pixel are required here, since the loop reads each line as an array of QRgb.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            QRgb p = line[x];
            if (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240)
                line[x] = qRgba(255, 255, 255, 0);
        }
    }
    return out;
}

// Writes width x height + x + y. The plus signs are fixed, so an x of -50 reads "800x600+-50+0".
QString WindowGeometry::text() const
{
    return QString("%1x%2+%3+%4").arg(width).arg(height).arg(x).arg(y);
}

// Picks one of two sizes and centres it. One short side is enough for the small one: 1920 x 1080
// gives 800 x 600 at (560, 240), while 1920 x 1200 gives 1200 x 800 at (360, 200).
WindowGeometry best_geometry_for_screen(int screen_width, int screen_height)
{
    WindowGeometry g;
    if (screen_width < 1920 || screen_height < 1200) {
        g.width = 800;
        g.height = 600;
    } else {
        g.width = 1200;
        g.height = 800;
    }
    // Halves toward minus infinity, where plain division would cut toward zero: -5 gives -3, not
    // -2. It matters only on a screen smaller than the window, where the offset is negative.
    auto floor_half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    g.x = floor_half(screen_width - g.width);
    g.y = floor_half(screen_height - g.height);
    return g;
}

// Pairs the keys that the toolbar lists use with files in the resource folder. The table is built
// once and returned by reference, so it remains valid for the whole run.
const std::vector<std::pair<QString, QString>>& toolbar_icon_files()
{
    static const std::vector<std::pair<QString, QString>> files = {
        {"open_osv", "open_osv.png"},
        {"open_excel", "open_excel.png"},
        {"open_csv", "open_csv.png"},
        {"save_osv", "save_osv.png"},
        {"save_excel", "save_excel.png"},
        {"save_csv", "save_csv.png"},
        {"create_range_finding", "create_range_finding.png"},
        {"create_quantal", "create_quantal.png"},
        {"create_count", "create_count.png"},
        {"create_algae", "create_algae.png"},
        {"create_quantitative", "create_quantitative.png"},
        {"add_sheet", "add_sheet.png"},
        {"remove_sheet", "remove_sheet.png"},
        {"copy_sheet", "copy_sheet.png"},
        {"rename_sheet", "rename_sheet.png"},
        {"definitive_test", "definitive_test.png"},
        {"point", "point.png"},
        {"hypothesis", "hypothesis.png"},
        {"algae_analysis", "algae_analysis.png"},
        {"manual", "manual.png"},
        {"homepage", "visit_homepage.png"},
        {"updates", "check_updates.png"},
        {"about", "about.png"},
        {"freq_comp", "freq_comp.png"},
        {"trend", "trend.png"},
        {"two_group", "two_group.png"},
        {"multi_group", "multi_group.png"},
    };
    return files;
}

namespace {
std::shared_ptr<spdlog::logger> module_logger()
{
    // A static local, so the log is set up on the first call, made by the constructor, and shared
    // afterwards.
    static auto logger = setup_module_logger("app_menu_v4", "app_menu_v4.log");
    return logger;
}
}  // namespace

HESK::HESK(QWidget* parent, QString studyfile, QString excel, QString csv)
    : QMainWindow(parent), studyfile_(std::move(studyfile)), excel_(std::move(excel)), csv_(std::move(csv))
{
    module_logger();
    if (parent)
        setWindowFlag(Qt::Window, true);  // a top-level window over the parent
    setObjectName("HESK");
    // Only the path is noted here; setConfigDir creates the folder during start-up, where a
    // failure can be reported.
    configpath_ = user_home() / ".hesk";
    defaultsavedir_ = user_home();

    // The structure the workbook lives in exists from construction, so any
    // start-up path may add a sheet; setupTS places it and sizes the window.
    auto* central = new QWidget(this);
    central->setObjectName("central");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    // The splitter has no parent until setupTS adds it to the central layout; the destructor
    // relies on that to tell who owns it.
    pw_ = new QSplitter(Qt::Horizontal);
    pw_->setObjectName("pw");
    nb_ = new SheetNotebook(pw_);
    nb_->setObjectName("nb");
    pw_->addWidget(nb_);
    pw_->hide();
}

HESK::~HESK()
{
    remove_splash();
    delete update_controller_;  // before the host it reports to
    update_controller_ = nullptr;
    // The sheets go while the notebook and splitter still exist.
    remove_all_sheets();
    // Still without a parent means setupTS never ran, so no widget will delete the splitter. Once
    // placed, it belongs to the central widget and must not be deleted here.
    if (!pw_->parent())
        delete pw_;
}

void HESK::begin()
{
    show_splash_screen();
    // The short delay lets the event loop paint the splash before start-up occupies the thread.
    // The timer fires only once that loop runs.
    QTimer::singleShot(100, this, &HESK::delayed_initialisation);
}

int HESK::start()
{
    begin();
    int rc = QApplication::exec();
    // A recorded failure wins over the loop's own result, so a failed start-up returns 1 even if
    // the loop ended with 0.
    return exit_status_ != 0 ? exit_status_ : rc;
}

// Builds the splash from the logo, or from the program's name if the picture cannot be read. With
// no logo file there is neither splash nor progress bar, and start-up goes on without them.
void HESK::show_splash_screen()
{
    fs::path logo = resource_path("hesk/resources/logo.png");
    std::error_code ec;
    if (!fs::exists(logo, ec)) {
        OST_LOG_WARNING(general_logger(), "Splash image file does not exist.");
        return;
    }
    if (!bg_.isValid())
        bg_ = applyStyles(this);

    auto* splash = new QWidget(this, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash->setObjectName("splash");
    splash->setAutoFillBackground(true);
    QPalette pal = splash->palette();
    pal.setColor(QPalette::Window, bg_);
    splash->setPalette(pal);
    splash_ = splash;
    auto* layout = new QVBoxLayout(splash);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    int width = 0;
    int height = 0;
    QImageReader reader(QString::fromStdString(logo.string()));
    QImage raw = reader.read();
    auto* picture = new QLabel(splash);
    picture->setObjectName("splash_image");
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QString("background: %1;").arg(bg_.name()));
    if (raw.isNull()) {
        OST_LOG_WARNING(general_logger(), "Failed to load splash image: {}", reader.errorString().toStdString());
        width = 400;
        height = 200;
        QFont f("Helvetica", 24);
        f.setBold(true);
        picture->setFont(f);
        picture->setText("Ostrivan");
        picture->setContentsMargins(0, 20, 0, 20);
    } else {
        img_ = make_near_white_transparent(raw);
        width = img_.width();
        height = img_.height();
        picture->setPixmap(QPixmap::fromImage(img_));
        picture->setContentsMargins(0, 10, 0, 10);
    }
    layout->addWidget(picture);

    try {
        progress_manager_ = new ProgressManager(splash, "top");
        progress_manager_->start("Loading...", 300, 3, "determinate", "below");
    } catch (const std::exception& e) {
        // A failed progress bar costs only the bar: the splash is still shown, and the null
        // manager makes later progress calls skip the drawing.
        OST_LOG_ERROR(general_logger(), "Failed to initialize progress bar: {}", e.what());
        delete progress_manager_.data();
        progress_manager_ = nullptr;
        splash->show();
        return;
    }
    layout->addStretch(1);
    // The extra 70 pixels hold the bar and its text below the picture, so a logo 300 high gives a
    // splash 370 high.
    center_window(splash, width, height + 70);
    splash->show();
    update_progress(0, "Loading...");
}

// Records the step even when there is no splash to draw it on.
void HESK::update_progress(int value, const QString& text)
{
    progress_history_.emplace_back(value, text);
    if (!progress_manager_ || !progress_manager_->container())
        return;
    progress_manager_->update(value, text);
    // Painted directly, because start-up runs inside one timer call and queued paint events would
    // wait until it is over.
    if (splash_)
        splash_->repaint();
    if (step_pause_ms_ > 0)
        QThread::msleep(static_cast<unsigned long>(step_pause_ms_));
}

void HESK::setConfigDir()
{
    configpath_ = user_home() / ".hesk";
    std::error_code ec;
    if (fs::is_directory(configpath_, ec))
        return;
    fs::create_directories(configpath_);  // throws with the reason on failure
}

// Places the workbook below the ribbon once, then sizes the window; a repeated call only repeats
// the sizing.
void HESK::setupTS()
{
    auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout());
    if (pw_->parent() != centralWidget()) {
        layout->addWidget(pw_, 1);
        pw_->show();
    }
    setGeometry();
}

// Gives the geometry as text without moving the window. With no screen at all it assumes 800 x
// 600, which yields "800x600+0+0".
QString HESK::getBestGeometry() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect g = s ? s->geometry() : QRect(0, 0, 800, 600);
    return best_geometry_for_screen(g.width(), g.height()).text();
}

void HESK::setGeometry()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect sg = s ? s->geometry() : QRect(0, 0, 800, 600);
    WindowGeometry g = best_geometry_for_screen(sg.width(), sg.height());
    winsize_ = g.text();
    resize(g.width, g.height);
    // The computed offset is relative to the screen, so the screen's origin is added: on a second
    // screen starting at x 1920, an offset of 360 becomes 2280. winsize_ keeps the relative form.
    move(sg.x() + g.x, sg.y() + g.y);
}

// Reloads the icons from scratch. A picture that is missing or unreadable is logged and keeps its
// null pixmap, and the loop goes on with the next.
void HESK::_load_image_resources()
{
    images_.clear();
    for (const auto& [key, file] : toolbar_icon_files()) {
        fs::path p = resource_path(fs::path("hesk/resources") / file.toStdString());
        images_[key] = QPixmap();  // no image: its button is left out, and the log says why
        std::error_code ec;
        if (!fs::exists(p, ec)) {
            OST_LOG_WARNING(module_logger(), "Image file not found: {}", p.string());
            continue;
        }
        QImageReader reader(QString::fromStdString(p.string()));
        const QImage image = reader.read();
        if (image.isNull()) {
            OST_LOG_WARNING(module_logger(), "Could not load/resize image '{}' from '{}': {}", key.toStdString(),
                            p.string(), reader.errorString().toStdString());
            continue;
        }
        const QImage scaled = image.scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull()) {
            OST_LOG_WARNING(module_logger(), "Could not load/resize image '{}' from '{}': {}", key.toStdString(),
                            p.string(), "the image cannot be resized to 30 x 30");
            continue;
        }
        images_[key] = QPixmap::fromImage(scaled);
    }
}

void HESK::_background_import_modules()
{
    // The template dialogs are part of this program, so there is nothing to
    // load ahead of their first use.
    OST_LOG_INFO(general_logger(), "Starting background module imports...");
    OST_LOG_INFO(general_logger(), "Background module imports completed successfully.");
}

// The order matters: icons must be loaded before the ribbon copies them, and the status bar and
// workbook must be in place before data is opened.
void HESK::setup_main_window(const QString& studyfile, const QString& excel, const QString& csv)
{
    update_progress(10, "Initializing...");
    load_options();
    set_icon(this);
    defaultsavedir_ = user_home();
    loadAppOptions();
    setWindowTitle("Ostrivan");

    update_progress(25, "Loading image resources...");
    _load_image_resources();

    update_progress(40, "Setting up user interface...");
    status_bar_ = statusBar();
    status_bar_->setObjectName("status_bar");
    status_bar_->setSizeGripEnabled(false);
    status_bar_->setStyleSheet("QStatusBar { border: 1px solid palette(mid); }");
    update_label_ = new QLabel(status_bar_);
    update_label_->setObjectName("update_label");
    update_label_->setContentsMargins(5, 0, 5, 0);
    status_bar_->addPermanentWidget(update_label_);
    setup_tabbed_interface();
    setupTS();
    projopen_ = false;

    update_progress(70, "Loading data...");
    // Only one source is opened, with the study first, then Excel, then CSV. The CSV branch makes
    // a new workbook beforehand, for the import to add its sheet to.
    if (!studyfile.isEmpty()) {
        loadProjectstudy(studyfile);
    } else if (!excel.isEmpty()) {
        // A workbook that cannot be read was reported; the window then
        // opens on an empty workbook rather than on nothing.
        if (!importExcel(excel, false))
            newStudy();
    } else if (!csv.isEmpty()) {
        newStudy();
        importCSVSheet(csv);
    } else {
        newStudy();
    }

    update_progress(90, "Finalizing...");
    bg_ = applyStyles(this);
    set_tab_styles();

    update_progress(100, "Completed!");
    // The closing pause lets the splash show "Completed!"; without a splash
    // there is nothing to wait for.
    if (final_pause_ms_ > 0 && progress_manager_)
        QThread::msleep(static_cast<unsigned long>(final_pause_ms_));
    remove_splash();
    showNormal();
    raise();
    activateWindow();
    // From here on closeEvent asks about saving; before this point closing the window ends the
    // program at once.
    startup_completed_ = true;
    OST_LOG_INFO(general_logger(), "Start-up completed.");
    QTimer::singleShot(2000, Qt::PreciseTimer, this, [this] {
        if (!quitting_)
            check_updates_in_background();
    });
    // Runs as soon as control returns to the event loop, so ahead of the two-second update check
    // although it is queued after it.
    QTimer::singleShot(0, this, [this] {
        if (!quitting_)
            _background_import_modules();
    });
}

void HESK::delayed_initialisation()
{
    // The program may have been told to quit during the delay after begin().
    if (quitting_)
        return;
    // Nothing may escape into Qt's event loop, which called this through the timer, so unknown
    // exceptions are caught as well.
    try {
        setConfigDir();
        setup_main_window(studyfile_, excel_, csv_);
    } catch (const std::exception& e) {
        fail_startup(e.what());
    } catch (...) {
        fail_startup("unknown error");
    }
}

void HESK::fail_startup(const std::string& reason)
{
    OST_LOG_ERROR(general_logger(), "Error during application start-up: {}", reason);
    startup_failed_ = true;
    // Set before quit(), which passes this value on to the event loop. The splash is removed
    // before the message, so that it cannot cover it.
    exit_status_ = 1;
    remove_splash();
    show_error("Startup Error", QString("An unexpected error occurred during application startup: %1")
                                    .arg(QString::fromStdString(reason)));
    quit();
}

// May be called repeatedly, as quit(), fail_startup and the destructor do. The progress manager
// goes first because it was built on the splash.
void HESK::remove_splash()
{
    if (progress_manager_) {
        progress_manager_->stop();
        delete progress_manager_.data();
    }
    if (splash_)
        delete splash_.data();
}

void HESK::bring_to_foreground(bool set_focus)
{
    if (quitting_)
        return;
    if (!isVisible() || isMinimized())
        showNormal();
    // Staying on top for a moment lifts the window over others; the timer below takes the flag off
    // again after 100 ms.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();  // changing a window flag hides the window
    raise();
    if (set_focus)
        activateWindow();
    QTimer::singleShot(100, this, [this] {
        if (quitting_)
            return;
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
    });
}

// The flag is set first, so that pending timers and a close event arriving meanwhile see that the
// program is ending.
void HESK::quit()
{
    quitting_ = true;
    remove_splash();
    hide();
    QCoreApplication::exit(exit_status_);
}

void HESK::closeEvent(QCloseEvent* event)
{
    // The close control asks to save an open workbook first, as Exit does;
    // Cancel keeps the program running.
    if (quitting_ || !startup_completed_ || request_exit()) {
        event->accept();
        // Harmless after a successful request_exit, which has already called quit(); the other two
        // conditions still need it.
        quit();
        return;
    }
    event->ignore();
}

bool HESK::request_exit()
{
    if (quitting_)
        return true;
    // No result means a cancel only if a project is still open. projopen_ is read after
    // closeStudy, so with nothing open the exit goes ahead.
    if (closeStudy() == std::nullopt && projopen_)
        return false;
    quit();
    return true;
}

}  // namespace ostrivan
