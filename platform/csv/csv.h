#pragma once
// Comma-separated files: the sheet import and export, the data-entry
// template files and the analysis hand-off files.
//
// Reading: UTF-8 (a byte-order mark at the start is dropped; bytes that are
// not UTF-8 are an error), one record per line, lines ended by "\n", "\r\n"
// or "\r", standard double-quote quoting (a quoted field may hold the
// separator, line breaks and doubled double quotes). The first record gives
// the column labels. Lines with no characters at all are skipped.
//
// Ragged records never lose data: a record with fewer fields than there are
// labels leaves its last cells missing; a record with more fields than
// labels makes the file unreadable (CsvError naming the line), since no
// column could hold the extra fields.
//
// Malformed quoting is an error, not a guess: a quoted field that is never
// closed, or characters between a closing quote and the next separator or
// line end. A double quote inside an unquoted field is kept as it stands.
//
// Writing: UTF-8 without byte-order mark, a header record of the column
// labels, one record per row, no row labels; a field is enclosed in double
// quotes only when it holds the separator, a double quote or a line break,
// with inner double quotes doubled. A record of a single empty field is
// written as "" so that it does not read back as a blank line. Text is
// written unchanged, numbers in their shortest form (Cell::display_text),
// missing cells and NaN as empty fields.
//
// Every failure throws CsvError with a message meant for the user (the
// caller shows it after its own text, for example "Could not read data: ").
//
// A large text is read on several threads (see csv_reading.h); the table
// and every message are those of reading it in one pass.

#include "platform/csv/file_io.h"
#include "platform/table/table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::csv {

class CsvError : public std::runtime_error {
public:
    // `line` is the 1-based line of the file where the fault lies (0 when
    // it concerns the whole file).
    CsvError(const std::string& message, std::size_t line = 0)
        : std::runtime_error(message), line_(line)
    {
    }
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// The platform's line ending: "\r\n" on Windows, "\n" elsewhere.
#ifdef _WIN32
inline constexpr std::string_view native_line_end = "\r\n";
#else
inline constexpr std::string_view native_line_end = "\n";
#endif

enum class CellReading {
    // Every field as text exactly as written; an empty field is the empty
    // text; no value is read as missing (sheet import, template files).
    AllText,
    // As a data-analysis reader of hand-off files expects: an empty field
    // and the usual "not available" words ("NA", "N/A", "nan", "NaN",
    // "NULL", "null", "None", "#N/A", "<NA>", ...) are missing; a column
    // whose other fields all read as whole numbers holds whole numbers
    // (reals when it also has missing cells), one whose fields all read as
    // numbers holds reals, one of only "True"/"False" (any of the cases
    // True, TRUE, true) holds true/false (a General column when it also has
    // missing cells), any other column holds text (with its missing cells).
    InferTypes,
};

// Bounds that keep a huge or hostile file from exhausting memory, checked
// as the file is read.
// Largest file that is read at all: its bytes are held while it is parsed.
inline constexpr std::uint64_t kMaxCsvBytes = 256ull << 20;
// Most cells of the table: fields parsed, and rows times columns of the
// result (short rows are filled with missing cells). A cell costs about
// 72 bytes while it is parsed and stored, so about 720 MB at most.
inline constexpr std::uint64_t kMaxCsvCells = 10'000'000;

struct ReadOptions {
    char separator = ',';
    CellReading cells = CellReading::AllText;
    std::uint64_t max_bytes = kMaxCsvBytes;
    std::uint64_t max_cells = kMaxCsvCells;
};

struct WriteOptions {
    char separator = ',';
    std::string line_end = std::string(native_line_end);
    bool header = true;
};

// -- records (fields as text, no header handling)

// All records of the text. Blank lines are skipped; throws CsvError on
// malformed quoting or bytes that are not UTF-8.
std::vector<std::vector<std::string>> parse_records(std::string_view text, char separator = ',');

// One record as it is written (without the line end).
std::string format_record(const std::vector<std::string>& fields, char separator = ',');

// -- tables

// The table of a CSV text: labels from the first record (an empty label
// becomes "Unnamed: <position>", a repeated label gets ".1", ".2", ...),
// rows labelled 0 .. n-1, General columns (AllText). A text without any
// record throws CsvError("No columns to parse from file").
table::Table read_table(std::string_view text, const ReadOptions& options = {});

// The same from a file. A file that cannot be opened or read throws
// CsvError naming the file and the reason.
table::Table read_file(const std::filesystem::path& path, const ReadOptions& options = {});

// The CSV text of a table (column labels by Label::text()).
std::string write_table(const table::Table& table, const WriteOptions& options = {});

// Writes the CSV text to the file safely: into a new temporary file in the
// same folder, flushed and closed, then renamed over the target. On any
// failure the temporary file is removed, the target is left as it was, and
// CsvError is thrown.
void write_file(const table::Table& table, const std::filesystem::path& path,
                const WriteOptions& options = {});

}  // namespace ostrivan::csv
