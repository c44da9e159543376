// The main window's workbook: adding, removing, copying and renaming
// sheets, the current sheet, starting and closing a workbook, and the Excel
// and CSV commands of the File tab.

#include "shell/app_menu_v4.h"

#include "shell/app_config.h"
#include "shell/user_interaction.h"
#include "sheet/app_sheet_io.h"
#include "sheet/app_spreadsheet_v1.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrivan {

namespace fs = std::filesystem;

namespace {

fs::path to_path(const QString& s)
{
    return fs::path(s.toStdU32String());
}

// The file's name without folder and extension ("book" of "/a/book.xlsx").
QString file_stem(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

// While a notebook is shown, every tab added or removed lays out all its
// tabs again and measures the whole tab bar, so adding or removing
// thousands of sheets one by one takes time quadratic in their number.
// Changes made while one of these is held happen with the notebook hidden
// and its painting held; it is shown and laid out once when released.
class HeldNotebook {
public:
    explicit HeldNotebook(QTabWidget* notebook) : notebook_(notebook), shown_(notebook->isVisible())
    {
        if (!shown_)
            return;
        notebook_->setUpdatesEnabled(false);
        notebook_->hide();
    }
    ~HeldNotebook()
    {
        if (!shown_)
            return;
        notebook_->show();
        notebook_->setUpdatesEnabled(true);
    }
    HeldNotebook(const HeldNotebook&) = delete;
    HeldNotebook& operator=(const HeldNotebook&) = delete;

private:
    QTabWidget* notebook_;
    bool shown_;
};

}  // namespace

SpreadSheet* HESK::sheet(const QString& name) const
{
    auto it = sheets_.find(name);
    return it == sheets_.end() ? nullptr : it->second;
}

std::vector<QString> HESK::tab_names() const
{
    std::vector<QString> out;
    for (int i = 0; i < nb_->count(); ++i)
        out.push_back(nb_->tabText(i));
    return out;
}

SpreadSheet* HESK::getCurrentTable() const
{
    auto name = getCurrentSheet();
    return name ? sheet(*name) : nullptr;
}

std::optional<QString> HESK::getCurrentSheet() const
{
    const int i = nb_->currentIndex();
    if (i < 0)
        return std::nullopt;
    return nb_->tabText(i);
}

std::optional<QString> HESK::propose_sheet_name() const
{
    int n = nb_->count() + 1;
    QString name = QString("Sheet%1").arg(n);
    while (sheets_.count(name))
        name = QString("Sheet%1").arg(++n);
    return name;
}

std::optional<QString> HESK::addSheet(std::optional<QString> sheetname, std::optional<table::Table> df,
                                      const SettingMap* meta, bool select)
{
    if (!sheetname) {
        sheetname = ui().ask_text("New Sheet Name?", "Enter Sheet Name:", *propose_sheet_name(), this);
        if (!sheetname)
            return std::nullopt;  // cancelled: nothing added, nothing said
    }
    const QString name = *sheetname;
    if (name.isEmpty()) {
        show_warning("Whoops", "Name should not be blank.", this);
        return std::nullopt;
    }
    if (sheets_.count(name)) {
        show_warning("Name exists", "Sheet name already exists!", this);
        return std::nullopt;
    }

    auto* pane = new QSplitter(Qt::Horizontal);
    pane->setObjectName("sheet_pane");
    auto* frame = new QFrame(pane);
    frame->setObjectName("sheet_frame");
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    pane->addWidget(frame);
    auto* table = new SpreadSheet(frame, nullptr, std::move(df));
    table->setObjectName("sheet_" + name);
    layout->addWidget(table);

    if (meta)
        loadMeta(*table, *meta);
    else if (!options_.empty())
        apply_options(options_, *table);

    const int index = nb_->addTab(pane, name);
    sheets_[name] = table;
    sheetframes_[name] = pane;
    sheet_order_.push_back(name);
    currenttable_ = table;
    table->show();
    if (select)
        nb_->setCurrentIndex(index);
    return name;
}

void HESK::remove_all_sheets()
{
    const HeldNotebook held(nb_);
    // From the last tab on, so that no tab after the removed one moves.
    while (nb_->count() > 0) {
        const int last = nb_->count() - 1;
        QWidget* page = nb_->widget(last);
        nb_->removeTab(last);
        delete page;
    }
    sheets_.clear();
    sheetframes_.clear();
    sheet_order_.clear();
    currenttable_ = nullptr;
}

bool HESK::newStudy(const std::vector<SheetData>* data, const QString& filename)
{
    if (projopen_ || !sheets_.empty()) {
        if (!closeStudy())
            return false;  // cancelled: the open workbook stays
    }
    remove_all_sheets();
    if (data) {
        std::vector<const SheetData*> order;
        for (const auto& d : *data)
            order.push_back(&d);
        // Sorted by name in code-point order (UTF-8 bytes compare so).
        std::stable_sort(order.begin(), order.end(), [](const SheetData* a, const SheetData* b) {
            return a->name.toStdString() < b->name.toStdString();
        });
        const HeldNotebook held(nb_);
        for (const SheetData* d : order)
            addSheet(d->name, d->table, d->meta ? &*d->meta : nullptr, false);
    } else {
        addSheet(QString("Sheet1"));
    }
    filename_ = filename;
    setWindowTitle(filename.isEmpty() ? QString("Ostrivan") : QFileInfo(filename).fileName() + " - Ostrivan");
    projopen_ = true;
    return true;
}

std::optional<bool> HESK::closeStudy()
{
    // A workbook counts as open while it holds sheets, also one that was
    // built up after a refused load: closing it never drops sheets unasked.
    if (!projopen_ && sheets_.empty())
        return false;
    const Answer answer = ui().ask_yes_no_cancel("Close Study", "Save this study?", this);
    if (answer == Answer::Cancel)
        return std::nullopt;
    if (answer == Answer::Yes && !saveStudy()) {
        // The save dialog was cancelled or the save failed (and was
        // reported): nothing is lost, the workbook stays open.
        return std::nullopt;
    }
    remove_all_sheets();
    filename_.clear();
    projopen_ = false;
    setWindowTitle("Ostrivan");
    return answer == Answer::Yes;
}

void HESK::deleteSheet()
{
    if (nb_->count() <= 1) {
        show_info("Cannot Delete", "You cannot delete the last sheet.", this);
        return;
    }
    auto name = getCurrentSheet();
    if (!name)
        return;
    QWidget* pane = sheetframes_[*name];
    SpreadSheet* table = sheets_[*name];
    nb_->removeTab(nb_->indexOf(pane));
    sheets_.erase(*name);
    sheetframes_.erase(*name);
    sheet_order_.erase(std::remove(sheet_order_.begin(), sheet_order_.end(), *name), sheet_order_.end());
    // "Apply" must never reach a freed sheet: it then changes no sheet
    // until a new one is created.
    if (currenttable_ == table)
        currenttable_ = nullptr;
    delete pane;
}

void HESK::copySheet()
{
    SpreadSheet* table = getCurrentTable();
    if (!table)
        return;
    table::Table copy = table->model().df;
    const SettingMap meta = saveMeta(*table);
    addSheet(std::nullopt, std::move(copy), &meta, true);
}

void HESK::renameSheet()
{
    auto old_name = getCurrentSheet();
    if (!old_name)
        return;
    auto new_name = ui().ask_text("New sheet name?", "Enter new sheet name:", *old_name, this);
    if (!new_name || new_name->isEmpty() || *new_name == *old_name || sheets_.count(*new_name))
        return;
    const int index = nb_->currentIndex();
    nb_->setTabText(index, *new_name);
    sheets_[*new_name] = sheets_[*old_name];
    sheets_.erase(*old_name);
    sheetframes_[*new_name] = sheetframes_[*old_name];
    sheetframes_.erase(*old_name);
    sheet_order_.erase(std::remove(sheet_order_.begin(), sheet_order_.end(), *old_name), sheet_order_.end());
    sheet_order_.push_back(*new_name);
    sheets_[*new_name]->setObjectName("sheet_" + *new_name);
}

bool HESK::importExcel(const QString& filename, bool asksave)
{
    (void)asksave;  // the save prompt comes once the file was read, either way
    // The file is chosen and read before anything is closed, so cancelling
    // or an unreadable file leaves the open workbook as it was.
    QString path = filename;
    if (path.isEmpty()) {
        auto chosen = ui().open_file("Open Excel Data", QDir::currentPath(),
                                     "xlsx (*.xlsx);;xls (*.xls);;All files (*.*)", this);
        if (!chosen || chosen->isEmpty())
            return false;
        path = *chosen;
    }
    table::Table t;
    try {
        t = sheetio::read_excel_table(to_path(path));
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to import Excel file {}: {}", path.toStdString(), e.what());
        show_error("Import Error", QString("Could not read data from %1:\n%2").arg(path, QString::fromUtf8(e.what())),
                   this);
        return false;
    }
    if (projopen_ || !sheets_.empty()) {
        if (!closeStudy())
            return false;  // cancelled: what was read is dropped
    }
    remove_all_sheets();
    auto added = addSheet(file_stem(path), std::move(t), nullptr, true);
    if (!added)
        return false;
    // Imported data exist nowhere but in this window: replacing them asks
    // to save first.
    projopen_ = true;
    filename_.clear();
    setWindowTitle("Ostrivan");
    OST_LOG_INFO(general_logger(), "Excel file imported successfully as sheet '{}'", added->toStdString());
    return true;
}

bool HESK::importCSV(const QString& filename)
{
    QString path = filename;
    if (path.isEmpty()) {
        auto chosen =
            ui().open_file("Open CSV Data", QDir::currentPath(), "csv (*.csv);;txt (*.txt);;All files (*.*)", this);
        if (!chosen || chosen->isEmpty())
            return false;
        path = *chosen;
    }
    table::Table t;
    try {
        t = sheetio::read_csv_table(to_path(path));
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to import CSV: {}", e.what());
        show_error("Import Error", QString("Could not read data: %1").arg(QString::fromUtf8(e.what())), this);
        return false;
    }
    auto added = addSheet(file_stem(path), std::move(t), nullptr, true);
    if (!added)
        return false;
    projopen_ = true;  // the imported sheet is unsaved work
    OST_LOG_INFO(general_logger(), "CSV imported successfully as sheet '{}'", added->toStdString());
    return true;
}

bool HESK::importCSVSheet(const QString& filename)
{
    // Start-up with a CSV file: a sheet named after the file is added and
    // selected, and the selected sheet reads the file (when the name is
    // taken, the sheet of that name does).
    addSheet(file_stem(filename), std::nullopt, nullptr, true);
    SpreadSheet* table = getCurrentTable();
    return table && table->importCSV(filename);
}

bool HESK::exportExcel(const QString& filename)
{
    SpreadSheet* table = getCurrentTable();
    return table && table->export_to_excel(filename);
}

bool HESK::exportCSV(const QString& filename)
{
    SpreadSheet* table = getCurrentTable();
    return table && table->doExport(filename);
}

}  // namespace ostrivan
