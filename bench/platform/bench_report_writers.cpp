// Builds a report-like document of about 30 pages (page furniture, a study
// block, numbered tables with notes, one table over several pages, a plot)
// with the PDF and the Word writer, and times it. The PDF comes twice: with
// notes whose signs (less-or-equal, Greek letters) take the embedded Unicode
// face, and with the same notes in text code page 1252 holds, which the core
// fonts alone draw.

#include "platform/docx/docx_document.h"
#include "platform/pdf/pdf_document.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ostrivan::pdf::PdfDocument;
namespace docx = ostrivan::docx;

// The signs are spelled as UTF-8 bytes. A hex escape runs on over every hex digit that follows, so
// the mu before "g/L" works only because g is not one; a letter from a to f there would be
// swallowed by the escape.
const char* const kNote =
    "Note: The NOEC (No Observed Effect Concentration) is the highest tested concentration at which no "
    "statistically significant effect (p \xE2\x89\xA4 0.05) was observed; the LOEC is the lowest tested "
    "concentration with a significant effect. Concentrations in \xCE\xBCg/L, \xCF\x87\xC2\xB2 = 3.84, "
    "\xCE\xB1 = 0.05.";
// The unit here is the micro sign U+00B5, which code page 1252 holds, not the look-alike Greek mu
// U+03BC of kNote. Superscript two is in that code page as well, while chi and alpha are written
// out as words.
const char* const kNoteCoreFonts =
    "Note: The NOEC (No Observed Effect Concentration) is the highest tested concentration at which no "
    "statistically significant effect (p < 0.05) was observed; the LOEC is the lowest tested "
    "concentration with a significant effect. Concentrations in \xC2\xB5g/L, chi\xC2\xB2 = 3.84, "
    "alpha = 0.05.";

// A 7 x 5 in plot-like picture with a transparent background (as a plot
// library renders before it is flattened), 100 dpi to keep it small.
std::vector<unsigned char> plot_png() {
    // 7 x 5 in at 100 dpi gives 700 x 500 pixels. The format carries an alpha channel, so the PNG
    // does too and both writers have to deal with transparency.
    QImage img(700, 500, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int x = 60; x < 680; ++x) {
        const double t = (x - 60) / 620.0;
        // A logistic curve in pixel rows, which grow downwards: x = 60 gives t = 0 and y = 447, x
        // = 370 gives t = 0.5 and y = 250. With the two pixels added on either side it stays
        // inside the image and just above the axis at row 450.
        const int y = static_cast<int>(450 - 400 / (1 + std::exp(-10 * (t - 0.5))));
        for (int dy = -2; dy <= 2; ++dy) img.setPixelColor(x, y + dy, QColor(200, 0, 0));
        img.setPixelColor(x, 450, Qt::black);
    }
    for (int y = 40; y <= 450; ++y) img.setPixelColor(60, y, Qt::black);
    // Every seventh pixel of this block gets alpha 51 of 255, that is 20 %, so the picture holds
    // partly transparent pixels besides the fully clear and fully opaque ones. The colour replaces
    // what was there, the curve included; it is not blended.
    for (int y = 120; y < 400; ++y)
        for (int x = 200; x < 500; ++x)
            if ((x + y) % 7 == 0) img.setPixelColor(x, y, QColor(0, 0, 255, 51));
    // 3937 dots per metre times 0.0254 m per inch is 100 dpi.
    img.setDotsPerMeterX(3937);
    img.setDotsPerMeterY(3937);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // Iterators do not convert to unsigned char, so the braces pick the range constructor and copy
    // the PNG bytes.
    return {data.begin(), data.end()};
}

// The text depends on row and column alone, so the PDF and the Word tables show the same values in
// every run. Column 0 is the dose ("Control" for row 0, "30" for row 3); the others lie between 0
// and 100, as in row 0, column 1: sin(1) * 50 + 50 gives "92.0735".
std::string cell_value(int row, int col) {
    char buf[32];
    if (col == 0) return row == 0 ? "Control" : std::to_string(row * 10);
    std::snprintf(buf, sizeof buf, "%.4f", std::sin(row * 0.37 + col) * 50 + 50);
    return buf;
}

// The size of this list sets the column count of the tables in both formats and the cell width in
// the PDF, so a new heading needs no other change for cell_value to fill it.
const std::vector<std::string> kColumns = {"Dose", "N", "Mean", "SD", "SE", "CV (%)"};

// Supplies the page furniture by overriding header and footer; build_pdf calls neither itself and
// draws only the body.
class SampleReport : public PdfDocument {
public:
    SampleReport() : PdfDocument("P", "mm", "A4") {
        // Side margins of 20 mm leave 170 mm of the 210 mm wide A4 page. build_pdf has that width
        // written into its cell widths, so the two must change together.
        set_margins(20, 20, 20);
        alias_nb_pages();
        // Pages break 20 mm above the lower edge, which keeps the body clear of the footer that
        // starts at 15 mm.
        set_auto_page_break(true, 20);
    }
    void header() override {
        const double aw = page_width() - left_margin() - right_margin();
        set_font("Helvetica", "B", 12);
        cell(aw, 7, "Ostrivan Analysis Report", "", 0, "L");
        ln(6);
        const std::string label = "Report Date:", date = " 2026-12-21 08:00:00";
        set_font("Helvetica", "B", 9);
        // Label and date are set in different faces, so each is measured while its own font is
        // selected. A blank cell of the remaining width, less 1 mm, then pushes the pair to the
        // right: with aw = 170, lw = 20 and dw = 32 it is 117 mm wide.
        const double lw = get_string_width(label);
        set_font("Helvetica", "", 9);
        const double dw = get_string_width(date);
        cell(std::max(0.0, aw - lw - dw - 1), 7, "");
        set_font("Helvetica", "B", 9);
        cell(lw, 7, label);
        set_font("Helvetica", "", 9);
        cell(dw, 7, date);
        ln(8);
    }
    void footer() override {
        const double aw = page_width() - left_margin() - right_margin();
        // A negative position counts from the lower edge of the page. The three cells below take
        // 40, 20 and 40 % of the width and so fill the line.
        set_y(-15);
        set_font("Helvetica", "I", 8);
        cell(aw * 0.4, 10, "Study No.: ST-2026-001", "", 0, "L");
        // The total is not known while pages are still being added, so the text carries the {nb}
        // mark that goes with alias_nb_pages in the constructor.
        cell(aw * 0.2, 10, "Page " + std::to_string(page_no()) + "/{nb}", "", 0, "C");
        cell(aw * 0.4, 10, "TG No.: 201     Ostrivan Version 1.1.0", "", 0, "R");
    }
};

// note and unit belong together: one Greek sign in either is enough to need the Unicode face, so a
// run on the core fonts alone has to replace both defaults. pages may be null when the count is
// not wanted.
std::vector<unsigned char> build_pdf(const std::vector<unsigned char>& plot, int* pages = nullptr,
                                     const char* note = kNote, const char* unit = "(Unit: \xCE\xBCg/L)") {
    SampleReport pdf;
    pdf.add_page();
    pdf.set_font("Helvetica", "", 9);
    pdf.set_line_width(0.2);
    // Study block
    pdf.set_font("Helvetica", "B", 9);
    // The cells of a row add up to 170 mm (20 + 150 here, 30 + 140 below). The left one has no
    // right border and the right one no left border, so together they look like one box.
    pdf.cell(20, 6, "Study Title: ", "LTB", 0, "L");
    pdf.cell(150, 6, "Daphnia magna Acute Immobilisation Test", "RTB", 0, "L");
    pdf.ln(7);
    pdf.cell(30, 6, "Analysis Method:", "LTB", 0, "C");
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(140, 6, "Probit: Maximum Likelihood Estimation (Immobilisation 48 h)", "RTB", 0, "L");
    pdf.ln(7);
    const char* labels[] = {"Study No.:", "Test Material:", "Test Species:", "Test Medium:"};
    const char* values[] = {"ST-2026-001", "Substance X", "Daphnia magna", "Elendt M7"};
    // Each row takes two label and value pairs, row 1 the entries 2 and 3. It draws no top border,
    // because the bottom border of row 0 is already that line.
    for (int row = 0; row < 2; ++row) {
        const char* edge = row == 0 ? "TB" : "B";
        pdf.set_font("Helvetica", "B", 9);
        pdf.cell(25, 5, labels[2 * row], row == 0 ? "LTB" : "LB", 0, "L");
        pdf.set_font("Helvetica", "", 9);
        pdf.cell(60, 5, values[2 * row], edge, 0, "L");
        pdf.set_font("Helvetica", "B", 9);
        pdf.cell(25, 5, labels[2 * row + 1], edge, 0, "L");
        pdf.set_font("Helvetica", "", 9);
        pdf.cell(60, 5, values[2 * row + 1], row == 0 ? "TBR" : "BR", 1, "L");
    }
    pdf.ln(10);

    const double aw = 170;
    int table = 1;
    // The table counter is captured by reference, so the numbering runs on through all calls.
    auto draw_table = [&](int rows) {
        // Starts a new page unless 50 mm are left above 270 mm: at y = 220 the table stays, at 221
        // it moves. This only keeps caption, heads and some rows together; even 12 rows of 5 mm
        // need more, and the automatic page break takes care of the rest.
        if (pdf.get_y() + 50 > 270) pdf.add_page();
        pdf.set_font("Helvetica", "B", 9);
        pdf.cell(aw, 6, "Table " + std::to_string(table++) + ". Descriptive Statistics for Immobilisation", "",
                 1, "L");
        pdf.set_font("Helvetica", "", 9);
        pdf.cell(aw, 5, unit, "", 1, "R");
        // 170 mm over six columns is about 28.3 mm each.
        const double w = aw / kColumns.size();
        for (const auto& c : kColumns) pdf.cell(w, 5, c, "TB", 0, "C");
        pdf.ln();
        for (int r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < kColumns.size(); ++c) pdf.cell(w, 5, cell_value(r, c), "B", 0, "C");
            pdf.ln();
        }
        pdf.ln(1);
        pdf.set_font("Helvetica", "I", 8);
        pdf.multi_cell(0, 4, note);
        pdf.ln(3);
    };
    draw_table(120);  // runs over three pages
    // Row counts go from 12 to 20 and start over, six times in all. That makes 864 rows, 984 with
    // the long table, and the last table is number 55.
    for (int i = 0; i < 54; ++i) draw_table(12 + i % 9);
    // Bullet list
    pdf.set_font("Helvetica", "I", 8);
    pdf.cell(0, 4, "Methodology & Interpretation Guide", "", 1);
    for (int i = 0; i < 3; ++i) {
        pdf.set_x(pdf.left_margin());
        pdf.cell(5, 4, "-", "", 0, "R");
        // Moving the left margin past the dash lets the wrapped lines of the note align with its
        // first line. It has to be moved back after each item, or the next bullet would start 5 mm
        // further in.
        pdf.set_left_margin(pdf.left_margin() + 5);
        pdf.multi_cell(0, 4, note);
        pdf.set_left_margin(pdf.left_margin() - 5);
    }
    pdf.ln(2);
    // Figure
    if (pdf.get_y() + 105 > 280) pdf.add_page();
    // (210 - 125) / 2 = 42.5 mm centres the picture on the page. The caption starts at the same x
    // with the same width, and the 93 mm step leaves 3 mm below the 90 mm high picture.
    pdf.image_png(plot, (210 - 125) / 2.0, pdf.get_y(), 125, 90);
    pdf.set_y(pdf.get_y() + 93);
    pdf.set_x((210 - 125) / 2.0);
    pdf.set_font("Helvetica", "", 9);
    pdf.multi_cell(125, 4, "Figure 1. Dose-response curve of the probit-transformed response rates versus the dose. ",
                   "", "C");
    // Analyst line on the last page
    pdf.set_y(-30);
    pdf.set_x(110);
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(25, 7, "Analyst:", "", 0, "R");
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(50, 7, "J. Doe", "B", 0, "C");
    // The current page is the last one here, so its number is the page count.
    if (pages) *pages = pdf.page_no();
    return pdf.output_to_bytes();
}

// Ties the last paragraphs to whatever is added next, so it has to run before the table is made.
// It goes backwards through empty paragraphs and stops after the first one with text, or after
// three: in draw_table it marks the spacer, then the unit line, and ends there.
void keep_with_next_tail(docx::Document& doc) {
    auto paragraphs = doc.paragraphs();
    int n = 0;
    for (auto it = paragraphs.rbegin(); it != paragraphs.rend() && n < 3; ++it, ++n) {
        (*it)->format.keep_with_next = true;
        if (!(*it)->text().empty()) break;
    }
}

// Spacing is set to zero here and the gaps come from spacer instead, so the distances do not
// depend on the defaults of a style. Callers use the returned reference at once, to add a run or
// set a further format.
docx::Paragraph& word_paragraph(docx::Document& doc, const std::string& text, bool bold, bool italic,
                                docx::Alignment align, double size) {
    auto& p = doc.add_paragraph();
    p.format.space_before = docx::pt(0);
    p.format.space_after = docx::pt(0);
    p.format.line_spacing = docx::LineSpacing::single();
    p.format.alignment = align;
    auto& r = p.add_run(text);
    r.font.name = "Arial";
    r.font.size = docx::pt(size);
    r.font.bold = bold;
    r.font.italic = italic;
    return p;
}

void spacer(docx::Document& doc, double points) {
    auto& p = doc.add_paragraph();
    p.format.space_before = docx::pt(0);
    p.format.space_after = docx::pt(0);
    // An exact line height makes the gap as many points as asked for, whatever the font would
    // need.
    p.format.line_spacing = docx::LineSpacing::exactly(docx::pt(points));
    p.add_run().font.size = docx::pt(points);
}

void cell_text(docx::Cell& cell, const std::string& text, bool bold, docx::Alignment align, double size = 9) {
    // Writes into the paragraph the cell already has, so the cell must hold at least one. The run
    // is appended, and a second call would add to the text.
    auto& p = cell.paragraphs().front();
    p.format.alignment = align;
    auto& r = p.add_run(text);
    r.font.name = "Arial";
    r.font.size = docx::pt(size);
    r.font.bold = bold;
}

docx::Table& grid_table(docx::Document& doc, std::size_t rows, std::size_t cols) {
    auto& t = doc.add_table(rows, cols);
    t.set_style("Table Grid");
    t.alignment = docx::Alignment::Center;
    // Without automatic fitting the column widths set by the callers hold.
    t.autofit = false;
    return t;
}

// Each row is kept whole and tied to the next by its paragraphs. The last row is left untied, as
// it would otherwise pull the text after the table along: of three rows, 0 and 1 are tied.
// Paragraphs added later are not marked, so the cells are filled first.
void keep_table_together(docx::Table& t) {
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        t.row(r).cant_split = true;
        if (r + 1 == t.row_count()) continue;
        for (std::size_t c = 0; c < t.column_count(); ++c)
            for (auto& p : t.cell(r, c).paragraphs()) p.format.keep_with_next = true;
    }
}

std::vector<unsigned char> build_docx(const std::vector<unsigned char>& plot) {
    docx::Document doc;
    auto& s = doc.section();
    // The margins come before usable_width, which the column widths below are worked out from.
    s.top_margin = s.bottom_margin = s.left_margin = s.right_margin = docx::cm(2.0);
    const docx::Length aw = doc.usable_width();
    using docx::Alignment;

    word_paragraph(doc, "Ostrivan Analysis Report", true, false, Alignment::Left, 12);
    spacer(doc, 6);
    // One right-aligned paragraph with a bold and a plain run gives what the PDF header has to
    // measure by hand.
    auto& date = word_paragraph(doc, "Report Date:", true, false, Alignment::Right, 9);
    auto& d = date.add_run(" 2026-12-21 08:00:00");
    d.font.name = "Arial";
    d.font.size = docx::pt(9);
    spacer(doc, 8);

    // Study block
    auto& t1 = grid_table(doc, 1, 2);
    t1.set_column_width(0, docx::Length::from_emu(aw.emu() / 5));
    // The second column takes what the first leaves, so both add up to aw even where the division
    // by five rounds.
    t1.set_column_width(1, aw - t1.column_width(0));
    cell_text(t1.cell(0, 0), "Study Title: ", true, Alignment::Left);
    cell_text(t1.cell(0, 1), "Daphnia magna Acute Immobilisation Test", false, Alignment::Left);
    spacer(doc, 2);
    auto& t3 = grid_table(doc, 2, 4);
    const char* labels[] = {"Study No.:", "ST-2026-001", "Test Material:", "Substance X",
                            "Test Species:", "Daphnia magna", "Test Medium:", "Elendt M7"};
    // Labels and values alternate, so even entries are bold; i = 5 goes to row 1, column 1, as
    // plain text.
    for (int i = 0; i < 8; ++i) cell_text(t3.cell(i / 4, i % 4), labels[i], i % 2 == 0, Alignment::Left);
    spacer(doc, 12);

    int table = 1;
    auto draw_table = [&](int rows) {
        word_paragraph(doc, "Table " + std::to_string(table++) + ". Descriptive Statistics for Immobilisation", true,
                       false, Alignment::Left, 9)
            .format.keep_with_next = true;
        word_paragraph(doc, "(Unit: \xCE\xBCg/L)", false, false, Alignment::Right, 9);
        spacer(doc, 5);
        // Completes the chain from caption over unit line and spacer to the table; the caption was
        // tied when it was made.
        keep_with_next_tail(doc);
        // One row more for the heads, so data row r lands in table row r + 1.
        auto& t = grid_table(doc, rows + 1, kColumns.size());
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            cell_text(t.cell(0, c), kColumns[c], true, Alignment::Center);
            for (int r = 0; r < rows; ++r) cell_text(t.cell(r + 1, c), cell_value(r, c), false, Alignment::Center);
        }
        // The tables of 12 to 20 rows stay on one page. The one of 120 rows is longer than a page
        // and must be free to break.
        if (rows < 40) keep_table_together(t);
        spacer(doc, 6);
        word_paragraph(doc, kNote, false, true, Alignment::Left, 8);
        spacer(doc, 12);
    };
    // The same tables as in build_pdf, so the timings of the two formats cover the same content.
    draw_table(120);
    for (int i = 0; i < 54; ++i) draw_table(12 + i % 9);

    // A merged row across the table
    auto& m = grid_table(doc, 2, 3);
    cell_text(m.cell(0, 0), "Model", true, Alignment::Center);
    cell_text(m.cell(0, 1), "R2", true, Alignment::Center);
    cell_text(m.cell(0, 2), "AIC", true, Alignment::Center);
    // The arguments are the first and the last cell, (1, 0) to (1, 2), and the text goes into the
    // merged cell.
    cell_text(m.merge(1, 0, 1, 2), "Nonlinear model fitting skipped.", false, Alignment::Center);
    spacer(doc, 12);

    word_paragraph(doc, "Methodology & Interpretation Guide", true, false, Alignment::Left, 8);
    for (int i = 0; i < 3; ++i) {
        auto& p = doc.add_paragraph("", "List Bullet");
        p.format.left_indent = docx::pt(20);
        p.format.space_before = docx::pt(0);
        p.format.space_after = docx::pt(2);
        auto& r = p.add_run(kNote);
        r.font.name = "Arial";
        r.font.size = docx::pt(8);
    }
    spacer(doc, 2);

    auto& pic = doc.add_picture(plot, docx::inches(5.0));
    pic.format.alignment = Alignment::Center;
    word_paragraph(doc, "Figure 1. Dose-response curve of the probit-transformed response rates versus the dose.",
                   false, false, Alignment::Center, 9);
    spacer(doc, 12);

    // Signature line
    spacer(doc, 10);
    // Made without grid_table and so without its grid style; the line to sign on is the bottom
    // border given to the last cell. Column 0 takes the remaining width but 0.5 cm and pushes the
    // name to the right.
    auto& sig = doc.add_table(1, 3);
    sig.autofit = false;
    sig.set_column_width(1, docx::cm(2.5));
    sig.set_column_width(2, docx::cm(5.5));
    sig.set_column_width(0, aw - docx::cm(2.5) - docx::cm(5.5) - docx::cm(0.5));
    cell_text(sig.cell(0, 1), "Analyst:", true, Alignment::Right);
    cell_text(sig.cell(0, 2), "  J. Doe", false, Alignment::Left);
    sig.cell(0, 2).borders.bottom = docx::Border{};

    // Footer
    auto& footer = s.footer;
    // The paragraphs the footer has are taken out first, so the table does not stand below an
    // empty line.
    footer.remove_paragraphs();
    auto& ft = footer.add_table(1, 3, aw);
    ft.autofit = false;
    // The multiplication comes first: 4 / 10 on its own is 0 in integers.
    ft.set_column_width(0, docx::Length::from_emu(aw.emu() * 4 / 10));
    ft.set_column_width(1, docx::Length::from_emu(aw.emu() * 2 / 10));
    ft.set_column_width(2, docx::Length::from_emu(aw.emu() * 4 / 10));
    docx::Font small;
    small.size = docx::pt(8);
    small.italic = true;
    auto foot_cell = [&](docx::Cell& c, const std::string& text, Alignment a) {
        auto& p = c.paragraphs().front();
        p.format.alignment = a;
        auto& r = p.add_run(text);
        r.font = small;
        // Assigning small replaces the whole font, so the name has to be set after it.
        r.font.name = "Arial";
    };
    foot_cell(ft.cell(0, 0), "Study No.: ST-2026-001", Alignment::Left);
    foot_cell(ft.cell(0, 2), "TG No.: 201     Ostrivan Version 1.1.0", Alignment::Right);
    auto& centre = ft.cell(0, 1).paragraphs().front();
    centre.format.alignment = Alignment::Center;
    centre.format.space_before = docx::pt(0);
    centre.format.space_after = docx::pt(0);
    centre.add_run("Page ").font = small;
    // The pages come about only when a word processor lays out the text, so both numbers are
    // fields it fills in.
    centre.add_field("PAGE", small);
    centre.add_run(" / ").font = small;
    centre.add_field("NUMPAGES", small);
    doc.core_properties.title = "Ostrivan Analysis Report";
    return doc.save_to_bytes();
}

void BM_PdfReport30Pages(benchmark::State& state) {
    // The picture is drawn before the loop, so its rendering and PNG coding are not part of the
    // time.
    const auto plot = plot_png();
    int pages = 0;
    for (auto _ : state) benchmark::DoNotOptimize(build_pdf(plot, &pages));
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PdfReport30Pages)->Unit(benchmark::kMillisecond);

void BM_PdfReport30PagesCoreFonts(benchmark::State& state) {
    const auto plot = plot_png();
    int pages = 0;
    for (auto _ : state) benchmark::DoNotOptimize(build_pdf(plot, &pages, kNoteCoreFonts, "(Unit: \xC2\xB5g/L)"));
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PdfReport30PagesCoreFonts)->Unit(benchmark::kMillisecond);

// Reports no page count, since build_docx lays out no pages.
void BM_DocxReport30Pages(benchmark::State& state) {
    const auto plot = plot_png();
    for (auto _ : state) benchmark::DoNotOptimize(build_docx(plot));
}
BENCHMARK(BM_DocxReport30Pages)->Unit(benchmark::kMillisecond);

void write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    // Binary mode keeps bytes that look like line ends from being translated.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the benchmark library sees the arguments. Only exactly "--write <dir>" writes
    // the samples to look at; anything else goes on to the benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        const auto plot = plot_png();
        int pages = 0;
        write(std::filesystem::path(argv[2]) / "sample.pdf", build_pdf(plot, &pages));
        write(std::filesystem::path(argv[2]) / "sample_core_fonts.pdf",
              build_pdf(plot, nullptr, kNoteCoreFonts, "(Unit: \xC2\xB5g/L)"));
        write(std::filesystem::path(argv[2]) / "sample.docx", build_docx(plot));
        std::printf("sample.pdf (%d pages), sample_core_fonts.pdf and sample.docx written to %s\n", pages, argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
