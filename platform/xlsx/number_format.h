#pragma once
// Number formats of Excel workbooks: the built-in format table, telling date
// and time formats from number formats, and the text of a date serial.

#include <optional>
#include <string>
#include <string_view>

namespace ostrivan::excel {

// The format code of a built-in number format id (0 "General", 14
// "mm-dd-yy", 49 "@", ...); nothing for an id without a fixed code.
std::optional<std::string> builtin_format_code(int id);

// True for the built-in date and time ids (14-22, 45-47).
bool is_builtin_date_format(int id);

// True when a format code shows a date or time: a date or time token
// (y, m, d, h, s, and the elapsed-time forms [h], [m], [s]) outside quoted
// text, escaped characters, fill and padding characters and other bracketed
// parts ([Red], [$-409], [>=100]). Only the first section (positive numbers)
// is looked at. "General", "0.00E+00" and "\"days\" 0" are not dates.
bool is_date_format_code(std::string_view code);

// Date or time of a number format: by its id when built in, else by its code.
bool is_date_format(int id, std::string_view code);

// True when the code shows a time of day only (no year, month or day part).
bool is_time_only_format_code(std::string_view code);

// The civil date and time of a serial day number, as "YYYY-MM-DD HH:MM:SS"
// (with ".ffffff" microseconds when not whole seconds); time-only cells
// (serial below 1 and a time-only format) as "HH:MM:SS". In the 1900 date
// system serial 60 is Excel's fictitious 1900-02-29 and serials below 60 are
// one day later than a plain count from 1899-12-30; the 1904 system counts
// from 1904-01-01. Nothing for a negative or non-finite serial or one past
// the year 9999.
std::optional<std::string> serial_to_text(double serial, bool date1904, bool time_only = false);

// The serial day number of an ISO 8601 date or date-time text
// ("2024-01-15", "2024-01-15T10:30:00", "10:30:00"), for cells stored as
// dates in text form; nothing when the text is not such a date.
std::optional<double> iso_text_to_serial(std::string_view text, bool date1904);

}  // namespace ostrivan::excel
