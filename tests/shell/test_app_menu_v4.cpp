#include "shell/app_menu_v4.h"
#include "shell/ostrivan_main.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {

// Handles events in slices until the condition holds or the time is up, and returns its final
// state. Called with a condition that is constantly false it serves as a delay during which the
// window stays alive.
bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeout_ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
}

// One temporary resource folder, home and log folder for the whole program,
// so nothing is written to the source tree or the real home folder.
struct Folders {
    QTemporaryDir root;
    fs::path path() const { return fs::path(root.path().toStdString()); }
    fs::path home() const { return path() / "home"; }
    fs::path logs() const { return path() / "logs"; }
    fs::path resources() const { return path() / "hesk" / "resources"; }
};

// Made on first use and kept until the program ends, when QTemporaryDir removes the folder. The
// paths handed to the global settings therefore stay valid from one test to the next.
Folders& folders()
{
    static Folders f;
    return f;
}

// Sets the folders up for one test. The resources are rebuilt on each call, but the home and log
// folders keep what earlier tests wrote, so a test must not count on finding them empty.
void use_test_folders(bool with_images)
{
    Folders& f = folders();
    // Clears the images of an earlier test. Without it a call with with_images false could still
    // find a logo, and copy_file() below would throw on a file that already exists. Removing a
    // folder that is not there is no error.
    fs::remove_all(f.resources());
    if (with_images) {
        fs::create_directories(f.resources());
        for (const auto& entry : fs::directory_iterator(OSTRIVAN_SOURCE_RESOURCES))
            if (entry.path().extension() == ".png")
                fs::copy_file(entry.path(), f.resources() / entry.path().filename());
    }
    fs::create_directories(f.home());
    set_resource_root(f.path());
    // These settings are global to the process, so a test that changes one has to put it back or
    // rely on the next call here.
    set_user_home_override(f.home());
    set_log_folder_override(f.logs());
}

// The full list of steps in order. It is compared as a whole with the recorded history, so a
// missing, repeated or reordered step fails, as does a changed text.
std::vector<std::pair<int, QString>> expected_steps()
{
    return {{0, "Loading..."},     {10, "Initializing..."}, {25, "Loading image resources..."},
            {40, "Setting up user interface..."},          {70, "Loading data..."},
            {90, "Finalizing..."}, {100, "Completed!"}};
}

// Builds the argc and argv that a main function expects from a list of strings. The pointers refer
// to the strings held in the same object, so the strings must not change after construction, and
// the object must outlive the call it is passed to.
struct Argv {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    explicit Argv(std::vector<std::string> s) : strings(std::move(s))
    {
        for (auto& x : strings)
            pointers.push_back(x.data());
        // argv[argc] is a null pointer by the rules of the language. argc() counts the strings, so
        // this extra entry is not included.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }
};

}  // namespace

// ---- plain rules ------------------------------------------------------------

TEST(SplashImage, NearWhitePixelsBecomeTransparent)
{
    QImage img(4, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 255, 255, 255));
    img.setPixel(1, 0, qRgba(241, 241, 240, 255));  // blue not above 240: kept
    // A pixel counts as near white when red, green and blue are each above 240. Its old alpha does
    // not matter: the half-transparent (250, 245, 241) turns into white with alpha 0, just like
    // the opaque one.
    img.setPixel(2, 0, qRgba(250, 245, 241, 128));
    img.setPixel(3, 0, qRgba(10, 20, 30, 255));
    QImage out = make_near_white_transparent(img);
    EXPECT_EQ(out.pixel(0, 0), qRgba(255, 255, 255, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgba(241, 241, 240, 255));
    EXPECT_EQ(out.pixel(2, 0), qRgba(255, 255, 255, 0));
    EXPECT_EQ(out.pixel(3, 0), qRgba(10, 20, 30, 255));

    // RGB32 carries no alpha, so the function has to convert to a format that does; otherwise the
    // pixels would still read as opaque.
    QImage white(3, 2, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage clear = make_near_white_transparent(white);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qAlpha(clear.pixel(x, y)), 0);
}

TEST(WindowGeometry, SizeByScreenAndCentred)
{
    struct Case {
        int sw, sh;
        const char* text;
    };
    // The large size needs a width of at least 1920 and a height of at least 1200 together; 1919 x
    // 1200 and 3840 x 1199 each miss by one and get 800x600. The offsets are half the room left
    // over, rounded down: (1919 - 800) / 2 gives 559 and (1199 - 600) / 2 gives 299.
    const Case cases[] = {
        {1920, 1080, "800x600+560+240"},  {2560, 1440, "1200x800+680+320"}, {1920, 1200, "1200x800+360+200"},
        {1919, 1200, "800x600+559+300"},  {3840, 1199, "800x600+1520+299"}, {800, 600, "800x600+0+0"},
        {1366, 768, "800x600+283+84"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(best_geometry_for_screen(c.sw, c.sh).text(), c.text) << c.sw << "x" << c.sh;
}

// ---- start-up -----------------------------------------------------------------

TEST(Startup, SplashStepsAndMainWindow)
{
    use_test_folders(true);
    HESK app;
    EXPECT_FALSE(app.isVisible());  // withdrawn until start-up ends
    EXPECT_TRUE(app.sheet_names().empty());
    // begin() puts up the splash at once and leaves the rest to timers, so the splash can be
    // examined here before any events are handled.
    app.begin();

    ASSERT_TRUE(app.splash());
    EXPECT_TRUE(app.splash()->isVisible());
    const QImage& img = app.splash_image();
    ASSERT_FALSE(img.isNull());
    // The splash is as wide as the logo and 70 px taller.
    EXPECT_EQ(app.splash()->size(), QSize(img.width(), img.height() + 70));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // the logo's white corner is transparent
    ASSERT_TRUE(app.progress_manager());
    EXPECT_EQ(app.progress_manager()->mode(), "determinate");

    // Waiting for either outcome lets a failed start-up end the wait at once instead of using up
    // the ten seconds; the next line then tells the two apart.
    ASSERT_TRUE(wait_until([&] { return app.startup_completed() || app.startup_failed(); }, 10000));
    ASSERT_TRUE(app.startup_completed());
    EXPECT_EQ(app.progress_history(), expected_steps());
    EXPECT_EQ(app.splash(), nullptr);
    EXPECT_TRUE(app.isVisible());
    EXPECT_EQ(app.windowTitle(), "Ostrivan");
    EXPECT_FALSE(app.windowIcon().isNull());

    // The expected size is worked out from the screen the test runs on, so the test holds on large
    // and small displays. The fixed 800 x 600 below is checked just where the rule leaves no other
    // result.
    QRect screen = app.screen()->geometry();
    WindowGeometry g = best_geometry_for_screen(screen.width(), screen.height());
    EXPECT_EQ(app.winsize(), g.text());
    EXPECT_EQ(app.getBestGeometry(), g.text());
    EXPECT_EQ(app.size(), QSize(g.width, g.height));
    if (screen.width() < 1920)
        EXPECT_EQ(app.size(), QSize(800, 600));

    ASSERT_TRUE(app.nb());
    EXPECT_EQ(app.nb()->count(), 1);
    EXPECT_EQ(app.nb()->tabText(0), "Sheet1");
    EXPECT_EQ(app.sheet_names(), std::vector<QString>{"Sheet1"});
    EXPECT_EQ(app.pw()->orientation(), Qt::Horizontal);
    EXPECT_TRUE(app.pw()->isAncestorOf(app.nb()));
    ASSERT_TRUE(app.status_bar());
    EXPECT_TRUE(app.update_label());
    EXPECT_TRUE(fs::is_directory(folders().home() / ".hesk"));
    EXPECT_EQ(app.configpath(), folders().home() / ".hesk");
    EXPECT_EQ(app.defaultsavedir(), folders().home());
    EXPECT_EQ(app.options().at("fontsize"), SettingValue(9));

    // Every toolbar icon was found and cached at 30 x 30.
    ASSERT_EQ(app.images().size(), toolbar_icon_files().size());
    for (const auto& [key, pix] : app.images()) {
        EXPECT_FALSE(pix.isNull()) << key.toStdString();
        EXPECT_EQ(pix.size(), QSize(30, 30)) << key.toStdString();
    }

    // The program keeps running: still shown a while later.
    wait_until([] { return false; }, 300);
    EXPECT_TRUE(app.isVisible());
    app.quit();
    EXPECT_FALSE(app.isVisible());
}

TEST(Startup, WithoutLogoNoSplashButSameWindow)
{
    use_test_folders(false);
    HESK app;
    app.begin();
    // The logo is looked up when begin() runs. With no image there is neither a splash nor a
    // progress manager, so code that reports progress has to cope with a null manager.
    EXPECT_EQ(app.splash(), nullptr);
    EXPECT_EQ(app.progress_manager(), nullptr);
    ASSERT_TRUE(wait_until([&] { return app.startup_completed() || app.startup_failed(); }, 10000));
    EXPECT_TRUE(app.isVisible());
    EXPECT_EQ(app.nb()->count(), 1);
    // Icons missing: cached as no image, so their buttons are left out.
    for (const auto& [key, pix] : app.images())
        EXPECT_TRUE(pix.isNull()) << key.toStdString();
    app.quit();
}

TEST(Startup, FailureInsideDelayedStartEndsWithStatusOne)
{
    use_test_folders(false);
    // The per-user folder cannot be made: a plain file stands where it goes.
    fs::path blocked_home = folders().path() / "blocked_home";
    fs::create_directories(blocked_home);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before start-up tries to make a folder of the same name.
    std::ofstream(blocked_home / ".hesk") << "not a folder";
    set_user_home_override(blocked_home);

    // Declared before the window so that it is in place when the error is reported and is
    // destroyed after the window.
    ScriptedUserInteraction script;
    HESK app;
    app.begin();
    ASSERT_TRUE(wait_until([&] { return app.startup_completed() || app.startup_failed(); }, 10000));
    // The error arises in a delayed start called from the event loop, so there is no caller to
    // catch it. It has to end as a flag, an exit status of 1 and a single message.
    EXPECT_TRUE(app.startup_failed());
    EXPECT_EQ(app.exit_status(), 1);
    EXPECT_FALSE(app.isVisible());
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "Startup Error");
    EXPECT_EQ(script.messages()[0].message_kind, MessageKind::Error);
    EXPECT_TRUE(script.messages()[0].text.startsWith("An unexpected error occurred during application startup: "));
    // Puts the usable home back, since the override would otherwise stay in force for the rest of
    // the process.
    set_user_home_override(folders().home());
}

TEST(Startup, UpdateCheckIsScheduledTwoSecondsAfterStartup)
{
    use_test_folders(false);
    // Replaces the check with a counter, so the test sees when it is called and no real check is
    // made.
    struct Counting : HESK {
        int checks = 0;
        void check_updates_in_background() override { ++checks; }
    } app;
    // The check waits for the 100 ms start, the start-up and 2000 ms; a
    // coarse timer may fire up to 5 % early.
    QElapsedTimer since;
    // Started before begin(), so the time measured also includes the 100 ms delay and the
    // start-up. These make up for a 2000 ms timer that fires early, at 1900 ms in the worst case.
    since.start();
    app.begin();
    ASSERT_TRUE(wait_until([&] { return app.startup_completed(); }, 10000));
    EXPECT_EQ(app.checks, 0);
    ASSERT_TRUE(wait_until([&] { return app.checks > 0; }, 6000));
    EXPECT_GE(since.elapsed(), 2000);
    // Runs on a little longer to show that the check is made once and does not repeat.
    wait_until([] { return false; }, 200);
    EXPECT_EQ(app.checks, 1);
    app.quit();
}

TEST(Startup, BringToForegroundShowsTheWindowAndDropsTopmostLater)
{
    use_test_folders(false);
    HESK app;
    app.begin();
    ASSERT_TRUE(wait_until([&] { return app.startup_completed(); }, 10000));
    app.hide();
    app.bring_to_foreground(true);
    EXPECT_TRUE(app.isVisible());
    EXPECT_TRUE(app.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Staying on top is temporary: the flag is set at once and cleared later by the event loop.
    ASSERT_TRUE(wait_until([&] { return !app.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }, 2000));
    // Qt hides a window when its flags are changed, so dropping the flag has to be followed by
    // showing the window again. This line would catch a window that vanished at that moment.
    EXPECT_TRUE(app.isVisible());
    app.quit();
}

// ---- the entry point, in-process ------------------------------------------------

TEST(RunMain, MissingNamedFileShowsFileErrorAndEndsWithOne)
{
    use_test_folders(false);
    const std::string present = (folders().path() / "present.csv").string();
    std::ofstream(present) << "Dose\n1\n";
    const std::string missing = (folders().path() / "missing.csv").string();
    // The third case names a present CSV beside a missing project; the missing file alone decides
    // the outcome, and the text must name it.
    const std::vector<std::vector<std::string>> cases = {
        {"ostrivan", "-c", missing},
        {"ostrivan", "--excel", missing},
        {"ostrivan", "-p", missing, "-c", present},  // the project is missing: nothing opens
    };
    for (const auto& c : cases) {
        // A new script for each case, so the message count starts from zero.
        ScriptedUserInteraction script;
        Argv args(c);
        EXPECT_EQ(run_main(args.argc(), args.argv()), 1) << c[1];
        ASSERT_EQ(script.messages().size(), 1u) << c[1];
        EXPECT_EQ(script.messages()[0].title, "File Error");
        // The message names the file that is missing.
        EXPECT_EQ(script.messages()[0].text, QString::fromStdString("Error: Specified file not found.\n\n" + missing));
        EXPECT_EQ(script.messages()[0].message_kind, MessageKind::Error);
    }
}

TEST(RunMain, FileOptionOnlyShowsTheNoticeAndEndsWithZero)
{
    use_test_folders(false);
    const std::string present = (folders().path() / "present.osv").string();
    std::ofstream(present) << "x";
    // The file option takes precedence over the others. In the last case the CSV does not exist,
    // yet the notice appears and the result is 0 instead of a file error.
    for (const auto& c : std::vector<std::vector<std::string>>{{"ostrivan", "-f", "x"},
                                                               {"ostrivan", "-f", "x", "-p", present},
                                                               {"ostrivan", "--file=data.msg", "-c", "missing.csv"}}) {
        ScriptedUserInteraction script;
        Argv args(c);
        EXPECT_EQ(run_main(args.argc(), args.argv()), 0);
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0].title, "Not Implemented");
        EXPECT_EQ(script.messages()[0].text, "Sorry, opening msgpack files from the command line is not yet implemented.");
        EXPECT_EQ(script.messages()[0].message_kind, MessageKind::Warning);
    }
}

TEST(RunMain, MalformedCommandLineEndsWithTwo)
{
    // An unknown option, an option without its value and a stray argument. These are command-line
    // errors, so the result is 2 and no message box appears.
    for (const auto& c : std::vector<std::vector<std::string>>{
             {"ostrivan", "--bogus"}, {"ostrivan", "-c"}, {"ostrivan", "stray.csv"}}) {
        ScriptedUserInteraction script;
        Argv args(c);
        EXPECT_EQ(run_main(args.argc(), args.argv()), 2) << c[1];
        EXPECT_TRUE(script.messages().empty());
    }
}

TEST(RunMain, NamedCsvStartsTheWindowWithTheImportedSheet)
{
    use_test_folders(true);
    const std::string csv = (folders().path() / "data.csv").string();
    std::ofstream(csv) << "Dose,Response\n0,1\n";

    ScriptedUserInteraction script;
    // The answer has to be supplied beforehand, because the question comes up inside run_main(),
    // while the test itself is waiting for that call to return.
    script.answer_yes_no_cancel(Answer::No);  // "Save this study?" when the window is closed
    bool saw_window = false;
    std::vector<QString> tabs;
    QString current;
    // Once the window is up, look at it and close it as the user would.
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    // run_main() runs the event loop and returns when the window has closed, so the checks have to
    // be made from a timer started earlier. The window belongs to run_main() and is found among
    // the top-level widgets; what it shows is copied into locals, since it may be gone once the
    // call returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<HESK*>(w);
            if (main && main->startup_completed()) {
                saw_window = main->isVisible();
                tabs = main->tab_names();
                current = main->getCurrentSheet().value_or(QString());
                main->close();
                // Leaves the loop straight after closing, because the list of widgets may no
                // longer be valid.
                return;
            }
        }
        // Guards against a window that never comes up: the loop is ended with 99, which fails the
        // comparison with 0 instead of hanging the test run.
        if (clock.elapsed() > 15000)
            QCoreApplication::exit(99);
    });
    poll.start(20);
    Argv args({"ostrivan", "-c", csv});
    EXPECT_EQ(run_main(args.argc(), args.argv()), 0);
    poll.stop();
    EXPECT_TRUE(saw_window);
    EXPECT_EQ(tabs, (std::vector<QString>{"Sheet1", "data"}));
    EXPECT_EQ(current, "data");
    // Nothing was reported; closing asked to save the open workbook.
    EXPECT_TRUE(script.messages().empty());
    // The save question is kept in records() and not in messages(), so messages() can be empty
    // while one record exists.
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].title, "Close Study");

    // The entry point's own log file, in the log line format.
    std::ifstream in(folders().logs() / "ostrivan.log");
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    // regex_match() needs the whole line to fit. The level is padded to eight characters, so
    // "INFO" is followed by four spaces of padding and one before the bar.
    EXPECT_TRUE(std::regex_match(
        first, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| INFO     \| module_log\.cpp:\d+ \| )"
                          R"(Logger for 'ostrivan' initialized\. Log file: .*ostrivan\.log)")))
        << first;
}

// ---- the built program ------------------------------------------------------------

TEST(Program, HelpPrintsTheOptionsAndEndsWithZero)
{
    // A copy of the program in a temporary folder: it writes its logs there.
    QTemporaryDir dir;
    QString exe = dir.filePath("ostrivan");
    ASSERT_TRUE(QFile::copy(OSTRIVAN_PROGRAM, exe));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display and no platform named, a window system connection would fail, so a clean
    // exit shows that the help is printed before one is attempted.
    env.remove("DISPLAY");  // help needs no display
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(exe, {"--help"});
    // False both when the program cannot start and when it hangs, so the exit code is not read
    // from a process that is still running.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Ostrivan Data Analysis Application.")) << out.toStdString();
    // The gaps are matched as a run of spaces, so the column width of the help text may change;
    // the option names and descriptions may not.
    const QRegularExpression lines[] = {
        QRegularExpression(R"(-f, --file <FILE>\s+\[Not Implemented\] Open a dataframe from a msgpack file\.)"),
        QRegularExpression(R"(-p, --project <FILE>\s+Open a Ostrivan project file \(\*\.osv\)\.)"),
        QRegularExpression(R"(-x, --excel <FILE>\s+Import an Excel file \(\*\.xlsx, \*\.xls\)\.)"),
        QRegularExpression(R"(-c, --csv <FILE>\s+Import a CSV file \(\*\.csv\)\.)"),
        QRegularExpression(R"(-h, --help)"),
    };
    for (const auto& re : lines)
        EXPECT_TRUE(re.match(out).hasMatch()) << re.pattern().toStdString() << "\n" << out.toStdString();

    // An unknown option must end with 2, as in-process, and be named on the error stream. The same
    // environment without a display applies.
    QProcess bad;
    bad.setWorkingDirectory(dir.path());
    bad.setProcessEnvironment(env);
    bad.start(exe, {"--no-such-option"});
    ASSERT_TRUE(bad.waitForFinished(20000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(bad.readAllStandardError()).contains("no-such-option"));
}

TEST(DisplayCheck, NoticeOnlyWhenNoDisplayVariableOrPlatformOptionIsGiven)
{
    struct Case {
        std::vector<std::pair<QString, QString>> env;
        QStringList arguments;
        bool notice;
    };
    // A variable that is set but empty counts as not set. The platform and display options are
    // recognised with one or two dashes and with the value attached by an equals sign, while the
    // bare word "platform" after -c is a value and does not suppress the notice.
    const Case cases[] = {
        {{}, {"./ostrivan"}, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, {"./ostrivan"}, true},  // set but empty
        {{{"HOME", "/root"}}, {"./ostrivan", "-p", "study.osv"}, true},
        {{{"DISPLAY", ":0"}}, {"./ostrivan"}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {"./ostrivan"}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"./ostrivan"}, false},
        {{}, {"./ostrivan", "-platform", "offscreen"}, false},
        {{}, {"./ostrivan", "--platform=offscreen"}, false},
        {{}, {"./ostrivan", "-display", ":1"}, false},
        {{}, {"./ostrivan", "-c", "platform"}, true},  // a file name, not an option
    };
    for (const Case& c : cases) {
        // Starts empty instead of copying the system's environment, so the display of the machine
        // running the test has no influence.
        QProcessEnvironment env;
        for (const auto& [name, value] : c.env)
            env.insert(name, value);
        const QString notice = missing_display_notice(env, c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(!notice.isEmpty(), c.notice) << notice.toStdString();
        if (c.notice) {
            EXPECT_FALSE(notice.contains('\n'));
            EXPECT_TRUE(notice.contains("needs a display"));
            // The suggested command repeats the program name from the first argument, so that it
            // can be run as printed.
            EXPECT_TRUE(notice.contains("xvfb-run -a ./ostrivan")) << notice.toStdString();
        }
    }
}

TEST(Program, WithoutADisplaySaysSoInOneLineAndEndsWithOne)
{
    QTemporaryDir dir;
    QString exe = dir.filePath("ostrivan");
    ASSERT_TRUE(QFile::copy(OSTRIVAN_PROGRAM, exe));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The three variables are removed together, as one of them alone is enough to suppress the
    // notice.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("HOME", dir.path());
    p.setProcessEnvironment(env);
    // The same process object is started twice, which works because the first run has finished.
    // "-style fusion" is an option Qt understands but does not choose a platform, so the notice
    // must still appear.
    for (const QStringList& args : {QStringList{}, QStringList{"-style", "fusion"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        p.start(exe, args);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);  // not Qt's abort
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // One line break means one line, with no further output from Qt around it.
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("needs a display")) << err.toStdString();
        // The program was started by its full path, so the advice has to carry that path.
        EXPECT_TRUE(err.contains("xvfb-run -a " + exe)) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

TEST(Program, StartsOffscreenAndRunsUntilEnded)
{
    // The program and its images in a temporary folder, with a temporary
    // home: its logs and per-user folder land there.
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    fs::create_directories(root / "home");
    fs::create_directories(root / "hesk" / "resources");
    for (const auto& entry : fs::directory_iterator(OSTRIVAN_SOURCE_RESOURCES))
        if (entry.path().extension() == ".png")
            fs::copy_file(entry.path(), root / "hesk" / "resources" / entry.path().filename());
    QString exe = dir.filePath("ostrivan");
    ASSERT_TRUE(QFile::copy(OSTRIVAN_PROGRAM, exe));

    QProcess p;
    // The working folder is the home and not the program's folder. The logs looked for below
    // therefore have to be placed by the location of the executable, not by the current folder.
    p.setWorkingDirectory(QString::fromStdString((root / "home").string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString((root / "home").string()));
    p.setProcessEnvironment(env);
    // Joins both output streams, so the start-up line is found whichever of the two it is written
    // to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer t;
    t.start();
    // Ends on the expected line, after 20 seconds, or when the program stops. The output is
    // gathered across reads because a line may arrive in pieces.
    while (!output.contains("Start-up completed.") && t.elapsed() < 20000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        output += p.readAll();
    }
    ASSERT_TRUE(output.contains("Start-up completed.")) << output.toStdString();
    // Past the scheduled update check, it is still running.
    p.waitForFinished(2500);
    EXPECT_EQ(p.state(), QProcess::Running);
    // The window has no user to close it, so the process is killed. The logs are read after it has
    // ended.
    p.kill();
    p.waitForFinished(5000);

    EXPECT_TRUE(fs::is_directory(root / "home" / ".hesk"));
    // Logs beside the executable, one per module, in the line format.
    const std::regex line_re(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| (INFO    |WARNING |ERROR   |CRITICAL|DEBUG   ) \| [^ :]+:\d+ \| .*)");
    for (const char* name : {"ostrivan.log", "app_menu_v4.log"}) {
        std::ifstream in(root / "logs" / name);
        ASSERT_TRUE(in) << name;
        int lines = 0;
        for (std::string line; std::getline(in, line); ++lines)
            EXPECT_TRUE(std::regex_match(line, line_re)) << line;
        // An empty file would pass the loop above without a check, so at least one line is
        // required.
        EXPECT_GE(lines, 1) << name;
    }
}
