/*
 * Builds one analysis report as a PDF or a Word document from the same sequence of steps.
 * Analysis_Report::render makes sure the results are computed, restarts the numbering and drives a
 * ReportRenderer through header, study block, sections and analyst line. The two renderers turn
 * those calls into page drawing or Word paragraphs, sharing the report's Statis object and its
 * table and figure counters. The finished document is then moved out of the renderer, which can't
 * draw after that. create_pdf and create_word wrap this, turn a rendering exception into a message
 * and a false result, and pass the document on for saving.
 */
#include "engine/app_report_base.h"

#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <variant>
#include <stdexcept>
#include <string_view>

namespace ostrivan::engine {

namespace {

std::shared_ptr<spdlog::logger> log()
{
    static auto logger = setup_module_logger("app_report_base", "app_report_base.log");
    return logger;
}

// Lowest y (mm from the top edge) at which a table may start on a page: the
// page guard of the table generator breaks beyond 270 - 50.
constexpr double table_guard_limit = 270.0 - 50.0;

// A view of the array's own memory, not a copy, so the QByteArray must outlive the span and stay
// unchanged while it is used.
std::span<const unsigned char> bytes_of(const QByteArray& a)
{
    return {reinterpret_cast<const unsigned char*>(a.constData()), static_cast<std::size_t>(a.size())};
}

// A single-line cell whose text is set smaller (down to 6 pt) when it is
// wider than the cell, so a long study entry stays inside its box.
void fitted_cell(pdf::PdfDocument& d, double w, double h, const std::string& text, std::string_view border,
                 int ln, std::string_view align)
{
    // Kept so that the shrunken size applies to this one cell. For example, at 9 pt a text 70 mm
    // wide in a 60 mm cell has 58 mm of room: 9 * 58 / 70 is 7.457, cut down to 7.4 pt. Cutting
    // instead of rounding keeps the result from coming out slightly too wide.
    const double size = d.font_size();
    const double room = w - 2.0;  // 1 mm cell margin on either side
    const double width = text.empty() ? 0.0 : d.get_string_width(text);
    if (width > room && room > 0)
        d.set_font_size(std::max(6.0, std::floor(size * room / width * 10) / 10));
    d.cell(w, h, text, border, ln, align);
    d.set_font_size(size);
}

}  // namespace

// ------------------------------------------------------------ study record

std::string StudyRecord::value(const std::string& column) const
{
    // A study without a record or without rows gives empty text, so callers can ask for any column
    // without checking first. Only the first row is ever read.
    if (!record_ || record_->row_count() == 0)
        return {};
    auto pos = record_->find_column(column);
    // An unknown column name also gives empty text and raises no error, so a misspelt name shows
    // up only as a blank in the report.
    if (!pos)
        return {};
    const table::Cell& c = record_->at(0, *pos);
    // A real NaN counts as missing, which keeps it from being printed as a value.
    if (c.is_missing() || (c.is_real() && std::isnan(c.as_real())))
        return {};
    return c.display_text();
}

// Collects the texts of the study block once, so that both renderers show the same content.
// Entries missing from the record arrive as empty strings.
StudyBlockValues study_block_values(const StudyRecord& study, const std::string& method_label,
                                    const std::string& header_name, bool title_bold)
{
    StudyBlockValues v;
    v.title = study.value("species") + " " + study.value("test_title") + " Test";
    // The header name is added in brackets only when there is one, so "Method" and "Weight" give
    // "Method (Weight)", while an empty name leaves "Method" without empty brackets.
    v.method = header_name.empty() ? method_label : method_label + " (" + header_name + ")";
    v.study = study.value("study");
    v.material = study.value("material");
    v.species = study.value("species");
    v.media = study.value("media");
    v.title_bold = title_bold;
    return v;
}

// Reads width and height straight from the start of the file without decoding the image. It
// returns nullopt for anything that isn't plausibly a PNG; the rest of the file is not examined.
std::optional<std::pair<int, int>> png_size(std::span<const unsigned char> png)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the signature (8), the length and type of the first chunk (8), and width and
    // height (4 each). The length is tested first, so the comparison and the reads below stay
    // inside the data.
    if (png.size() < 24 || !std::equal(signature, signature + 8, png.begin()))
        return std::nullopt;
    // PNG stores numbers with the highest byte first: 00 00 02 80 gives 2 * 256 + 128 = 640. Each
    // byte is widened to 32 bits unsigned before the shift, as shifting a large byte into the sign
    // bit of an int would be wrong.
    auto be32 = [&](std::size_t at) {
        return (static_cast<std::uint32_t>(png[at]) << 24) | (static_cast<std::uint32_t>(png[at + 1]) << 16) |
               (static_cast<std::uint32_t>(png[at + 2]) << 8) | static_cast<std::uint32_t>(png[at + 3]);
    };
    const std::uint32_t w = be32(16);
    const std::uint32_t h = be32(20);
    // Zero is refused because the PDF renderer divides by the width. The upper limit of 1048576
    // per side also ensures that both values fit into an int.
    if (w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(w), static_cast<int>(h));
}

Statis& ReportRenderer::stats()
{
    // The object belongs to the report, not to the renderer, so settings and results in it are
    // shared by successive renderings.
    return report_.stats();
}

// ------------------------------------------------------------ report base

Analysis_Report::Analysis_Report(StudyRecord study, std::optional<table::Table> data, std::string header_name,
                                 Options options)
    : study_(std::move(study)),
      data_(std::move(data)),
      header_name_(std::move(header_name)),
      options_(std::move(options)),
      stats_(data_)
{
}

Analysis_Report::~Analysis_Report() = default;

// Runs compute at most once successfully, so a PDF and a Word file made from one report use the
// same results. The flag is set only afterwards: if compute throws, the next call tries again.
void Analysis_Report::ensure_computed()
{
    if (!computed_) {
        compute();
        computed_ = true;
    }
}

// Fixes the order of the parts for both formats. The renderer's begin has to come first, since it
// sets up the header and footer and, for PDF, the first page.
void Analysis_Report::render(ReportRenderer& out)
{
    ensure_computed();
    // Both counters restart for every rendering, so the second document made from the same report
    // also begins with Table 1 and Figure 1.
    tables_ = 0;
    figures_ = 0;
    out.begin(options_.report_title, study_.table());
    // An empty method label leaves out the whole study block, not just its method row.
    if (!options_.method_label.empty())
        out.study_block(study_block_values(study_, options_.method_label, header_name_, options_.study_title_bold));
    write_sections(out);
    if (options_.analyst_line)
        out.analyst_line(study_.value("analyst"));
}

// The renderer lives only during this call; the document is moved out and belongs to the caller.
// It still refers to this report for its numbering, so the report must exist whenever a further
// number is requested.
std::unique_ptr<ReportPdfDocument> Analysis_Report::render_pdf()
{
    PdfReportRenderer out(*this);
    render(out);
    return out.take_document();
}

std::unique_ptr<docx::Document> Analysis_Report::render_word()
{
    WordReportRenderer out(*this);
    render(out);
    return out.take_document();
}

// Rendering happens completely in memory before the path is used. If it throws, the function
// returns without reaching output_pdf, which is why the message can say that an earlier report was
// not replaced.
bool Analysis_Report::create_pdf(const std::filesystem::path& path)
{
    std::unique_ptr<ReportPdfDocument> doc;
    try {
        doc = render_pdf();
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Report Generation Failed for {}: {}", header_name_, e.what());
        show_error("Report Error", QString("An error occurred during report generation for %1:\n%2\n\n"
                                           "Any previously generated report has NOT been replaced.")
                                       .arg(QString::fromStdString(header_name_), QString::fromUtf8(e.what())));
        return false;
    }
    PdfDocumentReport report(*doc);
    return output_pdf(report, path);
}

bool Analysis_Report::create_word(const std::filesystem::path& path)
{
    std::unique_ptr<docx::Document> doc;
    try {
        doc = render_word();
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Word Report Generation Failed: {}", e.what());
        show_error("Report Error", QString("An error occurred: %1\n\n"
                                           "Any previously generated report has NOT been replaced.")
                                       .arg(QString::fromUtf8(e.what())));
        return false;
    }
    // output_word tells the user itself only when the earlier report is
    // held open; every other failure is ours to report.
    std::error_code ec;
    // Tested before output_word, while the earlier file is still as the user left it. Opening in
    // append mode does not empty the file, so the probe leaves its content alone. The form of
    // exists that takes an error code reports trouble as false instead of throwing.
    const bool held_open = std::filesystem::exists(path, ec) &&
                           !std::ofstream(path, std::ios::binary | std::ios::app).is_open();
    DocxDocumentReport report(*doc);
    if (output_word(report, path))
        return true;
    if (!held_open)
        show_error("Report Error", QString("The Word report could not be saved to %1.\n\n"
                                           "Any previously generated report has NOT been replaced.")
                                       .arg(QString::fromStdString(path.string())));
    return false;
}

// ------------------------------------------------------------ PDF renderer

// The report's PDF document: its table and figure numbers are the report's.
class PdfReportRenderer::Document final : public ReportPdfDocument, public ReportTarget {
public:
    explicit Document(Analysis_Report& report) : report_(report) {}
    int get_next_table_num() override { return report_.get_next_table_num(); }
    int get_next_figure_num() override { return report_.get_next_figure_num(); }
    // Gives code that knows only the ReportTarget interface access to the PDF drawing calls. The
    // Word target overrides word_document in the same way.
    pdf::PdfDocument* pdf_document() override { return this; }

private:
    // A reference, not a copy, so that tables numbered through the document and through the
    // renderer draw on one sequence.
    Analysis_Report& report_;
};

PdfReportRenderer::PdfReportRenderer(Analysis_Report& report)
    : ReportRenderer(report), doc_(std::make_unique<Document>(report))
{
}

PdfReportRenderer::~PdfReportRenderer() = default;

ReportTarget& PdfReportRenderer::target()
{
    return *doc_;
}

// Returns null once the document has been taken, whereas document() throws. Callers that keep the
// renderer must be ready for that.
pdf::PdfDocument* PdfReportRenderer::pdf()
{
    return doc_.get();
}

// The drawing methods below get their document through this check, so a call after take_document
// ends in a clear exception and not in a null dereference.
ReportPdfDocument& PdfReportRenderer::document()
{
    if (!doc_)
        throw std::logic_error("The PDF document has been handed over already.");
    return *doc_;
}

std::unique_ptr<ReportPdfDocument> PdfReportRenderer::take_document()
{
    return std::move(doc_);
}

void PdfReportRenderer::begin(const std::string& report_title, const table::Table* study_info)
{
    // The callbacks keep their own generator and study record: the footer of
    // the last page is drawn when the document is written, which may be
    // after the report object is gone.
    auto generator = std::make_shared<PDF_Table_Generater>(stats().table);
    // A full copy of the study table, owned by the footer callback. Without study information the
    // pointer stays null and is passed to the footer as null.
    auto study = study_info ? std::make_shared<table::Table>(*study_info) : nullptr;
    ReportPdfDocument& d = document();
    d.set_header_callback([generator, report_title](pdf::PdfDocument& p) { generator->header(p, report_title); });
    d.set_footer_callback([generator, study](pdf::PdfDocument& p) { generator->footer(p, study.get()); });
    // The page is added only after both callbacks are set, so that the first page gets its header
    // too.
    d.add_page();
}

// Each row is 170 mm wide: 20 + 150, 30 + 140, and twice 25 + 60 + 25 + 60. Changing one width
// means adjusting its neighbour, or the right edges no longer line up. Values go through
// fitted_cell, which shrinks long entries; the labels have fixed text and use plain cells.
void PdfReportRenderer::study_block(const StudyBlockValues& v)
{
    ReportPdfDocument& d = document();
    d.set_line_width(0.2);
    d.set_x(d.left_margin());
    d.set_font("Helvetica", "B", 9);
    d.cell(20, 6, "Study Title: ", "LTB", 0, "L");
    d.set_font("Helvetica", v.title_bold ? "B" : "", 9);
    fitted_cell(d, 150, 6, v.title, "RTB", 0, "L");
    // The cells are 6 mm high, so moving down 7 mm leaves a 1 mm gap between the boxes.
    d.ln(7);
    d.set_font("Helvetica", "B", 9);
    d.cell(30, 6, "Analysis Method:", "LTB", 0, "C");
    d.set_font("Helvetica", "", 9);
    fitted_cell(d, 140, 6, v.method, "RTB", 0, "L");
    d.ln(7);
    d.set_font("Helvetica", "B", 9);
    d.cell(25, 5, "Study No.:", "LTB", 0, "L");
    d.set_font("Helvetica", "", 9);
    fitted_cell(d, 60, 5, v.study, "TB", 0, "L");
    d.set_font("Helvetica", "B", 9);
    d.cell(25, 5, "Test Material:", "TB", 0, "L");
    d.set_font("Helvetica", "", 9);
    fitted_cell(d, 60, 5, v.material, "TBR", 1, "L");
    d.set_font("Helvetica", "B", 9);
    d.cell(25, 5, "Test Species:", "LB", 0, "L");
    d.set_font("Helvetica", "", 9);
    fitted_cell(d, 60, 5, v.species, "B", 0, "L");
    d.set_font("Helvetica", "B", 9);
    d.cell(25, 5, "Test Medium:", "B", 0, "L");
    d.set_font("Helvetica", "", 9);
    fitted_cell(d, 60, 5, v.media, "BR", 0, "L");
    d.ln(10);
}

// Before drawing, 22 mm must be free above the page break: 7 for the heading itself and 15 for the
// beginning of what follows it.
void PdfReportRenderer::section_heading(const std::string& text)
{
    ReportPdfDocument& d = document();
    // A heading never stands alone at the foot of a page.
    if (d.get_y() + 7 + 15 > d.page_break_trigger())
        d.add_page();
    d.set_font("Helvetica", "B", 10);
    d.cell(0, 7, text, "", 1, "L");
}

// Returns the number given to the table, or 0 when it has no title. An untitled table takes no
// number from the report, so the numbering stays without gaps.
int PdfReportRenderer::table(const ReportTable& t)
{
    ReportPdfDocument& d = document();
    const double aw = stats().table._get_aw(d);
    const double title_h = (t.title.empty() ? 0.0 : 6.0) + (t.unit_line.empty() ? 0.0 : 5.0);
    // The page guard for the title and the table together: the generator's
    // own guard comes after the title and would leave it alone at the foot
    // of the page.
    if (title_h > 0 && d.get_y() + title_h > table_guard_limit)
        d.add_page();
    int number = 0;
    if (!t.title.empty()) {
        number = report_.get_next_table_num();
        d.set_font("Helvetica", "B", 9);
        d.cell(aw, 6, "Table " + std::to_string(number) + ". " + t.title, "", 0, "L");
        d.ln(6);
    }
    if (!t.unit_line.empty()) {
        d.set_font("Helvetica", "", 9);
        d.cell(aw, 5, t.unit_line, "", 1, "R");
    }
    // Empty widths are passed on as nullopt, meaning that none were specified, and not as a list
    // with zero columns.
    std::optional<std::vector<double>> widths;
    if (!t.widths.empty())
        widths = t.widths;
    stats().table.pdf_draw_table(d, t.data, widths, t.aligns, t.decimals);
    return number;
}

void PdfReportRenderer::bullet_list(const std::string& title, const std::vector<std::string>& items)
{
    ReportPdfDocument& d = document();
    d.set_font("Helvetica", "", 8);
    stats().table._bullet_list(d, title, items);
}

// Empty text draws nothing and adds no gap, so sections can pass an optional note without testing
// it.
void PdfReportRenderer::note(const std::string& text)
{
    if (text.empty())
        return;
    ReportPdfDocument& d = document();
    d.set_font("Helvetica", "I", 8);
    d.multi_cell(0, 4, text, "", "J");
    d.ln(2);
}

// A figure that is absent or empty is skipped and returns 0 without using up a number. Data that
// is present but isn't a PNG throws, which makes create_pdf give up the whole report.
int PdfReportRenderer::figure(const std::optional<QByteArray>& png, const std::string& caption)
{
    if (!png || png->isEmpty())
        return 0;
    const auto bytes = bytes_of(*png);
    const auto size = png_size(bytes);
    if (!size)
        throw std::invalid_argument("The figure \"" + caption + "\" is not a PNG image.");
    ReportPdfDocument& d = document();
    const double aw = stats().table._get_aw(d);
    const double w = std::min(figure_width_mm, aw);
    // Keeps the proportions of the image: 1200 by 800 pixels drawn 150 mm wide become 150 * 800 /
    // 1200 = 100 mm high.
    const double h = w * size->second / size->first;
    // The caption needs 6 mm plus the 2 mm between it and the image. It is included in the page
    // check so that the two stay together.
    const double caption_h = 8;
    if (d.get_y() + h + caption_h > d.page_break_trigger())
        d.add_page();
    // Read after the possible page break; a value taken earlier would place the image at the old
    // height on the new page.
    const double y = d.get_y();
    d.image_png(bytes, d.left_margin() + (aw - w) / 2, y, w, h);
    d.set_y(y + h + 2);
    const int number = report_.get_next_figure_num();
    d.set_font("Helvetica", "B", 9);
    d.cell(aw, 6, "Figure " + std::to_string(number) + ". " + caption, "", 1, "C");
    d.ln(2);
    return number;
}

void PdfReportRenderer::spacer(double mm)
{
    document().ln(mm);
}

void PdfReportRenderer::new_page()
{
    document().add_page();
}

// Has to be the last drawing step, as it jumps to a fixed height near the foot of the page
// regardless of where the content ended.
void PdfReportRenderer::analyst_line(const std::string& analyst_name)
{
    ReportPdfDocument& d = document();
    // The line stands 30 mm above the bottom edge of the last page; when the
    // content already reaches that low it goes onto a page of its own rather
    // than over the content.
    const double line_top = d.page_height() - 30;
    if (d.get_y() > line_top)
        d.add_page();
    d.set_y(line_top);
    // The horizontal position is set after the vertical one, so it holds even if moving to a new
    // line height returns x to the margin.
    d.set_x(report_.options().analyst_x_mm);
    d.set_font("Helvetica", "B", 9);
    d.cell(25, 7, "Analyst:", "", 0, "R");
    d.set_font("Helvetica", "", 9);
    d.cell(50, 7, analyst_name, "B", 0, "C");
}

// ------------------------------------------------------------ Word renderer

struct WordReportRenderer::Target final : ReportTarget {
    // Not owned: the renderer's doc_ keeps the document alive, and take_document sets this back to
    // null when it gives the document away.
    docx::Document* doc = nullptr;
    docx::Document* word_document() override { return doc; }
};

WordReportRenderer::WordReportRenderer(Analysis_Report& report)
    : ReportRenderer(report), doc_(std::make_unique<docx::Document>()), target_(std::make_unique<Target>())
{
    // The margins are set before anything is written, so the content is laid out for 2 cm on all
    // four sides from the start.
    for (auto& section : doc_->sections()) {
        section.top_margin = docx::cm(2.0);
        section.bottom_margin = docx::cm(2.0);
        section.left_margin = docx::cm(2.0);
        section.right_margin = docx::cm(2.0);
    }
    target_->doc = doc_.get();
    // Connects the report's Statis object to this document, so the word_ calls below write into
    // it. As the report has just one such object, two Word renderers must not be in use for it at
    // the same time.
    stats().set_word_document(*doc_, &report_);
}

WordReportRenderer::~WordReportRenderer() = default;

ReportTarget& WordReportRenderer::target()
{
    return *target_;
}

docx::Document* WordReportRenderer::word()
{
    return doc_.get();
}

// After this the renderer can't draw any more: word_table is gone and doc_ is null, and table,
// bullet_list and new_page use them without a check.
std::unique_ptr<docx::Document> WordReportRenderer::take_document()
{
    // The facade must not keep writing into a document it no longer owns.
    stats().word_table.reset();
    target_->doc = nullptr;
    return std::move(doc_);
}

void WordReportRenderer::begin(const std::string& report_title, const table::Table* study_info)
{
    stats().word_header(report_title);
    stats().word_footer(study_info);
}

// Follows the PDF layout with three separate tables. The column widths are shares that add up to
// 100 in each: 20 + 80, 25 + 75 and four times 25.
void WordReportRenderer::study_block(const StudyBlockValues& v)
{
    using Row = std::vector<std::variant<std::string, InfoCell>>;
    auto label = [](const std::string& s) { return InfoCell{s, true, "L"}; };
    auto value = [](const std::string& s) { return InfoCell{s, false, "L"}; };
    Statis& s = stats();
    s.word_draw_info_table({Row{label("Study Title: "), value(v.title)}}, {20, 80});
    s.word_add_spacer(2);
    s.word_draw_info_table({Row{label("Analysis Method:"), value(v.method)}}, {25, 75});
    s.word_add_spacer(2);
    s.word_draw_info_table({Row{label("Study No.:"), value(v.study), label("Test Material:"), value(v.material)},
                            Row{label("Test Species:"), value(v.species), label("Test Medium:"), value(v.media)}},
                           {25, 25, 25, 25});
    s.word_add_spacer(12);
}

void WordReportRenderer::section_heading(const std::string& text)
{
    // Word decides on page breaks itself, so there is no position to test as in the PDF. The
    // heading is tied to the next paragraph instead, provided a paragraph was returned.
    if (docx::Paragraph* p = stats().word_add_paragraph(text, true, false, "L", 10))
        p->format.keep_with_next = true;
}

// Follows the same numbering rule as the PDF version: a number is taken only for a titled table,
// otherwise 0 is returned. This keeps table numbers equal in both formats.
int WordReportRenderer::table(const ReportTable& t)
{
    Statis& s = stats();
    int number = 0;
    if (!t.title.empty()) {
        number = report_.get_next_table_num();
        s.word_table->_add_table_caption("Table " + std::to_string(number) + ". " + t.title);
    }
    if (!t.unit_line.empty()) {
        if (docx::Paragraph* p = s.word_add_paragraph(t.unit_line, false, false, "R", 8))
            p->format.keep_with_next = true;
    }
    // The small gap separates the table from a caption or unit line; a table with neither starts
    // directly.
    if (!t.title.empty() || !t.unit_line.empty())
        s.word_add_spacer(5);
    s.word_draw_table(t.data, t.widths, t.aligns, t.decimals);
    s.word_add_spacer(6);
    return number;
}

void WordReportRenderer::bullet_list(const std::string& title, const std::vector<std::string>& items)
{
    stats().word_table->_bullet_list(title, items);
}

void WordReportRenderer::note(const std::string& text)
{
    stats().word_add_standard_note(text);
}

int WordReportRenderer::figure(const std::optional<QByteArray>& png, const std::string& caption)
{
    if (!png || png->isEmpty())
        return 0;
    const auto bytes = bytes_of(*png);
    // The size serves only as a check that the data is a PNG. Only a width is passed to
    // word_add_picture, so no height is worked out here.
    if (!png_size(bytes))
        throw std::invalid_argument("The figure \"" + caption + "\" is not a PNG image.");
    Statis& s = stats();
    docx::Paragraph* picture = s.word_add_picture(bytes, figure_width_in);
    if (picture)
        picture->format.keep_with_next = true;
    // Taken after the picture has been added, so an exception on the way does not use up a number.
    const int number = report_.get_next_figure_num();
    s.word_add_paragraph("Figure " + std::to_string(number) + ". " + caption, true, false, "C", 9);
    s.word_add_spacer(6);
    return number;
}

void WordReportRenderer::spacer(double mm)
{
    // Callers give millimetres for both formats, while Word spacing is in points, 72 to the inch
    // of 25.4 mm. A spacer of 10 mm becomes about 28.3 points.
    stats().word_add_spacer(mm * 72.0 / 25.4);
}

void WordReportRenderer::new_page()
{
    doc_->add_page_break();
}

void WordReportRenderer::analyst_line(const std::string& analyst_name)
{
    stats().add_analyst_signature(analyst_name);
}

}  // namespace ostrivan::engine
