#pragma once
// A writer of Word documents (.docx, WordprocessingML in an OPC zip
// package), modelled on the object model that word-processing libraries
// commonly offer: a Document holds a body of paragraphs and tables, one
// section (page size, margins, footer) and core properties; paragraphs hold
// runs of text with their character format; tables hold rows of cells, each
// cell a list of paragraphs.
//
// The package written holds the document, styles (Normal, 'List Bullet'
// with its bullet numbering, 'Table Grid', the default table style), the
// numbering and settings parts, the footer when it has content, the media
// of inline PNG pictures and the core and application properties. New
// documents are A4 portrait with 2.54 cm margins.
//
// A table without rows is left out of the file (word processors take a
// table without rows for a damaged file).
//
// References returned by add_* stay valid while the container they belong
// to only grows; removing paragraphs (remove_paragraphs) invalidates them.
// Bad arguments raise std::invalid_argument or std::out_of_range, failures
// while saving std::runtime_error.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrivan::docx {

// A length in English Metric Units (914400 per inch), the unit of the file
// format; twips (1/1440 inch) and half-points are derived when written.
class Length {
public:
    constexpr Length() = default;
    static constexpr Length from_emu(std::int64_t emu) { return Length(emu); }
    constexpr std::int64_t emu() const { return emu_; }
    constexpr double inches() const { return emu_ / 914400.0; }
    constexpr double cm() const { return emu_ / 360000.0; }
    constexpr double pt() const { return emu_ / 12700.0; }
    std::int64_t twips() const;  // rounded
    friend constexpr bool operator==(Length, Length) = default;
    friend constexpr auto operator<=>(Length, Length) = default;
    friend constexpr Length operator+(Length a, Length b) { return Length(a.emu_ + b.emu_); }
    friend constexpr Length operator-(Length a, Length b) { return Length(a.emu_ - b.emu_); }

private:
    constexpr explicit Length(std::int64_t emu) : emu_(emu) {}
    std::int64_t emu_ = 0;
};

// Conversions truncate to a whole EMU.
Length inches(double value);
Length cm(double value);
Length mm(double value);
Length pt(double value);
Length twips(std::int64_t value);

enum class Alignment { Left, Center, Right, Justify };

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    std::string hex() const;  // "C80000"
    friend bool operator==(const Color&, const Color&) = default;
};

// Character format; an empty optional leaves the style's value.
struct Font {
    std::optional<std::string> name;
    std::optional<Length> size;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<Color> color;
};

struct LineSpacing {
    enum class Rule { Multiple, Exact, AtLeast };
    Rule rule = Rule::Multiple;
    double multiple = 1.0;  // for Rule::Multiple
    Length height;          // for Rule::Exact and Rule::AtLeast
    static LineSpacing single() { return {}; }
    static LineSpacing exactly(Length h) { return {Rule::Exact, 1.0, h}; }
    static LineSpacing at_least(Length h) { return {Rule::AtLeast, 1.0, h}; }
    static LineSpacing lines(double m) { return {Rule::Multiple, m, {}}; }
};

struct ParagraphFormat {
    std::optional<Alignment> alignment;
    std::optional<Length> space_before;
    std::optional<Length> space_after;
    std::optional<LineSpacing> line_spacing;
    std::optional<bool> keep_with_next;
    std::optional<bool> keep_together;
    std::optional<bool> page_break_before;
    std::optional<Length> left_indent;
    std::optional<Length> right_indent;
    std::optional<Length> first_line_indent;  // negative: hanging
};

class ImageStore;

class Run {
public:
    enum class Kind { Text, FieldBegin, FieldInstruction, FieldEnd, PageBreak, Picture };

    Kind kind() const { return kind_; }
    // Text runs: tabs and line breaks in the text are written as such.
    const std::string& text() const { return text_; }
    void set_text(std::string text);
    Font font;

    // A PNG picture in this run, at its own size (at the resolution it
    // states, 72 dpi when none), or scaled to the given width and/or height
    // (the aspect ratio is kept when only one is given).
    void add_picture(std::span<const unsigned char> png, std::optional<Length> width = std::nullopt,
                     std::optional<Length> height = std::nullopt);
    void add_page_break();
    // The picture of a Picture run.
    std::size_t image_index() const { return image_; }
    Length picture_width() const { return cx_; }
    Length picture_height() const { return cy_; }

    // Runs are made by Paragraph (add_run, add_field).
    Run(Kind kind, std::string text, ImageStore* images) : kind_(kind), text_(std::move(text)), images_(images) {}

private:
    Kind kind_;
    std::string text_;
    ImageStore* images_;
    std::size_t image_ = 0;
    Length cx_, cy_;
};

class Paragraph {
public:
    Run& add_run(std::string text = {});
    // A complex field (such as "PAGE" or "NUMPAGES") that the word processor
    // evaluates: a begin mark, the instruction and an end mark, each a run
    // in `font`. Returns the instruction run.
    Run& add_field(std::string code, const Font& font = {});
    std::deque<Run>& runs() { return runs_; }
    const std::deque<Run>& runs() const { return runs_; }
    // The text of the text runs.
    std::string text() const;
    // The style name ("Normal" when empty): "Normal", "List Bullet" or "Footer".
    const std::string& style() const { return style_; }
    void set_style(std::string style);
    ParagraphFormat format;

    explicit Paragraph(ImageStore* images) : images_(images) {}

private:
    std::deque<Run> runs_;
    std::string style_;
    ImageStore* images_;
};

struct Border {
    enum class Style { None, Single, Double, Dashed, Dotted };
    Style style = Style::Single;
    int size = 4;  // eighths of a point
    int space = 0;
    std::optional<Color> color;  // automatic when empty
};

struct CellBorders {
    std::optional<Border> top, left, bottom, right;
};

enum class VerticalAlignment { Top, Center, Bottom };

class Cell {
public:
    // Every cell holds at least one paragraph.
    std::deque<Paragraph>& paragraphs() { return paragraphs_; }
    const std::deque<Paragraph>& paragraphs() const { return paragraphs_; }
    Paragraph& add_paragraph(std::string text = {}, std::string style = {});
    // The text of its paragraphs joined by line breaks.
    std::string text() const;
    // Replaces the content by one paragraph holding one run of `text`.
    void set_text(std::string text);

    std::optional<Length> width;  // the table's column width when empty
    CellBorders borders;
    std::optional<Color> shading;
    std::optional<VerticalAlignment> vertical_alignment;
    bool no_wrap = false;  // the text stays on one line (a label)

    explicit Cell(ImageStore* images);

private:
    friend class Table;
    std::deque<Paragraph> paragraphs_;
    ImageStore* images_;
};

class Row {
public:
    bool cant_split = false;   // the row may not break across pages
    bool repeat_header = false;
    std::optional<Length> height;  // at least this high
    std::size_t size() const { return cells_.size(); }

    // Rows are made by Table.
    Row(std::size_t cols, ImageStore* images);

private:
    friend class Table;
    std::deque<Cell> cells_;
};

class Table {
public:
    Table(std::size_t rows, std::size_t cols, Length width, ImageStore* images);

    std::size_t row_count() const { return rows_.size(); }
    std::size_t column_count() const { return cols_; }
    Row& row(std::size_t r);
    const Row& row(std::size_t r) const;
    // The cell at (r, c); inside a merged region, the region's first cell.
    Cell& cell(std::size_t r, std::size_t c);
    const Cell& cell(std::size_t r, std::size_t c) const;
    Row& add_row();

    // Merges the rectangle from (r0, c0) to (r1, c1), inclusive, into one
    // cell; the text of the other cells moves into the first one. A region
    // may take in earlier regions whole but not cut through one.
    Cell& merge(std::size_t r0, std::size_t c0, std::size_t r1, std::size_t c1);
    struct Region {
        std::size_t r0, c0, r1, c1;
    };
    const std::vector<Region>& merged_regions() const { return merges_; }

    // The style name: empty (the plain default table style) or "Table Grid".
    const std::string& style() const { return style_; }
    void set_style(std::string style);
    std::optional<Alignment> alignment;
    bool autofit = true;  // false: fixed layout with the column widths
    Length column_width(std::size_t c) const;
    void set_column_width(std::size_t c, Length width);

private:
    const Region* region_of(std::size_t r, std::size_t c) const;
    std::size_t cols_;
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<Length> widths_;
    std::vector<Region> merges_;
    std::string style_;
    ImageStore* images_;
};

// A sequence of paragraphs and tables (the body, a footer).
class BlockContainer {
public:
    using Block = std::variant<Paragraph, Table>;

    Paragraph& add_paragraph(std::string text = {}, std::string style = {});
    Table& add_table(std::size_t rows, std::size_t cols, Length width);
    // Paragraphs and tables at this level (not those inside tables).
    std::vector<Paragraph*> paragraphs();
    std::vector<const Paragraph*> paragraphs() const;
    std::vector<Table*> tables();
    std::vector<const Table*> tables() const;
    const std::deque<Block>& blocks() const { return blocks_; }
    std::deque<Block>& blocks() { return blocks_; }
    // Removes the paragraphs at this level; tables stay.
    void remove_paragraphs();
    void clear() { blocks_.clear(); }
    bool empty() const { return blocks_.empty(); }

protected:
    explicit BlockContainer(ImageStore* images) : images_(images) {}
    ImageStore* images_;
    std::deque<Block> blocks_;
};

// The page footer of a section. Pictures are not offered in footers.
class Footer : public BlockContainer {
public:
    Footer() : BlockContainer(nullptr) {}
};

struct Section {
    Length page_width = mm(210);
    Length page_height = mm(297);
    Length left_margin = twips(1440);
    Length right_margin = twips(1440);
    Length top_margin = twips(1440);
    Length bottom_margin = twips(1440);
    Length header_distance = twips(720);
    Length footer_distance = twips(720);
    bool landscape = false;
    Footer footer;
};

struct CoreProperties {
    std::string title, subject, creator = "Ostrivan", keywords, description, last_modified_by = "Ostrivan",
                                     category;
    int revision = 1;
    // The time of saving when empty.
    std::optional<std::chrono::system_clock::time_point> created, modified;
};

class Document : public BlockContainer {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // `style` "" / "Normal" or "List Bullet".
    Paragraph& add_paragraph(std::string text = {}, std::string style = {});
    // A table without style whose columns share the width between the
    // margins (set the style and widths after), or the given width.
    Table& add_table(std::size_t rows, std::size_t cols);
    using BlockContainer::add_table;
    // A new paragraph holding the picture.
    Paragraph& add_picture(std::span<const unsigned char> png, std::optional<Length> width = std::nullopt,
                           std::optional<Length> height = std::nullopt);
    // A paragraph holding a page break.
    Paragraph& add_page_break();

    std::deque<Section>& sections() { return sections_; }
    const std::deque<Section>& sections() const { return sections_; }
    Section& section() { return sections_.front(); }
    // Width between the margins of the section.
    Length usable_width() const;

    CoreProperties core_properties;

    std::vector<unsigned char> save_to_bytes() const;
    // Writes to a temporary file beside `path` that replaces it when complete.
    void save(const std::string& path) const;

    const ImageStore& images() const { return *images_store_; }

private:
    std::unique_ptr<ImageStore> images_store_;
    std::deque<Section> sections_;
};

// The PNG pictures of a document; equal images are stored once.
class ImageStore {
public:
    struct Image {
        std::vector<unsigned char> bytes;
        std::uint32_t width_px, height_px;
        double dpi_x, dpi_y;
    };
    // Checks the PNG header; raises std::invalid_argument for other data.
    std::size_t add(std::span<const unsigned char> png);
    const std::vector<Image>& images() const { return images_; }

private:
    std::vector<Image> images_;
};

}  // namespace ostrivan::docx
