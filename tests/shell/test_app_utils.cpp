/*
 * Tests the shell helpers from the outside: paths and log folders, per-module loggers, window
 * placement and styling, a notice dialog, text measuring, settings snapshots, and platform and
 * font queries. Most cases are tables of inputs and expected results run through one loop, with a
 * few literal checks on real widgets or files. The resource root, home override and log folder
 * override outlive a single call, so tests that set an override clear it again before they end.
 * Logger names are shared in the same way, which is why each logging test picks its own. The
 * widget tests need a running QApplication.
 */
#include "shell/app_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {
// Lines come back without their newline. A file that cannot be opened gives an empty vector, so
// callers check the size before they index.
std::vector<std::string> read_lines(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
}  // namespace

TEST(ResourcePath, JoinsRelativeAndKeepsAbsolute)
{
    // The folder need not exist, because the expected results are pure path joins.
    set_resource_root("/tmp/ostrivan-root");
    EXPECT_EQ(resource_path("hesk/app_support/settings.ini"),
              std::filesystem::path("/tmp/ostrivan-root/hesk/app_support/settings.ini"));
    EXPECT_EQ(resource_path("/abs/report.pdf"), std::filesystem::path("/abs/report.pdf"));
}

// Passing nullopt drops an override, and the same getter then falls back to its computed default.
TEST(UserFolders, OverridesReplaceHomeAndLogFolder)
{
    set_user_home_override(fs::path("/tmp/some-home"));
    EXPECT_EQ(user_home(), fs::path("/tmp/some-home"));
    set_user_home_override(std::nullopt);
    EXPECT_EQ(user_home(), fs::path(QDir::homePath().toStdString()));

    set_log_folder_override(fs::path("/tmp/some-logs"));
    EXPECT_EQ(log_folder(), fs::path("/tmp/some-logs"));
    set_log_folder_override(std::nullopt);
    // A test program has no hesk/resources beside it: logs go below the
    // working folder.
    EXPECT_EQ(log_folder(), fs::current_path() / "logs");
}

// ---- logging ----------------------------------------------------------------

TEST(ModuleLogger, WritesTheLineFormatWithCallSiteAndUpperCaseLevels)
{
    QTemporaryDir dir;
    // Without a real temporary folder the checks below would fail for a misleading reason, so the
    // test stops here.
    ASSERT_TRUE(dir.isValid());
    fs::path logs = fs::path(dir.path().toStdString()) / "logs";
    set_log_folder_override(logs);  // created by the logger

    // Setup writes a line of its own to the new file, which is why the expected table starts with
    // an entry that no call below makes.
    auto logger = setup_module_logger("format_check", "format_check.log");
    OST_LOG_INFO(logger, "plain {}", 1);
    // Each of these constants must stay directly below its log call. A line inserted between the
    // two would make the expected number point at the wrong place.
    const int info_line = __LINE__ - 1;
    OST_LOG_DEBUG(logger, "dropped: the level is INFO");
    OST_LOG_WARNING(logger, "careful");
    const int warning_line = __LINE__ - 1;
    OST_LOG_ERROR(logger, "broken | with bar");
    const int error_line = __LINE__ - 1;
    OST_LOG_CRITICAL(logger, "fatal");
    const int critical_line = __LINE__ - 1;
    // Without the flush the last lines could still sit in the file buffer when the file is read
    // back.
    logger->flush();
    // Cleared before the first check that can leave the test early, so a failure below does not
    // send later loggers to this temporary folder.
    set_log_folder_override(std::nullopt);

    auto lines = read_lines(logs / "format_check.log");
    // One line from setup plus four from the calls, as the debug line is dropped. The loop below
    // indexes the expected table by line number, so a longer file must stop the test here.
    ASSERT_EQ(lines.size(), 5u);
    // The level field is exactly eight characters wide, so shorter names are padded with spaces.
    // The message group comes last and takes the rest of the line, so a bar inside a message does
    // not split it.
    const std::regex line_re(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) \| (.{8}) \| ([^:]+):(\d+) \| (.*)$)");
    struct Expect {
        std::string level;
        std::string file;
        int line;  // 0: not checked
        std::string message;
    };
    const std::vector<Expect> expected = {
        {"INFO    ", "module_log.cpp", 0,
         "Logger for 'format_check' initialized. Log file: " + (logs / "format_check.log").string()},
        {"INFO    ", "test_app_utils.cpp", info_line, "plain 1"},
        {"WARNING ", "test_app_utils.cpp", warning_line, "careful"},
        {"ERROR   ", "test_app_utils.cpp", error_line, "broken | with bar"},
        {"CRITICAL", "test_app_utils.cpp", critical_line, "fatal"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line_re)) << lines[i];
        EXPECT_EQ(m[2].str(), expected[i].level) << lines[i];
        EXPECT_EQ(m[3].str(), expected[i].file) << lines[i];
        // The setup line comes from another source file whose line numbers may shift, so only its
        // file name is checked.
        if (expected[i].line)
            EXPECT_EQ(std::stoi(m[4].str()), expected[i].line) << lines[i];
        EXPECT_EQ(m[5].str(), expected[i].message) << lines[i];
    }
}

TEST(ModuleLogger, SecondSetupKeepsTheFirstConfiguration)
{
    QTemporaryDir dir;
    fs::path logs = fs::path(dir.path().toStdString());
    set_log_folder_override(logs);
    // Both calls use the same logger name, and the name alone decides: the second call hands back
    // the first logger and ignores the new file name.
    auto first = setup_module_logger("twice", "first.log");
    auto second = setup_module_logger("twice", "second.log");
    set_log_folder_override(std::nullopt);

    // Compares the pointers, so this holds only if both calls gave the very same object.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->sinks().size(), 2u);  // console and the first file
    EXPECT_TRUE(fs::exists(logs / "first.log"));
    EXPECT_FALSE(fs::exists(logs / "second.log"));
}

TEST(ModuleLogger, UnwritableFolderLeavesConsoleOnly)
{
    QTemporaryDir dir;
    // A plain file stands where a parent folder would be needed, so creating the folder below it
    // fails whatever rights the user has.
    fs::path blocker = fs::path(dir.path().toStdString()) / "not_a_folder";
    std::ofstream(blocker) << "x";
    set_log_folder_override(blocker / "logs");  // below a plain file: cannot be made
    std::shared_ptr<spdlog::logger> logger;
    EXPECT_NO_THROW(logger = setup_module_logger("console_only", "console_only.log"));
    set_log_folder_override(std::nullopt);
    // Stops here on a null logger, as the next lines dereference it.
    ASSERT_TRUE(logger);
    EXPECT_EQ(logger->sinks().size(), 1u);
    EXPECT_NO_THROW(OST_LOG_INFO(logger, "still logs"));
    EXPECT_FALSE(fs::exists(blocker / "logs"));
}

// ---- windows ----------------------------------------------------------------

TEST(CenterWindow, PlacesEachHalfRoundedDown)
{
    // Screen width and height, window width and height, then the expected left and top position.
    struct Case {
        int sw, sh, w, h, x, y;
    };
    // Screen and window are halved separately before subtracting. For 1366 and 401 that gives 683
    // - 200 = 483, while halving the difference 965 would give 482. Negative results are kept, not
    // clamped to 0: 320 - 400 = -80.
    const Case cases[] = {
        {1920, 1080, 400, 170, 760, 455},
        {1366, 768, 401, 170, 483, 299},   // 683 - 200, 384 - 85
        {1920, 1080, 800, 600, 560, 240},
        {800, 600, 801, 601, 0, 0},        // 400 - 400, 300 - 300
        {640, 480, 800, 600, -80, -60},    // larger than the screen
    };
    for (const auto& c : cases) {
        WindowPlace p = centered_position(c.sw, c.sh, c.w, c.h);
        EXPECT_EQ(p.x, c.x) << c.sw << "x" << c.sh << " " << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.sw << "x" << c.sh << " " << c.w << "x" << c.h;
    }

    QWidget window;
    center_window(&window, 400, 170);
    QRect screen = window.screen()->geometry();
    WindowPlace expected = centered_position(screen.width(), screen.height(), 400, 170);
    EXPECT_EQ(window.size(), QSize(400, 170));
    // The screen's own origin is added, since a screen in a multi-monitor layout need not start at
    // 0, 0.
    EXPECT_EQ(window.pos(), QPoint(screen.x() + expected.x, screen.y() + expected.y));
}

TEST(SetIcon, UsesTheProgramIconWhenPresent)
{
    QTemporaryDir dir;
    set_resource_root(dir.path().toStdString());
    QWidget without;
    set_icon(&without);  // no file: the window keeps its icon
    // A widget without an icon of its own reports the application's icon, so either a null icon or
    // that same icon means nothing was set.
    EXPECT_TRUE(without.windowIcon().isNull() || without.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());

    fs::path res = fs::path(dir.path().toStdString()) / "hesk" / "resources";
    // QImage::save does not create folders, so the path has to exist first.
    fs::create_directories(res);
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString((res / "ostrivan_icon_3.png").string())));
    QWidget with;
    set_icon(&with);
    EXPECT_FALSE(with.windowIcon().isNull());
    EXPECT_FALSE(with.windowIcon().pixmap(16, 16).isNull());
    // Moves the root off the temporary folder, which is deleted when the test ends.
    set_resource_root(fs::current_path());
}

TEST(ApplyStyles, ReturnsAndKeepsTheBackground)
{
    QWidget window;
    QColor bg = applyStyles(&window);
    EXPECT_TRUE(bg.isValid());
    // The returned colour is also stored on the widget as a dynamic property, where other code can
    // read it back.
    EXPECT_EQ(window.property("ostrivan_bg").value<QColor>(), bg);
}

TEST(DoseOrderNotice, NotShownWhenNotWanted)
{
    auto flag = std::make_shared<bool>(false);
    int calls = 0;
    // When the notice is not wanted, no dialog is created: the result is null and the callback
    // stays untouched.
    EXPECT_EQ(show_custom_message_box(nullptr, false, flag, [&] { ++calls; }), nullptr);
    EXPECT_EQ(calls, 0);
}

TEST(DoseOrderNotice, OkWithTickedBoxSavesOnceAndClosingSavesNothing)
{
    auto flag = std::make_shared<bool>(false);
    int calls = 0;
    // The call returns while the dialog is still open, so the test can drive it. QPointer turns
    // null if the dialog deletes itself, which keeps the later checks from touching a dead object.
    QPointer<QDialog> notice = show_custom_message_box(nullptr, true, flag, [&] { ++calls; });
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->windowTitle(), "Information");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(notice->size(), QSize(400, 170));
    QStringList texts;
    for (auto* l : notice->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Important !"));
    EXPECT_TRUE(texts.contains("Please, enter the doses (or concentrations)\n in ascending order from low to high."));

    notice->findChild<QCheckBox*>("dont_show_again")->setChecked(true);
    // Ticking the box writes through the shared flag at once, before OK is pressed. The callback
    // waits for OK.
    EXPECT_TRUE(*flag);
    notice->findChild<QPushButton*>("ok_button")->click();
    EXPECT_EQ(calls, 1);
    QApplication::processEvents();
    // A plain processEvents call may leave deferred deletions pending, so they are delivered
    // explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notice.isNull() || !notice->isVisible());

    // Unticked OK: no callback; ticked but closed by the window: no callback.
    auto flag2 = std::make_shared<bool>(false);
    // The same counter is used for all three dialogs, so a final value of 1 shows that neither of
    // these two called back.
    QPointer<QDialog> second = show_custom_message_box(nullptr, true, flag2, [&] { ++calls; });
    second->findChild<QPushButton*>("ok_button")->click();
    auto flag3 = std::make_shared<bool>(false);
    QPointer<QDialog> third = show_custom_message_box(nullptr, true, flag3, [&] { ++calls; });
    third->findChild<QCheckBox*>("dont_show_again")->setChecked(true);
    third->close();
    EXPECT_EQ(calls, 1);
}

// ---- text measuring ---------------------------------------------------------

TEST(TextLength, CountRuleAndNoDivisionByZero)
{
    // Available width in pixels, number of characters, measured width of the text, and the
    // expected count.
    struct Case {
        int w, chars;
        double width;
        int expected;
    };
    // The count is w * chars / width, rounded down: 7 * 3 / 10 = 2.1 gives 2. A zero width is
    // answered with 0 before any division.
    const Case cases[] = {
        {100, 10, 50.0, 20},  // twice the room: twice the characters
        {7, 3, 10.0, 2},      // rounded down
        {50, 5, 50.0, 5},
        {100, 5, 0.0, 0},     // a text that measures 0 px fits nothing
        {100, 0, 0.0, 0},
        {0, 5, 30.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitting_characters(c.w, c.chars, c.width), c.expected) << c.w << " " << c.chars << " " << c.width;

    EXPECT_EQ(getTextLength("", 100), std::make_pair(0, 0));
    // Zero-width characters measure 0 px: no division by zero, no count.
    auto zero = getTextLength(QString(QChar(0x200B)), 100);
    // Some fonts may give this character a visible width, so the count is checked only when it
    // really measures 0.
    if (zero.first == 0)
        EXPECT_EQ(zero.second, 0);

    // Pixel widths depend on the installed font, so only bounds are checked from here on.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    auto [width, count] = getTextLength("Dose", 500, font);
    EXPECT_GT(width, 0);
    EXPECT_GE(count, 4);  // narrower than w: at least its own length
    auto [wide, few] = getTextLength("Replicate No. and a long label", 20, font);
    EXPECT_GT(wide, 20);
    // The text has 30 characters and is wider than the 20 pixels offered, so fewer than 30 fit.
    EXPECT_LT(few, 30);
}

// ---- settings snapshot ------------------------------------------------------

TEST(CheckDict, AcceptsOnlyStorableValuesAtAnyDepth)
{
    // Covers each storable kind once: text, whole number, real number, truth value and list. It is
    // reused below as the inner map of a nested one.
    const SettingMap plain{{"a", "text"}, {"b", 3}, {"c", 2.5}, {"d", true}, {"e", SettingList{1, "x"}}};
    const SettingMap with_object{{"a", "text"}, {"w", OpaqueSetting{"QWidget"}}};
    const SettingMap nested_ok{{"inner", plain}};
    // The outer entries alone are fine; only a check that descends into the inner map finds the
    // object.
    const SettingMap nested_bad{{"a", 1}, {"inner", with_object}};
    const SettingMap with_none{{"a", SettingValue()}};
    const SettingMap list_with_object{{"l", SettingList{1, OpaqueSetting{"QWidget"}}}};
    struct Case {
        const char* name;
        SettingMap map;
        int expected;
    };
    const Case cases[] = {
        {"empty", {}, 1},
        {"text and numbers", plain, 1},
        {"window object", with_object, 0},
        {"nested map", nested_ok, 1},
        {"nested map holding a window", nested_bad, 0},
        {"missing value", with_none, 0},
        {"list holding a window", list_with_object, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkDict(c.map), c.expected) << c.name;
}

namespace {
// A settings holder for the snapshot tests. Each name is registered with the address of a member,
// so writing a setting changes that member directly.
struct SheetLike : SettingsRegistry {
    int fontsize = 9;
    double zoom = 1.0;
    std::string font = "Helvetica";
    std::string align = "w";
    bool showindex = true;
    std::vector<std::string> rowcolors;
    SettingMap columnwidths{{"Dose", 80}};
    int hidden = 3;
    SheetLike()
    {
        add("fontsize", &fontsize);
        add("zoom", &zoom);
        add("font", &font);
        add("align", &align);
        add("showindex", &showindex);
        add("rowcolors", &rowcolors);
        add("columnwidths", &columnwidths);
        // Registered like the others, but the leading underscore in the name keeps it out of
        // snapshots.
        add("_hidden", &hidden);
        // Has only a type name and no member behind it, so it can be neither stored nor set.
        add_opaque("parentframe", "QWidget");
    }
};

// A holder that also reports a setting without a value.
struct WithMissing : SheetLike {
    SettingMap settings() const override
    {
        SettingMap s = SheetLike::settings();
        s["model"] = SettingValue();
        return s;
    }
};
}  // namespace

TEST(Snapshot, TakesPublicStorableSettingsOnly)
{
    WithMissing sheet;
    SettingMap snap = getAttributes(sheet);
    // Ten settings are reported; the underscore name, the opaque one and the one without a value
    // drop out, which leaves seven.
    EXPECT_EQ(snap.size(), 7u);
    EXPECT_EQ(snap.at("fontsize"), SettingValue(9));
    EXPECT_EQ(snap.at("font"), SettingValue("Helvetica"));
    EXPECT_EQ(snap.at("columnwidths"), SettingValue(SettingMap{{"Dose", 80}}));
    EXPECT_FALSE(snap.count("_hidden"));
    EXPECT_FALSE(snap.count("parentframe"));
    EXPECT_FALSE(snap.count("model"));
}

TEST(Snapshot, PutsBackWhatFitsAndSkipsTheRest)
{
    SheetLike sheet;
    // Mixes fitting and unfitting entries on purpose: a bad one is skipped without stopping the
    // others.
    SettingMap data{
        {"fontsize", 12},
        {"zoom", 2},                  // a whole number for a real setting
        {"font", 5},                  // wrong kind: skipped
        {"align", "center"},
        {"showindex", false},
        {"rowcolors", SettingList{"#ffffff", "#eeeeee"}},
        {"nosuchsetting", "ignored"},
        {"parentframe", "cannot be set"},
    };
    setAttributes(sheet, data);
    EXPECT_EQ(sheet.fontsize, 12);
    EXPECT_DOUBLE_EQ(sheet.zoom, 2.0);
    EXPECT_EQ(sheet.font, "Helvetica");
    EXPECT_EQ(sheet.align, "center");
    EXPECT_FALSE(sheet.showindex);
    EXPECT_EQ(sheet.rowcolors, (std::vector<std::string>{"#ffffff", "#eeeeee"}));

    // A snapshot taken, then put into a fresh object, gives the same snapshot.
    SheetLike copy;
    // The fresh object starts with different values, so equal snapshots mean the values really
    // travelled through the map.
    setAttributes(copy, getAttributes(sheet));
    EXPECT_EQ(getAttributes(copy), getAttributes(sheet));

    std::string error;
    // A refused value returns false, fills the error text and leaves the member as it was.
    EXPECT_FALSE(sheet.set_setting("fontsize", 9.5, error));  // not a whole number
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(sheet.fontsize, 12);
    // A real number without a fraction is accepted for a whole-number setting, so 10.0 is stored
    // as 10.
    EXPECT_TRUE(sheet.set_setting("fontsize", 10.0, error));
    EXPECT_EQ(sheet.fontsize, 10);
}

// ---- system -----------------------------------------------------------------

TEST(CheckOS, MapsPlatformNames)
{
    // Names are matched loosely, as "linux2" and "cygwin" show. Because "darwin" also ends in
    // "win", it has to be recognised before the Windows test. Unknown and empty names give no
    // family.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"linux", "linux"},   {"linux2", "linux"},  {"darwin", "darwin"},  // contains "win", still darwin
        {"win32", "windows"}, {"cygwin", "windows"}, {"freebsd13", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(platform_family(name), expected) << name;
#if defined(Q_OS_LINUX)
    EXPECT_EQ(checkOS(), std::optional<std::string>("linux"));
#endif
}

TEST(GetFonts, SortedUniqueFamilies)
{
    QStringList fonts = getFonts();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(fonts.isEmpty());
    // Strictly less covers both rules at once, since a duplicate would compare equal and fail. The
    // order is that of the UTF-8 bytes, not a locale's alphabet.
    for (int i = 1; i < fonts.size(); ++i)
        EXPECT_LT(fonts[i - 1].toStdString(), fonts[i].toStdString());
}

// The argument is the number of index levels; the answer is 1 from two levels up and 0 below that.
TEST(CheckMultiindex, SeveralLevelsOnly)
{
    EXPECT_EQ(check_multiindex(0), 0);
    EXPECT_EQ(check_multiindex(1), 0);
    EXPECT_EQ(check_multiindex(2), 1);
}
