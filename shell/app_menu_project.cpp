// The main window's project files (*.osv) and application options (app.p):
// Save As, saving on close, opening, and a sheet's settings snapshot.

#include "shell/app_menu_v4.h"

#include "platform/csv/file_io.h"
#include "shell/app_config.h"
#include "shell/project_file.h"
#include "shell/user_interaction.h"
#include "sheet/app_spreadsheet_v1.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>

namespace ostrivan {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Goes through UTF-32, so a name with letters outside ASCII does not depend on the narrow encoding
// of the locale.
fs::path to_path(const QString& s)
{
    return fs::path(s.toStdU32String());
}

// The reverse of to_path, again through UTF-32, so a path taken from a dialog and shown in the
// next one keeps its characters.
QString from_path(const fs::path& p)
{
    return QString::fromStdU32String(p.u32string());
}

// The settings a project file keeps of a sheet; the sheet recomputes the
// rest when it is shown.
const std::set<std::string>& stored_setting_names()
{
    // Works as an allow-list for saveMeta: an attribute whose name is absent here is dropped
    // without a message when the project is saved, so a new setting that should survive a reload
    // has to be added. Built once, on first use.
    static const std::set<std::string> names = {
        "cellwidth",     "maxcellwidth",    "rowheight",        "x_start",         "y_start",
        "linewidth",     "font",            "fontsize",         "fontstyle",       "align",
        "floatprecision", "showindex",      "textcolor",        "cellbackgr",      "grid_color",
        "rowselectedcolor", "colselectedcolor", "boxoutlinecolor", "columnwidths", "columncolors",
        "columnformats", "editable",        "enable_menus",     "currentrow",      "currentcol",
        "startrow",      "endrow",          "startcol",         "endcol",          "allrows",
        "multiplerowlist", "multiplecollist"};
    return names;
}

// Turns a setting into JSON by the type it holds, calling itself for the elements of lists and
// maps, so nesting of any depth is kept. A value of none of these types becomes null, which
// setting_from_json reads back as a default SettingValue.
json setting_to_json(const SettingValue& v)
{
    if (v.is<bool>())
        return v.as<bool>();
    if (v.is<long long>())
        return v.as<long long>();
    if (v.is<double>())
        return v.as<double>();
    if (v.is<std::string>())
        return v.as<std::string>();
    if (v.is<SettingList>()) {
        json a = json::array();
        for (const auto& x : v.as<SettingList>())
            a.push_back(setting_to_json(x));
        return a;
    }
    if (v.is<SettingMap>()) {
        json o = json::object();
        for (const auto& [k, x] : v.as<SettingMap>())
            o[k] = setting_to_json(x);
        return o;
    }
    return nullptr;
}

SettingValue setting_from_json(const json& j)
{
    if (j.is_boolean())
        return SettingValue(j.get<bool>());
    if (j.is_number_integer())
        return SettingValue(j.get<long long>());
    if (j.is_number_float())
        return SettingValue(j.get<double>());
    if (j.is_string())
        return SettingValue(j.get<std::string>());
    if (j.is_array()) {
        SettingList l;
        for (const auto& x : j)
            l.push_back(setting_from_json(x));
        return SettingValue(std::move(l));
    }
    if (j.is_object()) {
        SettingMap m;
        for (auto it = j.begin(); it != j.end(); ++it)
            m[it.key()] = setting_from_json(it.value());
        return SettingValue(std::move(m));
    }
    return SettingValue();
}

// Builds the settings object of one sheet record. "rowcolors" is set after the loop, so it
// replaces an entry of that name in `meta`; loadStudy leaves the key out again when reading.
json settings_json(const SettingMap& meta)
{
    json o = json::object();
    for (const auto& [k, v] : meta)
        o[k] = setting_to_json(v);
    // The sheet keeps no row colours: always an empty table.
    o["rowcolors"] = project::table_to_json(table::Table());
    return o;
}

// The table as shown after reading: a missing cell becomes the empty text.
table::Table prepare_df_for_display(table::Table t)
{
    // `t` is the function's own table, which loadStudy fills by a move, so the cells are changed
    // in place. A table without rows or columns passes through unchanged.
    for (std::size_t c = 0; c < t.column_count(); ++c)
        for (std::size_t r = 0; r < t.row_count(); ++r)
            if (t.at(r, c).is_missing())
                t.set(r, c, table::Cell(std::string()));
    return t;
}

}  // namespace

// Takes the sheet's attributes and keeps those in stored_setting_names(); doSaveStudy writes the
// result beside the table.
SettingMap HESK::saveMeta(const SpreadSheet& table) const
{
    SettingMap out;
    for (const auto& [name, value] : getAttributes(table))
        if (stored_setting_names().count(name))
            out[name] = value;
    return out;
}

void HESK::loadMeta(SpreadSheet& table, const SettingMap& meta)
{
    // Has to come before the clearing of fontstyle, because "fontstyle" is among the stored
    // settings and would otherwise be put back. The font is set and the sheet redrawn last, when
    // the values are final.
    setAttributes(table, meta);
    // A restored sheet never comes back bold or italic.
    table.fontstyle.clear();
    table.setFont();
    table.redraw();
}

// Asks for a name and hands it to doSaveStudy. False means that the dialog was cancelled or the
// write failed.
bool HESK::saveasStudy()
{
    auto chosen = ui().save_file("Save As Ostrivan Data", from_path(defaultsavedir_), "study (*.osv)", this);
    if (!chosen || chosen->isEmpty())
        return false;
    // The suffix is the part after the last dot and is compared with case: "trial" becomes
    // "trial.osv", "trial.csv" becomes "trial.csv.osv", and "trial.osv" stays.
    QString path = *chosen;
    // Only a name ending in ".osv" can be opened again, so every project
    // is saved under one.
    if (QFileInfo(path).suffix() != "osv")
        path += ".osv";
    // Remembered before the write, so the next Save As dialog starts in this folder even if saving
    // fails.
    defaultsavedir_ = to_path(QFileInfo(path).absolutePath());
    return doSaveStudy(path);
}

// An empty argument means the name the workbook already has; a workbook without one goes to the
// Save As dialog.
bool HESK::saveStudy(const QString& filename)
{
    if (!filename.isEmpty())
        filename_ = filename;
    if (filename_.isEmpty())
        return saveasStudy();
    return doSaveStudy(filename_);
}

bool HESK::doSaveStudy(const QString& filename)
{
    // Collects the sheets in the order of sheet_order_, the order in which loadStudy later hands
    // them to newStudy. A name with no sheet behind it is skipped.
    std::vector<project::SheetRecord> records;
    for (const QString& name : sheet_order_) {
        const SpreadSheet* table = sheet(name);
        if (!table)
            continue;
        project::SheetRecord rec;
        rec.name = name.toStdString();
        rec.table = table->model().df;
        rec.settings = settings_json(saveMeta(*table));
        records.push_back(std::move(rec));
    }
    std::string error;
    if (!project::write_project(to_path(filename), records, error)) {
        OST_LOG_ERROR(general_logger(), "Failed to save study to {}: {}", filename.toStdString(), error);
        show_error("File Error",
                   QString("Could not save the project to %1:\n%2").arg(filename, QString::fromStdString(error)), this);
        return false;
    }
    // The workbook's name and window title change here only after a successful write.
    filename_ = filename;
    setWindowTitle(QFileInfo(filename).fileName() + " - Ostrivan");
    OST_LOG_INFO(general_logger(), "Study saved to {}", filename.toStdString());
    return true;
}

// Runs its checks from cheap to costly and calls newStudy only when the whole file has been read,
// so a file that fails a check never replaces the sheets here. Each refusal returns false, with a
// message unless the user cancelled.
bool HESK::loadStudy(const QString& filename, bool asksave)
{
    if (asksave && !closeStudy())
        return false;  // cancelled

    QString path = filename;
    if (path.isEmpty()) {
        auto chosen =
            ui().open_file("Open Ostrivan Data", QDir::currentPath(), "study (*.osv);;All files (*.*)", this);
        if (!chosen || chosen->isEmpty())
            return false;
        path = *chosen;
    }
    const fs::path p = to_path(path);
    std::error_code ec;
    if (!fs::exists(p, ec)) {
        // ENOENT and ENOTDIR simply mean that nothing is there and fall through to "No such file";
        // any other code gets its own reason in the message.
        if (ec && ec.value() != ENOENT && ec.value() != ENOTDIR) {
            // The path is there but leads nowhere: a symbolic-link loop, a
            // folder on the way that may not be entered.
            const std::string why = fileio::open_failure_reason(ec.value());
            OST_LOG_ERROR(general_logger(), "Cannot open study file {}: it {}", path.toStdString(), why);
            show_error("Load Error",
                       QString("Could not read the project file %1:\nthe path %2.").arg(path, QString::fromStdString(why)),
                       this);
            return false;
        }
        OST_LOG_ERROR(general_logger(), "File not found: {}", path.toStdString());
        show_error("Load Error", "No such file: " + path, this);
        return false;
    }
    // Built with its dot for the comparison and the log: "a.b.osv" gives ".osv", "a.OSV" gives
    // ".OSV" and is refused, and a name without a suffix gives an empty text.
    const QString extension = QFileInfo(path).suffix().isEmpty() ? QString() : "." + QFileInfo(path).suffix();
    if (extension != ".osv") {
        OST_LOG_WARNING(general_logger(), "Invalid file extension: {}. Expected .osv", extension.toStdString());
        show_warning("Load Warning", QString("File %1 does not appear to be a project file").arg(path), this);
        return false;
    }
    if (!fs::is_regular_file(p, ec)) {
        // A folder named *.osv: reported, and the program goes on.
        OST_LOG_ERROR(general_logger(), "File not found or not a file: {}", path.toStdString());
        show_error("Load Error", "No such file: " + path, this);
        return false;
    }
    if (auto why = fileio::unreadable_reason(p)) {
        OST_LOG_ERROR(general_logger(), "Cannot open study file {}: it {}", path.toStdString(), *why);
        show_error("File Error",
                   QString("Could not read the project file %1:\nthe file %2.").arg(path, QString::fromStdString(*why)),
                   this);
        return false;
    }
    project::ReadResult read = project::read_project(p);
    if (!read.ok) {
        OST_LOG_ERROR(general_logger(), "Failed to load study from {}: {}", path.toStdString(), read.error);
        show_error("Load Error",
                   QString("Could not read the project file %1:\n%2").arg(path, QString::fromStdString(read.error)),
                   this);
        return false;
    }

    // Converts the records into what newStudy takes. Settings that check_settings objects to are
    // logged as warnings and do not stop the load; a record without settings leaves `d.meta` as
    // constructed.
    std::vector<SheetData> data;
    for (auto& rec : read.sheets) {
        SheetData d;
        d.name = QString::fromStdString(rec.name);
        d.table = prepare_df_for_display(std::move(rec.table));
        if (rec.settings) {
            project::CheckedSettings checked = project::check_settings(*rec.settings);
            for (const auto& w : checked.warnings)
                OST_LOG_WARNING(general_logger(), "Sheet '{}': {}", rec.name, w);
            SettingMap meta;
            for (auto it = checked.values.begin(); it != checked.values.end(); ++it)
                if (it.key() != "rowcolors")
                    meta[it.key()] = setting_from_json(it.value());
            d.meta = std::move(meta);
        }
        data.push_back(std::move(d));
    }
    if (!newStudy(&data, path))
        return false;  // the user kept the open workbook
    OST_LOG_INFO(general_logger(), "Study loaded successfully from {}", path.toStdString());
    bring_to_foreground(true);
    return true;
}

// Opens without calling closeStudy first; newStudy can still decline, and an empty name still
// brings up the file dialog.
bool HESK::loadProjectstudy(const QString& studyfile)
{
    return loadStudy(studyfile, false);
}

void HESK::load_options()
{
    // The leading :: is needed, since the plain name would find this member function instead of
    // the one in the namespace.
    options_ = ::ostrivan::load_options();
}

void HESK::loadAppOptions()
{
    std::string warning;
    project::AppOptions options = project::load_app_options(configpath_ / "app.p", warning);
    if (!warning.empty())
        OST_LOG_WARNING(general_logger(), "Could not load app options file, resetting to default: {}", warning);
    // The list is held twice, in recent_ and as a setting in appoptions_; both are replaced here.
    recent_ = options.recent;
    SettingList recent;
    for (const auto& r : recent_)
        recent.emplace_back(r);
    appoptions_ = SettingMap{{"recent", recent}};
}

void HESK::saveAppOptions()
{
    project::AppOptions options;
    // Writes at most the first ten entries: 13 are cut to 10, 4 stay 4, and an empty list gives an
    // empty range. The minimum keeps the end iterator inside recent_, which itself is not
    // shortened. The source is recent_, so a change made only in appoptions_ does not reach the
    // file.
    options.recent.assign(recent_.begin(), recent_.begin() + std::min<std::size_t>(recent_.size(), 10));
    std::string error;
    // A failure is only logged; the user sees no dialog and the caller gets no result.
    if (!project::save_app_options(configpath_ / "app.p", options, error))
        OST_LOG_ERROR(general_logger(), "Failed to save app options: {}", error);
}

}  // namespace ostrivan
