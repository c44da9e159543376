/*
 * Builds a PDF with libharu from cells, paragraphs, lines, rectangles and images placed at a
 * moving cursor. Positions are kept in user units with y running down the page, and are turned
 * into points with y running up where a drawing call is made. Setters change the state in Impl,
 * and the drawing methods read it, break the page where needed and move the cursor. Text that the
 * core font covers goes out as WinAnsi bytes; other text is split into runs over embedded Unicode
 * faces. Text holding the page-count alias is put aside until close(), which fills in the count,
 * writes the faces' text maps and serialises the result. Library errors collect in an ErrorSink
 * and become exceptions in check().
 */
#include "platform/pdf/pdf_document.h"

#include "platform/log/module_log.h"
#include "platform/pdf/image_deflate.h"
#include "platform/pdf/text_runs.h"
#include "platform/pdf/unicode_fonts.h"
#include "platform/pdf/win_ansi.h"

#include <hpdf.h>
// The library's own object layer (font definitions, dictionaries, streams):
// the glyph look-up of an embedded face and the text map it is written with.
#include <hpdf_doc.h>
#include <hpdf_fontdef.h>
#include <hpdf_objects.h>

#include <QByteArray>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace ostrivan::pdf {
namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: std::tolower is undefined for a negative char, which a UTF-8 byte can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

int clamp_color(int v) { return std::clamp(v, 0, 255); }

std::shared_ptr<spdlog::logger> font_log() {
    // Created on first use, so the log file is opened once there is a warning to write.
    static auto logger = setup_module_logger("pdf_document", "pdf_document.log");
    return logger;
}

// Bold counts 1 and italic 2, so "BI" gives 3. The name tables in style_name and load_font are
// ordered by this index.
int style_index(const std::string& style) {
    return (style.find('B') != std::string::npos ? 1 : 0) + (style.find('I') != std::string::npos ? 2 : 0);
}

std::string style_name(int style) {
    static const char* const kNames[] = {"regular", "bold", "italic", "bold italic"};
    return kNames[style];
}

// The slant of an italic drawn from an upright face (DejaVu's obliques
// lean 11 degrees).
const double kSlant = std::tan(11.0 * 3.14159265358979323846 / 180.0);

// The text map of an embedded face: the library writes each character as
// its two-byte Unicode code (code points up to U+FFFF), so each code maps to
// itself. One entry per character the document looked up in the face, in
// blocks of at most 100 (single entries rather than ranges: some readers
// misread ranges).
std::string to_unicode_cmap(const std::vector<char32_t>& codes) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    char line[24];
    // 250 codes make blocks of 100, 100 and 50, each headed by its own count.
    for (std::size_t at = 0; at < codes.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, codes.size() - at);
        out += std::to_string(n) + " beginbfchar\n";
        for (std::size_t i = at; i < at + n; ++i) {
            // Four hex digits are enough because Face::width turns down code points above U+FFFF,
            // so they do not get into the map.
            std::snprintf(line, sizeof line, "<%04X> <%04X>\n", static_cast<unsigned>(codes[i]),
                          static_cast<unsigned>(codes[i]));
            out += line;
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

std::string code_point_text(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    std::string out = buf;
    out += " \"";
    append_utf8(out, c);
    return out + "\"";
}

// Where the library's error callback records the first error; the calling
// method raises the exception, so that no C++ exception crosses the C code.
struct ErrorSink {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void HPDF_STDCALL on_hpdf_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data) {
    auto* sink = static_cast<ErrorSink*>(user_data);
    // Only the first error is kept, and it stays until check() or recover() clears it. Several
    // library calls can therefore run in a row with one check() at the end.
    if (sink->error == HPDF_OK) {
        sink->error = error_no;
        sink->detail = detail_no;
    }
}

// Edges of a cell border: "1" is the full frame, otherwise a set of letters.
enum Edge : int { kFrame = 1, kLeft = 2, kTop = 4, kRight = 8, kBottom = 16 };

// Gives the edges as Edge bits: "LR" becomes 2 | 8 = 10, and lower case works too. "1" gives
// kFrame alone, without the side bits, so callers have to test for the frame separately.
int parse_border(std::string_view border) {
    int e = 0;
    if (border.empty() || border == "0") return e;
    if (border == "1") return kFrame;
    for (char c : border) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'L': e |= kLeft; break;
        case 'T': e |= kTop; break;
        case 'R': e |= kRight; break;
        case 'B': e |= kBottom; break;
        default:
            throw std::invalid_argument("cell border \"" + std::string(border) +
                                        "\" is not \"0\", \"1\" or a set of the letters L, T, R, B");
        }
    }
    return e;
}

// Empty means left. 'J' is accepted for paragraphs alone, since a single cell has no lines to
// stretch.
char parse_align(std::string_view align, bool allow_justify) {
    if (align.empty()) return 'L';
    const std::string a = upper(align);
    if (a == "L" || a == "C" || a == "R" || (allow_justify && a == "J")) return a[0];
    throw std::invalid_argument("text alignment \"" + std::string(align) + "\" is not L, C, R" +
                                (allow_justify ? " or J" : ""));
}

}  // namespace

struct PdfDocument::Impl {
    HPDF_Doc doc = nullptr;
    // The library holds this member's address from HPDF_New on, so an Impl must stay where it is;
    // PdfDocument keeps it on the heap.
    ErrorSink sink;

    double k = 72.0 / 25.4;  // points per user unit
    double w = 0, h = 0;     // page size in user units
    // The page margins, and cmargin, the space between a cell's side and its text.
    double lmargin = 0, tmargin = 0, rmargin = 0, cmargin = 0;
    bool auto_break = true;
    double break_margin = 0;
    // The cursor, and the height of the last cell, which ln() uses when it is given none.
    double x = 0, y = 0, lasth = 0;
    double ws = 0;  // word spacing of the justified line being drawn

    std::string family = "helvetica";
    std::string style;
    double size_pt = 12;
    HPDF_Font font = nullptr;
    // Advance widths of the core fonts by WinAnsi code, in thousandths of the font size.
    std::map<HPDF_Font, std::array<unsigned, 256>> widths;

    Rgb text_color, draw_color, fill_color;
    double line_width = 0;

    // An embedded TrueType face, loaded when a text first needs it.
    struct Face {
        HPDF_Font font = nullptr;
        HPDF_FontDef def = nullptr;
        std::unordered_map<char32_t, int> advance;  // thousandths of the size; -1: no glyph

        int width(char32_t c) {
            if (c > 0xFFFF) return -1;  // the library writes two-byte codes only
            const auto it = advance.find(c);
            // Remembers misses as well as hits. The cache also serves as the record of characters
            // from which set_to_unicode builds the text map.
            if (it != advance.end()) return it->second;
            // Glyph 0 is TrueType's "missing glyph", so it is reported as -1 and another face gets
            // its chance.
            const int w = HPDF_TTFontDef_GetGlyphid(def, static_cast<HPDF_UINT16>(c)) == 0
                              ? -1
                              : static_cast<int>(HPDF_Font_GetUnicodeWidth(font, static_cast<HPDF_UNICODE>(c)));
            advance.emplace(c, w);
            return w;
        }
    };
    // The faces a font (family and style) may use, in the order preferred.
    struct FaceSlot {
        FontFile file;
        bool slanted = false;
        // Set on the first attempt, so a face that failed to load is not tried again for each
        // character.
        bool tried = false;
        Face* face = nullptr;  // null until loaded, or when it cannot be
    };
    // Owns the faces. Slots and runs hold plain pointers to them, which stay valid because entries
    // are not removed while the Impl lives.
    std::map<std::string, std::unique_ptr<Face>> faces;  // by file; null: not usable
    // A std::map keeps its elements in place, so the reference face_set returns survives later
    // insertions.
    std::map<std::string, std::vector<FaceSlot>> face_sets;  // by family and style
    bool utf_encodings = false;
    std::set<char32_t> unprintable;  // characters no face has, replaced

    // A stretch of text in one font: the core font (WinAnsi bytes) or a
    // Unicode face (UTF-8).
    struct Run {
        HPDF_Font font = nullptr;
        Face* face = nullptr;  // null for the core font
        bool slanted = false;
        // WinAnsi bytes when face is null, UTF-8 otherwise; measuring, alias search and drawing
        // all have to follow that.
        std::string text;
    };
    using Runs = std::vector<Run>;

    std::vector<HPDF_Page> pages;
    // Page breaks are held back while a header or footer is running.
    bool in_header = false, in_footer = false, closed = false;
    std::string alias;       // empty when no alias is set
    std::string alias_utf8;  // the same, as the Unicode faces write it

    // Everything needed to draw a cell's text later. It is a snapshot, because font, colour and
    // position will have moved on by the time close() draws it.
    struct DeferredText {
        std::size_t page;
        double x, y, w, h;
        std::string text;  // the WinAnsi text of a core-font cell ...
        HPDF_Font font;
        Runs runs;         // ... or the runs of a cell in several fonts
        double size_pt;
        Rgb color;
        char align;
        double ws;
        std::string alias, alias_utf8;  // the alias in force when the text was drawn
    };
    std::vector<DeferredText> deferred;
    std::vector<unsigned char> bytes;

    ~Impl() {
        // Frees the pages, fonts and images too; the handles kept here are borrowed from the
        // document.
        if (doc) HPDF_Free(doc);
    }

    // Turns a recorded error into an exception. The error is cleared first, both here and in the
    // library, so that the next call does not report it again.
    void check(const char* what) {
        if (sink.error == HPDF_OK) return;
        char buf[160];
        std::snprintf(buf, sizeof buf, "PDF library error 0x%04X (detail %u) while %s",
                      static_cast<unsigned>(sink.error), static_cast<unsigned>(sink.detail), what);
        sink.error = HPDF_OK;
        HPDF_ResetError(doc);
        throw std::runtime_error(buf);
    }

    HPDF_Font load_font(const std::string& fam, const std::string& st) {
        static const std::map<std::string, std::array<const char*, 4>> kNames{
            {"helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
            {"times", {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"}},
            {"courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
        };
        const auto it = kNames.find(fam);
        if (it == kNames.end())
            throw std::invalid_argument("font family \"" + fam +
                                        "\" is not a core font (Helvetica, Arial, Times, Courier)");
        // One index serves the three families because each row of the table runs regular, bold,
        // italic, bold italic.
        const int index = style_index(st);
        HPDF_Font f = HPDF_GetFont(doc, it->second[index], "WinAnsiEncoding");
        check("loading a core font");
        // Measured once per font. Code 0 is skipped and keeps width 0, since a lone zero byte is
        // no text to measure.
        if (!widths.count(f)) {
            std::array<unsigned, 256> table{};
            for (int c = 1; c < 256; ++c) {
                const HPDF_BYTE byte = static_cast<HPDF_BYTE>(c);
                table[c] = HPDF_Font_TextWidth(f, &byte, 1).width;
            }
            widths.emplace(f, table);
            check("measuring a core font");
        }
        return f;
    }

    double text_width(HPDF_Font f, double size, std::string_view win_ansi) const {
        const auto& table = widths.at(f);
        unsigned long total = 0;
        for (char c : win_ansi) total += table[static_cast<unsigned char>(c)];
        // Thousandths of the size to points, then to user units: 5000 units at 12 pt are 60 pt, or
        // 21.17 mm.
        return static_cast<double>(total) * size / 1000.0 / k;
    }

    // Where a text `sw` wide starts in a cell `cw` wide, and the baseline
    // of a cell at `cy`, `ch` high.
    double text_offset(double cw, double sw, char align) const {
        // In a cell 50 wide with a text of 20 and a padding of 1, the text starts at 29 for R, 15
        // for C and 1 for L.
        if (align == 'R') return cw - cmargin - sw;
        if (align == 'C') return (cw - sw) / 2;
        return cmargin;
    }
    // Half the cell's height down, then 0.3 of the font size further, which centres the letters by
    // eye. A 10 pt text in a 5 mm cell at y = 20 gets its baseline at 20 + 2.5 + 1.06 = 23.56 mm.
    double text_baseline(double cy, double ch, double size) const { return cy + 0.5 * ch + 0.3 * size / k; }

    // Clears an error of the library that is handled here (a font that
    // cannot be used); true when there was one.
    bool recover() {
        if (sink.error == HPDF_OK) return false;
        sink.error = HPDF_OK;
        HPDF_ResetError(doc);
        return true;
    }

    void warn_once(const std::string& message) {
        // The set belongs to this document, so a message repeats in the next document but not
        // within one.
        if (warned.insert(message).second) OST_LOG_WARNING(font_log(), "{}", message);
    }
    std::set<std::string> warned;

    Face* load_face(const FontFile& file) {
        const std::string key = file.key();
        // A null entry is an answer too: the file was tried before and cannot be used.
        if (const auto it = faces.find(key); it != faces.end()) return it->second.get();
        std::unique_ptr<Face> face;
        if (const std::string problem = truetype_problem(file); !problem.empty()) {
            warn_once("Font file " + key + " is not used: " + problem);
        } else {
            // The "UTF-8" encoder asked for below exists only after this registration, which is
            // done once per document. If it fails, the flag stays false and no face is loaded on
            // this attempt.
            if (!utf_encodings) {
                HPDF_UseUTFEncodings(doc);
                utf_encodings = !recover();
            }
            const char* name = nullptr;
            HPDF_Font font = nullptr;
            HPDF_FontDef def = nullptr;
            // HPDF_TRUE embeds the face in the PDF. A collection file holds several faces, so it
            // also needs the index.
            if (utf_encodings)
                name = file.collection_index
                           ? HPDF_LoadTTFontFromFile2(doc, file.path.c_str(),
                                                      static_cast<HPDF_UINT>(*file.collection_index), HPDF_TRUE)
                           : HPDF_LoadTTFontFromFile(doc, file.path.c_str(), HPDF_TRUE);
            // Each step runs only if the one before left no error, so a failure at any stage ends
            // in the one branch that reports it.
            if (name && sink.error == HPDF_OK) font = HPDF_GetFont(doc, name, "UTF-8");
            if (font && sink.error == HPDF_OK) def = HPDF_GetFontDef(doc, name);
            if (def && sink.error == HPDF_OK) {
                face = std::make_unique<Face>();
                face->font = font;
                face->def = def;
            } else {
                char code[32] = "";
                if (sink.error != HPDF_OK)
                    std::snprintf(code, sizeof code, " (error 0x%04X)", static_cast<unsigned>(sink.error));
                // Clears the library's error so that the document goes on without this face;
                // otherwise the next check() would throw for it.
                recover();
                warn_once("Font file " + key + " could not be loaded by the PDF library" + code);
            }
        }
        Face* out = face.get();
        // Stored even when null, which is what makes the early return above work for failed files.
        faces.emplace(key, std::move(face));
        return out;
    }

    // The library's own text map of a Unicode face is no valid one: it is
    // replaced, when the document is written, by one for the characters
    // used, so that text copied or searched in the PDF reads as written.
    void set_to_unicode(const Face& face) {
        std::vector<char32_t> codes;
        for (const auto& [c, w] : face.advance)
            if (w >= 0) codes.push_back(c);
        // The cache is an unordered map; sorting makes the text map come out in code order.
        std::sort(codes.begin(), codes.end());
        HPDF_Dict stream = HPDF_DictStream_New(doc->mmgr, doc->xref);
        check("writing a font's text map");
        stream->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
        const std::string cmap = to_unicode_cmap(codes);
        HPDF_Stream_Write(stream->stream, reinterpret_cast<const HPDF_BYTE*>(cmap.data()),
                          static_cast<HPDF_UINT>(cmap.size()));
        HPDF_Dict_Add(face.font, "ToUnicode", stream);
        check("writing a font's text map");
    }

    // An RGB image XObject of the pixels of `pixels`, deflated here
    // (deflate_rgb_rows: in bands on several threads) unless `compressed`
    // holds them deflated already; the library writes the stream as it
    // stands.
    HPDF_Image rgb_image(const QImage& pixels, const RowDeflater* compressed) {
        std::vector<unsigned char> own;
        if (compressed) {
            // Only the size can be compared here. That the rows come from this very image is for
            // the caller to ensure.
            if (compressed->width() != pixels.width() || compressed->height() != pixels.height())
                throw std::invalid_argument("the compressed rows are not those of the image");
        } else {
            own = deflate_rgb_rows(pixels);
        }
        // own outlives the reference, and stream() returns a buffer held by the deflater, so
        // neither case copies the data.
        const std::vector<unsigned char>& packed = compressed ? compressed->stream() : own;
        const int width = pixels.width(), height = pixels.height();
        const std::size_t size = packed.size();
        // Created with the document's xref, so the dictionary becomes an object of the document,
        // which frees it.
        HPDF_Dict image = HPDF_DictStream_New(doc->mmgr, doc->xref);
        check("embedding an image");
        // The library tests this class when the image is drawn and refuses a dictionary without
        // it.
        image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
        // The data is deflated already; a filter set here would make the library deflate it again.
        image->filter = HPDF_STREAM_FILTER_NONE;
        // HPDF_OK is zero, so the sum of the codes stays zero as long as every call succeeds.
        HPDF_STATUS rc = HPDF_Dict_AddName(image, "Type", "XObject");
        rc += HPDF_Dict_AddName(image, "Subtype", "Image");
        rc += HPDF_Dict_AddNumber(image, "Width", static_cast<HPDF_INT32>(width));
        rc += HPDF_Dict_AddNumber(image, "Height", static_cast<HPDF_INT32>(height));
        rc += HPDF_Dict_AddName(image, "ColorSpace", "DeviceRGB");
        rc += HPDF_Dict_AddNumber(image, "BitsPerComponent", 8);
        rc += HPDF_Stream_Write(image->stream, packed.data(), static_cast<HPDF_UINT>(size));
        // The library drops a /Filter entry of a stream it does not filter
        // itself; the entry is written with the dictionary instead.
        image->write_fn = [](HPDF_Dict, HPDF_Stream out) { return HPDF_Stream_WriteStr(out, "/Filter /FlateDecode\012"); };
        check("embedding an image");
        if (rc != HPDF_OK) throw std::runtime_error("the PDF library refused an image");
        return image;
    }

    // Lists the faces for a family and style on first use: the family's own face first, then those
    // with wide coverage. Files are merely named here; slot_face loads one when a character asks
    // for it.
    std::vector<FaceSlot>& face_set(const std::string& fam, const std::string& st) {
        const std::string key = fam + "/" + st;
        if (const auto it = face_sets.find(key); it != face_sets.end()) return it->second;
        const int style = style_index(st);
        std::vector<FaceSlot> candidates;
        if (const auto own = find_unicode_face(fam, style)) {
            candidates.push_back({own->file, own->slanted});
            if (!own->own_style)
                warn_once("No " + style_name(style) + " Unicode font for " + fam + " (" +
                          unicode_face_file_name(fam, style) + "): " + own->file.path.filename().string() +
                          " stands in");
        } else {
            // The message names the folders searched, so a reader of the log can see where a font
            // file would have to go.
            std::string folders;
            for (const auto& f : font_folders()) folders += (folders.empty() ? "" : ", ") + f.string();
            warn_once("No Unicode font for " + fam + " " + style_name(style) + ": " +
                      unicode_face_file_name(fam, style) + " is in none of " + folders +
                      "; characters outside Windows-1252 print as their replacements");
        }
        for (const FontFile& wide : find_wide_coverage_faces(style)) candidates.push_back({wide, false});
        return face_sets.emplace(key, std::move(candidates)).first->second;
    }

    // Loads a slot's face at the first request and gives the remembered result afterwards, which
    // is null for a face that cannot be used.
    Face* slot_face(FaceSlot& slot) {
        if (!slot.tried) {
            slot.tried = true;
            slot.face = load_face(slot.file);
        }
        return slot.face;
    }

    // The runs of a text in the current font.
    Runs shape(std::string_view utf8) {
        // Answers the splitter's questions about glyphs. Faces are numbered from 1, so face 1 is
        // candidates[0]; 0 stands for the core font.
        struct Chooser : FaceChooser {
            Impl& d;
            std::vector<FaceSlot>& candidates;
            Chooser(Impl& impl, std::vector<FaceSlot>& s) : d(impl), candidates(s) {}
            int face_count() override { return static_cast<int>(candidates.size()); }
            bool has_glyph(int face, char32_t c) override {
                // Asking about a glyph may load the font file, so faces that no text asks about do
                // not get into the PDF.
                Face* f = d.slot_face(candidates[static_cast<std::size_t>(face - 1)]);
                return f && f->width(c) >= 0;
            }
        };
        std::vector<FaceSlot>& candidates = face_set(family, style);
        Chooser chooser(*this, candidates);
        std::vector<char32_t> missing;
        Runs out;
        for (TextRun& r : split_text_runs(utf8, chooser, &missing)) {
            if (r.face == 0) {
                out.push_back({font, nullptr, false, std::move(r.text)});
            } else {
                FaceSlot& slot = candidates[static_cast<std::size_t>(r.face - 1)];
                out.push_back({slot.face->font, slot.face, slot.slanted, std::move(r.text)});
            }
        }
        // Gathered over the whole document; close() reports them in one warning.
        unprintable.insert(missing.begin(), missing.end());
        return out;
    }

    // Width of a run in thousandths of the font size; the text's blanks
    // (the core font's only) counted in `blanks`.
    long run_units(const Run& r, long* blanks = nullptr) {
        long total = 0;
        if (!r.face) {
            const auto& table = widths.at(r.font);
            for (char c : r.text) total += table[static_cast<unsigned char>(c)];
            // Only core-font blanks count because PDF word spacing acts on the single-byte code
            // 32, not on the two-byte codes the faces are written with.
            if (blanks) *blanks += static_cast<long>(std::count(r.text.begin(), r.text.end(), ' '));
        } else {
            for (std::size_t pos = 0; pos < r.text.size();)
                total += std::max(0, r.face->width(next_utf8_code_point(r.text, pos)));
        }
        return total;
    }

    double runs_width(const Runs& runs, double size) {
        long total = 0;
        for (const Run& r : runs) total += run_units(r);
        return static_cast<double>(total) * size / 1000.0 / k;
    }

    bool holds_alias(const Runs& runs) const {
        if (alias.empty()) return false;
        // The alias is searched in the encoding of the run, and within one run: split over two
        // runs, it would not be found.
        return std::any_of(runs.begin(), runs.end(), [this](const Run& r) {
            return r.text.find(r.face ? alias_utf8 : alias) != std::string::npos;
        });
    }

    // Draws runs as one text object: the core font and the faces take turns
    // within it, each run starting where the one before ends.
    void draw_runs(HPDF_Page p, double cx, double cy, double cw, double ch, const Runs& runs, double size, Rgb color,
                   char align, double word_space) {
        // Aligns the runs as a whole by their summed width, without the word spacing.
        const double dx = text_offset(cw, runs_width(runs, size), align);
        const double baseline = text_baseline(cy, ch, size);
        const bool any_slant = std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.slanted; });
        HPDF_Page_BeginText(p);
        HPDF_Page_SetRGBFill(p, color.r / 255.f, color.g / 255.f, color.b / 255.f);
        // Word spacing stays in force beyond a text object, so it is set on each draw, also when
        // it is 0.
        HPDF_Page_SetWordSpace(p, static_cast<HPDF_REAL>(word_space * k));
        double x = cx + dx;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Run& r = runs[i];
            HPDF_Page_SetFontAndSize(p, r.font, static_cast<HPDF_REAL>(size));
            if (any_slant) {
                // Each run placed by its own text matrix, slanted or not.
                HPDF_Page_SetTextMatrix(p, 1, 0, static_cast<HPDF_REAL>(r.slanted ? kSlant : 0.0), 1,
                                        static_cast<HPDF_REAL>(x * k), static_cast<HPDF_REAL>((h - baseline) * k));
                HPDF_Page_ShowText(p, r.text.c_str());
                long blanks = 0;
                const long units = run_units(r, &blanks);
                // With explicit matrices the library's own text position is not used, so x has to
                // advance by the glyph widths plus the spacing added at each blank.
                x += static_cast<double>(units) * size / 1000.0 / k + static_cast<double>(blanks) * word_space;
            } else if (i == 0) {
                HPDF_Page_TextOut(p, static_cast<HPDF_REAL>(x * k), static_cast<HPDF_REAL>((h - baseline) * k),
                                  r.text.c_str());
            } else {
                // The pen already stands where the run before ended.
                HPDF_Page_ShowText(p, r.text.c_str());
            }
        }
        HPDF_Page_EndText(p);
        check("drawing text");
    }

    void put_runs(double cw, double ch, Runs runs, char align) {
        if (runs.empty()) return;
        // The final text has another width than the alias, so placing it has to wait until the
        // page count is known.
        if (holds_alias(runs))
            deferred.push_back({pages.size() - 1, x, y, cw, ch, {}, font, std::move(runs), size_pt, text_color, align,
                                ws, alias, alias_utf8});
        else
            draw_runs(page(), x, y, cw, ch, runs, size_pt, text_color, align, ws);
    }

    // The lines of a paragraph in several fonts, wrapped to `wmax` as the
    // core-font lines are (multi_cell): after the last blank that fits, or
    // where a word longer than the width overflows. `take_line` gets each line
    // and its word spacing (justified lines but the last).
    template <class TakeLine>
    void wrap_runs(const Runs& runs, double wmax, bool justify, TakeLine take_line) {
        // One character: its run, its bytes in that run, its width, and whether a line may break
        // there.
        struct Piece {
            std::size_t run, begin, end;
            int units;
            bool blank;
        };
        std::vector<Piece> pieces;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const Run& run = runs[r];
            for (std::size_t pos = 0; pos < run.text.size();) {
                std::size_t end = pos;
                int units;
                if (!run.face) {
                    end = pos + 1;
                    units = static_cast<int>(widths.at(run.font)[static_cast<unsigned char>(run.text[pos])]);
                } else {
                    units = std::max(0, run.face->width(next_utf8_code_point(run.text, end)));
                }
                // Only a blank in the core font is a place to break, in step with the blanks that
                // word spacing can stretch.
                pieces.push_back({r, pos, end, units, !run.face && run.text[pos] == ' '});
                pos = end;
            }
        }
        // Puts the characters [from, to) back into runs, joining neighbours that come from the
        // same run so that a line has no more runs than it needs.
        const auto slice = [&](std::size_t from, std::size_t to) {
            Runs out;
            for (std::size_t i = from; i < to; ++i) {
                const Piece& pc = pieces[i];
                if (i > from && pieces[i - 1].run == pc.run) {
                    out.back().text.append(runs[pc.run].text, pc.begin, pc.end - pc.begin);
                } else {
                    const Run& src = runs[pc.run];
                    out.push_back({src.font, src.face, src.slanted, src.text.substr(pc.begin, pc.end - pc.begin)});
                }
            }
            return out;
        };
        const double unit = size_pt / 1000.0 / k;
        std::size_t start = 0;
        while (true) {
            double width = 0;
            std::size_t i = start, last_space = std::string::npos;
            bool overflow = false;
            for (; i < pieces.size(); ++i) {
                // Noted before the width test, so a blank that itself overflows can still end the
                // line. With characters 10 wide and wmax 35, "aaa bb" overflows at the blank: the
                // line is "aaa" and the next one starts at "bb".
                if (pieces[i].blank) last_space = i;
                width += pieces[i].units * unit;
                if (width > wmax) {
                    overflow = true;
                    break;
                }
            }
            if (!overflow) {
                take_line(slice(start, pieces.size()), 0.0);
                break;
            }
            if (last_space == std::string::npos || last_space < start) {
                // Takes at least one character even when it is wider than the line; without that,
                // start would stand still and the loop would not end.
                const std::size_t end = std::max(i, start + 1);
                take_line(slice(start, end), 0.0);
                start = end;
            } else {
                double ws = 0;
                if (justify) {
                    long blanks = 0, units = 0;
                    for (std::size_t j = start; j < last_space; ++j) {
                        blanks += pieces[j].blank ? 1 : 0;
                        units += pieces[j].units;
                    }
                    // Shares the free width among the line's blanks: wmax 100, text 88 and 3
                    // blanks give 4 each. A line without blanks stays unstretched.
                    if (blanks > 0) ws = (wmax - static_cast<double>(units) * size_pt / 1000.0 / k) / blanks;
                }
                take_line(slice(start, last_space), ws);
                // The blank at the break belongs to neither line.
                start = last_space + 1;
            }
            // When the text ended with that blank nothing is left, and no empty line is added.
            if (start >= pieces.size()) break;
        }
    }

    // The y that a cell's lower edge may not pass; on A4 in mm with the default margin it is 297 -
    // 20 = 277.
    double trigger() const { return h - break_margin; }
    // Needs at least one page; the public drawing methods see to that through require_page.
    HPDF_Page page() const { return pages.back(); }

    void stroke_color(HPDF_Page p) {
        HPDF_Page_SetRGBStroke(p, draw_color.r / 255.f, draw_color.g / 255.f, draw_color.b / 255.f);
        HPDF_Page_SetLineWidth(p, static_cast<HPDF_REAL>(line_width * k));
    }
    void fill(HPDF_Page p) {
        HPDF_Page_SetRGBFill(p, fill_color.r / 255.f, fill_color.g / 255.f, fill_color.b / 255.f);
    }
    // Adds to the current path only, and the caller strokes it. h - y turns the downward y into
    // PDF's upward one.
    void segment(HPDF_Page p, double x1, double y1, double x2, double y2) {
        HPDF_Page_MoveTo(p, static_cast<HPDF_REAL>(x1 * k), static_cast<HPDF_REAL>((h - y1) * k));
        HPDF_Page_LineTo(p, static_cast<HPDF_REAL>(x2 * k), static_cast<HPDF_REAL>((h - y2) * k));
    }

    void draw_text(HPDF_Page p, double cx, double cy, double cw, double ch, const std::string& text,
                   HPDF_Font f, double size, Rgb color, char align, double word_space) {
        // Measures the text it is given, so deferred text is aligned by its final wording.
        const double dx = text_offset(cw, text_width(f, size, text), align);
        const double baseline = text_baseline(cy, ch, size);
        HPDF_Page_BeginText(p);
        HPDF_Page_SetFontAndSize(p, f, static_cast<HPDF_REAL>(size));
        HPDF_Page_SetRGBFill(p, color.r / 255.f, color.g / 255.f, color.b / 255.f);
        HPDF_Page_SetWordSpace(p, static_cast<HPDF_REAL>(word_space * k));
        HPDF_Page_TextOut(p, static_cast<HPDF_REAL>((cx + dx) * k),
                          static_cast<HPDF_REAL>((h - baseline) * k), text.c_str());
        HPDF_Page_EndText(p);
        check("drawing text");
    }
};

PdfDocument::PdfDocument(std::string_view orientation, std::string_view unit, std::string_view format)
    : d_(std::make_unique<Impl>()) {
    // Arguments are checked before the library document is created, so a bad unit, format or
    // orientation fails early.
    const std::string u = lower(unit);
    if (u == "mm")
        d_->k = 72.0 / 25.4;
    else if (u == "cm")
        d_->k = 72.0 / 2.54;
    else if (u == "pt")
        d_->k = 1.0;
    else if (u == "in")
        d_->k = 72.0;
    else
        throw std::invalid_argument("unit \"" + std::string(unit) + "\" is not mm, cm, pt or in");

    // Page sizes in millimetres.
    static const std::map<std::string, std::pair<double, double>> kFormats{
        {"a3", {297, 420}}, {"a4", {210, 297}}, {"a5", {148, 210}},
        {"letter", {215.9, 279.4}}, {"legal", {215.9, 355.6}},
    };
    const auto fmt = kFormats.find(lower(format));
    if (fmt == kFormats.end())
        throw std::invalid_argument("page format \"" + std::string(format) + "\" is not known");
    // Points first, whatever the user unit: A4 becomes 595.28 x 841.89.
    double wpt = fmt->second.first * 72.0 / 25.4, hpt = fmt->second.second * 72.0 / 25.4;
    const std::string o = lower(orientation);
    if (o == "l" || o == "landscape")
        std::swap(wpt, hpt);
    else if (!(o == "p" || o == "portrait" || o.empty()))
        throw std::invalid_argument("orientation \"" + std::string(orientation) + "\" is not P or L");
    d_->w = wpt / d_->k;
    d_->h = hpt / d_->k;

    // In millimetres this gives margins of 10, a cell padding of 1 and a bottom break margin of
    // 20.
    const double margin = 72.0 / 2.54 / d_->k;  // 1 cm
    d_->lmargin = d_->tmargin = d_->rmargin = margin;
    d_->cmargin = margin / 10;
    d_->break_margin = 2 * margin;
    d_->line_width = 0.567 / d_->k;  // 0.2 mm

    d_->doc = HPDF_New(on_hpdf_error, &d_->sink);
    if (!d_->doc) throw std::runtime_error("PDF library could not create a document");
    HPDF_SetCompressionMode(d_->doc, HPDF_COMP_ALL);
    d_->check("creating the document");
    // A font is in place from the start, so text can be measured before set_font is called, and
    // the width table looked up for d_->font exists.
    d_->font = d_->load_font(d_->family, d_->style);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, hence the two corrections.
    HPDF_Date date{};
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minutes = local.tm_min;
    date.seconds = local.tm_sec;
    // A blank stands for a local time without an offset from UTC.
    date.ind = ' ';
    HPDF_SetInfoDateAttr(d_->doc, HPDF_INFO_CREATION_DATE, date);
    d_->sink.error = HPDF_OK;  // a missing date is not worth failing for
    HPDF_ResetError(d_->doc);
}

// Defined here because Impl is complete only in this file.
PdfDocument::~PdfDocument() = default;

void PdfDocument::header() {
    if (header_cb_) header_cb_(*this);
}
void PdfDocument::footer() {
    if (footer_cb_) footer_cb_(*this);
}
bool PdfDocument::accept_page_break() { return d_->auto_break; }
void PdfDocument::set_header_callback(std::function<void(PdfDocument&)> callback) {
    header_cb_ = std::move(callback);
}
void PdfDocument::set_footer_callback(std::function<void(PdfDocument&)> callback) {
    footer_cb_ = std::move(callback);
}

void PdfDocument::check_open(const char* what) const {
    if (d_->closed)
        throw std::logic_error(std::string("cannot ") + what + ": the PDF document is already written");
}

void PdfDocument::require_page(const char* what) const {
    check_open(what);
    if (d_->pages.empty())
        throw std::logic_error(std::string("cannot ") + what + ": no page has been added yet");
}

void PdfDocument::add_page() {
    check_open("add a page");
    // Adding a page runs the footer and the header, so a call from within one of them would
    // recurse.
    if (d_->in_header || d_->in_footer)
        throw std::logic_error("cannot add a page from a page header or footer");
    // The body's font, colours and line width carry over to the new page;
    // whatever the footer and header set is undone afterwards.
    const std::string family = d_->family, style = d_->style;
    const double size = d_->size_pt, lw = d_->line_width;
    const HPDF_Font font = d_->font;
    const Rgb tc = d_->text_color, dc = d_->draw_color, fc = d_->fill_color;
    // A break can fall inside a justified paragraph, where ws is set. Header and footer must not
    // be stretched by it, and the lines that follow need it back.
    const double ws = d_->ws;
    d_->ws = 0;
    // The footer runs while the old page is still the last one, so page() and page_no() refer to
    // the page being closed.
    if (!d_->pages.empty()) end_page();
    begin_page();
    // The position is not restored: the body continues where begin_page and the header left the
    // cursor.
    d_->family = family;
    d_->style = style;
    d_->size_pt = size;
    d_->font = font;
    d_->line_width = lw;
    d_->text_color = tc;
    d_->draw_color = dc;
    d_->fill_color = fc;
    d_->ws = ws;
}

void PdfDocument::end_page() {
    d_->in_footer = true;
    try {
        footer();
    } catch (...) {
        // The flag is cleared on an exception as well; left set, it would switch off page breaks
        // and refuse new pages.
        d_->in_footer = false;
        throw;
    }
    d_->in_footer = false;
}

void PdfDocument::begin_page() {
    HPDF_Page p = HPDF_AddPage(d_->doc);
    d_->check("adding a page");
    HPDF_Page_SetWidth(p, static_cast<HPDF_REAL>(d_->w * d_->k));
    HPDF_Page_SetHeight(p, static_cast<HPDF_REAL>(d_->h * d_->k));
    // Lines reach half their width past their ends, so that cell edges drawn as separate segments
    // meet in closed corners.
    HPDF_Page_SetLineCap(p, HPDF_PROJECTING_SCUARE_END);
    d_->check("sizing a page");
    // Appended before the header runs, which draws on page() and may print page_no().
    d_->pages.push_back(p);
    d_->x = d_->lmargin;
    d_->y = d_->tmargin;
    d_->lasth = 0;
    d_->in_header = true;
    try {
        header();
    } catch (...) {
        d_->in_header = false;
        throw;
    }
    d_->in_header = false;
}

int PdfDocument::page_no() const { return static_cast<int>(d_->pages.size()); }

void PdfDocument::alias_nb_pages(std::string alias) {
    // Keeps the alias in both encodings, one for each kind of run. When the conversion leaves
    // nothing, both are empty and nothing is deferred. Text drawn earlier is not affected, because
    // the alias is looked for at drawing time.
    d_->alias = utf8_to_win_ansi(alias);
    d_->alias_utf8 = d_->alias.empty() ? std::string() : alias;
}

double PdfDocument::page_width() const { return d_->w; }
double PdfDocument::page_height() const { return d_->h; }

void PdfDocument::set_margins(double left, double top, std::optional<double> right) {
    d_->lmargin = left;
    d_->tmargin = top;
    // Without a value, the right margin equals the left.
    d_->rmargin = right.value_or(left);
}
void PdfDocument::set_left_margin(double margin) {
    d_->lmargin = margin;
    // Once there is a page, a cursor left of the new margin moves onto it; one further right
    // stays.
    if (!d_->pages.empty() && d_->x < margin) d_->x = margin;
}
void PdfDocument::set_top_margin(double margin) { d_->tmargin = margin; }
void PdfDocument::set_right_margin(double margin) { d_->rmargin = margin; }
double PdfDocument::left_margin() const { return d_->lmargin; }
double PdfDocument::top_margin() const { return d_->tmargin; }
double PdfDocument::right_margin() const { return d_->rmargin; }
void PdfDocument::set_auto_page_break(bool on, double margin) {
    d_->auto_break = on;
    d_->break_margin = margin;
}
bool PdfDocument::auto_page_break() const { return d_->auto_break; }
double PdfDocument::page_break_trigger() const { return d_->trigger(); }

double PdfDocument::get_x() const { return d_->x; }
double PdfDocument::get_y() const { return d_->y; }
// A negative value counts from the right edge: -15 on a page 210 wide is 195. set_y does the same
// from the bottom.
void PdfDocument::set_x(double x) { d_->x = x >= 0 ? x : d_->w + x; }
void PdfDocument::set_y(double y, bool reset_x) {
    if (reset_x) d_->x = d_->lmargin;
    d_->y = y >= 0 ? y : d_->h + y;
}
void PdfDocument::set_xy(double x, double y) {
    set_x(x);
    // The false keeps the x just set; otherwise set_y would move the cursor to the left margin.
    set_y(y, false);
}

void PdfDocument::set_font(std::string_view family, std::string_view style, double size) {
    // An empty family keeps the current one. Arial is an alias of Helvetica, since the font table
    // knows only the core names.
    std::string fam = family.empty() ? d_->family : lower(family);
    if (fam == "arial") fam = "helvetica";
    std::string st;
    // Brings the style into one form: "ib" becomes "BI" and "BB" becomes "B". The face sets are
    // keyed by this string, so two spellings would make two entries.
    for (char c : upper(style)) {
        if (c != 'B' && c != 'I')
            throw std::invalid_argument("font style \"" + std::string(style) + "\" is not B, I or BI");
        if (st.find(c) == std::string::npos) st.push_back(c);
    }
    std::sort(st.begin(), st.end());  // "BI"
    if (size < 0) throw std::invalid_argument("font size must not be negative");
    // Loaded before any state changes, so an unknown family throws and the old font stays current.
    HPDF_Font f = d_->load_font(fam, st);
    d_->family = fam;
    d_->style = st;
    d_->font = f;
    // Size 0 means keep the present size.
    if (size > 0) d_->size_pt = size;
}

void PdfDocument::set_font_size(double size) {
    if (size <= 0) throw std::invalid_argument("font size must be positive");
    d_->size_pt = size;
}

std::string PdfDocument::font_family() const { return d_->family; }
std::string PdfDocument::font_style() const { return d_->style; }
double PdfDocument::font_size() const { return d_->size_pt; }

double PdfDocument::get_string_width(std::string_view text) const {
    // The same two paths as cell(), so the width measured is the width drawn, without the cell's
    // padding. The second path may load font files.
    if (is_core_text(text)) return d_->text_width(d_->font, d_->size_pt, utf8_to_win_ansi(text));
    return d_->runs_width(d_->shape(text), d_->size_pt);
}

void PdfDocument::set_text_color(int r, int g, int b) {
    d_->text_color = {clamp_color(r), clamp_color(g), clamp_color(b)};
}
void PdfDocument::set_draw_color(int r, int g, int b) {
    d_->draw_color = {clamp_color(r), clamp_color(g), clamp_color(b)};
}
void PdfDocument::set_fill_color(int r, int g, int b) {
    d_->fill_color = {clamp_color(r), clamp_color(g), clamp_color(b)};
}
void PdfDocument::set_line_width(double width) {
    if (width < 0) throw std::invalid_argument("line width must not be negative");
    d_->line_width = width;
}
double PdfDocument::line_width() const { return d_->line_width; }

void PdfDocument::cell(double w, double h, std::string_view text, std::string_view border, int ln,
                       std::string_view align, bool fill) {
    require_page("draw a cell");
    // 0 leaves the cursor to the right of the cell, 1 goes to the left margin of the next line, 2
    // goes below with x unchanged.
    if (ln < 0 || ln > 2) throw std::invalid_argument("cell line break must be 0, 1 or 2");
    const int edges = parse_border(border);
    const char a = parse_align(align, false);
    if (is_core_text(text)) {
        cell_win_ansi(w, h, utf8_to_win_ansi(text), edges, ln, a, fill);
        return;
    }
    Impl::Runs runs = d_->shape(text);
    // The returned width replaces w, because 0 means "up to the right margin" and is worked out
    // from the cursor.
    w = begin_cell(w, h, edges, fill);
    d_->put_runs(w, h, std::move(runs), a);
    end_cell(w, h, ln);
}

// The common body of cell() and of the lines of multi_cell() for text in
// the core font alone; `win_ansi` is already converted, `e` a set of Edge
// bits.
void PdfDocument::cell_win_ansi(double w, double h, const std::string& win_ansi, int e, int ln, char align,
                                bool fill) {
    Impl& d = *d_;
    w = begin_cell(w, h, e, fill);
    if (!win_ansi.empty()) {
        if (!d.alias.empty() && win_ansi.find(d.alias) != std::string::npos) {
            // The page index is taken after begin_cell, which may have started a new page.
            d.deferred.push_back({d.pages.size() - 1, d.x, d.y, w, h, win_ansi, d.font, {}, d.size_pt,
                                  d.text_color, align, d.ws, d.alias, d.alias_utf8});
        } else {
            d.draw_text(d.page(), d.x, d.y, w, h, win_ansi, d.font, d.size_pt, d.text_color, align, d.ws);
        }
    }
    end_cell(w, h, ln);
}

// Breaks the page if the cell does not fit, resolves a width of 0, and draws background and
// borders at the cursor. The text must come after it, since the fill would cover it.
double PdfDocument::begin_cell(double w, double h, int e, bool fill) {
    Impl& d = *d_;
    // With the trigger at 277, a cell 5 high at y = 275 would end at 280 and moves to a new page.
    // Headers and footers are exempt, as add_page refuses to run inside them.
    if (d.y + h > d.trigger() && !d.in_header && !d.in_footer && accept_page_break()) {
        // A new page puts the cursor at the left margin; keeping x lets a table row broken in the
        // middle go on in its column.
        const double x = d.x;
        add_page();
        d.x = x;
    }
    if (w == 0) w = d.w - d.rmargin - d.x;
    HPDF_Page p = d.page();
    const auto fx = static_cast<HPDF_REAL>(d.x * d.k);
    // A PDF rectangle starts at its lower left corner, so the cell's height comes off as well.
    const auto fy = static_cast<HPDF_REAL>((d.h - d.y - h) * d.k);
    const auto fw = static_cast<HPDF_REAL>(w * d.k);
    const auto fh = static_cast<HPDF_REAL>(h * d.k);
    const bool frame = e & kFrame;
    if (fill || frame) {
        if (fill) d.fill(p);
        if (frame) d.stroke_color(p);
        // Fill and frame share one path, painted by a single operator, because painting uses the
        // path up.
        HPDF_Page_Rectangle(p, fx, fy, fw, fh);
        if (fill && frame)
            HPDF_Page_FillStroke(p);
        else if (fill)
            HPDF_Page_Fill(p);
        else
            HPDF_Page_Stroke(p);
    }
    // A full frame is the value 1 and has none of these bits, so it is not drawn a second time
    // here.
    if (e & (kLeft | kTop | kRight | kBottom)) {
        d.stroke_color(p);
        if (e & kLeft) d.segment(p, d.x, d.y, d.x, d.y + h);
        if (e & kTop) d.segment(p, d.x, d.y, d.x + w, d.y);
        if (e & kRight) d.segment(p, d.x + w, d.y, d.x + w, d.y + h);
        if (e & kBottom) d.segment(p, d.x, d.y + h, d.x + w, d.y + h);
        HPDF_Page_Stroke(p);
    }
    d.check("drawing a cell border");
    return w;
}

// Moves the cursor past the cell and notes its height for ln().
void PdfDocument::end_cell(double w, double h, int ln) {
    Impl& d = *d_;
    d.lasth = h;
    if (ln > 0) {
        d.y += h;
        if (ln == 1) d.x = d.lmargin;
    } else {
        d.x += w;
    }
}

void PdfDocument::multi_cell(double w, double h, std::string_view text, std::string_view border,
                             std::string_view align, bool fill) {
    require_page("draw a multi-line cell");
    Impl& d = *d_;
    const char a = parse_align(align, true);
    const int edges = parse_border(border);
    // Resolved once, before wrapping, so that the lines are broken for the width they are drawn
    // in.
    if (w == 0) w = d.w - d.rmargin - d.x;
    const double wmax = w - 2 * d.cmargin;

    // Borders: the first line carries the top edge, the last the bottom
    // edge, every line the side edges.
    const bool frame = edges & kFrame;
    // A framed paragraph of three lines gets the edge sets 14, 10 and 26: sides with top, sides
    // alone, sides with bottom. A single line gets all four, 30.
    const int sides = (frame ? kLeft | kRight : edges & (kLeft | kRight));
    const int first = sides | ((frame || (edges & kTop)) ? kTop : 0);
    const int bottom = (frame || (edges & kBottom)) ? kBottom : 0;

    // Split at explicit breaks first (the conversion drops control characters).
    std::vector<std::string_view> paragraphs;
    {
        std::string_view rest = text;
        // One closing line break is dropped: "a\n" is one paragraph, while "a\n\n" keeps an empty
        // one after it.
        if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
        while (true) {
            const auto nl = rest.find('\n');
            paragraphs.push_back(rest.substr(0, nl));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }

    struct Line {
        std::string text;  // a line in the core font alone ...
        double ws;
        Impl::Runs runs;   // ... or one in several fonts
    };
    std::vector<Line> lines;
    // The table stays in place while shape() loads further faces, because those go into other
    // containers.
    const auto& table = d.widths.at(d.font);
    const double unit = d.size_pt / 1000.0 / d.k;
    for (const std::string_view paragraph : paragraphs) {
        // Decided per paragraph, so one foreign character sends only its own paragraph through the
        // slower path with several fonts.
        if (!is_core_text(paragraph)) {
            d.wrap_runs(d.shape(paragraph), wmax, a == 'J', [&](Impl::Runs runs, double ws) {
                lines.push_back({{}, ws, std::move(runs)});
            });
            continue;
        }
        const std::string s = utf8_to_win_ansi(paragraph);
        std::size_t start = 0;
        while (true) {
            // Longest run of characters from `start` that fits wmax, broken
            // after the last blank when there is one.
            double width = 0;
            std::size_t i = start, last_space = std::string::npos;
            bool overflow = false;
            for (; i < s.size(); ++i) {
                // The same breaking rules as wrap_runs, on single bytes. The two have to stay in
                // step, or paragraphs of one text would wrap differently.
                if (s[i] == ' ') last_space = i;
                width += table[static_cast<unsigned char>(s[i])] * unit;
                if (width > wmax) {
                    overflow = true;
                    break;
                }
            }
            if (!overflow) {
                // An empty paragraph arrives here at once and gives an empty line, which keeps the
                // blank line in the output.
                lines.push_back({s.substr(start), 0, {}});
                break;
            }
            if (last_space == std::string::npos || last_space < start) {
                // At least one character per line, so a width narrower than a letter still makes
                // progress.
                const std::size_t end = std::max(i, start + 1);
                lines.push_back({s.substr(start, end - start), 0, {}});
                start = end;
            } else {
                std::string line = s.substr(start, last_space - start);
                double ws = 0;
                if (a == 'J') {
                    const auto spaces = std::count(line.begin(), line.end(), ' ');
                    // Spreads what is left of wmax over the blanks. The paragraph's last line does
                    // not come here and stays at its natural width.
                    if (spaces > 0) ws = (wmax - d.text_width(d.font, d.size_pt, line)) / spaces;
                }
                lines.push_back({std::move(line), ws, {}});
                start = last_space + 1;
            }
            if (start >= s.size()) break;
        }
    }

    // Justified lines are drawn from the left; their word spacing carries them to the right side.
    const char cell_align = a == 'J' ? 'L' : a;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        int e = n == 0 ? first : sides;
        if (n + 1 == lines.size()) e |= bottom;
        // Put into the document's state because drawing and deferring both read it there. It
        // returns to 0 after each line and on an exception, so that later cells are not stretched.
        d.ws = lines[n].ws;
        try {
            // Each line is a cell of its own, so a paragraph can run on over a page break between
            // two lines.
            if (lines[n].runs.empty()) {
                cell_win_ansi(w, h, lines[n].text, e, 2, cell_align, fill);
            } else {
                const double cw = begin_cell(w, h, e, fill);
                d.put_runs(cw, h, std::move(lines[n].runs), cell_align);
                end_cell(cw, h, 2);
            }
        } catch (...) {
            d.ws = 0;
            throw;
        }
        d.ws = 0;
    }
    d.x = d.lmargin;
}

void PdfDocument::ln(std::optional<double> h) {
    d_->x = d_->lmargin;
    // Without a height it goes down by the last cell's; on a fresh page with no cell drawn yet
    // that is 0.
    d_->y += h.value_or(d_->lasth);
}

void PdfDocument::line(double x1, double y1, double x2, double y2) {
    require_page("draw a line");
    HPDF_Page p = d_->page();
    d_->stroke_color(p);
    d_->segment(p, x1, y1, x2, y2);
    HPDF_Page_Stroke(p);
    d_->check("drawing a line");
}

void PdfDocument::rect(double x, double y, double w, double h, std::string_view style) {
    require_page("draw a rectangle");
    const std::string s = upper(style);
    // D strokes, F fills, DF or FD does both, and an empty style strokes. Anything else throws
    // before the path is begun.
    const bool do_fill = s == "F" || s == "DF" || s == "FD";
    const bool do_stroke = s.empty() || s == "D" || s == "DF" || s == "FD";
    if (!do_fill && !do_stroke) throw std::invalid_argument("rectangle style \"" + s + "\" is not D, F or DF");
    HPDF_Page p = d_->page();
    if (do_fill) d_->fill(p);
    if (do_stroke) d_->stroke_color(p);
    HPDF_Page_Rectangle(p, static_cast<HPDF_REAL>(x * d_->k), static_cast<HPDF_REAL>((d_->h - y - h) * d_->k),
                        static_cast<HPDF_REAL>(w * d_->k), static_cast<HPDF_REAL>(h * d_->k));
    if (do_fill && do_stroke)
        HPDF_Page_FillStroke(p);
    else if (do_fill)
        HPDF_Page_Fill(p);
    else
        HPDF_Page_Stroke(p);
    d_->check("drawing a rectangle");
}

void PdfDocument::image_png(std::span<const unsigned char> png, std::optional<double> x, std::optional<double> y,
                            double w, double h) {
    require_page("place an image");
    if (w < 0 || h < 0) throw std::invalid_argument("image size must not be negative");
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Looks at the eight signature bytes first, so data of another kind gets its own message
    // instead of a decoding error.
    if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin()))
        throw std::invalid_argument("image data is not a PNG image");
    QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw std::invalid_argument("PNG image data could not be read");
    image_pixels(image, x, y, w, h);
}

void PdfDocument::image_pixels(const QImage& image, std::optional<double> x, std::optional<double> y, double w,
                               double h, const RowDeflater* compressed) {
    require_page("place an image");
    if (w < 0 || h < 0) throw std::invalid_argument("image size must not be negative");
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw std::invalid_argument("the image has no pixels");
    // A failed compression fails here, before the image moves the position
    // or breaks the page.
    if (compressed) (void)compressed->stream();

    // Three 8-bit channels: the PDF gets an RGB image, compressed, without
    // a separate alpha mask (see rgb_rows).
    const int iw = image.width(), ih = image.height();
    if (w == 0 && h == 0) {
        // The image's own resolution gives its size: 1200 pixels at 300 dpi are 4 inches, 288 pt
        // or 101.6 mm. An image without one counts as 96 dpi.
        const double dpi_x = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 96.0;
        const double dpi_y = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 96.0;
        w = iw / dpi_x * 72.0 / d_->k;
        h = ih / dpi_y * 72.0 / d_->k;
    } else if (w == 0) {
        // A missing side follows from the pixel ratio: 1200 x 800 pixels at height 50 get width
        // 75.
        w = h * iw / ih;
    } else if (h == 0) {
        h = w * ih / iw;
    }

    Impl& d = *d_;
    double px_y;
    // Without y the image flows like a cell: it may break the page, and it moves the cursor down
    // by its height. With y given it is placed there, with no break and the cursor unmoved.
    if (!y) {
        if (d.y + h > d.trigger() && !d.in_header && !d.in_footer && accept_page_break()) {
            const double keep_x = d.x;
            add_page();
            d.x = keep_x;
        }
        px_y = d.y;
        d.y += h;
    } else {
        px_y = *y >= 0 ? *y : d.h + *y;
    }
    // A negative x counts from the right edge; without x the cursor's is used. x itself is not
    // moved in either case.
    const double px_x = x ? (*x >= 0 ? *x : d.w + *x) : d.x;

    HPDF_Image img = d.rgb_image(image, compressed);
    HPDF_Page_DrawImage(d.page(), img, static_cast<HPDF_REAL>(px_x * d.k),
                        static_cast<HPDF_REAL>((d.h - px_y - h) * d.k), static_cast<HPDF_REAL>(w * d.k),
                        static_cast<HPDF_REAL>(h * d.k));
    d.check("placing an image");
}

void PdfDocument::set_title(std::string_view title) {
    HPDF_SetInfoAttr(d_->doc, HPDF_INFO_TITLE, utf8_to_win_ansi(title).c_str());
    d_->check("setting the title");
}
void PdfDocument::set_author(std::string_view author) {
    HPDF_SetInfoAttr(d_->doc, HPDF_INFO_AUTHOR, utf8_to_win_ansi(author).c_str());
    d_->check("setting the author");
}
void PdfDocument::set_creator(std::string_view creator) {
    HPDF_SetInfoAttr(d_->doc, HPDF_INFO_CREATOR, utf8_to_win_ansi(creator).c_str());
    d_->check("setting the creator");
}
void PdfDocument::set_subject(std::string_view subject) {
    HPDF_SetInfoAttr(d_->doc, HPDF_INFO_SUBJECT, utf8_to_win_ansi(subject).c_str());
    d_->check("setting the subject");
}

bool PdfDocument::is_closed() const { return d_->closed; }

bool PdfDocument::text_shows(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();)
        if (next_utf8_code_point(utf8, pos) == kInvalidUtf8) return false;
    if (is_core_text(utf8)) return win_ansi_shows(utf8);
    // A document of its own looks the characters up in the faces, as long
    // as the font folders stay the same.
    static std::mutex mutex;
    static std::vector<std::filesystem::path> folders;
    static std::unique_ptr<PdfDocument> probe;
    // The probe is shared and shape() changes it, so one thread uses it at a time.
    std::lock_guard<std::mutex> lock(mutex);
    // The probe remembers which faces it found, so it is rebuilt when the font folders differ from
    // last time. Otherwise it is reused, which saves loading the fonts for each question.
    if (const auto now = font_folders(); !probe || now != folders) {
        probe = std::make_unique<PdfDocument>();
        folders = now;
    }
    Impl& d = *probe->d_;
    // Characters left from an earlier question would count against this text.
    d.unprintable.clear();
    d.shape(utf8);
    // A character without a glyph still passes if its replacement says something; only a plain "?"
    // counts as not shown.
    return std::none_of(d.unprintable.begin(), d.unprintable.end(),
                        [](char32_t c) { return win_ansi_text(c) == "?"; });
}

void PdfDocument::close() {
    if (d_->closed) return;
    // A document without pages gets an empty one, with header and footer.
    if (d_->pages.empty()) add_page();
    end_page();
    // Set after the last footer, which still has to draw. The texts below go straight to the Impl
    // methods and are not held up by it.
    d_->closed = true;
    Impl& d = *d_;
    const std::string count = std::to_string(d.pages.size());
    const auto fill_in = [&count](std::string& text, const std::string& alias) {
        // The search goes on behind the inserted number, so an alias that occurs in the number
        // itself cannot loop. The alias is not empty here, since no text is deferred without one.
        for (auto pos = text.find(alias); pos != std::string::npos; pos = text.find(alias, pos + count.size()))
            text.replace(pos, alias.size(), count);
    };
    for (auto& t : d.deferred) {
        if (t.runs.empty()) {
            std::string text = t.text;
            fill_in(text, t.alias);
            d.draw_text(d.pages[t.page], t.x, t.y, t.w, t.h, text, t.font, t.size_pt, t.color, t.align, t.ws);
        } else {
            // Each run is searched for the alias in its own encoding.
            for (auto& r : t.runs) fill_in(r.text, r.face ? t.alias_utf8 : t.alias);
            d.draw_runs(d.pages[t.page], t.x, t.y, t.w, t.h, t.runs, t.size_pt, t.color, t.align, t.ws);
        }
    }
    d.deferred.clear();
    // Has to follow the deferred texts: drawing them looks up the digits of the page count, which
    // must be in the text map too.
    for (const auto& [file, face] : d.faces)
        if (face) d.set_to_unicode(*face);
    if (!d.unprintable.empty()) {
        std::string list;
        int listed = 0;
        for (char32_t c : d.unprintable) {
            // Lists the first 20 in code point order, then an ellipsis; the count in the message
            // covers the whole set.
            if (listed++ == 20) {
                list += ", ...";
                break;
            }
            list += (list.empty() ? "" : ", ") + code_point_text(c);
        }
        OST_LOG_WARNING(font_log(), "{} character(s) that no font at hand can draw were printed as replacements: {}",
                        d.unprintable.size(), list);
    }

    HPDF_SaveToStream(d.doc);
    d.check("writing the document");
    const HPDF_UINT32 size = HPDF_GetStreamSize(d.doc);
    std::vector<unsigned char> out(size);
    // Goes in as the buffer's size and comes back as the number of bytes read, which is compared
    // below.
    HPDF_UINT32 read = size;
    const HPDF_STATUS st = HPDF_ReadFromStream(d.doc, out.data(), &read);
    // Reaching the end of the stream is reported as a status of its own and is expected here. It
    // is cleared together with any recorded error afterwards.
    if (st != HPDF_OK && st != HPDF_STREAM_EOF) d.check("reading the written document");
    d.sink.error = HPDF_OK;
    HPDF_ResetError(d.doc);
    if (read != size) throw std::runtime_error("PDF library returned an incomplete document");
    d.bytes = std::move(out);
}

std::vector<unsigned char> PdfDocument::output_to_bytes() {
    // Closes on first use; later calls return the same bytes again, as a copy.
    close();
    return d_->bytes;
}

void PdfDocument::output(const std::string& path) {
    close();
    // QSaveFile writes beside the target and replaces it at commit(), so a failed write leaves an
    // existing file as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Could not open \"" + path + "\" for writing: " + file.errorString().toStdString());
    const auto& b = d_->bytes;
    if (file.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size())) !=
            static_cast<qint64>(b.size()) ||
        !file.commit())
        throw std::runtime_error("Could not write \"" + path + "\": " + file.errorString().toStdString());
}

}  // namespace ostrivan::pdf
