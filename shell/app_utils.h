#pragma once
// Shared functions of the application shell: where the program's own files
// and logs lie, a log per module, window placement and styling, the
// dose-order notice of the data templates, text measuring for the sheet
// grid, the settings snapshot stored in project files, the system's font
// families and the platform name.

#include "platform/log/module_log.h"

#include <spdlog/spdlog.h>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class QDialog;
class QWidget;

namespace ostrivan {

// ---- folders ----------------------------------------------------------------

// The user's home folder; the per-user folder ~/.hesk lies below it.
// Tests set an override so that nothing is written into the real home.
std::filesystem::path user_home();
void set_user_home_override(const std::optional<std::filesystem::path>& home);

// ---- windows ----------------------------------------------------------------

// Gives `window` the program icon hesk/resources/ostrivan_icon_3.png; when
// the file is missing, "Icon file does not exist." goes to standard output
// and the window keeps its icon.
void set_icon(QWidget* window);

struct WindowPlace {
    int x = 0;
    int y = 0;
};
// x = screen_width/2 - width/2 and likewise y, each half rounded down first.
WindowPlace centered_position(int screen_width, int screen_height, int width, int height);

// Sizes `window` to width x height and centres it on its screen.
void center_window(QWidget* window, int width = 800, int height = 600);

// Flat, non-native look on macOS and Windows, the default elsewhere; returns
// the dialog background colour (the label background of the palette),
// which is also kept on the window as the property "ostrivan_bg".
QColor applyStyles(QWidget* window);

// The dose-order notice of the data templates ("Important !"). Nothing is
// shown when `show_message_box` is false. The notice is application modal
// but the call returns at once; it returns the notice (or nullptr) so the
// caller may keep track of it. Its check box edits *dont_show_again; "OK"
// calls close_message_box, closing it otherwise calls nothing.
QDialog* show_custom_message_box(QWidget* parent, bool show_message_box,
                                 std::shared_ptr<bool> dont_show_again,
                                 std::function<void()> save_settings_callback);
// Calls `save_settings_callback` when *dont_show_again is set, then closes
// the notice.
void close_message_box(QDialog* window, const std::shared_ptr<bool>& dont_show_again,
                       const std::function<void()>& save_settings_callback);

// Text measuring: the pixel width of `text` in `font` and the number of
// characters of the text's average width that fill `w` pixels. A text that
// measures 0 px (empty, or made of zero-width characters) fits 0.
std::pair<int, int> getTextLength(const QString& text, int w, const QFont& font);
std::pair<int, int> getTextLength(const QString& text, int w);
// The count rule on its own: floor(w * characters / text_width), 0 when
// the text has no width.
int fitting_characters(int w, int characters, double text_width);

// ---- settings snapshot ------------------------------------------------------

struct SettingValue;
using SettingList = std::vector<SettingValue>;
using SettingMap = std::map<std::string, SettingValue>;

// A value a settings holder reports that may not go into a snapshot (a
// window, a table, ...); it carries only a description.
struct OpaqueSetting {
    std::string description;
    bool operator==(const OpaqueSetting&) const = default;
};

// One named setting's value: nothing, true/false, a whole or real number,
// text, a list or a map of these, or an opaque object.
struct SettingValue {
    using Storage = std::variant<std::monostate, bool, long long, double, std::string, SettingList,
                                 SettingMap, OpaqueSetting>;
    Storage value;

    SettingValue() = default;
    SettingValue(bool b) : value(b) {}
    SettingValue(int i) : value(static_cast<long long>(i)) {}
    SettingValue(long long i) : value(i) {}
    SettingValue(double d) : value(d) {}
    SettingValue(const char* s) : value(std::string(s)) {}
    SettingValue(std::string s) : value(std::move(s)) {}
    SettingValue(SettingList l) : value(std::move(l)) {}
    SettingValue(SettingMap m) : value(std::move(m)) {}
    SettingValue(OpaqueSetting o) : value(std::move(o)) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T& as() const { return std::get<T>(value); }
    bool operator==(const SettingValue& other) const;
};

// The kind names used in messages: "none", "bool", "int", "float", "str",
// "list", "dict", "object".
std::string setting_kind_name(const SettingValue& value);

// An object whose public named settings go into a project file. Each class
// lists its settings explicitly (SettingsRegistry helps).
class SettingsHolder {
public:
    virtual ~SettingsHolder() = default;
    // Every named setting with its current value, public and private
    // (names beginning with "_" are private and never stored).
    virtual SettingMap settings() const = 0;
    // Sets one named setting; false with `error` filled when the value is
    // of the wrong kind or the name is unknown.
    virtual bool set_setting(const std::string& name, const SettingValue& value, std::string& error) = 0;
};

// 1 when every value of `d` is text, a number, true/false, a list whose
// items qualify likewise, or a map that passes the same test; else 0.
int checkDict(const SettingMap& d);

// The snapshot: the public settings whose values may be stored.
SettingMap getAttributes(const SettingsHolder& obj);

// Puts a snapshot back: entries that name no setting are ignored; an entry
// that cannot be set is skipped after its reason went to standard output.
void setAttributes(SettingsHolder& obj, const SettingMap& data);

// A SettingsHolder made of named, typed member bindings:
//   registry.add("fontsize", &fontsize);  registry.add("align", &align);
// Setting a value of another kind is refused (a whole number is accepted
// for a real setting, a whole-valued real for a whole-number setting).
class SettingsRegistry : public SettingsHolder {
public:
    void add(const std::string& name, bool* target);
    void add(const std::string& name, int* target);
    void add(const std::string& name, long long* target);
    void add(const std::string& name, double* target);
    void add(const std::string& name, std::string* target);
    void add(const std::string& name, std::vector<std::string>* target);
    void add(const std::string& name, SettingMap* target);
    // A value that is reported but can never be set or stored (an object).
    void add_opaque(const std::string& name, std::string description);

    SettingMap settings() const override;
    bool set_setting(const std::string& name, const SettingValue& value, std::string& error) override;

private:
    struct Binding {
        std::function<SettingValue()> get;
        std::function<bool(const SettingValue&, std::string&)> set;
    };
    std::vector<std::pair<std::string, Binding>> bindings_;
};

// ---- system -----------------------------------------------------------------

// Sorted, unique font family names of the system (code-point order).
QStringList getFonts();

// "linux", "darwin" or "windows" from a platform name ("linux", "linux2",
// "darwin", "win32", "cygwin", ...); nothing for any other name.
std::optional<std::string> platform_family(const std::string& platform_name);
// The same for the running system.
std::optional<std::string> checkOS();

// 1 when labels have several levels (a stacked Excel import), else 0.
int check_multiindex(std::size_t index_levels);

}  // namespace ostrivan
