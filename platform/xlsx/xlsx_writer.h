#pragma once
// Writer of one table to an .xlsx workbook: a header row of the column
// labels, then one worksheet row per table row, each cell with the number
// format its value calls for.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace ostrivan::excel {

// A date or time value that came from an Excel workbook; written as its text
// ("2024-01-15 00:00:00").
struct DateTimeValue {
    double serial = 0.0;
    bool date1904 = false;
    bool time_only = false;
};

// One table cell: missing, true/false, a whole number, a float, text, or a
// date from a workbook.
using ExportValue = std::variant<std::monostate, bool, long long, double, std::string, DateTimeValue>;

struct ExportTable {
    std::vector<std::string> columns;
    std::vector<std::vector<ExportValue>> rows;  // a row may be shorter than `columns`
};

struct WriteOptions {
    int float_precision = 3;            // decimals of the format of non-whole floats
    std::string sheet_name = "Sheet";
};

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `table` to `target`. Cells are written as follows:
//  - missing, empty text and NaN: an empty cell;
//  - true/false, whole numbers and whole-valued floats: the number, General;
//  - other floats: the number in the format "0." + `float_precision` zeros;
//  - text that reads completely as a finite number (blanks around it
//    allowed): that number, General;
//  - other text (also "inf" and "=SUM(A1)"): a text cell, never a formula,
//    in the Text format "@"; infinite floats as the texts "inf" and "-inf";
//  - dates from a workbook: their text, in the Text format.
// The workbook is written to a temporary file in the target's folder and
// renamed over the target only when complete, so a failure leaves an
// existing file untouched. Throws WriteError with a message for the user.
void write_xlsx(const std::filesystem::path& target, const ExportTable& table, const WriteOptions& options = {});

}  // namespace ostrivan::excel
