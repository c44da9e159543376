#pragma once
// Reading tables into data sheets and writing a sheet's table out: CSV
// files (every cell as text), Excel workbooks (every worksheet stacked
// under two-level row labels, numbers kept as numbers), the data-entry
// template files of the support folder, and the Excel and CSV exports.
//
// Plain functions on tables: the sheet and the main window call them and
// show the messages; nothing here opens a window. Failures throw
// SheetIoError with a sentence that can be shown as it stands.

#include "platform/table/table.h"
#include "platform/xlsx/workbook.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ostrivan::sheetio {

class SheetIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- import

// Largest table an Excel import builds (rows times columns of the stacked
// result). A cell of the table takes about 40 bytes, so the limit keeps an
// import within about 400 MB; a workbook beyond it is refused with its size
// before anything is built.
inline constexpr std::uint64_t kMaxImportCells = 10'000'000;

// A CSV file as a sheet table: the first line gives the column labels (an
// empty label becomes "Unnamed: <position>", a repeated one gets ".1",
// ".2", ...), every field is text exactly as written (an empty field is the
// empty text, "NA" stays "NA"), rows are labelled 0, 1, 2, ...
table::Table read_csv_table(const std::filesystem::path& path);
// The message of a CSV file that could not be read: the file, the reason
// and the form the reader expects (comma-separated, a header row).
std::string csv_import_error(const std::filesystem::path& path, const std::string& reason);

// Every worksheet of a workbook stacked into one table, in workbook order.
// Each worksheet's first row gives its column names (a text header as
// text, a numeric header as a number label, an empty header as
// "Unnamed: <position>", a repeat with ".1", ...). The result's columns are
// all names of all worksheets in order of first appearance; a worksheet
// lacking a column leaves its cells missing. Rows are labelled by two
// levels: the worksheet's name and the row's number within its worksheet
// from 0. Cells: numbers stay numbers (a whole number is a whole number
// unless its column also holds fractions or gaps, which makes every number
// of the column a real), true/false stay true/false, text stays text,
// empty cells are missing, dates and times become their text
// ("2024-01-15 00:00:00") and error values their code ("#DIV/0!").
// A worksheet without any cell contributes no row and no column.
table::Table stack_workbook(const excel::Workbook& book);

// The workbook at `path` (.xlsx or .xls, by content) stacked as
// stack_workbook does. An .xlsx workbook's cells go from the file straight
// into the table's columns as its worksheets are read, without the grid of
// the whole workbook in memory.
table::Table read_excel_table(const std::filesystem::path& path);

// A template file as a sheet table: read as read_csv_table, with every
// missing cell (a short line) made the empty text.
table::Table read_template_table(const std::filesystem::path& path);

// ---- export

// Writes the table to an .xlsx workbook with one worksheet "Sheet": a header
// row of the column labels, then one row per table row (row labels are not
// written). Missing and empty cells are empty; whole numbers, true/false and
// whole-valued reals are numbers in General; other reals numbers in the
// format "0." followed by `float_precision` zeros; text that reads as a
// finite number is that number in General; other text is text (never a
// formula) in the Text format. The file is written under a temporary name
// and renamed over `path` only when complete.
void export_excel(const table::Table& table, const std::filesystem::path& path, int float_precision = 3);

// The message of a CSV export of a table without a `Dose` column.
inline constexpr const char* kDoseColumnMissing = "Dose column is missing in the DataFrame";

// True when the table can be exported to CSV (it has a column labelled
// `Dose`).
bool has_dose_column(const table::Table& table);

// Writes the table as CSV (UTF-8 without byte-order mark, a header line,
// no row labels, fields quoted only when needed, the platform's line
// endings), safely through a temporary file. Throws SheetIoError with
// kDoseColumnMissing when there is no `Dose` column (nothing is written),
// or with the reason when writing fails (an existing file is left as it
// was).
void export_csv(const table::Table& table, const std::filesystem::path& path);

}  // namespace ostrivan::sheetio
