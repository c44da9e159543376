/*
 * Decides whether an Excel number format shows a date or a time, and converts between serial day
 * numbers and text. Format codes go through one scanner that collects flags for their date and
 * time letters, and the date and time-only tests read those flags. Conversions in both directions
 * pass through a day count from 1970-01-01, shifted by the epoch of the 1900 or 1904 date system,
 * with the extra day of the 1900 system handled on its own. Nothing is remembered between calls,
 * and a text or serial that cannot be converted gives an empty optional.
 */
#include "platform/xlsx/number_format.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ostrivan::excel {

namespace {

struct Builtin { int id; const char* code; };

// The fixed built-in formats every Excel workbook shares (ids without an
// entry depend on the locale and are written out in the file).
constexpr Builtin kBuiltins[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "\"$\"#,##0_);(\"$\"#,##0)"},
    {6, "\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_)_(\"$\"* \\(#,##0.00\\)_(\"$\"* \"-\"??_)_(@_)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

// The letter m has a flag of its own because alone it may be a month or a minute: "mm:ss" sets it
// together with time, "mmm-yy" together with date.
struct Tokens {
    bool date = false;  // y or d (a calendar part)
    bool month_or_minute = false;
    bool time = false;  // h, s or an elapsed-time bracket
};

// The date and time tokens of the first section of a format code.
Tokens scan_tokens(std::string_view code)
{
    Tokens t;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';')
            break;
        if (c == '"') {
            // An unclosed quote ends the scan with the flags found so far, since all the rest
            // would be quoted text.
            const auto end = code.find('"', i + 1);
            if (end == std::string_view::npos)
                break;
            i = end;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is literal, a padding width or a fill
            continue;
        }
        if (c == '[') {
            const auto end = code.find(']', i + 1);
            if (end == std::string_view::npos)
                break;
            std::string_view inner = code.substr(i + 1, end - i - 1);
            bool elapsed = !inner.empty();
            const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(inner.empty() ? ' ' : inner[0])));
            // Elapsed time needs one letter repeated, in either case: [h], [HH] and [ss] pass,
            // while [Red] and [$-409] fail at their second character.
            for (char ch : inner)
                if (std::tolower(static_cast<unsigned char>(ch)) != first)
                    elapsed = false;
            if (elapsed && (first == 'h' || first == 'm' || first == 's'))
                t.time = true;
            i = end;
            continue;
        }
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'y':
        case 'd':
            t.date = true;
            break;
        case 'm':
            t.month_or_minute = true;
            break;
        case 'h':
        case 's':
            t.time = true;
            break;
        default:
            break;
        }
    }
    return t;
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so that the leap day falls at the end of a year and the month
    // lengths follow one formula. For 1970-01-01 the year becomes 1969: era 4, year 369 of the
    // era, day 306 of the year, day 135080 of the era; 4 * 146097 + 135080 is 719468, which the
    // last line brings to 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d)
{
    // The same steps backwards: the day is split into 400-year eras of 146097 days, then into
    // year, day of the year and month counted from March. January and February belong to the next
    // civil year, which the last line adds.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days passed so far leaves years of 365 days, so the division gives a
    // year from 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// These are -25569 and -24107. Starting at 1899-12-30 makes serials from 61 on a plain addition,
// as 1900-03-01 lies 61 days after it.
const long long kEpoch1900 = days_from_civil(1899, 12, 30);
const long long kEpoch1904 = days_from_civil(1904, 1, 1);

bool read_int(std::string_view s, std::size_t pos, std::size_t len, int& out)
{
    // Exactly `len` digits must be there. They are checked before from_chars, which by itself
    // would take a minus sign or stop early at another character. On failure `out` keeps its
    // value.
    if (pos + len > s.size())
        return false;
    for (std::size_t i = pos; i < pos + len; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    auto r = std::from_chars(s.data() + pos, s.data() + pos + len, out);
    return r.ec == std::errc();
}

// "hh:mm[:ss[.ffffff]]" at the start of `s` as a fraction of a day.
std::optional<double> parse_time(std::string_view s)
{
    int h = 0, mi = 0, sec = 0;
    if (!read_int(s, 0, 2, h) || s.size() < 5 || s[2] != ':' || !read_int(s, 3, 2, mi))
        return std::nullopt;
    double frac_seconds = 0.0;
    std::size_t pos = 5;
    if (pos < s.size() && s[pos] == ':') {
        if (!read_int(s, pos + 1, 2, sec))
            return std::nullopt;
        pos += 3;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            std::size_t end = pos + 1;
            while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
                ++end;
            if (end == pos + 1)
                return std::nullopt;
            // Rebuilt with a point, because the text may have a comma as its decimal mark.
            std::string digits = "0." + std::string(s.substr(pos + 1, end - pos - 1));
            frac_seconds = std::strtod(digits.c_str(), nullptr);
            pos = end;
        }
    }
    // A trailing "Z" or offset is accepted and ignored: cells hold local times.
    if (pos < s.size() && s[pos] != 'Z' && s[pos] != '+' && s[pos] != '-')
        return std::nullopt;
    // Hour 24 and second 60 are let through, so "24:00" gives exactly 1.0, the start of the next
    // day.
    if (h > 24 || mi > 59 || sec > 60)
        return std::nullopt;
    return (h * 3600.0 + mi * 60.0 + sec + frac_seconds) / 86400.0;
}

}  // namespace

std::optional<std::string> builtin_format_code(int id)
{
    for (const auto& b : kBuiltins)
        if (b.id == id)
            return std::string(b.code);
    return std::nullopt;
}

bool is_builtin_date_format(int id)
{
    // Has to agree with the codes in kBuiltins, since read_styles trusts this test for built-in
    // ids and does not scan their codes.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

bool is_date_format_code(std::string_view code)
{
    // "General" (in any case) holds none of the tokens, but its localized
    // names may ("Standard"); a code that names the general format is never
    // a date.
    std::string lowered;
    for (char c : code)
        lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lowered == "general" || lowered == "standard")
        return false;
    const Tokens t = scan_tokens(code);
    return t.date || t.time || t.month_or_minute;
}

bool is_date_format(int id, std::string_view code)
{
    // Id 0 is never a date, whatever its code. The other built-in number ids are settled by their
    // id only when no code comes with them; with one, the code decides.
    if (id == 0)
        return false;
    if (is_builtin_date_format(id))
        return true;
    if (builtin_format_code(id).has_value() && code.empty())
        return false;
    return is_date_format_code(code);
}

bool is_time_only_format_code(std::string_view code)
{
    // The m flag is not consulted: "mm:ss" counts as a time of day through its s, and "m/d/yy
    // h:mm" is ruled out by its d and y.
    const Tokens t = scan_tokens(code);
    return t.time && !t.date;
}

std::optional<std::string> serial_to_text(double serial, bool date1904, bool time_only)
{
    // The bound is one day past 9999-12-31 in the 1900 system (2958465), so that times on that
    // last day pass; the year check further down refuses what lands in year 10000.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return std::nullopt;
    long long day = static_cast<long long>(std::floor(serial));
    // Settled before rounding can move the day on, so a time-only value just below 1 prints as
    // "00:00:00" without a date.
    const bool clock_only = time_only && day == 0;
    // A workbook stores a time as a fraction of a day in a double, which
    // holds it to well under a microsecond but not exactly: 14:30:00 comes
    // back as 14:29:59.9999996. Excel keeps times to the millisecond, so
    // the time is rounded to whole milliseconds (and whole seconds print
    // whole).
    long long millis = std::llround((serial - static_cast<double>(day)) * 86400e3);
    // Rounding can reach a full day: 23:59:59.9996 becomes 86400000 ms, which must turn into
    // 00:00:00 of the next day, as 24:00:00 is no clock time.
    if (millis >= 86400'000LL) {
        millis -= 86400'000LL;
        ++day;
    }
    const long long micros = millis * 1000;
    const long long secs = micros / 1'000'000;
    const long long frac = micros % 1'000'000;
    char clock[32];
    if (frac != 0)
        std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld.%06lld", secs / 3600, (secs / 60) % 60,
                      secs % 60, frac);
    else
        std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", secs / 3600, (secs / 60) % 60, secs % 60);
    if (clock_only)
        return std::string(clock);

    long long y = 0;
    unsigned m = 0, d = 0;
    if (!date1904 && day == 60) {
        y = 1900;  // the day Excel counts although it never was
        m = 2;
        d = 29;
    } else {
        // Serial 59 is 1899-12-30 plus 60 days, 1900-02-28, and serial 61 is plus 61 days,
        // 1900-03-01; serial 60 was dealt with above.
        long long unix_day = date1904 ? kEpoch1904 + day
                                      : (day < 60 ? kEpoch1900 + day + 1 : kEpoch1900 + day);
        civil_from_days(unix_day, y, m, d);
    }
    if (y > 9999)
        return std::nullopt;
    char out[64];
    std::snprintf(out, sizeof out, "%04lld-%02u-%02u %s", y, m, d, clock);
    return std::string(out);
}

std::optional<double> iso_text_to_serial(std::string_view text, bool date1904)
{
    // A colon in third place means a time without a date; its fraction of a day is the same in
    // both date systems.
    if (text.size() >= 5 && text[2] == ':')
        return parse_time(text);
    int y = 0, m = 0, d = 0;
    if (!read_int(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !read_int(text, 5, 2, m) ||
        text[7] != '-' || !read_int(text, 8, 2, d))
        return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    long long y2 = 0;
    unsigned m2 = 0, d2 = 0;
    // Any day up to 31 has passed so far. Converting there and back exposes those the month lacks,
    // as 2023-02-30 returns in March. 1900-02-29 is refused in the same way.
    const long long unix_day = days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    civil_from_days(unix_day, y2, m2, d2);
    if (m2 != static_cast<unsigned>(m))
        return std::nullopt;  // 2023-02-30 and the like
    double serial = 0;
    if (date1904) {
        serial = static_cast<double>(unix_day - kEpoch1904);
    } else {
        // The reverse of serial_to_text: 1900-02-28 counts 60 and becomes 59, 1900-03-01 counts 61
        // and stays, so no text yields serial 60.
        long long n = unix_day - kEpoch1900;
        serial = static_cast<double>(n < 61 ? n - 1 : n);
    }
    if (serial < 0)
        return std::nullopt;
    if (text.size() > 10) {
        if (text[10] != 'T' && text[10] != ' ')
            return std::nullopt;
        auto t = parse_time(text.substr(11));
        if (!t)
            return std::nullopt;
        // "2024-01-15T10:30:00" gives 45306 + 0.4375 in the 1900 system.
        serial += *t;
    }
    return serial;
}

}  // namespace ostrivan::excel
