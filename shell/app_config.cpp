/*
 * Moves sheet display settings between the INI file, a map of typed values, a checked set of four
 * options and the texts of an editable strip. Loading creates the file if it is missing, parses
 * it, converts its texts and fills gaps from the built-in defaults. Applying runs the map through
 * the checks before the sheet gets its font and alignment, and ends with one font rebuild and one
 * redraw. The strip reads its lists anew on a click of either button, so the lists themselves hold
 * the current choice.
 */
#include "shell/app_config.h"

#include "platform/ini/ini.h"
#include "platform/text/number_text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrivan {

static std::string lower(std::string s)
{
    // The cast is needed because std::tolower is undefined for a negative char, which a byte of a
    // non-ASCII name can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

namespace {

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Gives the text used in the file, the strip and the messages. True and False are read back by
// convert_option_value, which ignores case, but a list comes back as plain text: the items 1 and
// true are written as 1,True. A value of another kind gives an empty text.
std::string value_text(const SettingValue& v)
{
    if (v.is<std::string>())
        return v.as<std::string>();
    if (v.is<long long>())
        return std::to_string(v.as<long long>());
    if (v.is<double>())
        return text::shortest_real(v.as<double>());
    if (v.is<bool>())
        return v.as<bool>() ? "True" : "False";
    if (v.is<SettingList>()) {
        std::string out;
        bool first = true;
        for (const auto& item : v.as<SettingList>()) {
            if (!first)
                out += ",";
            first = false;
            out += value_text(item);
        }
        return out;
    }
    return {};
}

// Pairs of the name shown in the strip and the value stored in the map. The shown names must stay
// equal to the texts the constructor puts in the lists, as they are matched exactly.
const char* const kStyleNames[][2] = {{"Normal", ""}, {"Bold", "bold"}, {"Italic", "italic"}};
const char* const kAlignNames[][2] = {{"Left", "w"}, {"Right", "e"}, {"Center", "center"}};

}  // namespace

fs::path config_folder()
{
    return user_home() / ".hesk";
}

fs::path default_conf_path()
{
    return config_folder() / "default.conf";
}

bool ensure_config_folder()
{
    std::error_code ec;
    const fs::path folder = config_folder();
    if (fs::is_directory(folder, ec))
        return true;
    // create_directory gives false for a folder that is already there, so the second check still
    // reports success when something else made it in the meantime. Only the last level is created,
    // so the home folder must exist.
    return fs::create_directory(folder, ec) || fs::is_directory(folder, ec);
}

const std::vector<std::pair<std::string, SettingMap>>& baseoptions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. load_options and save_default_options take the first entry as the display
    // defaults, so the base section must stay first.
    static const std::vector<std::pair<std::string, SettingMap>> defaults{
        {"base", SettingMap{{"align", "w"}, {"font", "Helvetica"}, {"fontsize", 9}, {"fontstyle", ""}}}};
    return defaults;
}

namespace {

ini::Document make_document(const std::vector<std::pair<std::string, SettingMap>>& sections)
{
    ini::Document doc;
    for (const auto& [name, options] : sections) {
        doc.add_section(name);
        for (const auto& [key, value] : options)  // SettingMap is sorted by name
            doc.set(name, key, value_text(value));
    }
    return doc;
}

}  // namespace

std::string create_config_text(const std::vector<std::pair<std::string, SettingMap>>& sections)
{
    return make_document(sections).to_string("\n");
}

void write_config(const fs::path& conffile, const std::vector<std::pair<std::string, SettingMap>>& sections)
{
    std::error_code ec;
    // An existing file is left alone, so values the user has edited survive the call that
    // load_options makes each time.
    if (fs::exists(conffile, ec))
        return;
    try {
        make_document(sections).write_file(conffile);
    } catch (const std::exception& e) {
        std::cout << "Could not write config file " << conffile.string() << ": " << e.what() << std::endl;
    }
}

namespace {

IniDocument to_ini_document(const ini::Document& doc)
{
    IniDocument out;
    for (const std::string& section : doc.sections())
        out.emplace_back(section, doc.options(section));
    return out;
}

}  // namespace

IniDocument parse_config_text(const std::string& text)
{
    try {
        return to_ini_document(ini::Document::parse(text));
    } catch (const ini::IniError& e) {
        throw std::runtime_error(e.line() ? "line " + std::to_string(e.line()) + ": " + e.what() : e.what());
    }
}

IniDocument parse_config(const fs::path& conffile)
{
    try {
        return to_ini_document(ini::Document::read_file(conffile));
    } catch (const ini::IniError& e) {
        throw std::runtime_error(e.line() ? "line " + std::to_string(e.line()) + ": " + e.what() : e.what());
    }
}

SettingValue convert_option_value(const std::string& text)
{
    // The number test comes first, which keeps 1 and 0 as numbers; only words such as On or no
    // become true or false.
    if (auto i = text::parse_integer(text, false))
        return SettingValue(*i);
    const std::string l = lower(text);
    if (l == "yes" || l == "true" || l == "on")
        return SettingValue(true);
    if (l == "no" || l == "false" || l == "off")
        return SettingValue(false);
    return SettingValue(text);
}

SettingMap load_options()
{
    ensure_config_folder();
    const fs::path conffile = default_conf_path();
    write_config(conffile, baseoptions());

    SettingMap options;
    try {
        // Section names are dropped, and assigning by key lets a later section replace an earlier
        // one: fontsize 9 in one section and 12 in the next gives 12.
        for (const auto& [section, entries] : parse_config(conffile))
            for (const auto& [key, value] : entries)
                options[key] = convert_option_value(value);
    } catch (const std::exception& e) {
        std::cout << "failed to read config file! check format" << std::endl;
        std::cout << "Error returned: " << e.what() << std::endl;
        OST_LOG_WARNING(general_logger(), "Settings file {} cannot be read ({}); using the default settings",
                        conffile.string(), e.what());
        options.clear();
    }
    // Fills only the missing keys, after the clear above, so one loop serves both an incomplete
    // file and an unreadable one.
    for (const auto& [key, value] : baseoptions().front().second)
        if (!options.count(key))
            options[key] = value;
    // Only the kind is checked here, not the range: 300 passes, and resolve_display_options later
    // turns it into 9. The loop above has made sure the key exists.
    if (!options["fontsize"].is<long long>()) {
        OST_LOG_WARNING(general_logger(), "Font size '{}' in {} is not a whole number; using 9",
                        value_text(options["fontsize"]), conffile.string());
        options["fontsize"] = 9;
    }
    return options;
}

DisplayOptions resolve_display_options(const SettingMap& options)
{
    DisplayOptions d;
    if (auto it = options.find("font"); it != options.end()) {
        if (it->second.is<std::string>() && !it->second.as<std::string>().empty())
            d.font = it->second.as<std::string>();
        else
            OST_LOG_WARNING(general_logger(), "Font '{}' is not a font name; using Helvetica", value_text(it->second));
    }
    if (auto it = options.find("fontsize"); it != options.end()) {
        const SettingValue& v = it->second;
        std::optional<long long> size;
        if (v.is<long long>())
            size = v.as<long long>();
        else if (v.is<double>() && text::is_whole(v.as<double>()))
            size = static_cast<long long>(v.as<double>());
        else if (v.is<std::string>())
            size = text::parse_integer(v.as<std::string>());
        // Sizes from 1 to 200 are accepted, so the cast to int cannot lose anything. A size of 0
        // or 201 leaves the default 9 in place.
        if (size && *size > 0 && *size <= 200)
            d.fontsize = static_cast<int>(*size);
        else
            OST_LOG_WARNING(general_logger(), "Font size '{}' is not a whole number; using 9", value_text(v));
    }
    if (auto it = options.find("fontstyle"); it != options.end()) {
        const std::string style = lower(value_text(it->second));
        if (style.empty() || style == "bold" || style == "italic") {
            d.fontstyle = style;
        } else {
            std::cout << "Warning: Invalid fontstyle '" << style << "', defaulting to ''" << std::endl;
            d.fontstyle.clear();
        }
    }
    if (auto it = options.find("align"); it != options.end()) {
        std::string align = value_text(it->second);
        // Turns a shown name into its stored value, such as Right into e. No stored value equals a
        // shown name, so going on after a match cannot change it again.
        for (const auto& [shown, stored] : kAlignNames)
            if (align == shown)
                align = stored;
        if (align == "w" || align == "e" || align == "center") {
            d.align = align;
        } else {
            std::cout << "Warning: Invalid align '" << align << "', defaulting to 'w'" << std::endl;
            d.align = "w";
        }
    }
    return d;
}

void apply_options(const SettingMap& options, SheetDisplayTarget& sheet)
{
    static const std::set<std::string> display{"font", "fontsize", "fontstyle", "align"};
    const SettingMap known = sheet.settings();
    for (const auto& [name, value] : options) {
        if (display.count(name))
            continue;
        // A name beginning with an underscore is refused even if the sheet lists it among its
        // settings.
        if (name.empty() || name[0] == '_' || !known.count(name)) {
            OST_LOG_WARNING(general_logger(), "Sheet setting '{}' is unknown; ignored", name);
            continue;
        }
        std::string error;
        if (!sheet.set_setting(name, value, error))
            OST_LOG_WARNING(general_logger(), "Sheet setting '{}' not applied: {}", name, error);
    }
    // All four display options are set, including those the map lacks: a map without align resets
    // the sheet to w. setFont and redraw come last so that they see the new values and run once
    // for the whole map.
    const DisplayOptions d = resolve_display_options(options);
    std::string error;
    sheet.set_setting("font", SettingValue(d.font), error);
    sheet.set_setting("fontsize", SettingValue(d.fontsize), error);
    sheet.set_setting("fontstyle", SettingValue(d.fontstyle), error);
    sheet.set_setting("align", SettingValue(d.align), error);
    sheet.setFont();
    sheet.redraw();
}

SettingMap strip_values_to_options(const QString& font, const QString& fontsize, const QString& fontstyle,
                                   const QString& align)
{
    SettingMap out;
    // Digits become a number in either field, so 12 typed as a font is stored as a number, and
    // resolve_display_options then refuses it and uses Helvetica.
    auto as_value = [](const QString& s) -> SettingValue {
        if (auto i = text::parse_integer(s.toStdString(), false))
            return SettingValue(*i);
        return SettingValue(s.toStdString());
    };
    out["font"] = as_value(font);
    SettingValue size = as_value(fontsize);
    // The kind is tested first, so the value is read as an integer only when it holds one. The
    // upper limit of 200 is left to resolve_display_options.
    if (!size.is<long long>() || size.as<long long>() <= 0) {
        std::cout << "Warning: Invalid fontsize '" << fontsize.toStdString() << "', defaulting to 9" << std::endl;
        size = SettingValue(9);
    }
    out["fontsize"] = size;
    std::string style;
    for (const auto& [shown, stored] : kStyleNames)
        if (fontstyle == QString::fromLatin1(shown))
            style = stored;
    style = lower(style);
    if (!style.empty() && style != "bold" && style != "italic") {
        std::cout << "Warning: Invalid fontstyle '" << style << "', defaulting to ''" << std::endl;
        style.clear();
    }
    out["fontstyle"] = style;
    std::string a = "w";
    for (const auto& [shown, stored] : kAlignNames)
        if (align == QString::fromLatin1(shown))
            a = stored;
    out["align"] = a;
    return out;
}

bool save_default_options(const SettingMap& options, std::string& error)
{
    SettingMap base;
    // Going through the defaults instead of the given map fixes the keys: extra options are not
    // saved, and a missing one gets its default.
    for (const auto& [key, value] : baseoptions().front().second) {
        auto it = options.find(key);
        base[key] = it != options.end() ? it->second : value;
    }
    ensure_config_folder();
    try {
        make_document({{"base", base}}).write_file(default_conf_path());
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// ---- the strip ----------------------------------------------------------------

PreferencesDialog::PreferencesDialog(QWidget* parent, const SettingMap* options, SheetDisplayTarget* table,
                                     Callback callback)
    : QFrame(parent), table_(table), callback_(std::move(callback))
{
    // The strip does not own table_, so the sheet must still exist whenever Apply is used. The
    // options map is read only during construction.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(5, 0, 5, 0);
    auto* box = new QGroupBox(QStringLiteral("Spreadsheets Settings"), this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(2);

    auto make_list = [this](const QStringList& values, const QString& first) {
        auto* c = new QComboBox(this);
        // Being editable lets the user type a value outside the list, and lets setCurrentText show
        // one, such as a font from the file that is not offered.
        c->setEditable(true);
        c->addItems(values);
        c->setCurrentText(first);
        return c;
    };
    QStringList sizes;
    for (int i = 6; i <= 20; ++i)
        sizes << QString::number(i);
    font_ = make_list(getFonts(), QStringLiteral("Helvetica"));
    size_ = make_list(sizes, QStringLiteral("9"));
    style_ = make_list({"Normal", "Bold", "Italic"}, QStringLiteral("Normal"));
    align_ = make_list({"Left", "Right", "Center"}, QStringLiteral("Left"));

    const std::pair<const char*, QComboBox*> fields[] = {
        {"Font", font_}, {"Font Size", size_}, {"Font Style", style_}, {"Text Align", align_}};
    // Labels and lists alternate in columns 0 to 7, the buttons take 8 and 9, and the stretch goes
    // to the empty column 10, which keeps the controls to the left.
    int col = 0;
    for (const auto& [label, list] : fields) {
        auto* l = new QLabel(QString::fromLatin1(label), box);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setContentsMargins(2, 2, 2, 2);
        grid->addWidget(l, 0, col++);
        list->setContentsMargins(5, 2, 5, 2);
        grid->addWidget(list, 0, col++, Qt::AlignLeft);
    }
    apply_button_ = new QPushButton(QStringLiteral("Apply"), box);
    save_button_ = new QPushButton(QStringLiteral("Save as Default"), box);
    const QFontMetrics fm(save_button_->font());
    const int width = fm.horizontalAdvance(QStringLiteral("Save as Default")) + 2 * fm.averageCharWidth() + 12;
    for (auto* b : {apply_button_, save_button_}) {
        b->setMinimumWidth(width);
        grid->addWidget(b, 0, col++);
    }
    grid->setColumnStretch(col, 1);
    connect(apply_button_, &QPushButton::clicked, this, &PreferencesDialog::apply);
    connect(save_button_, &QPushButton::clicked, this, &PreferencesDialog::save_as_default);

    if (options) {
        show_options(*options);
    } else {
        (void)load_options();  // makes sure default.conf exists; the defaults are shown
    }
}

// Changes only the lists whose option is in the map. A style or alignment that matches no stored
// value leaves its list as it was.
void PreferencesDialog::show_options(const SettingMap& options)
{
    if (auto it = options.find("font"); it != options.end())
        font_->setCurrentText(QString::fromStdString(value_text(it->second)));
    if (auto it = options.find("fontsize"); it != options.end())
        size_->setCurrentText(QString::fromStdString(value_text(it->second)));
    if (auto it = options.find("fontstyle"); it != options.end()) {
        // The namespace is spelled out because QWidget has a member named lower, which would hide
        // the free function inside this class.
        const std::string v = ostrivan::lower(value_text(it->second));
        for (const auto& [shown, stored] : kStyleNames)
            if (v == stored)
                style_->setCurrentText(QString::fromLatin1(shown));
    }
    if (auto it = options.find("align"); it != options.end()) {
        const std::string v = value_text(it->second);
        for (const auto& [shown, stored] : kAlignNames)
            if (v == stored)
                align_->setCurrentText(QString::fromLatin1(shown));
    }
}

SettingMap PreferencesDialog::current_options() const
{
    return strip_values_to_options(font_->currentText(), size_->currentText(), style_->currentText(),
                                   align_->currentText());
}

void PreferencesDialog::apply()
{
    const SettingMap options = current_options();
    std::cout << "Applying options: font=" << value_text(options.at("font"))
              << " fontsize=" << value_text(options.at("fontsize"))
              << " fontstyle=" << value_text(options.at("fontstyle"))
              << " align=" << value_text(options.at("align")) << std::endl;
    // The sheet is updated before the callback runs, so the callback finds it already changed.
    if (table_)
        apply_options(options, *table_);
    if (callback_)
        callback_(options);
}

void PreferencesDialog::save_as_default()
{
    // The file is written without touching table_. The callback runs even when saving failed, so
    // it cannot take the call as proof of a written file.
    const SettingMap options = current_options();
    std::string error;
    if (!save_default_options(options, error))
        std::cout << "Error saving config: " << error << std::endl;
    if (callback_)
        callback_(options);
}

}  // namespace ostrivan
