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

#include <string>
#include <string_view>

namespace ostrivan::pdf {

// The WinAnsi bytes of `utf8`, with the replacements above.
std::string utf8_to_win_ansi(std::string_view utf8);

// False when some character of `utf8` has no glyph or stand-in and would
// print as "?" (CJK, Hangul, emoji, invalid UTF-8), so that a report can
// tell the user instead of losing the text silently.
bool win_ansi_shows(std::string_view utf8);

}  // namespace ostrivan::pdf
