#include "platform/pdf/win_ansi.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace ostrivan::pdf {
namespace {

// Code points that Windows-1252 places in 0x80..0x9F.
constexpr std::array<std::pair<char32_t, unsigned char>, 27> kCp1252High{{
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
    {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
    {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
    {0x017E, 0x9E}, {0x0178, 0x9F},
}};

// The text goes to the output unconverted, so it must already be WinAnsi. In the entry "\xB0" "C"
// the literal is split because C is a hex digit and would otherwise join the escape.
struct Replacement {
    char32_t code;
    const char* text;  // WinAnsi bytes
};

// Sorted by code point (looked up with a binary search).
constexpr Replacement kReplacements[] = {
    {0x0391, "A"}, {0x0392, "B"}, {0x0393, "Gamma"}, {0x0394, "Delta"}, {0x0395, "E"},
    {0x0396, "Z"}, {0x0397, "H"}, {0x0398, "Theta"}, {0x0399, "I"}, {0x039A, "K"},
    {0x039B, "Lambda"}, {0x039C, "M"}, {0x039D, "N"}, {0x039E, "Xi"}, {0x039F, "O"},
    {0x03A0, "Pi"}, {0x03A1, "P"}, {0x03A3, "Sigma"}, {0x03A4, "T"}, {0x03A5, "Y"},
    {0x03A6, "Phi"}, {0x03A7, "X"}, {0x03A8, "Psi"}, {0x03A9, "Omega"},
    {0x03B1, "alpha"}, {0x03B2, "beta"}, {0x03B3, "gamma"}, {0x03B4, "delta"},
    {0x03B5, "epsilon"}, {0x03B6, "zeta"}, {0x03B7, "eta"}, {0x03B8, "theta"},
    {0x03B9, "iota"}, {0x03BA, "kappa"}, {0x03BB, "lambda"}, {0x03BC, "\xB5"},
    {0x03BD, "nu"}, {0x03BE, "xi"}, {0x03BF, "o"}, {0x03C0, "pi"}, {0x03C1, "rho"},
    {0x03C2, "sigma"}, {0x03C3, "sigma"}, {0x03C4, "tau"}, {0x03C5, "upsilon"},
    {0x03C6, "phi"}, {0x03C7, "chi"}, {0x03C8, "psi"}, {0x03C9, "omega"},
    {0x03D5, "phi"},
    {0x1D40, "T"},
    {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2015, "\x97"},
    {0x2032, "'"}, {0x2033, "\""},
    {0x2070, "0"}, {0x2074, "4"}, {0x2075, "5"}, {0x2076, "6"}, {0x2077, "7"},
    {0x2078, "8"}, {0x2079, "9"}, {0x207A, "+"}, {0x207B, "-"},
    {0x2080, "0"}, {0x2081, "1"}, {0x2082, "2"}, {0x2083, "3"}, {0x2084, "4"},
    {0x2085, "5"}, {0x2086, "6"}, {0x2087, "7"}, {0x2088, "8"}, {0x2089, "9"},
    {0x2103, "\xB0" "C"},
    {0x2190, "<-"}, {0x2192, "->"}, {0x2194, "<->"}, {0x21D2, "=>"}, {0x21D4, "<=>"},
    {0x2212, "-"}, {0x2213, "-/+"}, {0x221A, "sqrt"}, {0x221E, "inf"},
    {0x2248, "~"}, {0x2260, "!="}, {0x2264, "<="}, {0x2265, ">="},
    {0x2713, "v"}, {0x2714, "v"},
};

}  // namespace

// The range 0x80 to 0x9F means code points here, not WinAnsi bytes: the euro sign arrives as
// U+20AC and is kept.
bool is_dropped_character(char32_t c) {
    return (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x200B && c <= 0x200F) ||
           c == 0x2060 || c == 0xFEFF || (c >= 0x80 && c < 0xA0);
}

// Needs pos < s.size(), as the first byte is read unchecked. Since pos moves by at least one, a
// loop over the text ends.
char32_t next_utf8_code_point(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
    } else {
        ++pos;
        return kInvalidUtf8;
    }
    if (pos + len > s.size()) {
        ++pos;
        return kInvalidUtf8;
    }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        // Skipping one byte lets the rest be examined again. The bytes E2 82 41 give invalid,
        // invalid, then "A", so the letter after a cut sequence survives.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalidUtf8;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Indexed by sequence length, the smallest code point that needs that length. C0 80 decodes to
    // 0, below 0x80, and is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kInvalidUtf8;
    }
    // For E2 82 AC, c runs 0x2, 0x82, 0x20AC, and pos moves by three.
    pos += len;
    return c;
}

std::optional<unsigned char> win_ansi_byte(char32_t c) {
    // In these two ranges the code point equals its WinAnsi byte.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    const auto hi = std::find_if(kCp1252High.begin(), kCp1252High.end(),
                                 [c](const auto& p) { return p.first == c; });
    if (hi != kCp1252High.end()) return hi->second;
    return std::nullopt;
}

std::string win_ansi_text(char32_t c) {
    // The tab needs its own case: it is not a dropped character and has no byte, so it would end
    // up as "?".
    if (c == '\t') return " ";
    if (c == kInvalidUtf8) return "?";
    if (is_dropped_character(c)) return {};
    if (const auto byte = win_ansi_byte(c)) return std::string(1, static_cast<char>(*byte));
    // The search relies on ascending codes in the table; an entry out of order could be missed and
    // print as "?".
    const auto r = std::lower_bound(std::begin(kReplacements), std::end(kReplacements), c,
                                    [](const Replacement& e, char32_t v) { return e.code < v; });
    if (r != std::end(kReplacements) && r->code == c) return r->text;
    return "?";
}

std::string utf8_to_win_ansi(std::string_view utf8) {
    std::string out;
    // A starting size, not a bound: alpha takes two bytes in UTF-8 and five as its name.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b >= 0x20 && b < 0x7F) {  // plain ASCII, the usual case
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        out += win_ansi_text(next_utf8_code_point(utf8, pos));
    }
    return out;
}

bool win_ansi_shows(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = next_utf8_code_point(utf8, pos);
        // A real question mark also converts to "?", so it is exempted. Dropped characters give
        // empty text and count as shown, as does empty input.
        if (c == kInvalidUtf8 || (c != '?' && win_ansi_text(c) == "?")) return false;
    }
    return true;
}

}  // namespace ostrivan::pdf
