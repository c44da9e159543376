/*
 * Draws the blocks of a report in two formats. The PDF writer measures each block and decides on
 * page breaks before it draws, while the Word writer appends paragraphs and tables through the
 * generator held in the shared Statis and ties them together with keep-with-next marks. Both take
 * table and figure numbers from the same ReportNumbering, and only for blocks that print a
 * caption. A writer is used in a fixed order: construct, begin, blocks, take_document. After that
 * last step the writer has no document, and drawing calls throw std::logic_error.
 */
#include "engine/report/report_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace ostrivan::engine::report {

namespace {

// The span only borrows the bytes, so the array must outlive it. A temporary array lasts just to
// the end of the full expression in which it is passed.
std::span<const unsigned char> bytes_of(const QByteArray& a)
{
    return {reinterpret_cast<const unsigned char*>(a.constData()), static_cast<std::size_t>(a.size())};
}

// A study-block value: one line, set smaller (down to `smallest` pt) when
// it is wider than its cell, or, when even that does not fit, lines of 8 pt.
struct BlockValue {
    std::vector<std::string> lines;
    double size = 9;
};
// Measures in the font that is set now, so the caller sets family and weight first. Example with a
// 9 pt font, w = 140 and smallest = 7.5: the room is 138 mm. A text 160 mm wide gets 9 * 138 / 160
// = 7.76, cut to 7.7 pt, and stays on one line. At 180 mm it would need 6.9 pt, which is too
// small, so it wraps at 8 pt.
BlockValue block_value(pdf::PdfDocument& d, const std::string& text, double w, double smallest = 6.0)
{
    const double base = d.font_size();
    const double room = w - 2.0;
    BlockValue v;
    v.size = base;
    const double width = text.empty() ? 0.0 : d.get_string_width(text);
    // An empty text still yields one empty line, so its cell is drawn with its border. Without any
    // room there is nothing to scale to, and the text is kept as it is.
    if (width <= room || room <= 0) {
        v.lines = {text};
        return v;
    }
    // Rounded down to a tenth of a point, since rounding up could make the text wider than the
    // room again.
    const double smaller = std::floor(base * room / width * 10) / 10;
    if (smaller >= smallest) {
        v.size = smaller;
        v.lines = {text};
        return v;
    }
    v.size = 8;
    // The wrapping has to be measured at the size the lines will be drawn in. The base size is put
    // back afterwards because the caller goes on with its own font.
    d.set_font_size(v.size);
    v.lines = pdf_wrapped_lines(d, text, room);
    d.set_font_size(base);
    return v;
}

// Draws a value cell of height `h` with its lines, centred as a block.
void block_value_cell(pdf::PdfDocument& d, double w, double h, const BlockValue& v, std::string_view border, int ln)
{
    const double base = d.font_size();
    const double x = d.get_x(), y = d.get_y();
    d.set_font_size(v.size);
    if (v.lines.size() == 1) {
        d.cell(w, h, v.lines.front(), border, ln, "L");
    } else {
        // One empty cell of full height draws the border; the lines are then set over it without
        // borders, so no rules appear between them.
        d.cell(w, h, "", border, ln, "L");
        // 0.45 mm of line height for each point: 8 pt gives 3.6 mm. Two lines take 7.2 mm and
        // start 0.5 mm below the top of a row 8.2 mm high.
        const double line_h = v.size * 0.45;
        double line_y = y + (h - line_h * static_cast<double>(v.lines.size())) / 2.0;
        for (const std::string& line : v.lines) {
            d.set_xy(x, line_y);
            d.cell(w, line_h, line, "", 0, "L");
            line_y += line_h;
        }
        // The loop has moved the cursor, so the position a plain cell would leave is set by hand:
        // the start of the next row for ln 1, otherwise the right edge of this cell.
        if (ln == 1)
            d.set_xy(d.left_margin(), y + h);
        else
            d.set_xy(x + w, y);
    }
    d.set_font_size(base);
}

// The height of a row whose values need `lines` lines of `size` points.
double block_row_height(double minimum, const BlockValue& a, const BlockValue& b)
{
    const auto needed = [](const BlockValue& v) {
        // A single line asks for nothing, so the minimum decides. Three lines of 8 pt need 3 * 3.6
        // + 1 = 11.8 mm, where the extra millimetre is the space above and below the lines.
        return v.lines.size() > 1 ? v.size * 0.45 * static_cast<double>(v.lines.size()) + 1.0 : 0.0;
    };
    return std::max({minimum, needed(a), needed(b)});
}

// The images of a figure row that are not empty; throws
// std::invalid_argument for bytes that are no PNG image.
std::vector<plot::Picture> row_images(const FigureRowBlock& row)
{
    std::vector<plot::Picture> images;
    for (const plot::Picture& picture : row.images) {
        if (picture.isEmpty())
            continue;
        // Rendered pixels need no check; only a picture without them is judged by its PNG header.
        // Both figure_row functions call this first, so a bad image throws before a number is used
        // or a page is changed.
        if (picture.pixels().isNull() && !png_size(bytes_of(picture.png())))
            throw std::invalid_argument("A figure of \"" + row.caption + "\" is not a PNG image.");
        images.push_back(picture);
    }
    return images;
}

// Width and height in pixels of a picture; nothing for bytes that are no PNG.
std::optional<std::pair<int, int>> picture_size(const plot::Picture& picture)
{
    const QImage& pixels = picture.pixels();
    if (!pixels.isNull())
        return std::pair<int, int>(pixels.width(), pixels.height());
    return png_size(bytes_of(picture.png()));
}

// Places a picture on the PDF page: rendered pixels as they are, PNG bytes
// decoded.
void place_picture(pdf::PdfDocument& d, const plot::Picture& picture, double x, double y, double w, double h)
{
    if (!picture.pixels().isNull())
        d.image_pixels(picture.pixels(), x, y, w, h, picture.compressed_rows());
    else
        d.image_png(bytes_of(picture.png()), x, y, w, h);
}

const char* style_of(const TextStyle& s)
{
    if (s.bold && s.italic)
        return "BI";
    if (s.bold)
        return "B";
    return s.italic ? "I" : "";
}

// The height the PDF notes of a table take under it (with the space
// before them), at the notes' italic 8 pt: what must stay on the page of
// the table's last row. 0 without notes.
double notes_height(pdf::PdfDocument& d, const TableBlock& t, double aw)
{
    double h = 0;
    bool any = false;
    // Measuring needs the notes' own font, so the current one is saved and put back at the end. An
    // empty family means that no font was set yet and there is nothing to restore.
    const std::string family = d.font_family(), style = d.font_style();
    const double size = d.font_size();
    d.set_font("Helvetica", "I", 8);
    for (const Note& n : t.notes) {
        if (n.text.pdf.empty())
            continue;
        any = true;
        std::size_t lines = 1;
        if (n.pdf_wrap) {
            // Each piece between line breaks is wrapped by itself and its lines are added up. The
            // last piece has no break after it; npos as the length then takes the rest of the
            // text.
            lines = 0;
            std::size_t start = 0;
            while (true) {
                const std::size_t end = n.text.pdf.find('\n', start);
                const std::size_t length = end == std::string::npos ? std::string::npos : end - start;
                lines += pdf_wrapped_lines(d, n.text.pdf.substr(start, length), aw - 2.0).size();
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        }
        // Has to follow the steps of PdfReportWriter::table: up by the raise, down by the lines,
        // then the space after. Two lines of 4 mm with a raise of 1 mm and no pdf_after give 8 - 1
        // + 4 = 11 mm. A change to the drawing of notes must be made here too.
        h += static_cast<double>(lines) * n.pdf_line_mm - n.pdf_raise_mm + n.pdf_after.value_or(n.pdf_line_mm);
    }
    if (!family.empty())
        d.set_font(family, style, size);
    if (!any)
        return 0;
    // 5 mm stands for a gap that is not set. The raises are subtracted, so the sum could fall
    // below zero; the result is held at 0.
    return std::max(0.0, h + t.after_table.pdf.value_or(5.0));
}

std::string caption_text(const char* kind, int number, const std::string& separator, const std::string& title)
{
    return std::string(kind) + " " + std::to_string(number) + separator + title;
}

}  // namespace

// Reads only the first 24 bytes: the signature, then the width at byte 16 and the height at byte
// 20, high byte first. The bytes 00 00 02 80 give 640. A result does not prove that the rest of
// the image can be decoded.
std::optional<std::pair<int, int>> png_size(std::span<const unsigned char> png)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length test comes first because the comparison and be32 read up to byte 23 without
    // checks of their own.
    if (png.size() < 24 || !std::equal(signature, signature + 8, png.begin()))
        return std::nullopt;
    auto be32 = [&](std::size_t at) {
        // Widened before the shift, so that a high byte of 0x80 or more does not run into the sign
        // bit of an int.
        return (static_cast<std::uint32_t>(png[at]) << 24) | (static_cast<std::uint32_t>(png[at + 1]) << 16) |
               (static_cast<std::uint32_t>(png[at + 2]) << 8) | static_cast<std::uint32_t>(png[at + 3]);
    };
    const std::uint32_t w = be32(16);
    const std::uint32_t h = be32(20);
    // Zero is refused because the PDF figure divides by the width. The upper limit of 1048576
    // keeps both casts to int within range.
    if (w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(w), static_cast<int>(h));
}

// The height of 0 tells the PDF writer to follow the image's proportions. An image of 800 by 600
// pixels at 150 mm becomes 112.5 mm high, and with 8 mm of room for the caption it moves to a new
// page when the cursor is below 277 - 120.5 = 156.5 mm.
FigureBlock ReportWriter::plain_figure(const plot::Picture& png, const std::string& caption)
{
    FigureBlock f;
    f.png = png;
    f.caption = caption;
    f.pdf_width_mm = 150;
    f.pdf_height_mm = 0;
    f.pdf_fit_to_mm = 297 - 20;  // the automatic page break
    f.pdf_fit_room_mm = 8;
    f.pdf_caption_gap_mm = 2;
    f.pdf_caption_line_mm = 6;
    f.caption_bold = true;
    f.after = report::gap(2.0, 6.0);
    return f;
}

// ================================================================ PDF

// The report's PDF document: its table and figure numbers are the report's,
// so the shared generators number their captions from the same counter.
class PdfReportWriter::Document final : public ReportPdfDocument, public ReportTarget {
public:
    explicit Document(ReportNumbering& numbers) : numbers_(numbers) {}
    int get_next_table_num() override { return numbers_.get_next_table_num(); }
    int get_next_figure_num() override { return numbers_.get_next_figure_num(); }
    pdf::PdfDocument* pdf_document() override { return this; }

private:
    // Refers to the report and does not own it. A document that outlives its report must not be
    // asked for further numbers.
    ReportNumbering& numbers_;
};

PdfReportWriter::PdfReportWriter(ReportNumbering& numbers, Statis& stats, Feedback& feedback)
    : ReportWriter(numbers, stats, feedback), doc_(std::make_unique<Document>(numbers))
{
}

PdfReportWriter::~PdfReportWriter() = default;

ReportPdfDocument& PdfReportWriter::doc()
{
    // doc_ is null once take_document has moved it out. Drawing goes through this check, while
    // pdf() returns the null pointer instead of throwing.
    if (!doc_)
        throw std::logic_error("The PDF document has been handed over already.");
    return *doc_;
}

pdf::PdfDocument* PdfReportWriter::pdf() { return doc_.get(); }

ReportTarget& PdfReportWriter::target()
{
    // Called only for its check. Its return type is no ReportTarget, so the object is returned
    // through doc_, whose class is both.
    doc();
    return *doc_;
}

std::unique_ptr<ReportPdfDocument> PdfReportWriter::take_document() { return std::move(doc_); }

void PdfReportWriter::begin(const std::string& title, const table::Table* study_info, PdfHeaderLayout layout)
{
    // The callbacks keep their own generator and study record: the footer
    // of the last page is drawn when the document is written, which may be
    // after the report object is gone.
    auto generator = std::make_shared<PDF_Table_Generater>(stats_.table);
    // One report date for the whole report: the time the report was begun,
    // not the time each page was started.
    generator->fix_report_date();
    auto study = study_info ? std::make_shared<table::Table>(*study_info) : nullptr;
    ReportPdfDocument& d = doc();
    if (layout == PdfHeaderLayout::OneLine)
        d.set_header_callback([generator, title](pdf::PdfDocument& p) { generator->header_one_line(p, title); });
    else
        d.set_header_callback([generator, title](pdf::PdfDocument& p) { generator->header(p, title); });
    d.set_footer_callback([generator, study](pdf::PdfDocument& p) { generator->footer(p, study.get()); });
    // Comes after the callbacks are set, so that the first page gets its header too.
    d.add_page();
}

void PdfReportWriter::apply(const PageRule& rule)
{
    ReportPdfDocument& d = doc();
    switch (rule.pdf) {
    case PageRule::Pdf::None:
        break;
    case PageRule::Pdf::NewPage:
        d.add_page();
        break;
    case PageRule::Pdf::TableGuard:
        add_new_page_if_needed(d);
        break;
    case PageRule::Pdf::Below:
        // Strictly greater: a cursor exactly at the limit stays on the page.
        if (d.get_y() > rule.pdf_below_mm)
            d.add_page();
        break;
    }
}

void PdfReportWriter::page_break(const PageRule& rule) { apply(rule); }

void PdfReportWriter::gap(const Gap& amount)
{
    doc().ln(amount.pdf);
}

void PdfReportWriter::heading(const std::string& text)
{
    ReportPdfDocument& d = doc();
    // A heading never stands alone at the foot of a page.
    if (d.get_y() + 7 + 15 > d.page_break_trigger())
        d.add_page();
    d.set_font("Helvetica", "B", 10);
    d.cell(0, 7, text, "", 1, "L");
}

// Settles all page breaks first, then draws title, unit line, rows and notes from top to bottom.
// Returns the table's number, or 0 for a table without a title, which uses up no number.
int PdfReportWriter::table(const TableBlock& t)
{
    ReportPdfDocument& d = doc();
    // The page rule goes first because the checks after it read the cursor position that it may
    // change.
    apply(t.page);
    const double aw = stats_.table._get_aw(d);
    const double title_h = (t.title.empty() ? 0.0 : t.pdf_title_line_mm) + (t.unit_line.empty() ? 0.0 : t.pdf_unit_line_mm);
    // The table guard for the title and the table together: the guard before
    // the rows would otherwise leave the title alone at the foot of a page.
    if (t.pdf_keep_title && title_h > 0 && d.get_y() + title_h + 50 > 270)
        d.add_page();
    // The notes never part from the table: a table that fits a page with
    // its title and notes but not the room left starts on a new page; a
    // longer one keeps its last row with the notes (pdf_draw_table).
    const double notes_h = notes_height(d, t, aw);
    const double block_h = title_h + PDF_Table_Generater::pdf_table_height(t.cells.row_count()) + notes_h;
    // Without notes this step is left out, and the guards for the title and the rows decide alone.
    if (notes_h > 0)
        keep_on_one_page(d, block_h);
    int number = 0;
    if (!t.title.empty()) {
        number = numbers_.get_next_table_num();
        d.set_font("Helvetica", "B", 9);
        title_cell(d, aw, 6, caption_text("Table", number, t.separator.pdf, t.title), 0, "L");
        d.ln(t.pdf_title_line_mm);
    }
    if (!t.unit_line.empty()) {
        d.set_font("Helvetica", "", t.unit_size.pdf);
        d.cell(aw, 5, t.unit_line, "", 0, "R");
        d.ln(t.pdf_unit_line_mm);
    }
    std::optional<std::vector<double>> widths;
    // No widths are passed on as an unset optional, not as an empty list.
    if (!t.widths.empty())
        widths = t.widths;
    stats_.table.pdf_draw_table(d, t.cells, widths, t.aligns, t.decimals, t.pdf_bold_header, t.pdf_guard_rows,
                                notes_h);
    // This gap and the steps of the loop below are what notes_height added up beforehand. If the
    // two differ, the room kept for the notes is wrong.
    d.ln(t.after_table.pdf);
    for (const Note& n : t.notes) {
        if (n.text.pdf.empty())
            continue;
        // Moves the note back up into the gap left under the table or under the note before it.
        if (n.pdf_raise_mm != 0)
            d.set_y(d.get_y() - n.pdf_raise_mm);
        d.set_font("Helvetica", "I", 8);
        if (n.pdf_wrap)
            d.multi_cell(aw, n.pdf_line_mm, n.text.pdf, "", n.align);
        else
            d.cell(aw, n.pdf_line_mm, n.text.pdf, "", 1, n.align);
        d.ln(n.pdf_after);
    }
    d.ln(t.after.pdf);
    return number;
}

int PdfReportWriter::figure(const FigureBlock& f)
{
    if (f.png.isEmpty())
        return 0;
    // The size is read before the page rule is applied, so an image that cannot be read throws
    // without leaving an empty page behind.
    const auto size = picture_size(f.png);
    if (!size)
        throw std::invalid_argument("The figure \"" + f.caption + "\" is not a PNG image.");
    ReportPdfDocument& d = doc();
    apply(f.page);
    const double aw = stats_.table._get_aw(d);
    const double w = std::min(f.pdf_width_mm, aw);
    // Without a given height the image keeps its proportions, measured against the width after it
    // was limited to the page.
    const double h = f.pdf_height_mm > 0 ? f.pdf_height_mm : w * size->second / size->first;
    if (d.get_y() + h + f.pdf_fit_room_mm > f.pdf_fit_to_mm)
        d.add_page();
    // Centred on the page: on a page 210 mm wide, an image of 150 mm starts at 30 mm. The caption
    // below uses the same x and width, so a long one wraps under the image.
    const double x = (d.page_width() - w) / 2.0;
    const double y = d.get_y();
    place_picture(d, f.png, x, y, w, h);
    d.set_y(y + h + f.pdf_caption_gap_mm);
    int number = 0;
    if (!f.caption.empty()) {
        number = numbers_.get_next_figure_num();
        d.set_x(x);
        d.set_font("Helvetica", f.caption_bold ? "B" : "", 9);
        d.multi_cell(w, f.pdf_caption_line_mm, caption_text("Figure", number, ". ", f.caption) + f.caption_tail.pdf,
                     "", "C");
    }
    d.ln(f.after.pdf);
    return number;
}

int PdfReportWriter::figure_row(const FigureRowBlock& row)
{
    // Empty pictures are dropped, so the others move up to fill their places. A row with nothing
    // left draws no caption and takes no number.
    const std::vector<plot::Picture> images = row_images(row);
    if (images.empty())
        return 0;
    ReportPdfDocument& d = doc();
    // Caption and images stay together.
    if (d.get_y() + row.pdf_caption_gap_mm + row.pdf_height_mm > d.page_break_trigger())
        d.add_page();
    const double aw = stats_.table._get_aw(d);
    // Kept before the caption is drawn: the images are placed from this height, not from where the
    // caption leaves the cursor.
    const double top = d.get_y();
    const int number = numbers_.get_next_figure_num();
    d.set_x(d.left_margin());
    d.set_font("Helvetica", "B", 9);
    d.cell(aw, row.pdf_caption_line_mm, row.label + " " + std::to_string(number) + ". " + row.caption, "", 0, "L");
    const double image_top = top + row.pdf_caption_gap_mm;
    // Each image starts one step further right. With a step of 60 mm the third one begins 120 mm
    // from the left margin, so the step has to include the space between images.
    for (std::size_t i = 0; i < images.size(); ++i)
        place_picture(d, images[i], d.left_margin() + row.pdf_step_mm * static_cast<double>(i), image_top,
                      row.pdf_width_mm, row.pdf_height_mm);
    // Counted from the top of the images, so pdf_after_mm has to cover their height as well as the
    // space below them.
    d.set_y(image_top + row.pdf_after_mm);
    d.ln(row.after.pdf);
    return number;
}

void PdfReportWriter::text(const TextBlock& t)
{
    if (t.text.pdf.empty())
        return;
    ReportPdfDocument& d = doc();
    d.set_font("Helvetica", style_of(t.style.pdf), t.style.pdf.size);
    const double aw = stats_.table._get_aw(d);
    // A wrapped text ends below its last line, but the single cell leaves the cursor on its own
    // line. In that case the gap after it has to include the line's height.
    if (t.pdf_wrap)
        d.multi_cell(aw, t.pdf_line_mm, t.text.pdf, "", t.align);
    else
        d.cell(aw, t.pdf_line_mm, t.text.pdf, "", 0, t.align);
    d.ln(t.after.pdf);
}

void PdfReportWriter::bullets(const std::string& title, const std::vector<std::string>& items)
{
    ReportPdfDocument& d = doc();
    d.set_font("Helvetica", "", 8);
    stats_.table._bullet_list(d, title, items);
}

void PdfReportWriter::note(const std::string& text)
{
    if (text.empty())
        return;
    ReportPdfDocument& d = doc();
    d.set_font("Helvetica", "I", 8);
    d.multi_cell(0, 4, text, "", "J");
    d.ln(2);
}

// Draws a frame 170 mm wide: a title line, an optional method line of 30 + 140 mm, and rows of two
// halves of 85 mm. Before each value is measured, the font it will be drawn in is set, because
// block_value measures with the current font; the labels then switch to bold and back.
void PdfReportWriter::study_block(const StudyBlock& b)
{
    ReportPdfDocument& d = doc();
    d.set_line_width(0.2);
    d.set_x(d.left_margin());
    const double label_w = b.pdf_title_label_mm;
    d.set_font("Helvetica", b.pdf_title_bold ? "B" : "", 9);
    // The title wraps before it would be set much smaller than its neighbours.
    const BlockValue title = block_value(d, b.title, 170 - label_w, 7.5);
    // There is one value on this line, so it is passed for both sides.
    const double title_h = block_row_height(6, title, title);
    d.set_font("Helvetica", "B", 9);
    d.cell(label_w, title_h, b.title_label, "LTB", 0, "L");
    d.set_font("Helvetica", b.pdf_title_bold ? "B" : "", 9);
    block_value_cell(d, 170 - label_w, title_h, title, "RTB", 0);
    d.ln(title_h + 1);
    if (!b.method.empty()) {
        // The method line names the analysed column: a long name wraps, as
        // the title does, rather than being set too small to read.
        d.set_font("Helvetica", "", 9);
        const BlockValue method = block_value(d, b.method, 140, 7.5);
        const double method_h = block_row_height(6, method, method);
        d.set_font("Helvetica", "B", 9);
        d.cell(30, method_h, b.method_label.pdf, "LTB", 0, "C");
        d.set_font("Helvetica", "", 9);
        block_value_cell(d, 140, method_h, method, "RTB", 0);
        d.ln(method_h + 1);
    }
    // The label cells are 25 mm, or as wide as the widest label with a
    // clear gap before its value; the value cells take the rest of each half.
    d.set_font("Helvetica", "B", 9);
    double label_mm = 25;
    for (const auto& [left, right] : b.rows)
        label_mm = std::max({label_mm, d.get_string_width(left.label) + 3.0, d.get_string_width(right.label) + 3.0});
    // The cap leaves every value cell at least 45 mm. A widest label of 31 mm gives label cells of
    // 34 mm and value cells of 51 mm; longer labels stop at 40 mm.
    label_mm = std::min(label_mm, 40.0);
    const double value_mm = 85 - label_mm;
    for (std::size_t r = 0; r < b.rows.size(); ++r) {
        // The first row closes the frame at the top, the last at the bottom.
        const bool top = r == 0;
        // Later rows draw only their lower line, since the row above has already drawn the one
        // between them.
        const std::string rule = top ? "TB" : "B";
        const auto& [left, right] = b.rows[r];
        d.set_font("Helvetica", "", 9);
        const BlockValue lv = block_value(d, left.value, value_mm);
        const BlockValue rv = block_value(d, right.value, value_mm);
        // Both halves take the height of the taller value, so that the borders of the row meet.
        const double h = block_row_height(5, lv, rv);
        d.set_font("Helvetica", "B", 9);
        d.cell(label_mm, h, left.label, "L" + rule, 0, "L");
        d.set_font("Helvetica", "", 9);
        block_value_cell(d, value_mm, h, lv, rule, 0);
        d.set_font("Helvetica", "B", 9);
        d.cell(label_mm, h, right.label, rule, 0, "L");
        d.set_font("Helvetica", "", 9);
        // The ln of 1 ends the row and brings the cursor back to the left margin for the next one.
        block_value_cell(d, value_mm, h, rv, rule + "R", 1);
    }
    d.ln(b.pdf_after_mm);
}

void PdfReportWriter::analyst_line(const std::string& name, double pdf_x_mm)
{
    ReportPdfDocument& d = doc();
    // Placed from the foot of the page, whatever the content's length. On a page of 297 mm the
    // line is at 267 mm, and content that ends below 264 mm sends it to a new page.
    const double line_y = d.page_height() - 30;
    // The line must not print over what the page holds: content that reaches
    // below the line's top (less a small gap) moves it to a new page.
    if (d.page_no() == 0 || d.get_y() > line_y - 3)
        d.add_page();
    d.set_xy(pdf_x_mm, line_y);
    d.set_font("Helvetica", "B", 9);
    d.cell(25, 7, "Analyst:", "", 0, "R");
    d.set_font("Helvetica", "", 9);
    d.cell(50, 7, name, "B", 0, "C");
}

// ================================================================ Word

struct WordReportWriter::Target final : ReportTarget {
    // Borrowed from doc_, which owns the document until it is handed over. Null means handed over;
    // gen(), word() and the destructor go by this pointer.
    docx::Document* doc = nullptr;
    docx::Document* word_document() override { return doc; }
};

WordReportWriter::WordReportWriter(ReportNumbering& numbers, Statis& stats, Feedback& feedback)
    : ReportWriter(numbers, stats, feedback), doc_(std::make_unique<docx::Document>()),
      target_(std::make_unique<Target>())
{
    for (auto& section : doc_->sections()) {
        section.top_margin = docx::cm(2.0);
        section.bottom_margin = docx::cm(2.0);
        section.left_margin = docx::cm(2.0);
        section.right_margin = docx::cm(2.0);
    }
    target_->doc = doc_.get();
    // Makes the shared generator write into this document, with the report's counters. A Statis
    // holds one Word generator, so two Word writers must not use the same one at the same time.
    stats_.set_word_document(*doc_, &numbers_);
}

WordReportWriter::~WordReportWriter()
{
    // Still set when the document was never taken, for example because a section threw. The
    // generator would then refer to a document that is destroyed with this writer. After a
    // handover the generator has been dropped already and is left alone here.
    if (target_->doc)
        stats_.word_table.reset();
}

Word_Table_Generator& WordReportWriter::gen()
{
    if (!target_->doc || !stats_.word_table)
        throw std::logic_error("The Word document has been handed over already.");
    return *stats_.word_table;
}

// For callers that can do without a generator: null after the handover, where gen() throws.
Word_Table_Generator* WordReportWriter::word() { return target_->doc ? stats_.word_table.get() : nullptr; }

ReportTarget& WordReportWriter::target() { return *target_; }

std::unique_ptr<docx::Document> WordReportWriter::take_document()
{
    // The facade must not keep writing into a document it no longer owns.
    stats_.word_table.reset();
    target_->doc = nullptr;
    return std::move(doc_);
}

void WordReportWriter::begin(const std::string& title, const table::Table* study_info, PdfHeaderLayout /*layout*/)
{
    gen().header(title);
    gen().footer(study_info);
}

void WordReportWriter::page_break(const PageRule& rule)
{
    // Only word_break counts here; the limits in millimetres belong to the PDF page.
    if (rule.word_break)
        gen().doc.add_page_break();
}

void WordReportWriter::gap(const Gap& amount)
{
    // An amount of zero or less adds no paragraph at all, so no empty line appears.
    if (amount.word > 0)
        gen().add_spacer(amount.word);
}

void WordReportWriter::heading(const std::string& text)
{
    // The Word counterpart of the room check in the PDF heading: the heading moves to the next
    // page together with what follows it.
    gen()._add_paragraph(text, true, false, "L", 10).format.keep_with_next = true;
}

int WordReportWriter::table(const TableBlock& t)
{
    Word_Table_Generator& g = gen();
    page_break(t.page);
    int number = 0;
    if (!t.title.empty()) {
        number = numbers_.get_next_table_num();
        g._add_table_caption(caption_text("Table", number, t.separator.word, t.title));
        // The spacer is a paragraph of its own. Without its own mark the chain from the caption to
        // the table would break at this point.
        if (t.word_after_title_pt > 0)
            g.add_spacer(t.word_after_title_pt).format.keep_with_next = true;
    }
    if (!t.unit_line.empty())
        g._add_paragraph(t.unit_line, false, false, "R", t.unit_size.word).format.keep_with_next = true;
    if ((!t.title.empty() || !t.unit_line.empty()) && t.word_after_caption_pt > 0)
        g.add_spacer(t.word_after_caption_pt);
    // Word widths win where they are given; otherwise the widths of the PDF table serve for both
    // formats.
    docx::Table* drawn =
        g.word_draw_table(t.cells, t.word_widths.empty() ? t.widths : t.word_widths, t.aligns, t.decimals);
    // Taken after the table is drawn, so that the paragraphs from this index on are the gap and
    // the notes.
    const std::size_t before_notes = g.doc.paragraphs().size();
    gap(t.after_table);
    bool any_note = false;
    for (const Note& n : t.notes) {
        if (n.text.word.empty())
            continue;
        any_note = true;
        if (n.align == "R")
            g._add_right_note(n.text.word);
        else
            g._add_standard_note(n.text.word);
    }
    if (t.word_keep_notes_with_table && any_note) {
        // Fetched again because the notes have added paragraphs since the count was taken.
        const auto paragraphs = g.doc.paragraphs();
        if (paragraphs.size() > before_notes)
            g._keep_last_row_with_next(drawn);
        // Marks all but the last paragraph, which would otherwise be tied to whatever follows the
        // table. With before_notes = 12 and a gap and two notes added, the size is 15: paragraphs
        // 12 and 13 are marked and 14 stays free.
        for (std::size_t i = before_notes; i + 1 < paragraphs.size(); ++i)
            paragraphs[i]->format.keep_with_next = true;
    }
    // Added after the marking, so the closing gap is not part of the chain.
    gap(t.after);
    return number;
}

int WordReportWriter::figure(const FigureBlock& f)
{
    if (f.png.isEmpty())
        return 0;
    // A named array keeps the bytes alive, since the span below is used for both the check and the
    // picture.
    const QByteArray png = f.png.png();
    const auto bytes = bytes_of(png);
    if (!png_size(bytes))
        throw std::invalid_argument("The figure \"" + f.caption + "\" is not a PNG image.");
    Word_Table_Generator& g = gen();
    page_break(f.page);
    // Ties the picture to its caption. add_picture can return null, and then there is no paragraph
    // to mark.
    if (docx::Paragraph* picture = g.add_picture(bytes, f.word_width_in))
        picture->format.keep_with_next = true;
    int number = 0;
    if (!f.caption.empty()) {
        number = numbers_.get_next_figure_num();
        g._add_paragraph(caption_text("Figure", number, ". ", f.caption) + f.caption_tail.word, f.caption_bold, false,
                         "C", 9);
    }
    gap(f.after);
    return number;
}

int WordReportWriter::figure_row(const FigureRowBlock& row)
{
    const std::vector<plot::Picture> images = row_images(row);
    if (images.empty())
        return 0;
    Word_Table_Generator& g = gen();
    // Taken only after the images are known to be usable, as in the PDF, so both formats number
    // their figures alike.
    const int number = numbers_.get_next_figure_num();
    g._add_paragraph(row.label + " " + std::to_string(number) + ". " + row.caption, true, false, "L", 9)
        .format.keep_with_next = true;
    // Every picture but the last is tied to the next one, so the caption and the whole row stay
    // together while what follows is free to move.
    for (std::size_t i = 0; i < images.size(); ++i)
        if (docx::Paragraph* picture = g.add_picture(bytes_of(images[i].png()), row.word_width_in);
            picture && i + 1 < images.size())
            picture->format.keep_with_next = true;
    gap(row.after);
    return number;
}

void WordReportWriter::text(const TextBlock& t)
{
    if (t.text.word.empty())
        return;
    docx::Paragraph& p =
        gen()._add_paragraph(t.text.word, t.style.word.bold, t.style.word.italic, t.align, t.style.word.size);
    if (t.word_keep_with_next)
        p.format.keep_with_next = true;
    // The spacer must carry the mark as well; a plain gap would part the text from the block it
    // introduces.
    if (t.word_keep_with_next && t.after.word > 0)
        gen().add_spacer(t.after.word).format.keep_with_next = true;
    else
        gap(t.after);
}

void WordReportWriter::bullets(const std::string& title, const std::vector<std::string>& items)
{
    gen()._bullet_list(title, items);
}

void WordReportWriter::note(const std::string& text)
{
    if (!text.empty())
        gen()._add_standard_note(text);
}

// Writes up to three separate tables, for the title, the method and the rows, because each has its
// own column shares.
void WordReportWriter::study_block(const StudyBlock& b)
{
    using Row = std::vector<std::variant<std::string, InfoCell>>;
    auto label = [](const std::string& s) { return InfoCell{s, true, "L"}; };
    Word_Table_Generator& g = gen();
    g.word_draw_info_table({Row{label(b.title_label), b.title}}, b.word_title_shares);
    // The spacer also keeps the tables apart: Word joins two tables that have no paragraph between
    // them.
    g.add_spacer(2);
    if (!b.method.empty()) {
        g.word_draw_info_table({Row{label(b.method_label.word), b.method}}, b.word_method_shares);
        g.add_spacer(2);
    }
    std::vector<Row> rows;
    for (const auto& [left, right] : b.rows)
        rows.push_back(Row{label(left.label), left.value, label(right.label), right.value});
    // A block without rows gets no third table, but the closing space is added in either case.
    if (!rows.empty())
        g.word_draw_info_table(rows, b.word_row_shares);
    g.add_spacer(12);
}

void WordReportWriter::analyst_line(const std::string& name, double /*pdf_x_mm*/)
{
    gen().add_analyst_signature(name);
}

}  // namespace ostrivan::engine::report
