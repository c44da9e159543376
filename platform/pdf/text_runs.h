#pragma once
// Splitting a text into runs by the font that draws them. Text that code
// page 1252 holds goes to the core font as WinAnsi bytes, exactly as
// utf8_to_win_ansi converts it. A word (the characters between blanks)
// holding any other character goes to a Unicode face, whole, so that the
// letters of one word match: to the first face that has a glyph for every
// character of the word, else character by character to the face that has
// one (staying with the face of the character before while it can). A
// character no face has is replaced as utf8_to_win_ansi replaces it, in the
// core font, and reported. The blanks between words stay in the core font,
// so word spacing (which PDF applies to single-byte blanks only) still
// justifies a line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::pdf {

// The Unicode faces a text may use besides the core font, numbered from 1
// in the order they are preferred. A face may be loaded only when it is
// first asked about, and may turn out to have no glyphs at all.
class FaceChooser {
public:
    virtual ~FaceChooser() = default;
    virtual int face_count() = 0;
    // Whether face `face` (1 .. face_count()) draws `c`.
    virtual bool has_glyph(int face, char32_t c) = 0;
};

struct TextRun {
    int face = 0;      // 0: the core font; n > 0: Unicode face n
    std::string text;  // WinAnsi bytes for the core font, else UTF-8
    bool operator==(const TextRun&) const = default;
};

// True when every character of `utf8` is in code page 1252, or is a tab or
// a character the conversion drops (then the whole text is one core run
// and utf8_to_win_ansi gives its bytes). Invalid UTF-8 counts as such too:
// it prints as "?" whatever the fonts.
bool is_core_text(std::string_view utf8);

// The runs of `utf8`, adjacent runs of one face merged. Characters that no
// face draws are appended to `unprintable` (when given), once each time
// they occur.
std::vector<TextRun> split_text_runs(std::string_view utf8, FaceChooser& faces,
                                     std::vector<char32_t>* unprintable = nullptr);

// `c` in UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace ostrivan::pdf
