#pragma once
// Conversion of UTF-8 text to the WinAnsi (Windows-1252) encoding of the PDF
// core fonts. Every character that code page 1252 holds is kept; the others
// are replaced by a short ASCII or WinAnsi stand-in so that a report never
// prints a blank or a wrong glyph where it had a sign:
//
//   Greek small mu (U+03BC)         -> micro sign (the same glyph, in 1252)
//   other Greek letters             -> their names: alpha, beta, chi, Phi ...
//                                      (capitals that look like Latin ones,
//                                      such as Alpha or Kappa, become A, K)
//   minus sign, figure and non-breaking hyphens -> "-"
//   <= >= != ~ (for the signs less-or-equal, greater-or-equal, not equal,
//   almost equal), arrows -> "->", "<-", "<->", "=>", square root -> "sqrt",
//   infinity -> "inf", minus-or-plus -> "-/+", primes -> ' and "
//   superscript and subscript digits outside 1252 -> plain digits,
//   superscript minus -> "-", modifier T -> "T", check mark -> "v",
//   degree Celsius sign -> degree sign + "C"
//   tab -> blank; other control characters and zero-width marks -> dropped
//   anything else (CJK, Hangul, emoji, ...) and invalid UTF-8 -> "?"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrivan::pdf {

// The WinAnsi bytes of `utf8`, with the replacements above.
std::string utf8_to_win_ansi(std::string_view utf8);

// False when some character of `utf8` has no glyph or stand-in and would
// print as "?" (CJK, Hangul, emoji, invalid UTF-8), so that a report can
// tell the user instead of losing the text silently.
bool win_ansi_shows(std::string_view utf8);

// What next_utf8_code_point gives for a byte that starts no valid UTF-8
// sequence (a stray byte, an overlong or cut sequence, a surrogate).
inline constexpr char32_t kInvalidUtf8 = 0x110000;

// The code point of `utf8` at `pos`, moving `pos` past it; an invalid
// sequence gives kInvalidUtf8 and moves on by one byte.
char32_t next_utf8_code_point(std::string_view utf8, std::size_t& pos);

// The WinAnsi byte of `c` when code page 1252 holds that very character
// (printable ones only: no control characters).
std::optional<unsigned char> win_ansi_byte(char32_t c);

// What utf8_to_win_ansi writes for the one character `c`: its WinAnsi
// byte, a replacement from the table above, "?" (also for kInvalidUtf8), a
// blank for a tab or nothing for a dropped character.
std::string win_ansi_text(char32_t c);

// True when `c` prints nothing: control characters other than the tab,
// C1 controls and the zero-width marks, which the conversion drops.
bool is_dropped_character(char32_t c);

}  // namespace ostrivan::pdf
