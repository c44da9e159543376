/*
 * Decodes the text once into code points, then walks it blank by blank and word by word, choosing
 * a face for each word and handing the pieces to a small builder that grows the run list. One
 * predicate, needs_no_face, decides both whether a text is core text and whether a word can skip
 * the face search, so the two answers stay in step.
 */
#include "platform/pdf/text_runs.h"

#include "platform/pdf/win_ansi.h"
#include "platform/text/utf8.h"

#include <algorithm>

namespace ostrivan::pdf {
namespace {

bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }

// A character that goes to the core font whatever the word around it: a
// character 1252 holds needs no other face, and one that prints nothing
// or is not a character at all has nothing to gain from one.
bool needs_no_face(char32_t c) {
    return c == kInvalidUtf8 || is_dropped_character(c) || win_ansi_byte(c).has_value();
}

class RunBuilder {
public:
    explicit RunBuilder(std::vector<TextRun>& runs) : runs_(runs) {}
    void core(std::string_view win_ansi) {
        // A character may convert to nothing; without this test it could open a run with no text.
        if (!win_ansi.empty()) at(0).text += win_ansi;
    }
    void unicode(int face, char32_t c) { append_utf8(at(face).text, c); }

private:
    // The reference is good only until the next call, which may grow the vector and move the runs.
    TextRun& at(int face) {
        if (runs_.empty() || runs_.back().face != face) runs_.push_back({face, {}});
        return runs_.back();
    }
    std::vector<TextRun>& runs_;
};

}  // namespace

void append_utf8(std::string& out, char32_t c) { text::append_utf8(out, static_cast<std::uint32_t>(c)); }

bool is_core_text(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!needs_no_face(next_utf8_code_point(utf8, pos))) return false;
    }
    return true;
}

std::vector<TextRun> split_text_runs(std::string_view utf8, FaceChooser& faces,
                                     std::vector<char32_t>* unprintable) {
    std::vector<char32_t> chars;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    chars.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) chars.push_back(next_utf8_code_point(utf8, pos));

    std::vector<TextRun> runs;
    RunBuilder out(runs);
    const int count = faces.face_count();
    std::size_t i = 0;
    while (i < chars.size()) {
        if (is_blank(chars[i])) {
            out.core(win_ansi_text(chars[i++]));
            continue;
        }
        std::size_t end = i;
        bool plain = true;
        while (end < chars.size() && !is_blank(chars[end])) {
            plain = plain && needs_no_face(chars[end]);
            ++end;
        }
        const auto word_begin = chars.begin() + static_cast<std::ptrdiff_t>(i);
        const auto word_end = chars.begin() + static_cast<std::ptrdiff_t>(end);
        if (plain) {
            for (auto it = word_begin; it != word_end; ++it) out.core(win_ansi_text(*it));
            i = end;
            continue;
        }
        // The first face that draws the whole word (what prints nothing is
        // left out of it; an invalid sequence prints as "?").
        const auto printable = [](char32_t c) { return !is_dropped_character(c); };
        const auto glyph_of = [](char32_t c) { return c == kInvalidUtf8 ? char32_t{'?'} : c; };
        int whole = 0;
        // Stops at the lowest-numbered face that fits; whole stays 0 when none does.
        for (int f = 1; f <= count && whole == 0; ++f)
            if (std::all_of(word_begin, word_end,
                            [&](char32_t c) { return !printable(c) || faces.has_glyph(f, glyph_of(c)); }))
                whole = f;
        // Starts afresh for each word, so a face picked for one word does not influence the next.
        int current = 0;
        for (auto it = word_begin; it != word_end; ++it) {
            const char32_t c = *it;
            if (!printable(c)) continue;
            int face = whole;
            if (face == 0) {
                // Staying beats the preferred order. If face 1 has A and B and face 2 has B and C,
                // the word CBA gives C to face 2, keeps B there, then moves to face 1 for A: runs
                // "CB" and "A".
                if (current != 0 && faces.has_glyph(current, glyph_of(c))) {
                    face = current;
                } else {
                    for (int f = 1; f <= count && face == 0; ++f)
                        if (faces.has_glyph(f, glyph_of(c))) face = f;
                }
            }
            if (face != 0) {
                out.unicode(face, glyph_of(c));
                current = face;
            } else {
                // A character the core font can take is not reported, even though no face had it.
                if (!needs_no_face(c) && unprintable) unprintable->push_back(c);
                out.core(win_ansi_text(c));
                current = 0;
            }
        }
        i = end;
    }
    return runs;
}

}  // namespace ostrivan::pdf
