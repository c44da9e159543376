#include "platform/csv/csv.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace ostrivan::csv {

using table::Cell;
using table::Label;
using table::Table;

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

struct Record {
    std::vector<std::string> fields;
    std::size_t line = 0;  // 1-based line where the record starts
};

// Checks the text is UTF-8; throws naming the line of the first bad byte.
void check_utf8(std::string_view s)
{
    const auto bad = fileio::first_invalid_utf8(s);
    if (!bad)
        return;
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto c = static_cast<unsigned char>(s[*bad]);
    const std::size_t line = fileio::line_of_offset(s, *bad);
    throw CsvError(std::string("The file is not UTF-8 text (invalid byte 0x") + hex[c >> 4] + hex[c & 15] +
                       " in line " + std::to_string(line) + ")",
                   line);
}

CsvError too_many_cells(std::uint64_t max_cells)
{
    return CsvError("The file is too large to read: it holds more than " + text::grouped_count(max_cells) + " cells");
}

// The records of the text, field by field: sink.field(text) for each field
// (a view that lasts only for the call) and sink.end_record(line) after the
// last field of a record that starts in `line`. Blank lines are skipped;
// throws on malformed quoting, bytes that are not UTF-8 and more than
// `max_fields` fields.
template <class Sink>
void scan_records(std::string_view text, char sep, std::uint64_t max_fields, Sink& sink)
{
    if (text.substr(0, utf8_bom.size()) == utf8_bom)
        text.remove_prefix(utf8_bom.size());
    check_utf8(text);

    // Characters that end an unquoted field: the separator and line breaks.
    std::array<bool, 256> stops{};
    stops[static_cast<unsigned char>(sep)] = stops['\n'] = stops['\r'] = true;
    const char* const data = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::size_t line = 1;
    auto is_break = [](char c) { return c == '\n' || c == '\r'; };
    // Length of the line break at position j ("\r\n" counts as one).
    auto break_length = [&](std::size_t j) {
        return (data[j] == '\r' && j + 1 < n && data[j + 1] == '\n') ? std::size_t{2} : std::size_t{1};
    };

    std::string quoted;  // a quoted field's text, quotes undone
    std::uint64_t fields_seen = 0;
    while (i < n) {
        if (is_break(data[i])) {
            // A line with no characters at all: skipped.
            i += break_length(i);
            ++line;
            continue;
        }
        const std::size_t record_line = line;
        for (;;) {
            if (i < n && data[i] == '"') {
                const std::size_t quote_line = line;
                quoted.clear();
                ++i;
                for (;;) {
                    std::size_t j = i;
                    while (j < n && data[j] != '"' && !is_break(data[j]))
                        ++j;
                    if (j >= n)
                        throw CsvError("Malformed quoting: the quoted field that starts in line " +
                                           std::to_string(quote_line) + " is never closed",
                                       quote_line);
                    quoted.append(data + i, j - i);
                    if (data[j] == '"') {
                        if (j + 1 < n && data[j + 1] == '"') {
                            quoted.push_back('"');
                            i = j + 2;
                            continue;
                        }
                        i = j + 1;
                        break;
                    }
                    // A line break inside quotes is kept as written.
                    const std::size_t len = break_length(j);
                    quoted.append(data + j, len);
                    i = j + len;
                    ++line;
                }
                if (i < n && data[i] != sep && !is_break(data[i]))
                    throw CsvError("Malformed quoting in line " + std::to_string(line) +
                                       ": text follows a closing double quote",
                                   line);
                if (++fields_seen > max_fields)
                    throw too_many_cells(max_fields);
                sink.field(std::string_view(quoted));
            } else {
                // Unquoted: up to the next separator or line end; a double
                // quote inside is an ordinary character.
                std::size_t j = i;
                while (j < n && !stops[static_cast<unsigned char>(data[j])])
                    ++j;
                if (++fields_seen > max_fields)
                    throw too_many_cells(max_fields);
                sink.field(std::string_view(data + i, j - i));
                i = j;
            }
            if (i < n && data[i] == sep) {
                ++i;
                continue;
            }
            if (i < n) {
                i += break_length(i);
                ++line;
            }
            break;
        }
        sink.end_record(record_line);
    }
}

std::vector<Record> parse(std::string_view text, char sep,
                          std::uint64_t max_fields = std::numeric_limits<std::uint64_t>::max())
{
    struct Records {
        std::vector<Record> records;
        Record current;
        void field(std::string_view f) { current.fields.emplace_back(f); }
        void end_record(std::size_t line)
        {
            current.line = line;
            const std::size_t width = current.fields.size();
            records.push_back(std::move(current));
            current = Record();
            current.fields.reserve(width);
        }
    } sink;
    scan_records(text, sep, max_fields, sink);
    return std::move(sink.records);
}

bool needs_quotes(std::string_view s, char sep)
{
    for (char c : s)
        if (c == sep || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

void append_field(std::string& out, std::string_view s, char sep)
{
    if (!needs_quotes(s, sep)) {
        out.append(s);
        return;
    }
    out.push_back('"');
    for (char c : s) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void append_record(std::string& out, const std::vector<std::string>& fields, char sep)
{
    if (fields.size() == 1 && fields[0].empty()) {
        // A lone empty field would be a blank line, which reads as no record.
        out.append("\"\"");
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out.push_back(sep);
        append_field(out, fields[i], sep);
    }
}

// Labels as a data-frame reader names them: an empty one "Unnamed: <i>"; a
// repeat gets ".1", ".2", ..., skipping any name the header already holds
// (so "A", "A", "A.1" become "A", "A.2", "A.1").
std::vector<std::string> column_names(std::vector<std::string> names)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].empty())
            names[i] = "Unnamed: " + std::to_string(i);
    // How often each name stands in the header as it is being renamed (the
    // names before the current one already renamed, the rest as read), so
    // that asking whether a name is in the header takes constant time and
    // a header of n equal names is renamed in time linear in n.
    std::unordered_map<std::string, std::size_t> in_header_count;
    in_header_count.reserve(names.size() * 2);
    for (const auto& name : names)
        ++in_header_count[name];
    auto in_header = [&](const std::string& s) {
        const auto it = in_header_count.find(s);
        return it != in_header_count.end() && it->second > 0;
    };
    std::unordered_map<std::string, std::size_t> counts;
    counts.reserve(names.size() * 2);
    for (auto& name : names) {
        const std::string old = name;
        std::string col = name;
        std::size_t cur = counts[col];
        while (cur > 0) {
            counts[old] = cur + 1;
            col = old + "." + std::to_string(cur);
            if (in_header(col))
                ++cur;
            else
                cur = counts[col];
        }
        if (col != old) {
            --in_header_count[old];
            ++in_header_count[col];
        }
        name = std::move(col);
        counts[name] = cur + 1;
    }
    return names;
}

bool is_na_word(std::string_view s)
{
    static constexpr std::array<std::string_view, 19> words = {
        "",     "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "<NA>", "N/A",  "NA",       "NULL", "NaN",    "None",     "n/a",  "nan",  "null"};
    return std::find(words.begin(), words.end(), s) != words.end();
}

// Types one column read as text the way a data-analysis reader does.
void infer_column(std::vector<Cell>& cells, table::StorageType& type)
{
    bool any_missing = false, all_int = true, all_num = true, all_bool = true;
    std::size_t present = 0;
    // The values read while every field so far reads as one, so that the
    // conversion below does not read the fields again.
    std::vector<long long> ints;
    std::vector<double> numbers;
    ints.reserve(cells.size());
    numbers.reserve(cells.size());
    for (Cell& c : cells) {
        if (c.is_missing() || is_na_word(c.as_text())) {
            c = Cell();
            any_missing = true;
            numbers.push_back(0.0);
            continue;
        }
        ++present;
        const std::string& s = c.as_text();
        if (all_int) {
            if (const auto v = text::parse_integer(s))
                ints.push_back(*v);
            else
                all_int = false;
        }
        if (all_num) {
            if (const auto v = text::parse_number(s, text::ParseOptions{true, true}))
                numbers.push_back(*v);
            else
                all_num = false;
        }
        if (all_bool && s != "True" && s != "False" && s != "TRUE" && s != "FALSE" && s != "true" &&
            s != "false")
            all_bool = false;
    }
    if (present == 0) {
        type = table::StorageType::Float64;  // a column of nothing but gaps
        return;
    }
    if (all_int && !any_missing) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = Cell(static_cast<std::int64_t>(ints[i]));
        type = table::StorageType::Int64;
    } else if (all_num) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (!cells[i].is_missing())
                cells[i] = Cell(numbers[i]);
        type = table::StorageType::Float64;
    } else if (all_bool) {
        for (Cell& c : cells) {
            if (c.is_missing())
                continue;
            const std::string& s = c.as_text();
            c = Cell(s == "True" || s == "TRUE" || s == "true");
        }
        type = any_missing ? table::StorageType::General : table::StorageType::Boolean;
    } else {
        type = table::StorageType::General;
    }
}

}  // namespace

std::vector<std::vector<std::string>> parse_records(std::string_view text, char separator)
{
    auto records = parse(text, separator);
    std::vector<std::vector<std::string>> out;
    out.reserve(records.size());
    for (auto& r : records)
        out.push_back(std::move(r.fields));
    return out;
}

std::string format_record(const std::vector<std::string>& fields, char separator)
{
    std::string out;
    append_record(out, fields, separator);
    return out;
}

Table read_table(std::string_view text, const ReadOptions& options)
{
    // The cells go straight into their columns as the records are scanned.
    // Faults are reported in the order of a whole-file pass: malformed text
    // first, then the size of the rectangle, then the first record with
    // more fields than labels.
    struct Columns {
        std::uint64_t max_cells;
        std::size_t expected_rows;
        bool header_done = false;
        std::vector<std::string> header;
        std::vector<table::Column> columns;
        std::size_t ncol = 0;
        std::size_t nrow = 0;
        std::size_t at = 0;           // fields of the current record
        bool storing = true;          // false once the rectangle is too large
        std::size_t long_line = 0;    // the first record with too many fields
        std::size_t long_fields = 0;

        void field(std::string_view f)
        {
            if (!header_done) {
                header.emplace_back(f);
                return;
            }
            if (storing && at < ncol)
                columns[at].cells.emplace_back(std::string(f));
            ++at;
        }
        void end_record(std::size_t line)
        {
            if (!header_done) {
                header_done = true;
                ncol = header.size();
                columns.resize(ncol);
                if (static_cast<std::uint64_t>(ncol) * expected_rows <= max_cells)
                    for (auto& c : columns)
                        c.cells.reserve(expected_rows);
                return;
            }
            if (at > ncol && long_line == 0) {
                long_line = line;
                long_fields = at;
            }
            ++nrow;
            if (storing && static_cast<std::uint64_t>(ncol) * nrow > max_cells) {
                storing = false;  // only counted from here on, for the message
                columns = {};
            }
            if (storing)
                for (std::size_t c = at; c < ncol; ++c)
                    columns[c].cells.emplace_back();
            at = 0;
        }
    } sink;
    sink.max_cells = options.max_cells;
    // Line breaks bound the rows; the columns are reserved for that many
    // when the rectangle stays within the cell limit.
    sink.expected_rows = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    scan_records(text, options.separator, options.max_cells, sink);

    if (!sink.header_done)
        throw CsvError("No columns to parse from file");
    const std::size_t ncol = sink.ncol;
    const std::size_t nrow = sink.nrow;
    // Short rows are filled up to the header's width: a long header over
    // many short lines would make a rectangle far larger than the file.
    if (static_cast<std::uint64_t>(ncol) * nrow > options.max_cells)
        throw CsvError("The file is too large to read: its " + text::grouped_count(nrow) + " rows by " + text::grouped_count(ncol) +
                       " columns make " + text::grouped_count(static_cast<std::uint64_t>(ncol) * nrow) +
                       " cells, more than " + text::grouped_count(options.max_cells));
    if (sink.long_line != 0)
        throw CsvError("Expected " + std::to_string(ncol) + " fields in line " + std::to_string(sink.long_line) +
                           ", saw " + std::to_string(sink.long_fields),
                       sink.long_line);

    const auto names = column_names(std::move(sink.header));
    std::vector<table::Column>& columns = sink.columns;
    for (std::size_t c = 0; c < ncol; ++c)
        columns[c].label = Label(names[c]);
    if (options.cells == CellReading::InferTypes)
        for (auto& col : columns)
            infer_column(col.cells, col.type);
    return Table::from_columns(std::move(columns));
}

Table read_file(const std::filesystem::path& path, const ReadOptions& options)
{
    std::string bytes;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > options.max_bytes)
        throw CsvError("The file " + path.filename().string() + " is too large to read (" + text::grouped_count(size >> 20) +
                       " MB; at most " + text::grouped_count(options.max_bytes >> 20) + " MB)");
    try {
        bytes = fileio::read_bytes(path);
    } catch (const fileio::FileError& e) {
        throw CsvError(e.what());
    }
    return read_table(bytes, options);
}

std::string write_table(const Table& table, const WriteOptions& options)
{
    std::string out;
    std::vector<std::string> fields(table.column_count());
    if (options.header) {
        for (std::size_t c = 0; c < table.column_count(); ++c)
            fields[c] = table.column_label(c).text();
        append_record(out, fields, options.separator);
        out.append(options.line_end);
    }
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        for (std::size_t c = 0; c < table.column_count(); ++c) {
            const Cell& cell = table.cells(c)[r];
            if (cell.is_real() && std::isnan(cell.as_real()))
                fields[c].clear();
            else
                fields[c] = cell.display_text();
        }
        append_record(out, fields, options.separator);
        out.append(options.line_end);
    }
    return out;
}

void write_file(const Table& table, const std::filesystem::path& path, const WriteOptions& options)
{
    const std::string text = write_table(table, options);
    try {
        fileio::write_bytes_atomically(path, text);
    } catch (const fileio::FileError& e) {
        throw CsvError(e.what());
    }
}

}  // namespace ostrivan::csv
