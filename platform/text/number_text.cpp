#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace ostrivan::text {

namespace {

// A decimal digit (what std::isdigit accepts in every locale).
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s)
{
    // ASCII blanks decided here (number reading runs for every cell of a
    // typed CSV column), other bytes by the C library as before.
    auto is_space = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80)
            return u == ' ' || (u >= '\t' && u <= '\r');
        return std::isspace(u) != 0;
    };
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// `s` equals the lower-case ASCII word `word` in any case (no allocation:
// this runs for every field a typed CSV reading looks at).
bool equals_ascii_nocase(std::string_view s, std::string_view word)
{
    if (s.size() != word.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// Shortest digits of `value` in scientific form: returns the digit string
// (no dot) and the decimal exponent of its first digit.
void shortest_digits(double value, std::string& digits, int& exponent)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci looks like "d.ddde[+-]xx" or "de[+-]xx"
    auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    exponent = std::stoi(sci.substr(epos + 1));
    digits.clear();
    for (char c : mant)
        if (c != '.' && c != '-')
            digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

}  // namespace

std::string shortest_real(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0.0)
        return std::signbit(value) ? "-0.0" : "0.0";

    std::string digits;
    int exp10 = 0;
    shortest_digits(value, digits, exp10);
    std::string out = value < 0 ? "-" : "";
    const int n = static_cast<int>(digits.size());

    if (exp10 < -4 || exp10 >= 16) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        out += ebuf;
        return out;
    }
    if (exp10 < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out += digits;
        return out;
    }
    if (n <= exp10 + 1) {
        out += digits;
        out.append(static_cast<size_t>(exp10 + 1 - n), '0');
        out += ".0";
        return out;
    }
    out += digits.substr(0, static_cast<size_t>(exp10 + 1));
    out += '.';
    out += digits.substr(static_cast<size_t>(exp10 + 1));
    return out;
}

std::string format_fixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    decimals = std::clamp(decimals, 0, 60);
    // std::to_chars converts the exact binary value and rounds ties to even,
    // giving the same digits as glibc's printf("%.*f") at a fraction of its
    // cost (report tables format every number through here). The buffer
    // holds the largest double with 60 decimals; printf is the fallback.
    char buf[400];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (error == std::errc())
        return std::string(buf, end);
    int len = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string out(static_cast<size_t>(len), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
    return out;
}

double round_half_even(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    std::string s = format_fixed(value, decimals);
    return std::strtod(s.c_str(), nullptr);
}

std::optional<double> parse_number(std::string_view text, ParseOptions options)
{
    std::string_view s = options.allow_surrounding_space ? trim(text) : text;
    if (s.empty())
        return std::nullopt;

    if (options.allow_non_finite) {
        std::string_view body = s;
        bool negative = false;
        if (body.front() == '+' || body.front() == '-') {
            negative = body.front() == '-';
            body.remove_prefix(1);
        }
        if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity"))
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        if (equals_ascii_nocase(body, "nan"))
            return std::numeric_limits<double>::quiet_NaN();
    }

    // Grammar: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits]
    size_t i = 0;
    const size_t n = s.size();
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    size_t start = i;
    size_t int_digits = 0, frac_digits = 0;
    std::uint64_t digits = 0;  // the digits as a whole number, used when there are at most 15
    while (i < n && is_digit(s[i])) {
        digits = digits * 10 + static_cast<std::uint64_t>(s[i] - '0');
        ++i;
        ++int_digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_digit(s[i])) {
            digits = digits * 10 + static_cast<std::uint64_t>(s[i] - '0');
            ++i;
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    const bool has_exponent = i < n && (s[i] == 'e' || s[i] == 'E');
    if (has_exponent) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exp_digits = 0;
        while (i < n && is_digit(s[i])) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    double value = 0.0;
    auto body = s.substr(start);
    if (!has_exponent && int_digits + frac_digits <= 15) {
        // Up to 15 digits without exponent: the digits as a whole number
        // (below 2^53, exact) divided by an exactly held power of ten is
        // the correctly rounded value, as from_chars gives it (Clinger's
        // fast path), in a fraction of the time.
        static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        value = static_cast<double>(digits) / powers[frac_digits];
        return negative ? -value : value;
    }
    auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as strtod does.
        value = std::strtod(std::string(body).c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    if (negative)
        value = -value;
    if (!options.allow_non_finite && !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> parse_integer(std::string_view text, bool allow_surrounding_space)
{
    std::string_view s = allow_surrounding_space ? trim(text) : text;
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit))
        return std::nullopt;
    unsigned long long magnitude = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (res.ec != std::errc())
        return std::nullopt;
    const auto limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (negative) {
        if (magnitude > limit + 1)
            return std::nullopt;
        return magnitude == limit + 1 ? std::numeric_limits<long long>::min()
                                      : -static_cast<long long>(magnitude);
    }
    if (magnitude > limit)
        return std::nullopt;
    return static_cast<long long>(magnitude);
}

bool is_whole(double value)
{
    return std::isfinite(value) && std::floor(value) == value;
}

std::string grouped_count(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string count_text(double value)
{
    if (is_whole(value) && std::fabs(value) < 9e15)
        return std::to_string(static_cast<long long>(value));
    return shortest_real(value);
}

}  // namespace ostrivan::text
