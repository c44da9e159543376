/*
 * Checks the conversions between numbers and text in both directions: doubles to shortest or
 * fixed-decimal text, and text to doubles or integers. Expected results come from literal tables
 * where a rule is being pinned down, and from the C library's snprintf and strtod where many
 * generated values are compared. The tests share no state, and the generated inputs start from
 * fixed seeds.
 */
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ostrivan::text;

// Expected texts are Python 3.11's repr(float) and format(x, '.Nf'), the
// forms the stored files and reports were defined with.
TEST(ShortestReal, MatchesPythonRepr)
{
    struct Case { double v; const char* text; };
    // The rows sit on both sides of each switch to exponent form: 0.0001 stays positional but
    // 1e-05 does not, and 9999999999999998.0 stays positional but 1e16 does not.
    const Case cases[] = {
        {5.0, "5.0"},          {0.125, "0.125"},      {-2.0, "-2.0"},
        {0.0, "0.0"},          {1e-05, "1e-05"},      {0.0001, "0.0001"},
        {1.5e-07, "1.5e-07"},  {1e16, "1e+16"},       {9999999999999998.0, "9999999999999998.0"},
        {123456.789, "123456.789"}, {0.1 + 0.2, "0.30000000000000004"}, {1e22, "1e+22"},
        {5e-324, "5e-324"},    {1.7976931348623157e308, "1.7976931348623157e+308"},
        {100.0, "100.0"},      {1234.5, "1234.5"},    {-0.00012, "-0.00012"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortest_real(c.v), c.text) << c.text;
    EXPECT_EQ(shortest_real(std::nan("")), "nan");
    EXPECT_EQ(shortest_real(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(ShortestReal, ReadsBackExactly)
{
    const double values[] = {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-7, 6.02214076e23, 4.9406564584124654e-324, 1e300 / 7};
    for (double v : values) {
        auto back = parse_number(shortest_real(v));
        ASSERT_TRUE(back.has_value());
        // Compared without a tolerance: the shortest text must still identify exactly one double.
        EXPECT_EQ(*back, v);
    }
}

TEST(FormatFixed, RoundsTheExactBinaryValueTiesToEven)
{
    EXPECT_EQ(format_fixed(0.125, 2), "0.12");   // exact tie -> even
    // Also an exact tie, as 0.375 is 3/8. The candidates are 0.37 and 0.38, and the even last
    // digit wins, so this one goes up where 0.125 went down.
    EXPECT_EQ(format_fixed(0.375, 2), "0.38");
    EXPECT_EQ(format_fixed(2.675, 2), "2.67");   // binary value lies below the tie
    EXPECT_EQ(format_fixed(2.5, 0), "2");
    // The tie goes to the even zero, and the minus sign survives.
    EXPECT_EQ(format_fixed(-0.5, 0), "-0");
    EXPECT_EQ(format_fixed(1.0 / 3.0, 4), "0.3333");
    EXPECT_EQ(format_fixed(12.0, 4), "12.0000");
    EXPECT_EQ(format_fixed(std::nan(""), 4), "nan");
    EXPECT_EQ(round_half_even(2.675, 2), 2.67);
    EXPECT_EQ(round_half_even(0.5, 0), 0.0);
    EXPECT_EQ(round_half_even(1.5, 0), 2.0);
    EXPECT_EQ(round_half_even(0.0833333, 3), 0.083);
}

// Every report table formats its numbers through format_fixed: its digits
// must be exactly printf's "%.*f" for ties at every decimal, the largest and
// smallest doubles, 60 decimals and signed zeros.
TEST(FormatFixed, GivesPrintfsDigitsForEveryKindOfValue)
{
    const auto printf_fixed = [](double v, int d) {
        // With a null buffer snprintf only returns the length, without the terminator, hence the +
        // 1. The largest double at 60 decimals takes 309 + 1 + 60 characters.
        std::vector<char> buf(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", d, v)) + 1);
        std::snprintf(buf.data(), buf.size(), "%.*f", d, v);
        return std::string(buf.data());
    };
    // -1e-9 rounds to zero at six decimals or fewer and must keep its minus sign. 9007199254740993
    // is 2^53 + 1, which no double holds, so the literal itself becomes 9007199254740992.
    std::vector<double> values = {0.0, -0.0, -1e-9, 5e-324, -2.2250738585072014e-308, 1.7976931348623157e308,
                                  -1.7976931348623157e308, 0.1, 1e22, 9007199254740993.0, 123456.7890125};
    // ldexp divides by a power of two without rounding, so the ties are real: k = 1 and m = 3 give
    // 0.125, halfway between two values at 2 decimals.
    for (int k = -300; k <= 300; k += 7)
        for (int m = 0; m <= 12; ++m)
            values.push_back(std::ldexp(static_cast<double>(k), -m));  // exact ties at m decimals and below
    std::mt19937_64 gen(20261227);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 2000; ++i)
        values.push_back(unit(gen) * std::pow(10.0, exponent(gen)));
    for (const double v : values)
        for (const int d : {0, 1, 2, 3, 4, 6, 10, 17, 60})
            ASSERT_EQ(format_fixed(v, d), printf_fixed(v, d)) << "value " << v << ", decimals " << d;
}

TEST(ParseNumber, AcceptsOnlyWholeCellsThatAreNumbers)
{
    struct Case { const char* text; bool ok; double v; };
    // Rejected rows carry 0 as a filler that is not compared. "1e999" is well formed but exceeds
    // the range of a double, and must give no value rather than infinity.
    const Case cases[] = {
        {"1e-3", true, 0.001},  {" 12.5 ", true, 12.5}, {"-4", true, -4},
        {"+.5", true, 0.5},     {"5.", true, 5.0},      {"1E+2", true, 100},
        {"1 mg", false, 0},     {"", false, 0},         {"  ", false, 0},
        {"0x10", false, 0},     {"1,5", false, 0},      {"e5", false, 0},
        {"1e", false, 0},       {".", false, 0},        {"inf", false, 0},
        {"nan", false, 0},      {"--1", false, 0},      {"1e999", false, 0},
    };
    for (const auto& c : cases) {
        auto r = parse_number(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << '"' << c.text << '"';
        // EXPECT_EQ carries on after a mismatch, so r may be empty here even when a number was
        // expected.
        if (c.ok && r) {
            EXPECT_DOUBLE_EQ(*r, c.v) << c.text;
        }
    }
    ParseOptions lenient;
    lenient.allow_non_finite = true;
    EXPECT_TRUE(std::isinf(*parse_number("-Infinity", lenient)));
    EXPECT_TRUE(std::isnan(*parse_number("NaN", lenient)));
    ParseOptions tight;
    tight.allow_surrounding_space = false;
    EXPECT_FALSE(parse_number(" 1", tight).has_value());
}

// Decimals of up to 17 digits, with the point anywhere and either sign, read
// as the C library's strtod reads them, to the bit (the sign of zero too).
TEST(ParseNumber, DecimalsAreCorrectlyRounded)
{
    std::uint64_t state = 99;
    auto next = [&state](std::uint64_t n) {
        // Unsigned arithmetic wraps modulo 2^64, so the sequence is the same on every platform.
        // The shift discards the low bits, which repeat with short periods in such a generator.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    for (int k = 0; k < 200000; ++k) {
        std::string digits;
        for (std::uint64_t d = 1 + next(17); d > 0; --d)
            digits += static_cast<char>('0' + next(10));
        // One position more than the digits allow stands for no point: for "123", 0 gives ".123",
        // 3 gives "123." and 4 gives "123".
        const std::size_t point = next(digits.size() + 2);
        std::string text = point > digits.size() ? digits : digits.substr(0, point) + "." + digits.substr(point);
        if (next(3) == 0)
            text = "-" + text;
        const auto v = parse_number(text);
        ASSERT_TRUE(v.has_value()) << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        // Compares bytes because == treats -0.0 and 0.0 as equal, which would hide a lost sign in
        // inputs such as "-0.0".
        ASSERT_EQ(std::memcmp(&expected, &*v, sizeof expected), 0) << text;
    }
}

TEST(ParseInteger, WholeNumbersOnly)
{
    EXPECT_EQ(parse_integer("12"), 12);
    EXPECT_EQ(parse_integer(" -3 "), -3);
    EXPECT_EQ(parse_integer("+4"), 4);
    // The notation decides, not the value: 1.0 and 1e3 are whole numbers, yet a point or an
    // exponent is refused.
    EXPECT_FALSE(parse_integer("1.0").has_value());
    EXPECT_FALSE(parse_integer("1e3").has_value());
    // About 1e20, beyond any 64-bit integer: the result is empty, not clamped or wrapped.
    EXPECT_FALSE(parse_integer("99999999999999999999").has_value());
    EXPECT_TRUE(is_whole(3.0));
    EXPECT_FALSE(is_whole(3.5));
    EXPECT_FALSE(is_whole(std::numeric_limits<double>::infinity()));
}

// Counts in report sentences: whole values without decimals, a corrected
// (fractional) count and the non-finite values as they read.
TEST(CountText, WholeCountsHaveNoDecimals)
{
    EXPECT_EQ(count_text(20.0), "20");
    EXPECT_EQ(count_text(0.0), "0");
    EXPECT_EQ(count_text(-3.0), "-3");
    EXPECT_EQ(count_text(2.5), "2.5");
    EXPECT_EQ(count_text(std::numeric_limits<double>::quiet_NaN()), "nan");
    // Being whole does not guarantee plain digits: from this size the text has the same exponent
    // form that shortest_real gives.
    EXPECT_EQ(count_text(1e16), "1e+16");
}
