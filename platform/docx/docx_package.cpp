// Serialisation of a Document into the parts of a .docx package and the
// zip container around them.

#include "platform/docx/docx_document.h"

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace ostrivan::docx {
namespace {

// These namespace addresses are identifiers that must match the standard letter for letter. root()
// binds them to the prefixes w, r, wp, a and pic, which the element names below carry as plain
// text.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
// Ends with a slash because the name of the relationship type is appended to it.
constexpr const char* kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Text as XML 1.0 accepts it: invalid UTF-8 becomes U+FFFD, control
// characters other than tab and line breaks are dropped.
std::string xml_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    static const char kReplacement[] = "\xEF\xBF\xBD";
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            if (b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r') out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        // The lead byte tells the length of the sequence. A stray continuation byte or a lead byte
        // of 0xF8 and above gives 0, which counts as invalid.
        int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. E2 82 AC
        // starts with 2, becomes 0x82 and ends as 0x20AC, the euro sign.
        char32_t c = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xC0) == 0x80;
            c = (c << 6) | (b & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the length. A smaller value
        // is an overlong form.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // Besides overlong forms this turns away surrogates, values past U+10FFFF and the two code
        // points U+FFFE and U+FFFF, which XML 1.0 does not allow. The test of ok comes first, so
        // the table is not consulted for length 0.
        ok = ok && c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += kReplacement;
            // Moves on by one byte, not by the claimed length, so that valid text right after a
            // broken lead byte is kept. The overlong pair C0 80 therefore gives two replacement
            // characters.
            ++i;
        }
    }
    return out;
}

std::string num(std::int64_t v) { return std::to_string(v); }

// Collects the output of pugixml, which hands it over in pieces, so each call has to append.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string serialise(const pugi::xml_document& doc) {
    StringWriter w;
    // Raw format adds no indentation, which keeps stray white space out of the parts. The
    // library's own declaration is switched off because the next line writes one with
    // standalone="yes"; two declarations would make the XML malformed.
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + w.out;
}

pugi::xml_node add(pugi::xml_node parent, const char* name) { return parent.append_child(name); }

// Adds a child with its value in w:val, the usual form of a WordprocessingML property. pugixml
// copies the string, so a temporary may be passed here and in the other attribute assignments.
pugi::xml_node add_val(pugi::xml_node parent, const char* name, const std::string& val) {
    auto n = parent.append_child(name);
    n.append_attribute("w:val") = val.c_str();
    return n;
}

const char* align_value(Alignment a) {
    switch (a) {
    case Alignment::Left: return "left";
    case Alignment::Center: return "center";
    case Alignment::Right: return "right";
    // The format calls justified text "both".
    case Alignment::Justify: return "both";
    }
    return "left";
}

// Makes the style id from the name by dropping spaces: "List Bullet" becomes "ListBullet". The
// result must equal a styleId in kStylesXml, so a new style name needs an entry there too.
std::string style_id(const std::string& name) {
    std::string id;
    for (char c : name)
        if (c != ' ') id.push_back(c);
    return id;
}

// Everything that numbers or relates the parts while they are written.
struct PartContext {
    const ImageStore* images = nullptr;
    // Counts up over the whole package so that no two drawings share an id. The same context
    // therefore has to be passed to every part that is written.
    int next_drawing_id = 1;
    // relationship id of image i
    std::string image_rel(std::size_t i) const { return "rIdImg" + std::to_string(i + 1); }
};

// Writes the character format as the first child of the run, where the schema wants it. The order
// of the properties (fonts, bold, italic, colour, size, underline) is fixed by the schema as well,
// so a new one has to go into its proper place.
void write_run_props(pugi::xml_node r, const Font& f) {
    // With nothing set no element is written, and the run takes its whole format from the style.
    if (!f.name && !f.size && !f.bold && !f.italic && !f.underline && !f.color) return;
    auto rpr = add(r, "w:rPr");
    if (f.name) {
        auto fonts = add(rpr, "w:rFonts");
        const std::string name = xml_text(*f.name);
        // The East Asian font is not set here, so it stays with the default in the styles part.
        for (const char* a : {"w:ascii", "w:hAnsi", "w:cs"}) fonts.append_attribute(a) = name.c_str();
    }
    // A set value of false is written as "0", which turns off bold that a style switched on; an
    // empty optional writes nothing and inherits.
    if (f.bold) add_val(rpr, "w:b", *f.bold ? "1" : "0");
    if (f.italic) add_val(rpr, "w:i", *f.italic ? "1" : "0");
    if (f.color) add_val(rpr, "w:color", f.color->hex());
    if (f.size) {
        // Sizes are counted in half-points: 10.5 pt becomes 21. The second element gives complex
        // scripts the same size.
        const std::string half = num(std::llround(f.size->pt() * 2));
        add_val(rpr, "w:sz", half);
        add_val(rpr, "w:szCs", half);
    }
    if (f.underline) add_val(rpr, "w:u", *f.underline ? "single" : "none");
}

// Splits the text at tabs and line breaks, which need elements of their own. "a\tb\r\nc" becomes
// text a, a tab, text b, one break and text c.
void write_text(pugi::xml_node r, const std::string& raw) {
    const std::string text = xml_text(raw);
    std::string chunk;
    auto flush = [&] {
        // Two separators in a row, or one at either end, leave nothing between them, and no empty
        // text element is written.
        if (chunk.empty()) return;
        auto t = add(r, "w:t");
        // Without this attribute word processors trim spaces at the ends of the text, and words in
        // neighbouring runs would join.
        t.append_attribute("xml:space") = "preserve";
        t.text() = chunk.c_str();
        chunk.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            flush();
            add(r, "w:tab");
        } else if (c == '\n' || c == '\r') {
            flush();
            add(r, "w:br");
            // Skips the line feed of a "\r\n" pair, so that it makes one break and not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            chunk.push_back(c);
        }
    }
    flush();
}

// Writes an inline picture, which sits in the line like a character. The outer part gives the room
// it takes in the text, the inner part the picture itself, its source and its shape.
void write_picture(pugi::xml_node r, const Run& run, PartContext& ctx) {
    const int id = ctx.next_drawing_id++;
    // The size appears twice below, as the extent in the text and as that of the shape. Both use
    // these strings, so they can't disagree.
    const std::string cx = num(run.picture_width().emu()), cy = num(run.picture_height().emu());
    const std::string name = "Picture " + std::to_string(id);
    auto inl = add(add(r, "w:drawing"), "wp:inline");
    for (const char* a : {"distT", "distB", "distL", "distR"}) inl.append_attribute(a) = "0";
    auto ext = add(inl, "wp:extent");
    ext.append_attribute("cx") = cx.c_str();
    ext.append_attribute("cy") = cy.c_str();
    auto pr = add(inl, "wp:docPr");
    pr.append_attribute("id") = id;
    pr.append_attribute("name") = name.c_str();
    // Asks the word processor to keep the aspect ratio when the user resizes the picture.
    add(add(inl, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks").append_attribute("noChangeAspect") = "1";
    auto gd = add(add(inl, "a:graphic"), "a:graphicData");
    // The uri tells the reader what kind of graphic follows; it is the namespace of the pic
    // element.
    gd.append_attribute("uri") = kPic;
    auto pic = add(gd, "pic:pic");
    auto nv = add(pic, "pic:nvPicPr");
    auto cnv = add(nv, "pic:cNvPr");
    cnv.append_attribute("id") = 0;
    // Image index 0 is called image1.png, the name its media part gets in package_parts.
    const std::string file = "image" + std::to_string(run.image_index() + 1) + ".png";
    cnv.append_attribute("name") = file.c_str();
    add(nv, "pic:cNvPicPr");
    auto fill = add(pic, "pic:blipFill");
    // Refers to the image by relationship id. The id comes from the same function that builds the
    // relationship list, and an id missing there would leave the picture without data.
    add(fill, "a:blip").append_attribute("r:embed") = ctx.image_rel(run.image_index()).c_str();
    // Stretches the image over the whole shape, so the extent alone decides the size shown.
    add(add(fill, "a:stretch"), "a:fillRect");
    auto sp = add(pic, "pic:spPr");
    auto xfrm = add(sp, "a:xfrm");
    auto off = add(xfrm, "a:off");
    off.append_attribute("x") = "0";
    off.append_attribute("y") = "0";
    auto aext = add(xfrm, "a:ext");
    aext.append_attribute("cx") = cx.c_str();
    aext.append_attribute("cy") = cy.c_str();
    auto geom = add(sp, "a:prstGeom");
    geom.append_attribute("prst") = "rect";
    add(geom, "a:avLst");
}

void write_run(pugi::xml_node p, const Run& run, PartContext& ctx) {
    auto r = add(p, "w:r");
    // Must come before the content, because the properties have to be the first child of the run.
    write_run_props(r, run.font);
    switch (run.kind()) {
    case Run::Kind::Text: write_text(r, run.text()); break;
    case Run::Kind::FieldBegin: add(r, "w:fldChar").append_attribute("w:fldCharType") = "begin"; break;
    case Run::Kind::FieldEnd: add(r, "w:fldChar").append_attribute("w:fldCharType") = "end"; break;
    case Run::Kind::FieldInstruction: {
        auto t = add(r, "w:instrText");
        // Keeps spaces around the field code, as for ordinary text.
        t.append_attribute("xml:space") = "preserve";
        t.text() = xml_text(run.text()).c_str();
        break;
    }
    case Run::Kind::PageBreak: add(r, "w:br").append_attribute("w:type") = "page"; break;
    case Run::Kind::Picture: write_picture(r, run, ctx); break;
    }
}

void write_paragraph(pugi::xml_node parent, const Paragraph& para, PartContext& ctx) {
    auto p = add(parent, "w:p");
    const ParagraphFormat& f = para.format;
    // True when at least one property would be written, which avoids an empty properties element.
    // A field added to ParagraphFormat has to be added here as well, or it is ignored when it is
    // the only one set.
    const bool has_props = !para.style().empty() || f.alignment || f.space_before || f.space_after ||
                           f.line_spacing || f.keep_with_next || f.keep_together || f.page_break_before ||
                           f.left_indent || f.right_indent || f.first_line_indent;
    if (has_props) {
        // The properties come before the runs, and their order below follows the schema: style,
        // keep with next, keep lines, page break, spacing, indent, alignment.
        auto ppr = add(p, "w:pPr");
        if (!para.style().empty()) add_val(ppr, "w:pStyle", style_id(para.style()));
        if (f.keep_with_next) add_val(ppr, "w:keepNext", *f.keep_with_next ? "1" : "0");
        if (f.keep_together) add_val(ppr, "w:keepLines", *f.keep_together ? "1" : "0");
        if (f.page_break_before) add_val(ppr, "w:pageBreakBefore", *f.page_break_before ? "1" : "0");
        // Space before, space after and line spacing are attributes of one element, so it is made
        // once for whichever of them are set.
        if (f.space_before || f.space_after || f.line_spacing) {
            auto sp = add(ppr, "w:spacing");
            if (f.space_before) sp.append_attribute("w:before") = num(f.space_before->twips()).c_str();
            if (f.space_after) sp.append_attribute("w:after") = num(f.space_after->twips()).c_str();
            if (f.line_spacing) {
                const LineSpacing& ls = *f.line_spacing;
                if (ls.rule == LineSpacing::Rule::Multiple) {
                    // Multiples are counted in 240ths of a line under the "auto" rule: 1.5 lines
                    // give 360. The other two rules take twips.
                    sp.append_attribute("w:line") = num(std::llround(ls.multiple * 240)).c_str();
                    sp.append_attribute("w:lineRule") = "auto";
                } else {
                    sp.append_attribute("w:line") = num(ls.height.twips()).c_str();
                    sp.append_attribute("w:lineRule") = ls.rule == LineSpacing::Rule::Exact ? "exact" : "atLeast";
                }
            }
        }
        if (f.left_indent || f.right_indent || f.first_line_indent) {
            auto ind = add(ppr, "w:ind");
            if (f.left_indent) ind.append_attribute("w:left") = num(f.left_indent->twips()).c_str();
            if (f.right_indent) ind.append_attribute("w:right") = num(f.right_indent->twips()).c_str();
            if (f.first_line_indent) {
                const auto t = f.first_line_indent->twips();
                // A negative first line indent is written as a positive hanging one: -360 twips
                // become w:hanging="360".
                if (t < 0)
                    ind.append_attribute("w:hanging") = num(-t).c_str();
                else
                    ind.append_attribute("w:firstLine") = num(t).c_str();
            }
        }
        if (f.alignment) add_val(ppr, "w:jc", align_value(*f.alignment));
    }
    for (const Run& run : para.runs()) write_run(p, run, ctx);
}

void write_border(pugi::xml_node parent, const char* name, const Border& b) {
    // Indexed by Border::Style, so the order must follow that enum.
    static const char* kStyles[] = {"nil", "single", "double", "dashed", "dotted"};
    auto n = add(parent, name);
    n.append_attribute("w:val") = kStyles[static_cast<int>(b.style)];
    // A border of style None is written as "nil" with no size or colour.
    if (b.style != Border::Style::None) {
        n.append_attribute("w:sz") = b.size;
        n.append_attribute("w:space") = b.space;
        n.append_attribute("w:color") = b.color ? b.color->hex().c_str() : "auto";
    }
}

void write_table(pugi::xml_node parent, const Table& t, PartContext& ctx) {
    // Leaves no trace of a table without rows in the part.
    if (t.row_count() == 0) return;
    auto tbl = add(parent, "w:tbl");
    auto pr = add(tbl, "w:tblPr");
    if (!t.style().empty()) add_val(pr, "w:tblStyle", style_id(t.style()));
    auto tw = add(pr, "w:tblW");
    // Width 0 with type "auto" leaves the total width to the word processor, which works it out
    // from the columns and cells.
    tw.append_attribute("w:w") = "0";
    tw.append_attribute("w:type") = "auto";
    if (t.alignment) add_val(pr, "w:jc", align_value(*t.alignment));
    // With a fixed layout the column widths hold as written; otherwise the word processor may
    // adapt them to the content.
    if (!t.autofit) add(pr, "w:tblLayout").append_attribute("w:type") = "fixed";
    auto look = add(pr, "w:tblLook");
    // The mask says the same as the attributes after it: 0x0020 for the first row, 0x0080 for the
    // first column and 0x0400 for no vertical bands add up to 0x04A0. Change both together.
    look.append_attribute("w:val") = "04A0";
    look.append_attribute("w:firstRow") = "1";
    look.append_attribute("w:lastRow") = "0";
    look.append_attribute("w:firstColumn") = "1";
    look.append_attribute("w:lastColumn") = "0";
    look.append_attribute("w:noHBand") = "0";
    look.append_attribute("w:noVBand") = "1";

    // The grid has one entry for each column of the table, merged or not, and the spans of the
    // cells below count in these entries.
    auto grid = add(tbl, "w:tblGrid");
    for (std::size_t c = 0; c < t.column_count(); ++c)
        add(grid, "w:gridCol").append_attribute("w:w") = num(t.column_width(c).twips()).c_str();

    const auto& regions = t.merged_regions();
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const Row& row = t.row(r);
        auto tr = add(tbl, "w:tr");
        if (row.cant_split || row.repeat_header || row.height) {
            auto trpr = add(tr, "w:trPr");
            if (row.cant_split) add(trpr, "w:cantSplit");
            if (row.height) {
                auto h = add(trpr, "w:trHeight");
                h.append_attribute("w:val") = num(row.height->twips()).c_str();
                h.append_attribute("w:hRule") = "atLeast";
            }
            if (row.repeat_header) add(trpr, "w:tblHeader");
        }
        // The step is at the end of the body, as a merged cell covers several columns. In a table
        // of three columns with (0, 0) to (1, 1) merged, each of the first two rows gets two
        // cells: one spanning two columns and one for column 2.
        for (std::size_t c = 0; c < t.column_count();) {
            const Table::Region* region = nullptr;
            // Regions do not overlap, so at most one matches. Since c jumps over whole regions, it
            // meets a region at its first column.
            for (const auto& g : regions)
                if (r >= g.r0 && r <= g.r1 && c >= g.c0 && c <= g.c1) region = &g;
            const std::size_t span = region ? region->c1 - region->c0 + 1 : 1;
            // The first cell of the region holds the content and the format;
            // the rows below continue its vertical merge.
            const Cell& cell = t.cell(r, c);
            // True for the lower rows of a region. Such a cell repeats the width, borders and
            // shading of the first one, because t.cell() returned that cell.
            const bool continued = region && r > region->r0;
            auto tc = add(tr, "w:tc");
            auto tcpr = add(tc, "w:tcPr");
            Length width;
            // A cell's own width counts when it covers a single column. A wider one gets the sum
            // of its columns, so that it agrees with the grid.
            if (cell.width && span == 1) {
                width = *cell.width;
            } else {
                for (std::size_t k = c; k < c + span; ++k) width = width + t.column_width(k);
            }
            auto w = add(tcpr, "w:tcW");
            w.append_attribute("w:w") = num(width.twips()).c_str();
            // "dxa" is the format's name for twips.
            w.append_attribute("w:type") = "dxa";
            if (span > 1) add_val(tcpr, "w:gridSpan", num(static_cast<std::int64_t>(span)));
            // A region within one row needs the column span alone. Over several rows the first
            // cell says "restart", and those below carry the element without a value, which means
            // they continue it.
            if (region && region->r1 > region->r0) {
                auto vm = add(tcpr, "w:vMerge");
                if (!continued) vm.append_attribute("w:val") = "restart";
            }
            // From the width to the vertical alignment the properties stand in the order the
            // schema prescribes; the four borders have a fixed order too.
            const CellBorders& b = cell.borders;
            if (b.top || b.left || b.bottom || b.right) {
                auto borders = add(tcpr, "w:tcBorders");
                if (b.top) write_border(borders, "w:top", *b.top);
                if (b.left) write_border(borders, "w:left", *b.left);
                if (b.bottom) write_border(borders, "w:bottom", *b.bottom);
                if (b.right) write_border(borders, "w:right", *b.right);
            }
            if (cell.shading) {
                auto shd = add(tcpr, "w:shd");
                // "clear" means no pattern, so the fill colour is shown as it is.
                shd.append_attribute("w:val") = "clear";
                shd.append_attribute("w:color") = "auto";
                shd.append_attribute("w:fill") = cell.shading->hex().c_str();
            }
            if (cell.no_wrap) add(tcpr, "w:noWrap");
            if (cell.vertical_alignment) {
                // Indexed by VerticalAlignment, so the order must follow that enum.
                static const char* kV[] = {"top", "center", "bottom"};
                add_val(tcpr, "w:vAlign", kV[static_cast<int>(*cell.vertical_alignment)]);
            }
            if (continued) {
                // The format wants a paragraph in each cell, even in one whose content is not
                // shown.
                add(tc, "w:p");
            } else {
                for (const Paragraph& p : cell.paragraphs()) write_paragraph(tc, p, ctx);
                // Callers can empty the list through paragraphs(), so the required paragraph is
                // supplied here.
                if (cell.paragraphs().empty()) add(tc, "w:p");
            }
            c += span;
        }
    }
}

void write_blocks(pugi::xml_node parent, const BlockContainer& blocks, PartContext& ctx) {
    for (const auto& b : blocks.blocks()) {
        if (const auto* p = std::get_if<Paragraph>(&b))
            write_paragraph(parent, *p, ctx);
        else
            write_table(parent, std::get<Table>(b), ctx);
    }
}

// Creates the root element and declares the prefixes used below it. The drawing prefixes are
// declared for the body alone, as footers hold no pictures.
pugi::xml_node root(pugi::xml_document& doc, const char* name, bool drawing) {
    auto n = doc.append_child(name);
    n.append_attribute("xmlns:w") = kW;
    n.append_attribute("xmlns:r") = kR;
    if (drawing) {
        n.append_attribute("xmlns:wp") = kWp;
        n.append_attribute("xmlns:a") = kA;
        n.append_attribute("xmlns:pic") = kPic;
    }
    return n;
}

std::string document_xml(const Document& d, PartContext& ctx, bool has_footer) {
    pugi::xml_document doc;
    auto body = add(root(doc, "w:document", true), "w:body");
    write_blocks(body, d, ctx);
    const Section& s = d.sections().front();
    // The section properties must be the last child of the body, so they follow the blocks.
    auto sect = add(body, "w:sectPr");
    if (has_footer) {
        auto ref = add(sect, "w:footerReference");
        ref.append_attribute("w:type") = "default";
        // The same id is given to the footer in the relationship list; the two must stay equal.
        ref.append_attribute("r:id") = "rIdFooter1";
    }
    auto sz = add(sect, "w:pgSz");
    // A4 gives 11906 by 16838 twips.
    sz.append_attribute("w:w") = num(s.page_width.twips()).c_str();
    sz.append_attribute("w:h") = num(s.page_height.twips()).c_str();
    // The flag adds the attribute and does not swap the sides. For a landscape page the caller has
    // to set a width greater than the height.
    if (s.landscape) sz.append_attribute("w:orient") = "landscape";
    auto mar = add(sect, "w:pgMar");
    mar.append_attribute("w:top") = num(s.top_margin.twips()).c_str();
    mar.append_attribute("w:right") = num(s.right_margin.twips()).c_str();
    mar.append_attribute("w:bottom") = num(s.bottom_margin.twips()).c_str();
    mar.append_attribute("w:left") = num(s.left_margin.twips()).c_str();
    mar.append_attribute("w:header") = num(s.header_distance.twips()).c_str();
    mar.append_attribute("w:footer") = num(s.footer_distance.twips()).c_str();
    mar.append_attribute("w:gutter") = "0";
    return serialise(doc);
}

std::string footer_xml(const Footer& f, PartContext& ctx) {
    pugi::xml_document doc;
    auto ftr = root(doc, "w:ftr", false);
    write_blocks(ftr, f, ctx);
    // A footer has to end with a paragraph; after a table one is added, as
    // small as it can be so that it takes no visible room.
    if (!ftr.last_child() || std::string_view(ftr.last_child().name()) != "w:p") {
        // Also reached when the footer held nothing but a table without rows, which writes no
        // element at all.
        auto p = add(ftr, "w:p");
        auto sp = add(add(p, "w:pPr"), "w:spacing");
        sp.append_attribute("w:before") = "0";
        sp.append_attribute("w:after") = "0";
        // 20 twips with the exact rule make the line one point high.
        sp.append_attribute("w:line") = "20";
        sp.append_attribute("w:lineRule") = "exact";
    }
    return serialise(doc);
}

// The style ids here are what style_id() produces and the numbering id in ListBullet is the one
// defined in kNumberingXml. The tab stops of the footer style, 4513 and 9026 twips, are half and
// all of the text width of the default page; they do not follow a change of margins.
constexpr const char* kStylesXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" w:eastAsia="Arial" w:hAnsi="Arial" w:cs="Arial"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style><w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style><w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style><w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style><w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/><w:uiPriority w:val="59"/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr></w:style><w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:ind w:left="360" w:hanging="360"/><w:contextualSpacing/></w:pPr></w:style><w:style w:type="paragraph" w:styleId="Footer"><w:name w:val="footer"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:pPr><w:tabs><w:tab w:val="center" w:pos="4513"/><w:tab w:val="right" w:pos="9026"/></w:tabs></w:pPr></w:style></w:styles>)";

// Defines the single-level bullet list that the List Bullet style refers to as numbering 1. Its
// indent repeats the one in the style: the text starts at 360 twips and the bullet hangs before
// it.
constexpr const char* kNumberingXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="singleLevel"/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial" w:hint="default"/></w:rPr></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";

// Default tab stops lie 720 twips, half an inch, apart. Compatibility mode 15 keeps Word from
// opening the document in the mode for older files.
constexpr const char* kSettingsXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/><w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>)";

constexpr const char* kAppXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><Application>Ostrivan</Application><DocSecurity>0</DocSecurity></Properties>)";

std::string w3cdtf(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm utc{};
    // The "Z" in the pattern states UTC, so the time must be split as UTC and not as local time.
    gmtime_r(&tt, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

std::string core_xml(const CoreProperties& p) {
    pugi::xml_document doc;
    auto cp = doc.append_child("cp:coreProperties");
    cp.append_attribute("xmlns:cp") = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    cp.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
    cp.append_attribute("xmlns:dcterms") = "http://purl.org/dc/terms/";
    cp.append_attribute("xmlns:dcmitype") = "http://purl.org/dc/dcmitype/";
    cp.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    auto text = [&](const char* name, const std::string& v) {
        // Empty properties are left out altogether.
        if (!v.empty()) add(cp, name).text() = xml_text(v).c_str();
    };
    text("dc:title", p.title);
    text("dc:subject", p.subject);
    text("dc:creator", p.creator);
    text("cp:keywords", p.keywords);
    text("dc:description", p.description);
    text("cp:lastModifiedBy", p.last_modified_by);
    text("cp:category", p.category);
    add(cp, "cp:revision").text() = std::to_string(p.revision).c_str();
    // Read once, so that a document with neither time set gets the same moment for both.
    const auto now = std::chrono::system_clock::now();
    for (auto [name, when] : {std::pair{"dcterms:created", p.created}, std::pair{"dcterms:modified", p.modified}}) {
        auto n = add(cp, name);
        // The package format requires this type on both dates.
        n.append_attribute("xsi:type") = "dcterms:W3CDTF";
        n.text() = w3cdtf(when.value_or(now)).c_str();
    }
    return serialise(doc);
}

struct Part {
    std::string name;
    std::string data;
};

// Builds all the parts in memory before an archive is opened. The parts refer to each other by
// name and id: the content types name the parts, the relationships give them ids, and the body
// uses those ids. Something new therefore has to be entered in each of these places.
std::vector<Part> package_parts(const Document& d) {
    PartContext ctx;
    ctx.images = &d.images();
    const Footer& footer = d.sections().front().footer;
    // Decides at one place whether there is a footer. The content type, the relationship, the
    // reference in the section and the part itself all depend on it and have to agree, or the
    // reader would look for a part that is not there.
    const bool has_footer = !footer.empty();
    const std::size_t image_count = d.images().images().size();

    std::vector<Part> parts;
    // Defaults go by file extension, so the images need no entries of their own; the other parts
    // are listed with their exact type.
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/numbering.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
    if (has_footer)
        types += "<Override PartName=\"/word/footer1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
    types +=
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>";
    parts.push_back({"[Content_Types].xml", types});
    // The relationships of the package lead a reader to the main document and to the two property
    // parts. The core properties have a type of their own that does not begin with kRelBase.
    parts.push_back(
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             std::string(kRelBase) +
             "officeDocument\" Target=\"word/document.xml\"/>"
             "<Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
             "Target=\"docProps/core.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" +
             kRelBase + "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>"});

    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Targets are relative to the folder of word/document.xml, hence "styles.xml" and not
    // "word/styles.xml".
    auto rel = [&](const std::string& id, const char* type, const std::string& target) {
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + kRelBase + type + "\" Target=\"" + target + "\"/>";
    };
    rel("rIdStyles", "styles", "styles.xml");
    rel("rIdNumbering", "numbering", "numbering.xml");
    rel("rIdSettings", "settings", "settings.xml");
    if (has_footer) rel("rIdFooter1", "footer", "footer1.xml");
    // Uses the same numbering as the media parts below and the ids in write_picture.
    for (std::size_t i = 0; i < image_count; ++i)
        rel(ctx.image_rel(i), "image", "media/image" + std::to_string(i + 1) + ".png");
    rels += "</Relationships>";

    parts.push_back({"word/document.xml", document_xml(d, ctx, has_footer)});
    parts.push_back({"word/_rels/document.xml.rels", rels});
    parts.push_back({"word/styles.xml", kStylesXml});
    parts.push_back({"word/numbering.xml", kNumberingXml});
    parts.push_back({"word/settings.xml", kSettingsXml});
    if (has_footer) parts.push_back({"word/footer1.xml", footer_xml(footer, ctx)});
    // Each image in the store is written, whether or not a run still shows it, since the
    // relationships above list them all.
    for (std::size_t i = 0; i < image_count; ++i) {
        const auto& bytes = d.images().images()[i].bytes;
        parts.push_back({"word/media/image" + std::to_string(i + 1) + ".png", std::string(bytes.begin(), bytes.end())});
    }
    parts.push_back({"docProps/core.xml", core_xml(d.core_properties)});
    parts.push_back({"docProps/app.xml", kAppXml});
    return parts;
}

std::string zip_message(zip_error_t* e) { return zip_error_strerror(e); }

// Adds every part to an open archive; the part data must outlive zip_close.
void add_parts(zip_t* za, const std::vector<Part>& parts) {
    for (const Part& p : parts) {
        // The last argument 0 tells libzip not to free the data. It keeps the pointer and reads
        // from it when the archive is closed.
        zip_source_t* src = zip_source_buffer(za, p.data.data(), p.data.size(), 0);
        if (!src) throw std::runtime_error("zip: " + std::string(zip_strerror(za)));
        const zip_int64_t index = zip_file_add(za, p.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over the source when adding succeeds; after a failure it still
            // belongs to the caller and has to be freed here.
            zip_source_free(src);
            throw std::runtime_error("zip: " + std::string(zip_strerror(za)));
        }
        // PNG data is already compressed, so it is stored as it is.
        if (p.name.ends_with(".png")) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
}

}  // namespace

// Writes the archive into a growing memory buffer and then reads that buffer back. The exits below
// differ in what they free, because the ownership of the buffer changes on the way.
std::vector<unsigned char> Document::save_to_bytes() const {
    const std::vector<Part> parts = package_parts(*this);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("zip: " + zip_message(&error));
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!za) {
        // The archive takes over the buffer only when opening succeeds, so it is freed here.
        zip_source_free(buffer);
        throw std::runtime_error("zip: " + zip_message(&error));
    }
    // Takes a second reference. Closing or discarding the archive gives up its own, and without
    // this one the buffer would be gone before it is read.
    zip_source_keep(buffer);
    try {
        add_parts(za, parts);
    } catch (...) {
        // Discarding drops the archive's reference and the next line drops ours.
        zip_discard(za);
        zip_source_free(buffer);
        throw;
    }
    // The parts are read, compressed and written in this call, so errors of the writing itself
    // turn up here.
    if (zip_close(za) < 0) {
        // Copied before the discard, which frees the archive that holds the message. After a
        // failed close the archive is still open and must be discarded.
        const std::string msg = zip_strerror(za);
        zip_discard(za);
        zip_source_free(buffer);
        throw std::runtime_error("zip: " + msg);
    }
    std::vector<unsigned char> out;
    if (zip_source_open(buffer) < 0) {
        zip_source_free(buffer);
        throw std::runtime_error("zip: the written archive could not be read back");
    }
    // The size is found by seeking to the end, and the position is put back before reading.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    out.resize(static_cast<std::size_t>(size));
    const zip_int64_t read = zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    // Checked after the buffer is released, so that this exit leaks nothing; a short read or an
    // error of -1 both differ from the size.
    if (read != size) throw std::runtime_error("zip: the written archive could not be read back");
    return out;
}

void Document::save(const std::string& path) const {
    // Done before the file is opened, so a failure while building the parts does not touch the
    // disk. The vector also has to live until zip_close has read the data.
    const std::vector<Part> parts = package_parts(*this);
    int code = 0;
    // libzip writes into a temporary file beside `path` and renames it over
    // `path` only in zip_close, so an earlier file survives a failure.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t error;
        // zip_open reports a bare code, as there is no archive to ask for a message; the code is
        // turned into text by way of an error object.
        zip_error_init_with_code(&error, code);
        const std::string msg = zip_message(&error);
        zip_error_fini(&error);
        throw std::runtime_error("Could not write \"" + path + "\": " + msg);
    }
    try {
        add_parts(za, parts);
    } catch (...) {
        // Gives up the changes without writing them, and the exception goes on to the caller.
        zip_discard(za);
        throw;
    }
    if (zip_close(za) < 0) {
        // The message is copied first because the discard frees the archive it comes from.
        const std::string msg = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("Could not write \"" + path + "\": " + msg);
    }
}

}  // namespace ostrivan::docx
