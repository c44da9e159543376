/*
 * Writes one table to a single-worksheet .xlsx workbook by way of libxlsxwriter. The table's size
 * is checked first; then the workbook is built under a reserved temporary name beside the target
 * and renamed over it once it is complete, so a failure while writing leaves an existing target
 * untouched. Cell values are dispatched by type to a number, a text or a blank cell, and strings
 * are made valid UTF-8 on the way. Failures surface as WriteError, and the temporary file is
 * removed before the exception leaves.
 */
#include "platform/xlsx/xlsx_writer.h"

#include "platform/text/number_text.h"
#include "platform/xlsx/number_format.h"
#include "platform/xlsx/workbook.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <locale.h>
#define OSTRIVAN_HAVE_USELOCALE 1
#endif

namespace ostrivan::excel {

namespace {

// Worksheet limits of the format. The header takes one row, so 1048575 data rows pass the check in
// write_xlsx and 1048576 do not.
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kMaxCellChars = 32767;

// libxlsxwriter prints numbers with the C library's printf, which follows
// the locale: under a locale with a decimal comma it would write "2,5" into
// the file. This pins the calling thread to the "C" number format while the
// workbook is written.
class CNumericLocale {
public:
    CNumericLocale()
    {
#ifdef OSTRIVAN_HAVE_USELOCALE
        // The duplicate of the thread's current locale serves as the base, so only the numeric
        // category changes. newlocale takes the duplicate over, which leaves just its result to be
        // freed.
        c_locale_ = newlocale(LC_NUMERIC_MASK, "C", duplocale(uselocale(nullptr)));
        if (c_locale_)
            previous_ = uselocale(c_locale_);
#endif
    }
    ~CNumericLocale()
    {
#ifdef OSTRIVAN_HAVE_USELOCALE
        if (c_locale_) {
            // The previous locale must be back in force first, because a locale still in use by a
            // thread must not be freed.
            uselocale(previous_);
            freelocale(c_locale_);
        }
#endif
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
#ifdef OSTRIVAN_HAVE_USELOCALE
    locale_t c_locale_ = nullptr;
    locale_t previous_ = nullptr;
#endif
};

// Valid UTF-8 of `s`: every byte that does not start a well-formed sequence
// becomes U+FFFD, so the file stays well-formed XML.
std::string valid_utf8(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the sequence length: 0xE2 starts three bytes, while
        // a stray continuation byte such as 0x82 gives 0 and is rejected.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size() && !(c == 0xC0 || c == 0xC1 || c > 0xF4);
        for (std::size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && len == 3) {
            // The last six bits are left out because they cannot affect these range checks. E0 80
            // gives 0, an overlong form; ED A0 gives 0xD800, a surrogate; both are rejected.
            const unsigned cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6);
            ok = cp >= 0x800 && !(cp >= 0xD800 && cp <= 0xDFFF);
        } else if (ok && len == 4) {
            // The first two bytes are enough here too: F0 8F gives 0xF000, which is overlong, and
            // F4 90 gives 0x110000, past the end of Unicode.
            const unsigned cp = ((c & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12);
            ok = cp >= 0x10000 && cp <= 0x10FFFF;
        }
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so valid text after a broken sequence survives: E2 82 41
            // becomes two U+FFFD followed by "A".
            ++i;
        }
    }
    return out;
}

// Counts code points by skipping continuation bytes, which is right only for well-formed input;
// text() therefore cleans the string first.
std::size_t utf8_length(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string error_text(lxw_error e) { return lxw_strerror(e); }

// Owns the libxlsxwriter workbook with its one sheet and two formats. Headers and cells must be
// written before close(), which may be called once; without it nothing is saved.
class Writer {
public:
    Writer(const std::string& file, const WriteOptions& options)
    {
        lxw_workbook_options opts{};
        // Cells stay in memory until close(), so the numbers are printed only then and the "C"
        // locale must still be in force at that point.
        opts.constant_memory = LXW_FALSE;
        book_ = workbook_new_opt(file.c_str(), &opts);
        if (!book_)
            throw WriteError("The Excel workbook cannot be created (out of memory).");
        // A null name lets the library choose its default sheet name.
        sheet_ = workbook_add_worksheet(book_, options.sheet_name.empty() ? nullptr : options.sheet_name.c_str());
        if (!sheet_) {
            // The destructor does not run when a constructor throws, so the workbook is freed by
            // hand.
            lxw_workbook_free(book_);
            book_ = nullptr;
            throw WriteError("The worksheet name \"" + options.sheet_name + "\" is not allowed in Excel.");
        }
        text_ = workbook_add_format(book_);
        // Built-in format 49 is Excel's text format "@".
        format_set_num_format_index(text_, 49);
        float_ = workbook_add_format(book_);
        const int decimals = std::max(0, options.float_precision);
        // A precision of 2 gives "0.00" and 0 or less gives "0". This affects only the display;
        // the cell keeps the value unrounded.
        const std::string code = decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
        format_set_num_format(float_, code.c_str());
    }
    ~Writer()
    {
        if (book_)
            lxw_workbook_free(book_);  // after a failure: discarded unwritten
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void header(std::size_t column, const std::string& label)
    {
        // Labels skip the number parsing done for string cells, so a column called "2020" keeps a
        // text header.
        if (!label.empty())
            text(0, column, label, nullptr);
    }

    void cell(std::size_t row, std::size_t column, const ExportValue& value)
    {
        std::visit([&](const auto& v) { write(row, column, v); }, value);
    }

    void close()
    {
        lxw_workbook* book = book_;
        // workbook_close frees the workbook even when it fails, so the pointer is cleared
        // beforehand to keep the destructor from freeing it again.
        book_ = nullptr;
        const lxw_error e = workbook_close(book);
        if (e != LXW_NO_ERROR)
            throw WriteError("The Excel workbook cannot be written: " + error_text(e) + ".");
    }

private:
    void write(std::size_t, std::size_t, std::monostate) {}
    void write(std::size_t r, std::size_t c, bool b) { number(r, c, b ? 1.0 : 0.0, nullptr); }
    // Worksheet numbers are doubles, so integers are exact up to 2^53.
    void write(std::size_t r, std::size_t c, long long v) { number(r, c, static_cast<double>(v), nullptr); }
    void write(std::size_t r, std::size_t c, double v)
    {
        if (std::isnan(v))
            return;  // a missing value
        // A numeric cell cannot hold an infinity, so it is written as a word.
        if (std::isinf(v))
            text(r, c, v < 0 ? "-inf" : "inf", text_);
        else
            number(r, c, v, text::is_whole(v) ? nullptr : float_);
    }
    void write(std::size_t r, std::size_t c, const std::string& s)
    {
        if (s.empty())
            return;
        text::ParseOptions po;
        po.allow_surrounding_space = true;
        po.allow_non_finite = false;
        // A string that parses as a finite number becomes a numeric cell; anything else stays
        // text.
        if (auto v = text::parse_number(s, po); v && std::isfinite(*v))
            number(r, c, *v, nullptr);
        else
            text(r, c, s, text_);
    }
    // Dates are stored as text, not as date cells; a serial that cannot be converted is written as
    // its plain number, also as text.
    void write(std::size_t r, std::size_t c, const DateTimeValue& d)
    {
        const auto t = serial_to_text(d.serial, d.date1904, d.time_only);
        text(r, c, t ? *t : text::shortest_real(d.serial), text_);
    }

    void number(std::size_t r, std::size_t c, double v, lxw_format* f)
    {
        // The narrowing casts lose nothing, since write_xlsx has already bounded the row and
        // column counts.
        check(worksheet_write_number(sheet_, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), v, f), r, c);
    }

    void text(std::size_t r, std::size_t c, const std::string& s, lxw_format* f)
    {
        const std::string clean = valid_utf8(s);
        if (utf8_length(clean) > kMaxCellChars)
            throw WriteError("Cell " + cell_reference(r, c) + " holds more than 32767 characters, more than an Excel "
                             "cell can hold.");
        check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), clean.c_str(), f),
              r, c);
    }

    static void check(lxw_error e, std::size_t r, std::size_t c)
    {
        if (e != LXW_NO_ERROR)
            throw WriteError("Cell " + cell_reference(r, c) + " cannot be written: " + error_text(e) + ".");
    }

    // Null once close() has taken the workbook; the sheet and formats below belong to it and are
    // freed with it.
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* text_ = nullptr;
    lxw_format* float_ = nullptr;
};

// Reserves a new, unused file name beside `target`.
std::filesystem::path reserve_temporary(const std::filesystem::path& target)
{
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // Staying in the target's folder keeps the later rename within one file system.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(gen() & 0xFFFFFFFFFFFFull));
        std::string name(1, '.');
        name += target.filename().string();
        name += '.';
        name += suffix;
        name += ".tmp";
        const auto candidate = folder / name;
        // Mode "x" fails if the file exists, so checking and claiming the name are one step. The
        // empty file left behind holds the name until the library overwrites it.
        if (FILE* f = std::fopen(candidate.string().c_str(), "wbx")) {
            std::fclose(f);
            return candidate;
        }
        // Only a name collision is worth another try; other errors would recur with any name.
        if (errno != EEXIST)
            break;
    }
    throw WriteError("The folder " + folder.string() + " cannot be written to: " + std::strerror(errno) + ".");
}

}  // namespace

void write_xlsx(const std::filesystem::path& target, const ExportTable& table, const WriteOptions& options)
{
    if (table.rows.size() + 1 > kMaxRows)
        throw WriteError("The table has " + std::to_string(table.rows.size()) +
                         " rows, more than an Excel worksheet can hold (1048575 below the header).");
    std::size_t width = table.columns.size();
    // Rows may be longer than the header, so the widest one decides.
    for (const auto& row : table.rows)
        width = std::max(width, row.size());
    if (width > kMaxColumns)
        throw WriteError("The table has " + std::to_string(width) +
                         " columns, more than an Excel worksheet can hold (16384).");

    const std::filesystem::path temporary = reserve_temporary(target);
    try {
        // Declared before the writer so that it is destroyed after it and covers close().
        CNumericLocale c_numbers;
        Writer writer(temporary.string(), options);
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            writer.header(c, table.columns[c]);
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            for (std::size_t c = 0; c < table.rows[r].size(); ++c)
                writer.cell(r + 1, c, table.rows[r][c]);
        // The file must be fully written and closed before it takes the target's place.
        writer.close();
        std::error_code ec;
        std::filesystem::rename(temporary, target, ec);
        if (ec)
            throw WriteError("The file " + target.string() + " cannot be replaced: " + ec.message() + ".");
    } catch (...) {
        std::error_code ignored;
        // By now the writer has been destroyed. An error in removal is ignored so that the
        // original exception reaches the caller.
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

}  // namespace ostrivan::excel
