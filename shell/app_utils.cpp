/*
 * Gathers the shell's shared helpers: the user's folder, window placement and styling, text
 * measuring, settings snapshots and system queries. The notice dialog builds on the window
 * helpers, taking its background from applyStyles() and its position from center_window(). For a
 * snapshot, getAttributes() reads a SettingsHolder and keeps what storable() and checkDict()
 * accept, while setAttributes() puts such a map back entry by entry. SettingsRegistry turns named
 * variables into getter and setter pairs, so reads and writes reach the live variables through raw
 * pointers. The home override and the cached font metrics are process-wide state kept without a
 * lock.
 */
#include "shell/app_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>

namespace ostrivan {

namespace fs = std::filesystem;

// ---- folders ----------------------------------------------------------------

namespace {
// Holds the override in a function-local static, so it exists from the first call on, whatever the
// start-up order. The reference returned lets user_home() read and set_user_home_override() write
// the same object.
std::optional<fs::path>& home_override()
{
    static std::optional<fs::path> home;
    return home;
}
}  // namespace

// An override wins over the system's home folder and is looked up on each call, so a change
// affects the next call but not paths already built from an earlier result.
fs::path user_home()
{
    if (home_override())
        return *home_override();
    return fs::path(QDir::homePath().toStdString());
}

// Passing nothing removes the override and brings the system's home folder back.
void set_user_home_override(const std::optional<fs::path>& home)
{
    home_override() = home;
}

// ---- windows ----------------------------------------------------------------

void set_icon(QWidget* window)
{
    fs::path icon = resource_path("hesk/resources/ostrivan_icon_3.png");
    // The error_code overload reports an unreadable path as "not a file" instead of throwing, so a
    // missing icon costs a console line and the window keeps the icon it had.
    std::error_code ec;
    if (!fs::is_regular_file(icon, ec)) {
        std::cout << "Icon file does not exist." << std::endl;
        return;
    }
    if (window)
        window->setWindowIcon(QIcon(QString::fromStdString(icon.string())));
}

// Halving screen and window separately can differ by a pixel from halving their difference: screen
// 4 and window 1 give 2 - 0 = 2, not 1. A 400 x 170 window on a 1920 x 1080 screen lands at 960 -
// 200 = 760, 540 - 85 = 455. A window larger than the screen gets a negative position.
WindowPlace centered_position(int screen_width, int screen_height, int width, int height)
{
    // Each half is rounded down before the subtraction (floor division).
    auto half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    return {half(screen_width) - half(width), half(screen_height) - half(height)};
}

// Uses the screen the window is on, then the primary one. With no screen at all the window's own
// size stands in for the screen, which gives position 0, 0.
void center_window(QWidget* window, int width, int height)
{
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QRect g = screen ? screen->geometry() : QRect(0, 0, width, height);
    WindowPlace p = centered_position(g.width(), g.height(), width, height);
    window->resize(width, height);
    // The screen's origin is added because centered_position() works from 0, 0; without it a
    // window on a second monitor would move to the first.
    window->move(g.x() + p.x, g.y() + p.y);
}

// Returns the background colour so that callers can give child widgets the same one, as the notice
// does for its labels. The style change applies to the whole application, not just to `window`; a
// null window still gets the style set and the application's colour back.
QColor applyStyles(QWidget* window)
{
    auto os = checkOS();
    if (os && (*os == "darwin" || *os == "windows")) {
        // A flat, non-native style on these two systems.
        if (QStyle* flat = QStyleFactory::create("Fusion"))
            QApplication::setStyle(flat);
    }
    // Read after the style switch, since a new style can bring a new palette.
    QPalette palette = window ? window->palette() : QApplication::palette();
    QColor bg = palette.color(QPalette::Window);
    if (!bg.isValid())
        bg = QColor(240, 240, 240);  // the usual button face
    if (window) {
        // Writing the colour into the palette has a visible effect only together with auto-fill,
        // which makes the widget paint its own background.
        if (os && (*os == "darwin" || *os == "windows")) {
            QPalette p = window->palette();
            p.setColor(QPalette::Window, bg);
            window->setPalette(p);
            window->setAutoFillBackground(true);
        }
        // Leaves the colour on the window as a dynamic property, readable later without another
        // applyStyles() call.
        window->setProperty("ostrivan_bg", bg);
    }
    return bg;
}

// Returns at once with the open dialog, or null when the notice is switched off. The lambdas hold
// copies of the shared flag, so it outlives the caller's scope. The save callback is reached
// through the OK button alone; closing the window another way keeps the flag's new value but does
// not call it.
QDialog* show_custom_message_box(QWidget* parent, bool show_message_box, std::shared_ptr<bool> dont_show_again,
                                 std::function<void()> save_settings_callback)
{
    if (!show_message_box)
        return nullptr;
    auto* notice = new QDialog(parent);
    notice->setObjectName("dose_order_notice");
    // The dialog deletes itself after closing, so a caller must not use the returned pointer
    // beyond that point without guarding it.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowTitle("Information");
    QColor bg = applyStyles(notice);
    set_icon(notice);

    auto* layout = new QVBoxLayout(notice);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel("Important !", notice);
    QFont heading_font("Helvetica", 11);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    heading->setStyleSheet(QString("color: magenta; background: %1;").arg(bg.name()));
    heading->setAlignment(Qt::AlignCenter);
    layout->addSpacing(5);
    layout->addWidget(heading);
    layout->addSpacing(5);

    auto* text = new QLabel("Please, enter the doses (or concentrations)\n in ascending order from low to high.", notice);
    text->setFont(QFont("Helvetica", 10));
    text->setStyleSheet(QString("color: black; background: %1;").arg(bg.name()));
    text->setAlignment(Qt::AlignCenter);
    layout->addSpacing(5);
    layout->addWidget(text);
    layout->addSpacing(5);

    auto* ok = new QPushButton("OK", notice);
    ok->setObjectName("ok_button");
    layout->addSpacing(10);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->addSpacing(10);

    auto* check = new QCheckBox("Don't show this again", notice);
    check->setObjectName("dont_show_again");
    // Set before the toggled signal is connected, so showing the stored state does not write back
    // to the flag.
    check->setChecked(dont_show_again && *dont_show_again);
    layout->addSpacing(5);
    layout->addWidget(check, 0, Qt::AlignCenter);
    layout->addSpacing(5);

    QObject::connect(check, &QCheckBox::toggled, notice, [dont_show_again](bool on) {
        if (dont_show_again)
            *dont_show_again = on;
    });
    QObject::connect(ok, &QPushButton::clicked, notice, [notice, dont_show_again, save_settings_callback] {
        close_message_box(notice, dont_show_again, save_settings_callback);
    });

    center_window(notice, 400, 170);
    // Other windows take no input while the notice is open, yet the caller
    // goes on at once.
    notice->setWindowModality(Qt::ApplicationModal);
    // Modality has to be set before this call, because changing it on a visible window takes
    // effect only after it is hidden and shown again.
    notice->show();
    return notice;
}

// Saves before closing, so the callback runs while the dialog still exists. Without a tick nothing
// is saved, and each of the three arguments may be empty.
void close_message_box(QDialog* window, const std::shared_ptr<bool>& dont_show_again,
                       const std::function<void()>& save_settings_callback)
{
    if (dont_show_again && *dont_show_again && save_settings_callback)
        save_settings_callback();
    if (window)
        window->close();
}

// Scales the character count by the ratio of the widths, assuming evenly wide characters: 10
// characters taking 70 pixels in a 50 pixel cell give 50 * 10 / 70 = 7.14, so 7. The result can
// exceed `characters` when there is room to spare.
int fitting_characters(int w, int characters, double text_width)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative widths,
    // before the division.
    if (!(text_width > 0.0) || characters <= 0)
        return 0;
    // The cast comes first so that the product is formed in floating point and cannot overflow an
    // int.
    return static_cast<int>(std::floor(static_cast<double>(w) * characters / text_width));
}

// Returns the text's width in whole pixels and how many such characters fit into `w`. The cache is
// shared by all callers without a lock, so calls must stay on one thread. Empty text gives 0 and
// 0.
std::pair<int, int> getTextLength(const QString& text, int w, const QFont& font)
{
    // QFontMetricsF measures without any drawing surface, so there is no
    // scratch canvas to create or clean up. The metrics of the font measured
    // last are kept: the grid measures every cell in the same font.
    static QFont last_font;
    // Empty until the first call, which forces the metrics to be built even when the font asked
    // for equals the default-constructed `last_font`.
    static std::optional<QFontMetricsF> metrics;
    if (!metrics || !(font == last_font)) {
        last_font = font;
        metrics.emplace(font);
    }
    double width = text.isEmpty() ? 0.0 : metrics->horizontalAdvance(text);
    // Rounded up so that a cell sized from this number does not cut the text. The count below uses
    // the rounded width too: 69.2 becomes 70.
    int pixels = static_cast<int>(std::ceil(width));
    return {pixels, fitting_characters(w, static_cast<int>(text.size()), pixels)};
}

std::pair<int, int> getTextLength(const QString& text, int w)
{
    return getTextLength(text, w, QGuiApplication::font());
}

// ---- settings snapshot ------------------------------------------------------

bool SettingValue::operator==(const SettingValue& other) const
{
    return value == other.value;
}

// The case numbers are the positions of the alternatives in the value's variant, so reordering or
// inserting an alternative there requires the same change here. The names end up in the error
// texts built by wrong_kind().
std::string setting_kind_name(const SettingValue& v)
{
    switch (v.value.index()) {
    case 0:
        return "none";
    case 1:
        return "bool";
    case 2:
        return "int";
    case 3:
        return "float";
    case 4:
        return "str";
    case 5:
        return "list";
    case 6:
        return "dict";
    default:
        return "object";
    }
}

namespace {
// Declared ahead because lists and maps nest: storable() calls storable_list(), which calls
// storable() again for each item.
bool storable(const SettingValue& v);

bool storable_list(const SettingList& list)
{
    // A list goes into a project file only when each of its items can.
    return std::all_of(list.begin(), list.end(),
                       [](const SettingValue& item) { return item.is_none() || storable(item); });
}

// Decides by kind, descending into containers. An empty value is accepted as a list item but not
// on its own or directly in a map, so [none, 1] passes while {a: none} does not.
bool storable(const SettingValue& v)
{
    if (v.is<bool>() || v.is<long long>() || v.is<double>() || v.is<std::string>())
        return true;
    if (v.is<SettingList>())
        return storable_list(v.as<SettingList>());
    if (v.is<SettingMap>())
        return checkDict(v.as<SettingMap>()) == 1;
    return false;  // nothing, or an object
}
}  // namespace

// Returns 1 when every entry can be stored and 0 at the first that cannot; an empty map gives 1.
// One bad value deep inside a nested map therefore rejects the whole outer map.
int checkDict(const SettingMap& d)
{
    for (const auto& [name, v] : d) {
        if (!storable(v))
            return 0;
    }
    return 1;
}

// Copies the storable settings and silently leaves out the others, as well as names that are empty
// or begin with an underscore. One unsuitable setting thus does not prevent the rest from being
// saved.
SettingMap getAttributes(const SettingsHolder& obj)
{
    SettingMap snapshot;
    for (const auto& [name, v] : obj.settings()) {
        if (name.empty() || name[0] == '_')
            continue;
        if (storable(v))
            snapshot.emplace(name, v);
    }
    return snapshot;
}

// Names the holder does not know are skipped without a message, so a map with extra entries still
// loads. A refused value is logged and the loop goes on; values set before it stay set.
void setAttributes(SettingsHolder& obj, const SettingMap& data)
{
    SettingMap known = obj.settings();
    for (const auto& [name, v] : data) {
        if (!known.count(name))
            continue;
        std::string error;
        if (!obj.set_setting(name, v, error))
            std::cout << "Could not set setting '" << name << "': " << error << std::endl;
    }
}

namespace {
std::string wrong_kind(const char* wanted, const SettingValue& v)
{
    return std::string("expected ") + wanted + ", got " + setting_kind_name(v);
}
}  // namespace

// Keeps the bare pointer, as the other add() overloads do, so the variable must outlive the
// registry's use of it. The setter checks the kind before assigning, so a refused value leaves the
// variable as it was. Numbers are not taken for a bool.
void SettingsRegistry::add(const std::string& name, bool* target)
{
    bindings_.push_back({name, {[target] { return SettingValue(*target); },
                                [target](const SettingValue& v, std::string& err) {
                                    if (!v.is<bool>()) {
                                        err = wrong_kind("bool", v);
                                        return false;
                                    }
                                    *target = v.as<bool>();
                                    return true;
                                }}});
}

namespace {
// Accepts a double that holds a whole number, so 4.0 gives 4 while 4.5, NaN and infinity give
// nothing. The size limit lies below 2^53, where a double represents each whole number exactly, so
// the cast neither rounds nor overflows.
std::optional<long long> as_whole(const SettingValue& v)
{
    if (v.is<long long>())
        return v.as<long long>();
    if (v.is<double>()) {
        double d = v.as<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
            return static_cast<long long>(d);
    }
    return std::nullopt;
}
}  // namespace

// Goes through the wider type first and checks the range before narrowing: 3.0 is stored as 3,
// while 3000000000 is refused instead of wrapping round.
void SettingsRegistry::add(const std::string& name, int* target)
{
    bindings_.push_back({name, {[target] { return SettingValue(*target); },
                                [target](const SettingValue& v, std::string& err) {
                                    auto w = as_whole(v);
                                    if (!w || *w < std::numeric_limits<int>::min()
                                        || *w > std::numeric_limits<int>::max()) {
                                        err = wrong_kind("int", v);
                                        return false;
                                    }
                                    *target = static_cast<int>(*w);
                                    return true;
                                }}});
}

// Takes the same inputs as the int overload but needs no range check, since as_whole() already
// yields this type.
void SettingsRegistry::add(const std::string& name, long long* target)
{
    bindings_.push_back({name, {[target] { return SettingValue(*target); },
                                [target](const SettingValue& v, std::string& err) {
                                    auto w = as_whole(v);
                                    if (!w) {
                                        err = wrong_kind("int", v);
                                        return false;
                                    }
                                    *target = *w;
                                    return true;
                                }}});
}

// Whole numbers are widened, so 5 is stored as 5.0. A bool is a separate kind and is refused.
void SettingsRegistry::add(const std::string& name, double* target)
{
    bindings_.push_back({name, {[target] { return SettingValue(*target); },
                                [target](const SettingValue& v, std::string& err) {
                                    if (v.is<double>())
                                        *target = v.as<double>();
                                    else if (v.is<long long>())
                                        *target = static_cast<double>(v.as<long long>());
                                    else {
                                        err = wrong_kind("float", v);
                                        return false;
                                    }
                                    return true;
                                }}});
}

void SettingsRegistry::add(const std::string& name, std::string* target)
{
    bindings_.push_back({name, {[target] { return SettingValue(*target); },
                                [target](const SettingValue& v, std::string& err) {
                                    if (!v.is<std::string>()) {
                                        err = wrong_kind("str", v);
                                        return false;
                                    }
                                    *target = v.as<std::string>();
                                    return true;
                                }}});
}

// The getter builds a fresh list from the strings on each read, so changing that list does not
// touch the variable.
void SettingsRegistry::add(const std::string& name, std::vector<std::string>* target)
{
    bindings_.push_back({name, {[target] {
                                    SettingList l;
                                    for (const auto& s : *target)
                                        l.emplace_back(s);
                                    return SettingValue(std::move(l));
                                },
                                [target](const SettingValue& v, std::string& err) {
                                    if (!v.is<SettingList>()) {
                                        err = wrong_kind("list", v);
                                        return false;
                                    }
                                    // Items are collected aside and moved over only after the last
                                    // one has passed. For ["a", 3] the second item fails with
                                    // "list item: expected str, got int" and the variable keeps
                                    // its old content.
                                    std::vector<std::string> out;
                                    for (const auto& item : v.as<SettingList>()) {
                                        if (!item.is<std::string>()) {
                                            err = "list item: " + wrong_kind("str", item);
                                            return false;
                                        }
                                        out.push_back(item.as<std::string>());
                                    }
                                    *target = std::move(out);
                                    return true;
                                }}});
}

// Replaces the whole map rather than merging, so keys absent from the new value disappear. The
// entries' own kinds are not examined here.
void SettingsRegistry::add(const std::string& name, SettingMap* target)
{
    bindings_.push_back({name, {[target] { return SettingValue(*target); },
                                [target](const SettingValue& v, std::string& err) {
                                    if (!v.is<SettingMap>()) {
                                        err = wrong_kind("dict", v);
                                        return false;
                                    }
                                    *target = v.as<SettingMap>();
                                    return true;
                                }}});
}

// Makes a setting visible by name without giving access to its value. Its kind is not storable, so
// getAttributes() leaves it out, and an attempt to set it through setAttributes() ends as a logged
// refusal.
void SettingsRegistry::add_opaque(const std::string& name, std::string description)
{
    bindings_.push_back({name, {[description] { return SettingValue(OpaqueSetting{description}); },
                                [](const SettingValue&, std::string& err) {
                                    err = "this setting cannot be set";
                                    return false;
                                }}});
}

// Calls each getter now, so the result is a snapshot of the variables' present values and does not
// follow later changes.
SettingMap SettingsRegistry::settings() const
{
    SettingMap out;
    for (const auto& [name, b] : bindings_)
        out.emplace(name, b.get());
    return out;
}

// Searches in the order of registration and stops at the first match, so a second binding under
// the same name is not reached. `error` is filled for an unknown name or by the setter that
// refuses.
bool SettingsRegistry::set_setting(const std::string& name, const SettingValue& value, std::string& error)
{
    for (auto& [n, b] : bindings_) {
        if (n == name)
            return b.set(value, error);
    }
    error = "no setting named '" + name + "'";
    return false;
}

// ---- system -----------------------------------------------------------------

QStringList getFonts()
{
    // Qt's font database reads the family names from the system's font
    // files (fontconfig on Linux); unreadable files are left out there.
    std::set<std::string> unique;
    for (const QString& family : QFontDatabase::families())
        unique.insert(family.toStdString());
    QStringList out;
    for (const auto& f : unique)  // UTF-8 byte order is code-point order
        out << QString::fromStdString(f);
    return out;
}

// Maps a platform name to one of three families, or to nothing when it is unknown.
std::optional<std::string> platform_family(const std::string& platform_name)
{
    if (platform_name == "linux" || platform_name == "linux2")
        return "linux";
    // Must be tested before the search for "win" below, because "darwin" contains those letters
    // and would otherwise be taken for Windows.
    if (platform_name == "darwin")
        return "darwin";
    if (platform_name.find("win") != std::string::npos)
        return "windows";
    return std::nullopt;
}

// The system is fixed at compile time. On a system outside these three the result is empty, and
// applyStyles() then leaves the style and the window's palette alone.
std::optional<std::string> checkOS()
{
#if defined(Q_OS_MACOS)
    return platform_family("darwin");
#elif defined(Q_OS_WIN)
    return platform_family("win32");
#elif defined(Q_OS_LINUX)
    return platform_family("linux");
#else
    return std::nullopt;
#endif
}

// Gives 1 from two index levels upwards; zero levels count like a single one.
int check_multiindex(std::size_t index_levels)
{
    return index_levels > 1 ? 1 : 0;
}

}  // namespace ostrivan
