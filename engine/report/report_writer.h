#pragma once
// The report frame of every analysis: one section order written once for
// the PDF and the Word form of a report.
//
// A report (analysis_report.h) writes its sections against ReportWriter.
// PdfReportWriter and WordReportWriter are the only code that draws: a
// section hands over blocks (headings, tables, figures, statements, bullet
// lists, gaps, page rules, notices) and each writer draws them in its
// format. Where the PDF and the Word form of a report differ by design (a
// gap, a page break, a note only one of them carries), the block states the
// difference in place, as a PerFormat value.
//
// Sizes: PDF values are millimetres, Word values points; widths of table
// columns are millimetres of the PDF's usable width, which Word takes as
// ratios of its own usable width.
//
// Tables and figures are numbered from the report's counters: a block with
// a title is captioned "Table {n}. {title}" ("Figure {n}. {caption}"), the
// number taken when the block is drawn. The shared tables of the engine
// (shared_tables.h) number their captions from the same counters.

#include "engine/app_stats_v3.h"
#include "platform/feedback/feedback.h"
#include "platform/plot/picture.h"
#include "platform/table/table.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrivan::engine::report {

enum class Format { Pdf, Word };

// A value that differs between the PDF and the Word form of a report.
template <class T>
struct PerFormat {
    T pdf{};
    T word{};
    PerFormat() = default;
    PerFormat(T both) : pdf(both), word(both) {}  // NOLINT: one value for both forms
    PerFormat(T p, T w) : pdf(std::move(p)), word(std::move(w)) {}
    const T& of(Format f) const { return f == Format::Pdf ? pdf : word; }
};

// Vertical space: `pdf` millimetres (nothing: the height of the last line,
// as a bare line feed) and `word` points (0: no spacer).
struct Gap {
    std::optional<double> pdf = 0.0;
    double word = 0.0;
};
inline Gap gap(std::optional<double> pdf_mm, double word_pt) { return Gap{pdf_mm, word_pt}; }
// The PDF's bare line feed: the height of the line drawn last.
inline constexpr std::nullopt_t last_line = std::nullopt;

// What happens before a block. PDF: nothing; always a new page; the table
// guard (a new page when the position plus 50 mm passes 270 mm); a new page
// when the position lies below `pdf_below_mm`. Word: a page break or not.
struct PageRule {
    enum class Pdf { None, NewPage, TableGuard, Below } pdf = Pdf::None;
    double pdf_below_mm = 0;
    bool word_break = false;
};
inline PageRule pdf_new_page() { return {PageRule::Pdf::NewPage, 0, false}; }
inline PageRule table_guard() { return {PageRule::Pdf::TableGuard, 0, false}; }
inline PageRule new_page_below(double mm) { return {PageRule::Pdf::Below, mm, false}; }

// Font of a text in both forms (Helvetica in the PDF, Arial in Word).
struct TextStyle {
    bool bold = false;
    bool italic = false;
    double size = 9;
};

// A note kept with its table, in italic 8 pt. PDF: a one-line cell or a
// wrapped text of `pdf_line_mm` lines, raised by `pdf_raise_mm` first (to
// close up on the table), then `pdf_after`. Word: a right-aligned note, or
// the standard note (each line its own paragraph) after a 6 pt spacer.
// An empty text in one form leaves the note out of that form.
struct Note {
    PerFormat<std::string> text;
    std::string align = "L";  // "L" or "R"
    bool pdf_wrap = false;
    double pdf_line_mm = 5;
    double pdf_raise_mm = 0;
    std::optional<double> pdf_after = 0.0;
};

// A table. Cells are formatted text (numbers of the `decimals` columns print
// with five decimals, missing cells "NaN"). With a title: the caption
// "Table {n}{separator}{title}" in bold 9 pt, then the unit line (regular,
// right-aligned) when there is one.
struct TableBlock {
    table::Table cells;
    std::string title;
    std::vector<double> widths;          // mm of the usable width; empty: equal shares
    std::vector<std::string> aligns;     // "L", "C", "R" per column ("C" where missing)
    std::vector<std::string> decimals;
    std::string unit_line;
    std::vector<Note> notes;
    std::vector<double> word_widths;     // Word's own ratios where they differ by design

    // Layout; the defaults keep the title with its table (PDF: a new page
    // when title and table would start within 50 mm of 270 mm; Word: caption
    // and unit line kept with the table), 5 pt under the caption block in
    // Word and 6 pt after the table.
    PageRule page{PageRule::Pdf::None, 0, false};
    bool pdf_keep_title = true;               // the title guard above
    PerFormat<std::string> separator{". "};  // between the number and the title
    double pdf_title_line_mm = 6;             // after the caption
    double word_after_title_pt = 0;           // spacer between caption and unit line (0: none)
    PerFormat<double> unit_size{9, 8};
    double pdf_unit_line_mm = 5;              // line feed after the unit line (pdf)
    double word_after_caption_pt = 5;         // spacer under caption and unit line (0: none)
    bool pdf_bold_header = false;
    bool pdf_guard_rows = true;               // the table guard again right before the rows
    // Word: the table's last row and its notes are kept with what follows
    // them (the last note line excepted), so that a short table and its
    // notes never part across a page break.
    bool word_keep_notes_with_table = false;
    Gap after_table = gap(0.0, 0.0);          // before the notes
    Gap after = gap(0.0, 6.0);
};

// A figure: the picture (rendered pixels, or PNG bytes) and its caption "Figure {n}. {caption}" (a
// caption without text is drawn without number). PDF: `pdf_width_mm` wide
// and `pdf_height_mm` high (0: from the image's aspect), centred on the
// page, on a new page when it does not fit below the position; the caption
// `pdf_caption_gap_mm` under the image in regular 9 pt. Word: the picture
// `word_width_in` wide, centred, the caption a centred 9 pt paragraph.
struct FigureBlock {
    plot::Picture png;  // the PDF embeds its pixels, Word its PNG
    std::string caption;
    PerFormat<std::string> caption_tail;      // appended to the caption (a closing blank)
    PageRule page{PageRule::Pdf::None, 0, false};
    double pdf_width_mm = 125;
    double pdf_height_mm = 90;
    double pdf_fit_to_mm = 280;               // new page when position + height + room passes it
    double pdf_fit_room_mm = 15;
    double pdf_caption_gap_mm = 3;
    double pdf_caption_line_mm = 4;
    bool caption_bold = false;
    double word_width_in = 5.0;
    Gap after = gap(8.0, 8.0);
};

// A statement in the report body (why a section has no result, a method
// line). PDF: a wrapped text over the usable width (or one line of
// `pdf_line_mm`), Word: one paragraph. An empty text in a form leaves it out
// of that form.
struct TextBlock {
    PerFormat<std::string> text;
    PerFormat<TextStyle> style;
    std::string align = "L";
    bool pdf_wrap = true;
    double pdf_line_mm = 5;
    Gap after = gap(3.0, 8.0);
    // Word: the paragraph (and its spacer) stays on the page of what follows.
    bool word_keep_with_next = false;
};

// A row of figures side by side under one caption (PDF: "{label} {n}.
// {caption}" in bold 9 pt above the images, left-aligned over the usable
// width; Word: the pictures one after the other, the caption above them).
// PDF: each image `pdf_width_mm` x `pdf_height_mm`, the first at the left
// margin, each next `pdf_step_mm` further right, their tops on one line;
// caption and images go to a new page together when they do not fit below
// the position. Images without bytes are left out; nothing is drawn (and
// no number taken) without any.
struct FigureRowBlock {
    std::vector<plot::Picture> images;
    std::string caption;
    std::string label = "Figure";              // "Fig." where a report says so
    double pdf_caption_line_mm = 6;            // the caption's cell height
    double pdf_caption_gap_mm = 7;             // from the caption's top to the images
    double pdf_width_mm = 85;
    double pdf_height_mm = 62;
    double pdf_step_mm = 90;
    double pdf_after_mm = 70;                  // from the images' tops to what follows
    double word_width_in = 3.0;
    Gap after = gap(0.0, 8.0);                 // PDF: beyond pdf_after_mm
};

// How the PDF page header sets the report title and the report date.
enum class PdfHeaderLayout {
    TitleAboveDate,  // the title, then the date right-aligned on the next line
    OneLine,         // title and date on one line (PDF_Table_Generater::header_one_line)
};

// The study block at the top of the first page: the title line, the
// method line (none when empty) and rows of two label/value pairs. Long
// values are set smaller in the PDF so that they stay inside their cell.
struct StudyBlock {
    std::string title;
    bool pdf_title_bold = true;  // Word: always regular
    std::string title_label = "Study Title: ";
    double pdf_title_label_mm = 20;  // of the 170 mm line (Word: word_title_shares)
    std::string method;              // no method line when empty
    struct Pair {
        std::string label;
        std::string value;
    };
    std::vector<std::pair<Pair, Pair>> rows;

    // A family's geometry: the label of the method line, the Word column
    // shares of the title row, the method row and the label/value rows
    // (percent of the text width), and the PDF space below the block.
    PerFormat<std::string> method_label{"Analysis Method:"};
    std::vector<double> word_title_shares{20, 80};
    std::vector<double> word_method_shares{25, 75};
    std::vector<double> word_row_shares{25, 25, 25, 25};
    double pdf_after_mm = 10;
};

class ReportWriter {
public:
    ReportWriter(ReportNumbering& numbers, Statis& stats, Feedback& feedback)
        : numbers_(numbers), stats_(stats), feedback_(feedback)
    {
    }
    virtual ~ReportWriter() = default;
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    virtual Format format() const = 0;
    bool is_pdf() const { return format() == Format::Pdf; }
    bool is_word() const { return format() == Format::Word; }

    // A bold 10 pt heading kept with what follows.
    virtual void heading(const std::string& text) = 0;
    // Returns the number the table took (0 without a title).
    virtual int table(const TableBlock& table) = 0;
    // Nothing (and no number) without an image; throws std::invalid_argument
    // when PNG bytes are no PNG image. Returns the number the figure took.
    virtual int figure(const FigureBlock& figure) = 0;
    // A figure in the frame's plain look: 150 mm wide at the image's aspect
    // (5 inches in Word), the caption bold under it.
    int figure(const std::optional<plot::Picture>& png, const std::string& caption)
    {
        return png ? figure(plain_figure(*png, caption)) : 0;
    }
    static FigureBlock plain_figure(const plot::Picture& png, const std::string& caption);
    // Returns the number the row took (0 when it drew nothing); throws
    // std::invalid_argument when some bytes are no PNG image.
    virtual int figure_row(const FigureRowBlock& row) = 0;
    virtual void text(const TextBlock& text) = 0;
    // A titled list with dash bullets (PDF) or bulleted paragraphs (Word).
    virtual void bullets(const std::string& title, const std::vector<std::string>& items) = 0;
    // Italic 8 pt text, each line a line of its own.
    virtual void note(const std::string& text) = 0;
    virtual void gap(const Gap& amount) = 0;
    virtual void page_break(const PageRule& rule) = 0;

    // A notice for the user (a warning that the data call for care); the
    // texts may differ between the forms.
    void notice(MessageKind kind, const PerFormat<std::string>& title, const PerFormat<std::string>& text)
    {
        feedback_.notice(kind, title.of(format()), text.of(format()));
    }
    Feedback& feedback() { return feedback_; }

    // The report's counters, for captions a section composes itself.
    int next_table_number() { return numbers_.get_next_table_num(); }
    int next_figure_number() { return numbers_.get_next_figure_num(); }

    // The report's facade (engine, graphs, generators).
    Statis& stats() { return stats_; }
    // The document under the writer, for the shared tables of the engine
    // (shared_tables.h): the PDF writer of a PDF report, the bound Word
    // generator of a Word report; null in the other form.
    virtual pdf::PdfDocument* pdf() { return nullptr; }
    virtual Word_Table_Generator* word() { return nullptr; }
    // The facade's view of the document (Statis::dispatch).
    virtual ReportTarget& target() = 0;

    // Frame elements, written by Analysis_Report.
    virtual void study_block(const StudyBlock& block) = 0;
    // The analyst line: PDF 30 mm above the bottom edge of the last page
    // (on a new page when the content reaches that low), starting
    // `pdf_x_mm` from the left edge; Word a signature row after the content.
    virtual void analyst_line(const std::string& name, double pdf_x_mm) = 0;

protected:
    ReportNumbering& numbers_;
    Statis& stats_;
    Feedback& feedback_;
};

// The PDF form. Owns its document until it is taken.
class PdfReportWriter final : public ReportWriter {
public:
    PdfReportWriter(ReportNumbering& numbers, Statis& stats, Feedback& feedback);
    ~PdfReportWriter() override;

    using ReportWriter::figure;
    Format format() const override { return Format::Pdf; }
    void heading(const std::string& text) override;
    int table(const TableBlock& table) override;
    int figure(const FigureBlock& figure) override;
    int figure_row(const FigureRowBlock& row) override;
    void text(const TextBlock& text) override;
    void bullets(const std::string& title, const std::vector<std::string>& items) override;
    void note(const std::string& text) override;
    void gap(const Gap& amount) override;
    void page_break(const PageRule& rule) override;
    pdf::PdfDocument* pdf() override;
    ReportTarget& target() override;
    void study_block(const StudyBlock& block) override;
    void analyst_line(const std::string& name, double pdf_x_mm) override;

    // Page header and footer on every page, then the first page.
    void begin(const std::string& title, const table::Table* study_info,
               PdfHeaderLayout layout = PdfHeaderLayout::TitleAboveDate);
    std::unique_ptr<ReportPdfDocument> take_document();

private:
    class Document;
    void apply(const PageRule& rule);
    ReportPdfDocument& doc();
    std::unique_ptr<Document> doc_;
};

// The Word form: a new document with 2 cm margins bound to the facade (and
// unbound when the document is taken).
class WordReportWriter final : public ReportWriter {
public:
    WordReportWriter(ReportNumbering& numbers, Statis& stats, Feedback& feedback);
    ~WordReportWriter() override;

    using ReportWriter::figure;
    Format format() const override { return Format::Word; }
    void heading(const std::string& text) override;
    int table(const TableBlock& table) override;
    int figure(const FigureBlock& figure) override;
    int figure_row(const FigureRowBlock& row) override;
    void text(const TextBlock& text) override;
    void bullets(const std::string& title, const std::vector<std::string>& items) override;
    void note(const std::string& text) override;
    void gap(const Gap& amount) override;
    void page_break(const PageRule& rule) override;
    Word_Table_Generator* word() override;
    ReportTarget& target() override;
    void study_block(const StudyBlock& block) override;
    void analyst_line(const std::string& name, double pdf_x_mm) override;

    // The title block and the page footer (the PDF's header layout does not
    // apply to Word's title block).
    void begin(const std::string& title, const table::Table* study_info,
               PdfHeaderLayout layout = PdfHeaderLayout::TitleAboveDate);
    std::unique_ptr<docx::Document> take_document();

private:
    struct Target;
    Word_Table_Generator& gen();
    std::unique_ptr<docx::Document> doc_;
    std::unique_ptr<Target> target_;
};

// Width and height in pixels from a PNG header; nothing when the bytes are
// no PNG.
std::optional<std::pair<int, int>> png_size(std::span<const unsigned char> png);

}  // namespace ostrivan::engine::report
