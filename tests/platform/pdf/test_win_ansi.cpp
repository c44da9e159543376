/*
 * Checks the conversion of UTF-8 text to single Windows-1252 bytes, and the companion query that
 * tells beforehand whether text survives it. A table of input and expected output pins the
 * conversion: characters of the code page keep their own byte, some others become a readable
 * spelling, and the rest turn into question marks. The second test holds the query to the same
 * distinction.
 */
#include "platform/pdf/win_ansi.h"

#include <gtest/gtest.h>

using ostrivan::pdf::utf8_to_win_ansi;
using ostrivan::pdf::win_ansi_shows;

TEST(WinAnsi, KeepsWhatCodePage1252HoldsAndReplacesTheRest) {
    struct Case {
        const char* utf8;
        // Raw code page bytes, not UTF-8: é goes in as C3 A9 and is expected as the single byte
        // E9.
        const char* expected;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x921.5" would
    // read as \x921. Malformed input costs one ? per bad byte (C0 AF gives two), a valid but
    // unmapped character one in all.
    const Case cases[] = {
        {"Dose (mg/L)", "Dose (mg/L)"},
        {"\xC3\xA9t\xC3\xA9 \xC3\x84", "\xE9t\xE9 \xC4"},           // Latin-1 letters
        {"\xE2\x82\xAC 5 \xE2\x80\x93 6 \xE2\x80\xA6", "\x80 5 \x96 6 \x85"},  // euro, en dash, ellipsis
        {"\xE2\x80\xA2 item", "\x95 item"},                           // bullet
        {"\xC2\xB1 \xC3\x97 \xC3\xB7 \xC2\xB0", "\xB1 \xD7 \xF7 \xB0"},   // plus-minus, times, divide, degree
        {"R\xC2\xB2 = 0.98", "R\xB2 = 0.98"},                         // superscript two is in 1252
        {"\xCE\xBCg/L", "\xB5g/L"},                                   // Greek mu -> micro sign
        {"\xC2\xB5g/L", "\xB5g/L"},                                   // micro sign stays
        {"\xCF\x87\xC2\xB2 test", "chi\xB2 test"},
        {"\xCE\xA6(b0 + b1\xC2\xB7x)", "Phi(b0 + b1\xB7x)"},
        {"\xCE\xB1 = 0.05, \xCE\xB2, \xCF\x83, \xCE\x94", "alpha = 0.05, beta, sigma, Delta"},
        {"p \xE2\x89\xA4 0.05", "p <= 0.05"},
        {"(\xE2\x89\xA5 50%)", "(>= 50%)"},
        {"\xE2\x88\x92" "1.5", "-1.5"},                                // minus sign
        {"a \xE2\x86\x92 b", "a -> b"},
        {"\xE2\x88\x9A" "n", "sqrtn"},
        {"10\xE2\x81\xBB\xC2\xB3", "10-\xB3"},                         // superscript minus
        {"X\xE1\xB5\x80X", "XTX"},
        {"\xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0", "???"},               // Hangul: one ? per character
        {"a\tb", "a b"},
        {"a\nb\rc\x01" "d", "abcd"},
        {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", "zerowidth"},
        {"bad \xFF byte", "bad ? byte"},
        {"over\xC0\xAFlong", "over??long"},
        {"cut \xE2\x82", "cut ??"},
        {"\xF0\x9F\x98\x80", "?"},                                     // emoji
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_win_ansi(c.utf8), c.expected) << c.utf8;
}

TEST(WinAnsi, SaysWhenACharacterWouldPrintAsAQuestionMark)
{
    // The text holds a real question mark, so finding ? in the converted output would not be
    // enough to answer false.
    EXPECT_TRUE(win_ansi_shows("Kupfer(II)-sulfat – Lösung, 5 µg/L?"));
    EXPECT_TRUE(win_ansi_shows("LC\u2085\u2080 \u2264 10 \u03b1"));  // stand-ins: digits, <=, alpha
    EXPECT_FALSE(win_ansi_shows("\uBB3C\uC9C8 A"));                  // Hangul
    EXPECT_FALSE(win_ansi_shows("\xff\xfe"));                        // not UTF-8
}
