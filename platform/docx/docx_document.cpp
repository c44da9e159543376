/*
 * Builds the in-memory model of a document: blocks of paragraphs and tables are appended to a
 * container, runs to a paragraph, and the writer later walks them in order. The document owns one
 * picture store and hands a plain pointer to it down through blocks, cells and runs, so that a run
 * deep inside a table can add a picture. A null pointer marks a footer, where pictures are
 * refused. Runs keep an index into the store, not the picture itself. Style names and table
 * positions are checked on entry, and bad ones throw.
 */
#include "platform/docx/docx_document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ostrivan::docx {

// One twip is 635 EMU, and the quotient is rounded to the nearest whole twip. The A4 width of 210
// mm is 7560000 EMU, which is 11905.51 twips and so gives 11906.
std::int64_t Length::twips() const { return static_cast<std::int64_t>(std::llround(emu_ / 635.0)); }

namespace {
Length truncated(double emu) {
    // Refuses NaN and infinity before the cast below, because converting such a value to an
    // integer is undefined.
    if (!std::isfinite(emu)) throw std::invalid_argument("length is not a finite number");
    // The cast drops the fraction towards zero: 0.12345 mm is 4444.2 EMU and becomes 4444.
    return Length::from_emu(static_cast<std::int64_t>(emu));
}
}  // namespace

Length inches(double value) { return truncated(value * 914400.0); }
Length cm(double value) { return truncated(value * 360000.0); }
Length mm(double value) { return truncated(value * 36000.0); }
Length pt(double value) { return truncated(value * 12700.0); }
Length twips(std::int64_t value) { return Length::from_emu(value * 635); }

std::string Color::hex() const {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", r, g, b);
    return buf;
}

// ---------------------------------------------------------------- images

namespace {
// Reads a big-endian 32-bit number, the byte order PNG uses. The caller has to make sure that four
// bytes exist from `at` on; nothing is checked here.
std::uint32_t be32(std::span<const unsigned char> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}
}  // namespace

std::size_t ImageStore::add(std::span<const unsigned char> png) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum). This also guarantees that the fixed offsets read below, 12 for the type, 16 for
    // the width and 20 for the height, lie inside the data.
    if (png.size() < 33 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
        std::string_view(reinterpret_cast<const char*>(png.data()) + 12, 4) != "IHDR")
        throw std::invalid_argument("picture data is not a PNG image");
    Image img{{png.begin(), png.end()}, be32(png, 16), be32(png, 20), 72.0, 72.0};
    // Run::add_picture divides by the natural size, so a zero width or height must not get into
    // the store.
    if (img.width_px == 0 || img.height_px == 0) throw std::invalid_argument("PNG image has no pixels");
    // The resolution, from the pHYs chunk when it gives pixels per metre.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t len = be32(png, at);
        const std::string_view type(reinterpret_cast<const char*>(png.data()) + at + 4, 4);
        // PNG puts pHYs before the image data, so the search ends at IDAT. A chunk that claims to
        // reach past the end also ends it, which keeps the reads below in bounds; the picture is
        // then kept at 72 dpi.
        if (type == "IDAT" || type == "IEND" || at + 12 + static_cast<std::size_t>(len) > png.size()) break;
        if (type == "pHYs" && len == 9 && png[at + 16] == 1) {
            const std::uint32_t px = be32(png, at + 8), py = be32(png, at + 12);
            // Whole dots per inch, as word processors read it (11811 px/m is 300 dpi).
            const double dx = std::round(px * 0.0254), dy = std::round(py * 0.0254);
            // A tiny density rounds to 0 dpi, which would later be a divisor; in that case both
            // axes stay at 72.
            if (dx > 0 && dy > 0) {
                img.dpi_x = dx;
                img.dpi_y = dy;
            }
        }
        // A chunk takes 12 bytes besides its data: length, type and checksum.
        at += 12 + static_cast<std::size_t>(len);
    }
    // A picture with the same bytes gets its earlier index back. Images are only appended, so an
    // index held by a run stays good.
    for (std::size_t i = 0; i < images_.size(); ++i)
        if (images_[i].bytes == img.bytes) return i;
    images_.push_back(std::move(img));
    return images_.size() - 1;
}

// ------------------------------------------------------------------- runs

void Run::set_text(std::string text) {
    if (kind_ != Kind::Text && kind_ != Kind::FieldInstruction)
        throw std::logic_error("only text and field instruction runs hold text");
    text_ = std::move(text);
}

void Run::add_picture(std::span<const unsigned char> png, std::optional<Length> width, std::optional<Length> height) {
    if (!images_) throw std::logic_error("pictures are not offered in a page footer");
    if (kind_ != Kind::Text || !text_.empty())
        throw std::logic_error("a picture goes into an empty text run");
    // Both sizes are checked before the store is touched, so a refused size adds no image and
    // leaves the run as it was.
    if ((width && width->emu() <= 0) || (height && height->emu() <= 0))
        throw std::invalid_argument("picture size must be positive");
    const std::size_t index = images_->add(png);
    const auto& img = images_->images()[index];
    // Pixels over dots per inch give inches: 600 pixels at 300 dpi are 2 inches, or 1828800 EMU.
    const double natural_w = img.width_px / img.dpi_x * 914400.0;
    const double natural_h = img.height_px / img.dpi_y * 914400.0;
    if (width && height) {
        cx_ = *width;
        cy_ = *height;
    } else if (width) {
        cx_ = *width;
        // Scales by the natural aspect ratio. A picture of 600 by 300 pixels at equal resolution,
        // given a width of 914400, gets a height of 457200.
        cy_ = Length::from_emu(std::llround(width->emu() * natural_h / natural_w));
    } else if (height) {
        cy_ = *height;
        cx_ = Length::from_emu(std::llround(height->emu() * natural_w / natural_h));
    } else {
        cx_ = Length::from_emu(std::llround(natural_w));
        cy_ = Length::from_emu(std::llround(natural_h));
    }
    // The kind changes last, after everything that can throw, and from then on the run refuses
    // text, another picture or a page break.
    kind_ = Kind::Picture;
    image_ = index;
}

void Run::add_page_break() {
    if (kind_ != Kind::Text || !text_.empty()) throw std::logic_error("a page break goes into an empty text run");
    kind_ = Kind::PageBreak;
}

// ------------------------------------------------------------- paragraphs

Run& Paragraph::add_run(std::string text) { return runs_.emplace_back(Run::Kind::Text, std::move(text), images_); }

// The three runs must stay together and in this order, as the writer turns them one by one into
// the begin mark, the code and the end mark.
Run& Paragraph::add_field(std::string code, const Font& font) {
    runs_.emplace_back(Run::Kind::FieldBegin, std::string{}, images_).font = font;
    // This reference survives the next emplace_back because appending to a deque does not move its
    // elements; with a vector it could dangle.
    Run& instr = runs_.emplace_back(Run::Kind::FieldInstruction, std::move(code), images_);
    instr.font = font;
    runs_.emplace_back(Run::Kind::FieldEnd, std::string{}, images_).font = font;
    return instr;
}

std::string Paragraph::text() const {
    std::string out;
    // Field codes are skipped, so a paragraph with "Page " and a PAGE field reads as "Page ".
    for (const Run& r : runs_)
        if (r.kind() == Run::Kind::Text) out += r.text();
    return out;
}

void Paragraph::set_style(std::string style) {
    if (!(style.empty() || style == "Normal" || style == "List Bullet" || style == "Footer"))
        throw std::invalid_argument("no paragraph style named \"" + style + "\"");
    // "Normal" is stored as an empty name, so both spellings compare equal and the writer names no
    // style for them.
    style_ = style == "Normal" ? std::string{} : std::move(style);
}

// ----------------------------------------------------------------- tables

Cell::Cell(ImageStore* images) : images_(images) { paragraphs_.emplace_back(images_); }

Paragraph& Cell::add_paragraph(std::string text, std::string style) {
    Paragraph& p = paragraphs_.emplace_back(images_);
    p.set_style(std::move(style));
    if (!text.empty()) p.add_run(std::move(text));
    return p;
}

std::string Cell::text() const {
    std::string out;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        if (i) out += '\n';
        out += paragraphs_[i].text();
    }
    return out;
}

void Cell::set_text(std::string text) {
    // References to the cell's earlier paragraphs and runs are invalid after this. The new run is
    // made even for an empty text.
    paragraphs_.clear();
    paragraphs_.emplace_back(images_).add_run(std::move(text));
}

Row::Row(std::size_t cols, ImageStore* images) {
    for (std::size_t c = 0; c < cols; ++c) cells_.emplace_back(images);
}

Table::Table(std::size_t rows, std::size_t cols, Length width, ImageStore* images)
    : cols_(cols), images_(images) {
    // Checked before the width is divided by the column count. Zero rows are allowed, since
    // add_row can follow.
    if (cols == 0) throw std::invalid_argument("a table needs at least one column");
    // Integer division drops the remainder: 5731200 EMU over 7 columns gives 818742 each and
    // leaves 6 EMU unused.
    widths_.assign(cols, Length::from_emu(width.emu() / static_cast<std::int64_t>(cols)));
    for (std::size_t r = 0; r < rows; ++r) rows_.emplace_back(new Row(cols, images_));
}

Row& Table::row(std::size_t r) {
    if (r >= rows_.size()) throw std::out_of_range("table row " + std::to_string(r) + " does not exist");
    return *rows_[r];
}
// The cast is sound because the non-const overload only looks the row up and changes nothing.
const Row& Table::row(std::size_t r) const { return const_cast<Table*>(this)->row(r); }

// Finds the merged region that covers a position, or null. merge() keeps regions from overlapping,
// so at most one matches. The pointer refers into merges_ and must not be kept across a merge.
const Table::Region* Table::region_of(std::size_t r, std::size_t c) const {
    for (const Region& g : merges_)
        if (r >= g.r0 && r <= g.r1 && c >= g.c0 && c <= g.c1) return &g;
    return nullptr;
}

Cell& Table::cell(std::size_t r, std::size_t c) {
    if (r >= rows_.size() || c >= cols_)
        throw std::out_of_range("table cell (" + std::to_string(r) + ", " + std::to_string(c) + ") does not exist");
    // Any position in a region leads to its top left cell: after merge(0, 0, 1, 1), cell(1, 1) is
    // cell(0, 0).
    if (const Region* g = region_of(r, c)) return rows_[g->r0]->cells_[g->c0];
    return rows_[r]->cells_[c];
}
const Cell& Table::cell(std::size_t r, std::size_t c) const { return const_cast<Table*>(this)->cell(r, c); }

Row& Table::add_row() {
    rows_.emplace_back(new Row(cols_, images_));
    return *rows_.back();
}

Cell& Table::merge(std::size_t r0, std::size_t c0, std::size_t r1, std::size_t c1) {
    // The corners may be given in either order; the tests below rely on r0 <= r1 and c0 <= c1.
    if (r0 > r1) std::swap(r0, r1);
    if (c0 > c1) std::swap(c0, c1);
    if (r1 >= rows_.size() || c1 >= cols_) throw std::out_of_range("merged region reaches beyond the table");
    std::vector<Region> kept;
    for (const Region& g : merges_) {
        const bool inside = g.r0 >= r0 && g.r1 <= r1 && g.c0 >= c0 && g.c1 <= c1;
        const bool apart = g.r1 < r0 || g.r0 > r1 || g.c1 < c0 || g.c0 > c1;
        // With (0, 0) to (0, 1) merged, taking (0, 0) to (1, 1) absorbs it, but (0, 1) to (1, 1)
        // would split it and throws. No cell has been changed by then.
        if (!inside && !apart) throw std::invalid_argument("merged region cuts through an earlier merged region");
        if (apart) kept.push_back(g);
    }
    // Gather the non-empty paragraphs of the other cells into the first.
    Cell& origin = rows_[r0]->cells_[c0];
    // Read before anything moves, since moved paragraphs would change the answer.
    const bool origin_empty = origin.text().empty();
    bool replaced = false;
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c) {
            if (r == r0 && c == c0) continue;
            Cell& other = rows_[r]->cells_[c];
            for (Paragraph& p : other.paragraphs_) {
                if (p.text().empty()) continue;
                // The blank paragraph of an empty first cell is dropped once, just before the
                // first arrival. Otherwise "A" and "B" merged into it would read "\nA\nB" and not
                // "A\nB".
                if (origin_empty && !replaced) {
                    origin.paragraphs_.clear();
                    replaced = true;
                }
                origin.paragraphs_.push_back(std::move(p));
            }
            // Clears out the moved-from paragraphs and puts one blank one back, so that the
            // covered cell still holds a paragraph.
            other.paragraphs_.clear();
            other.paragraphs_.emplace_back(images_);
        }
    kept.push_back({r0, c0, r1, c1});
    merges_ = std::move(kept);
    return origin;
}

void Table::set_style(std::string style) {
    if (!(style.empty() || style == "Table Grid" || style == "Normal Table"))
        throw std::invalid_argument("no table style named \"" + style + "\"");
    style_ = style == "Normal Table" ? std::string{} : std::move(style);
}

Length Table::column_width(std::size_t c) const {
    if (c >= cols_) throw std::out_of_range("table column " + std::to_string(c) + " does not exist");
    return widths_[c];
}

void Table::set_column_width(std::size_t c, Length width) {
    if (c >= cols_) throw std::out_of_range("table column " + std::to_string(c) + " does not exist");
    if (width.emu() < 0) throw std::invalid_argument("column width must not be negative");
    widths_[c] = width;
}

// --------------------------------------------------------------- containers

Paragraph& BlockContainer::add_paragraph(std::string text, std::string style) {
    Paragraph p(images_);
    p.set_style(std::move(style));  // before anything is added
    auto& block = blocks_.emplace_back(std::in_place_type<Paragraph>, std::move(p));
    Paragraph& added = std::get<Paragraph>(block);
    if (!text.empty()) added.add_run(std::move(text));
    return added;
}

Table& BlockContainer::add_table(std::size_t rows, std::size_t cols, Length width) {
    // Built before the block is appended, so that a bad column count throws without leaving
    // anything in the container.
    Table t(rows, cols, width, images_);
    return std::get<Table>(blocks_.emplace_back(std::in_place_type<Table>, std::move(t)));
}

std::vector<Paragraph*> BlockContainer::paragraphs() {
    std::vector<Paragraph*> out;
    for (auto& b : blocks_)
        if (auto* p = std::get_if<Paragraph>(&b)) out.push_back(p);
    return out;
}
std::vector<const Paragraph*> BlockContainer::paragraphs() const {
    std::vector<const Paragraph*> out;
    for (const auto& b : blocks_)
        if (const auto* p = std::get_if<Paragraph>(&b)) out.push_back(p);
    return out;
}
std::vector<Table*> BlockContainer::tables() {
    std::vector<Table*> out;
    for (auto& b : blocks_)
        if (auto* t = std::get_if<Table>(&b)) out.push_back(t);
    return out;
}
std::vector<const Table*> BlockContainer::tables() const {
    std::vector<const Table*> out;
    for (const auto& b : blocks_)
        if (const auto* t = std::get_if<Table>(&b)) out.push_back(t);
    return out;
}

void BlockContainer::remove_paragraphs() {
    std::erase_if(blocks_, [](const Block& b) { return std::holds_alternative<Paragraph>(b); });
}

// --------------------------------------------------------------- document

Document::Document() : BlockContainer(nullptr), images_store_(std::make_unique<ImageStore>()) {
    // The base class is constructed before the store exists, so it starts with null and gets the
    // real pointer here. Blocks added later copy this pointer.
    images_ = images_store_.get();
    // section() and usable_width() take the front element, so one section must exist from the
    // start.
    sections_.emplace_back();
}

// Defined where ImageStore is a complete type, which deleting it through the unique_ptr needs.
Document::~Document() = default;

Paragraph& Document::add_paragraph(std::string text, std::string style) {
    return BlockContainer::add_paragraph(std::move(text), std::move(style));
}

Table& Document::add_table(std::size_t rows, std::size_t cols) {
    // The width is taken at this moment; changing the page or margins later does not resize tables
    // already added.
    return BlockContainer::add_table(rows, cols, usable_width());
}

Paragraph& Document::add_picture(std::span<const unsigned char> png, std::optional<Length> width,
                                 std::optional<Length> height) {
    // Check the picture first so that a bad one leaves no empty paragraph.
    images_store_->add(png);
    // The run adds the same bytes again and gets the index of the copy just stored, so there is no
    // second image.
    Paragraph& p = add_paragraph();
    p.add_run().add_picture(png, width, height);
    return p;
}

Paragraph& Document::add_page_break() {
    Paragraph& p = add_paragraph();
    p.add_run().add_page_break();
    return p;
}

Length Document::usable_width() const {
    const Section& s = sections_.front();
    // With the default page this is 7560000 - 2 * 914400 = 5731200 EMU.
    return s.page_width - s.left_margin - s.right_margin;
}

}  // namespace ostrivan::docx
