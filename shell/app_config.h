#pragma once
// The default look of data sheets (font family, size, style and text
// alignment): the file default.conf in the per-user folder ~/.hesk, the
// options map made from it, applying such a map to a sheet, and the
// settings strip with "Apply" and "Save as Default".

#include "shell/app_utils.h"

#include <QFrame>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QPushButton;

namespace ostrivan {

// Sections of an INI document in their order, each an ordered list of
// (option, value text).
using IniSection = std::vector<std::pair<std::string, std::string>>;
using IniDocument = std::vector<std::pair<std::string, IniSection>>;

// ~/.hesk (below user_home()).
std::filesystem::path config_folder();
// ~/.hesk/default.conf
std::filesystem::path default_conf_path();
// Creates ~/.hesk (one level) when it is missing; false when it cannot.
bool ensure_config_folder();

// The defaults: section "base" with align = w, font = Helvetica,
// fontsize = 9, fontstyle empty.
const std::vector<std::pair<std::string, SettingMap>>& baseoptions();

// The INI text of a map of sections: sections in the given order, options
// sorted, "name = value" (a bare "name = " for an empty value), list values
// joined with ",", an empty line after each section.
std::string create_config_text(const std::vector<std::pair<std::string, SettingMap>>& sections);
// Writes `sections` to `conffile` only when the file does not exist.
void write_config(const std::filesystem::path& conffile,
                  const std::vector<std::pair<std::string, SettingMap>>& sections);
// Reads an INI document (no value interpolation: "%" is a plain
// character). Throws std::runtime_error with the reason when the text is
// not valid INI (an option before any section, a line that is neither a
// section, an option nor a comment, a repeated section or option).
IniDocument parse_config_text(const std::string& text);
IniDocument parse_config(const std::filesystem::path& conffile);

// A value text as the options map holds it: a whole number ("9", "1",
// "0"), else a true/false word (yes/true/on, no/false/off, any case), else
// the text.
SettingValue convert_option_value(const std::string& text);

// Writes default.conf when missing, reads it and returns the options map
// (every option of every section, later sections winning, plus the
// defaults of the four display options the file lacks). A file that cannot
// be read or parsed gives the defaults with a logged warning; a font size
// that is not a whole number is replaced by the default with a warning.
SettingMap load_options();

// The four display options of a map, checked: font (text, default
// "Helvetica"), fontsize (a whole number, default 9), fontstyle ("",
// "bold", "italic"; lower-cased) and align ("w", "e", "center"; the names
// "Left", "Right", "Center" are taken for them). Anything else falls back
// to the default with a warning.
struct DisplayOptions {
    std::string font = "Helvetica";
    int fontsize = 9;
    std::string fontstyle;
    std::string align = "w";
};
DisplayOptions resolve_display_options(const SettingMap& options);

// A sheet that the options can be applied to: its named settings, then
// rebuilding its font and redrawing.
class SheetDisplayTarget : public SettingsHolder {
public:
    virtual void setFont() = 0;
    virtual void redraw() = 0;
};

// Sets every option of the map that names a setting of the sheet and has
// the setting's kind (others are ignored with a warning), the four display
// options after resolve_display_options, then setFont and redraw.
void apply_options(const SettingMap& options, SheetDisplayTarget& sheet);

// The strip's shown values turned into an options map: the size as a whole
// number (a size that is not one gives 9 with a warning), "Normal"/"Bold"/
// "Italic" to ""/"bold"/"italic" and "Left"/"Right"/"Center" to
// "w"/"e"/"center" (other texts give "" and "w").
SettingMap strip_values_to_options(const QString& font, const QString& fontsize, const QString& fontstyle,
                                   const QString& align);

// Replaces default.conf by the base section holding exactly the four
// options of `options`. False with `error` set when it cannot be written.
bool save_default_options(const SettingMap& options, std::string& error);

// The settings strip: "Font", "Font Size", "Font Style" and "Text Align"
// lists with "Apply" and "Save as Default" in a frame titled
// "Spreadsheets Settings".
class PreferencesDialog : public QFrame {
    Q_OBJECT
public:
    using Callback = std::function<void(const SettingMap&)>;
    PreferencesDialog(QWidget* parent, const SettingMap* options = nullptr, SheetDisplayTarget* table = nullptr,
                      Callback callback = {});

    // The values shown, turned into an options map.
    SettingMap current_options() const;
    void apply();
    void save_as_default();

    QComboBox* font_box() const { return font_; }
    QComboBox* size_box() const { return size_; }
    QComboBox* style_box() const { return style_; }
    QComboBox* align_box() const { return align_; }
    QPushButton* apply_button() const { return apply_button_; }
    QPushButton* save_button() const { return save_button_; }

private:
    void show_options(const SettingMap& options);

    SheetDisplayTarget* table_ = nullptr;
    Callback callback_;
    QComboBox* font_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* style_ = nullptr;
    QComboBox* align_ = nullptr;
    QPushButton* apply_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
};

}  // namespace ostrivan
