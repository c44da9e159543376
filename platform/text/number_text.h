#pragma once
// Number-to-text and text-to-number rules shared by tables, CSV, reports and
// project files. Everything here is locale-independent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrivan::text {

// Shortest text that reads back as the same double: "5.0", "0.125",
// "1e-05", "1.5e+16", "nan", "inf", "-inf". Exponent form is used below
// 1e-4 and from 1e16 up (in magnitude); a whole value keeps ".0".
std::string shortest_real(double value);

// Fixed-decimal text of the exact binary value, ties to even
// (0.125 -> "0.12", 2.675 -> "2.67"); "nan", "inf" and "-inf" as words.
std::string format_fixed(double value, int decimals);

// `value` rounded to `decimals` places, half to even on the exact binary
// value (the rounding a report applies before it compares or prints).
double round_half_even(double value, int decimals);

struct ParseOptions {
    bool allow_surrounding_space = true;  // " 1.5 " reads as 1.5
    bool allow_non_finite = false;        // "inf", "nan", "infinity" (any case)
};

// Strict reading of a whole cell as a number: optional sign, digits with an
// optional decimal point, optional exponent. "1e-3" is a number, "1 mg",
// "", "0x10" and "1,5" are not.
std::optional<double> parse_number(std::string_view text, ParseOptions options = {});

// A whole number written without fraction or exponent ("12", "-3", "+4").
std::optional<long long> parse_integer(std::string_view text, bool allow_surrounding_space = true);

// True when `value` is finite and has no fractional part.
bool is_whole(double value);

// A count with its thousands grouped by commas ("17,179,869,184"), as the
// messages about sizes print it.
std::string grouped_count(std::uint64_t n);

// A count as the reports print it: a whole value without decimals ("20",
// not "20.0"), anything else (a corrected count) as shortest_real gives it.
std::string count_text(double value);

}  // namespace ostrivan::text
