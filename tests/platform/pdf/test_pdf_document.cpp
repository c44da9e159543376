/*
 * Builds small documents through PdfDocument, then reads the written bytes back and compares text
 * positions, line segments, image data and fonts with values worked out by hand. Most positions
 * are given in millimetres from the top-left corner, whereas the file holds points from the
 * bottom-left, so the tests that read raw operators convert with kPt and 297 minus y. Writing the
 * output finishes a document, so a test does its drawing first and inspects afterwards. Where a
 * width is needed for a finished document, a second PdfDocument with the same font measures it.
 */
#include "platform/pdf/pdf_document.h"

#include "pdf_inspect.h"

#include "platform/pdf/image_deflate.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using ostrivan::pdf::PdfDocument;
using ostrivan::pdf::deflate_rgb_rows;
using ostrivan::pdf::RowDeflater;

namespace {

constexpr double kPt = 25.4 / 72.0;  // mm per point

std::string as_string(const std::vector<unsigned char>& b) { return {b.begin(), b.end()}; }

// An A4 document laid out as the reports do: 20 mm margins.
std::unique_ptr<PdfDocument> report_like() {
    auto pdf = std::make_unique<PdfDocument>("P", "mm", "A4");
    pdf->set_margins(20, 20, 20);
    pdf->alias_nb_pages();
    return pdf;
}

// PNG is lossless, so pixels, alpha and resolution reach the document as the test set them. The
// buffer writes into data and has to be opened before the image is saved to it.
std::vector<unsigned char> png_bytes(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

}  // namespace

TEST(PdfDocument, A4InMillimetresWithCoreFontMetrics) {
    PdfDocument pdf;
    EXPECT_NEAR(pdf.page_width(), 210.0, 0.01);
    EXPECT_NEAR(pdf.page_height(), 297.0, 0.01);
    // Widths from the Adobe core font metrics (AFM) of the 14 standard fonts,
    // in thousandths of the font size.
    struct Case {
        const char* style;
        double size;
        const char* text;
        int afm_units;
    };
    // The units of each glyph are summed, then scaled. "Hello" at size 12 has 2278 units, so 2278
    // * 12 / 1000 = 27.336 points, which is 9.64 mm.
    const Case cases[] = {
        {"", 12, "Hello", 722 + 556 + 222 + 222 + 556},
        {"B", 12, "Hello", 722 + 556 + 278 + 278 + 611},
        {"I", 9, "Hello", 722 + 556 + 222 + 222 + 556},
        {"BI", 9, "Report Date:", 722 + 556 + 611 + 611 + 389 + 333 + 278 + 722 + 556 + 333 + 556 + 333},
        {"", 9, "0.05 ", 556 + 278 + 556 + 556 + 278},
        {"", 10, "\xC2\xB5g/L", 556 + 556 + 278 + 556},  // the micro sign is in WinAnsi
        // Outside WinAnsi: the word in DejaVu Sans, whose advances (hmtx,
        // read with fontTools; thousandths of the size, cut to whole ones as
        // the PDF library writes them) are Greek mu 636, g 634, / 336, L 557
        // and less-or-equal 837; the blanks and "p", "1" stay in Helvetica.
        {"", 10, "\xCE\xBCg/L", 636 + 634 + 336 + 557},
        {"", 10, "p \xE2\x89\xA4 1", 556 + 278 + 837 + 278 + 556},
    };
    for (const auto& c : cases) {
        pdf.set_font("Helvetica", c.style, c.size);
        EXPECT_NEAR(pdf.get_string_width(c.text), c.afm_units * c.size / 1000.0 * kPt, 1e-9) << c.text;
    }
    // The style letters may come in either case and order: "ib" is reported as "BI". The size 10
    // is left from the last case above.
    pdf.set_font("Arial", "ib", 0);  // Arial is Helvetica; size 0 keeps 9... here 10
    EXPECT_EQ(pdf.font_family(), "helvetica");
    EXPECT_EQ(pdf.font_style(), "BI");
    EXPECT_EQ(pdf.font_size(), 10);
}

TEST(PdfDocument, RejectsWhatItCannotDraw) {
    PdfDocument pdf;
    // Has to come before add_page below, since a missing page is the reason for this exception.
    // The bad border and alignment are tried after it, when a page exists and only the argument
    // can be refused.
    EXPECT_THROW(pdf.cell(10, 5, "x"), std::logic_error);  // no page yet
    EXPECT_THROW(pdf.set_font("Comic Sans"), std::invalid_argument);
    EXPECT_THROW(pdf.set_font("Helvetica", "U"), std::invalid_argument);
    EXPECT_THROW(PdfDocument("P", "px"), std::invalid_argument);
    EXPECT_THROW(PdfDocument("P", "mm", "B7"), std::invalid_argument);
    pdf.add_page();
    EXPECT_THROW(pdf.cell(10, 5, "x", "LX"), std::invalid_argument);
    EXPECT_THROW(pdf.cell(10, 5, "x", "", 0, "J"), std::invalid_argument);
    const std::vector<unsigned char> not_png{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    EXPECT_THROW(pdf.image_png(not_png, 20, 20, 50), std::invalid_argument);
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::white);  // a new QImage holds uninitialised memory
    std::vector<unsigned char> broken = png_bytes(pixels);
    // Twenty bytes keep the 8-byte PNG signature but cut the header chunk short, so this case gets
    // past a signature check that the GIF bytes above fail, and must be refused while decoding.
    broken.resize(20);
    EXPECT_THROW(pdf.image_png(broken, 20, 20, 50), std::invalid_argument);
    // The first output closes the document. Drawing after it is a logic error, and the refused
    // calls must leave no trace in the bytes of the second output.
    const auto first = pdf.output_to_bytes();
    EXPECT_THROW(pdf.cell(10, 5, "late"), std::logic_error);
    EXPECT_THROW(pdf.add_page(), std::logic_error);
    EXPECT_EQ(pdf.output_to_bytes(), first);  // writing twice gives the same file
}

TEST(PdfDocument, CellPlacesTextByAlignmentAndMovesThePosition) {
    auto pdf = report_like();
    pdf->add_page();
    pdf->set_font("Helvetica", "", 9);
    // Measured while the font is set; the expected positions of the centred and right-aligned text
    // depend on it.
    const double sw = pdf->get_string_width("Dose");
    pdf->set_xy(30, 50);
    pdf->cell(40, 5, "Dose", "", 0, "L");
    EXPECT_DOUBLE_EQ(pdf->get_x(), 70);
    EXPECT_DOUBLE_EQ(pdf->get_y(), 50);
    // With ln 0 the next cell starts where the last one ended, so the three cells begin at x 30,
    // 70 and 110 on the same line.
    pdf->cell(40, 5, "Dose", "", 0, "C");
    pdf->cell(40, 5, "Dose", "", 1, "R");
    EXPECT_DOUBLE_EQ(pdf->get_x(), 20);  // ln 1: next line at the left margin
    EXPECT_DOUBLE_EQ(pdf->get_y(), 55);
    pdf->set_x(100);
    pdf->cell(0, 7, "Wide", "", 2);  // w 0 reaches the right margin; ln 2 goes below
    EXPECT_DOUBLE_EQ(pdf->get_x(), 100);
    EXPECT_DOUBLE_EQ(pdf->get_y(), 62);
    pdf->ln();  // by the last cell's height
    EXPECT_DOUBLE_EQ(pdf->get_y(), 69);
    pdf->ln(3.5);
    EXPECT_DOUBLE_EQ(pdf->get_y(), 72.5);
    pdf->set_y(-15);  // counts from the bottom edge and returns to the margin
    // 297 - 15 = 282. A negative x counts from the right edge in the same way: 210 - 50 = 160.
    EXPECT_NEAR(pdf->get_y(), 282, 1e-9);
    EXPECT_DOUBLE_EQ(pdf->get_x(), 20);
    pdf->set_x(-50);
    EXPECT_NEAR(pdf->get_x(), 160, 1e-9);

    const auto pages = pdf_inspect::page_contents(as_string(pdf->output_to_bytes()));
    ASSERT_EQ(pages.size(), 1u);
    const auto t = pdf_inspect::texts(pages[0]);
    ASSERT_EQ(t.size(), 4u);
    // The baseline lies at half the cell height plus 0.3 of the font size below the top of the
    // cell: 50 + 2.5 + 0.95 = 53.45 mm.
    const double baseline = 50 + 2.5 + 0.3 * 9 * kPt;
    EXPECT_NEAR(t[0].x_mm, 30 + 1, 0.01);  // 1 mm cell padding
    EXPECT_NEAR(t[1].x_mm, 70 + (40 - sw) / 2, 0.01);
    // The third cell ends at 150; the text ends 1 mm of padding before that and starts its own
    // width further left.
    EXPECT_NEAR(t[2].x_mm, 110 + 40 - 1 - sw, 0.01);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[i].baseline_mm, baseline, 0.01);
        EXPECT_EQ(t[i].text, "Dose");
        EXPECT_DOUBLE_EQ(t[i].size, 9);
    }
    EXPECT_NEAR(t[3].x_mm, 101, 0.01);
}

TEST(PdfDocument, BordersDrawOnlyTheRequestedEdges) {
    // Each case: border string -> the segments drawn, as (x1 y1 x2 y2) in mm
    // from the top-left corner, for a cell at (20, 40) of 50 x 5 mm.
    struct Case {
        const char* border;
        std::vector<std::array<double, 4>> segments;
    };
    // Segments are compared in the order they are drawn, which is not the order of the letters:
    // "RTB" gives top, right, bottom. The empty string and "0" both mean no border.
    const std::vector<Case> cases = {
        {"", {}},
        {"0", {}},
        {"B", {{20, 45, 70, 45}}},
        {"T", {{20, 40, 70, 40}}},
        {"TB", {{20, 40, 70, 40}, {20, 45, 70, 45}}},
        {"LB", {{20, 40, 20, 45}, {20, 45, 70, 45}}},
        {"RTB", {{20, 40, 70, 40}, {70, 40, 70, 45}, {20, 45, 70, 45}}},
    };
    for (const auto& c : cases) {
        auto pdf = report_like();
        pdf->add_page();
        pdf->set_xy(20, 40);
        pdf->cell(50, 5, "x", c.border);
        const auto content = pdf_inspect::page_contents(as_string(pdf->output_to_bytes()))[0];
        // Matches a move followed by a line, the two operators that make up one edge. Coordinates
        // are in points with y growing upwards, hence the 297 minus y below.
        const std::regex seg(R"(([-\d.]+) ([-\d.]+) m\s+([-\d.]+) ([-\d.]+) l)");
        std::vector<std::array<double, 4>> found;
        for (auto it = std::sregex_iterator(content.begin(), content.end(), seg); it != std::sregex_iterator(); ++it)
            found.push_back({std::stod((*it)[1]) * kPt, 297 - std::stod((*it)[2]) * kPt, std::stod((*it)[3]) * kPt,
                             297 - std::stod((*it)[4]) * kPt});
        ASSERT_EQ(found.size(), c.segments.size()) << c.border;
        for (std::size_t i = 0; i < found.size(); ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(found[i][j], c.segments[i][j], 0.01) << c.border;
        EXPECT_EQ(content.find(" re"), std::string::npos) << c.border;  // no frame
    }
    // The full border "1" is drawn as one rectangle with the "re" operator instead of four
    // segments, which is why the cases above can use that operator's absence as proof that no
    // frame was drawn.
    auto framed = report_like();
    framed->add_page();
    framed->cell(50, 5, "x", "1");
    EXPECT_NE(pdf_inspect::page_contents(as_string(framed->output_to_bytes()))[0].find(" re"), std::string::npos);
}

TEST(PdfDocument, MultiCellWrapsAtBlanksAndJustifiesAllButTheLastLine) {
    auto pdf = report_like();
    pdf->add_page();
    pdf->set_font("Helvetica", "I", 8);
    // The text holds one case of each kind: a paragraph that must wrap, a short one, an empty
    // line, and a word wider than the cell.
    const std::string text =
        "The NOEC is the highest tested concentration at which no statistically significant effect "
        "was observed compared with the control group.\nSecond paragraph.\n\nAfter an empty line "
        "Supercalifragilisticexpialidociousandevenlongerwordthatcannotfit";
    pdf->set_xy(20, 100);
    pdf->multi_cell(60, 4, text);
    const double y_after = pdf->get_y();
    EXPECT_DOUBLE_EQ(pdf->get_x(), 20);

    const auto t = pdf_inspect::texts(pdf_inspect::page_contents(as_string(pdf->output_to_bytes()))[0]);
    ASSERT_GE(t.size(), 7u);
    // Each drawn line is one entry in t and takes 4 mm. The empty line has no text to find but
    // still moves the position, so ten entries would end at 100 + 40 + 4 = 144.
    EXPECT_NEAR(y_after, 100 + 4.0 * t.size() + 4.0, 1e-9);  // one more line: the empty one
    PdfDocument measure;
    measure.set_font("Helvetica", "I", 8);
    const double avail = 60 - 2;  // less the padding on both sides
    std::string rebuilt;
    int justified = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto& line = t[i];
        const double natural = measure.get_string_width(line.text);
        const auto blanks = std::count(line.text.begin(), line.text.end(), ' ');
        // The word space is in points and is added at each blank, so the drawn width is the
        // natural width plus blanks times that space.
        const double spread = natural + blanks * line.word_space * kPt;
        EXPECT_LE(spread, avail + 1e-6) << line.text;
        if (line.word_space > 0) {
            ++justified;
            EXPECT_NEAR(spread, avail, 0.01) << "a justified line fills the width: " << line.text;
        }
        // Justified or not, each line starts at the cell's left edge, 20 mm, plus 1 mm of padding.
        EXPECT_NEAR(line.x_mm, 21, 0.01);
        // The bar marks where a line ended, so the searches below can check line breaks as well as
        // word order.
        rebuilt += line.text + "|";
    }
    EXPECT_GE(justified, 2);
    // Paragraph ends are not justified, and the words come out in order.
    EXPECT_NE(rebuilt.find("control group.|Second paragraph.|After an empty line|"), std::string::npos) << rebuilt;
    for (const auto& line : t)
        if (line.text == "control group." || line.text == "Second paragraph.") {
            // A line ended by a newline keeps its natural spacing; stretching these few words to
            // 58 mm would leave wide gaps.
            EXPECT_EQ(line.word_space, 0);
        }
    // The word longer than the width is cut where it overflows.
    EXPECT_NE(rebuilt.find("|Supercalifragilistic"), std::string::npos) << rebuilt;
    // The long word starts on a line of its own, and its last letters must still turn up at the
    // end of a line, so cutting it loses no tail.
    EXPECT_NE(rebuilt.find("fit|"), std::string::npos) << rebuilt;

    auto left = report_like();
    left->add_page();
    left->multi_cell(60, 4, text, "", "L");
    for (const auto& line : pdf_inspect::texts(pdf_inspect::page_contents(as_string(left->output_to_bytes()))[0]))
        EXPECT_EQ(line.word_space, 0);
}

namespace {
// Counts how often the document calls its header and footer hooks, and draws in both with other
// fonts than the body, so that a test can see whether the body's font and position are right
// afterwards.
class CountingReport : public PdfDocument {
public:
    CountingReport() : PdfDocument("P", "mm", "A4") {
        set_margins(20, 20, 20);
        alias_nb_pages();
    }
    int headers = 0, footers = 0;
    // The y at which the body begins on each page, noted at the end of the header. From the 20 mm
    // margin, ln(6) and ln(8) lead to 34; the header cell itself does not move y, as its ln is 0.
    std::vector<double> body_start;
    void header() override {
        ++headers;
        set_font("Helvetica", "B", 12);
        cell(0, 7, "Ostrivan Analysis Report", "", 0, "L");
        ln(6);
        ln(8);
        body_start.push_back(get_y());
    }
    void footer() override {
        ++footers;
        // This puts the footer at 282 mm, below the break trigger at 277. Its cells must not start
        // a page break of their own, or the page count checked below would be wrong.
        set_y(-15);
        set_font("Helvetica", "I", 8);
        // 210 - 20 - 20 = 170 mm, split into columns of 68, 34 and 68 mm. The page number is
        // centred in the middle one, which starts at x 88.
        const double aw = page_width() - left_margin() - right_margin();
        cell(aw * 0.4, 10, "Study No.: S-1", "", 0, "L");
        cell(aw * 0.2, 10, "Page " + std::to_string(page_no()) + "/{nb}", "", 0, "C");
        cell(aw * 0.4, 10, "Ostrivan Version 1.1.0", "", 0, "R");
    }
};
}  // namespace

TEST(PdfDocument, AutomaticBreaksRunHeaderAndFooterOnEveryPageWithTheTotalFilledIn) {
    CountingReport pdf;
    pdf.add_page();
    pdf.set_font("Helvetica", "", 9);
    // Row 48 ends at 34 + 48 * 5 = 274 mm and a 49th would reach 279, past the trigger at 277. The
    // 120 rows therefore fall into 48, 48 and 24.
    for (int row = 0; row < 120; ++row) pdf.cell(0, 5, "row " + std::to_string(row), "B", 1, "C");
    // 20 mm top margin + 14 mm header, break 20 mm above the bottom: 48 rows a page.
    EXPECT_EQ(pdf.page_no(), 3);
    EXPECT_EQ(pdf.headers, 3);
    EXPECT_EQ(pdf.footers, 2);  // the last page's footer comes with the output
    EXPECT_EQ(pdf.font_style(), "");  // the body font survives header and footer
    EXPECT_EQ(pdf.font_size(), 9);
    const auto bytes = as_string(pdf.output_to_bytes());
    EXPECT_EQ(pdf.footers, 3);
    for (double y : pdf.body_start) EXPECT_DOUBLE_EQ(y, 34);

    const auto pages = pdf_inspect::page_contents(bytes);
    ASSERT_EQ(pages.size(), 3u);
    PdfDocument measure;
    measure.set_font("Helvetica", "I", 8);
    // Runs on across the pages, so a row lost, repeated or swapped at a page break shows up as a
    // wrong number.
    int row = 0;
    for (int p = 0; p < 3; ++p) {
        const auto t = pdf_inspect::texts(pages[p]);
        const std::string expected = "Page " + std::to_string(p + 1) + "/3";
        // Looks for the finished text with the total in place; a placeholder left in the file
        // would not be found.
        auto footer = std::find_if(t.begin(), t.end(), [&](const auto& e) { return e.text == expected; });
        ASSERT_NE(footer, t.end()) << "page " << p + 1;
        // Centred on the final text, not on the placeholder.
        EXPECT_NEAR(footer->x_mm, 20 + 68 + (34 - measure.get_string_width(expected)) / 2, 0.01);
        // The footer cell is 10 mm high from y 282, so its middle is 5 mm further down, and 0.3 of
        // the font size 8 leads to the baseline.
        EXPECT_NEAR(footer->baseline_mm, 282 + 5 + 0.3 * 8 * kPt, 0.01);
        for (const auto& e : t) {
            EXPECT_EQ(e.text.find("{nb}"), std::string::npos);
            // Matches only texts that begin with "row ", which skips the header and footer drawn
            // on the same page.
            if (e.text.rfind("row ", 0) == 0) {
                EXPECT_EQ(e.text, "row " + std::to_string(row));  // rows in order, none lost
                EXPECT_LE(e.baseline_mm, 277);
                ++row;
            }
        }
    }
    EXPECT_EQ(row, 120);
}

TEST(PdfDocument, BreaksOnlyPastTheTriggerAndNotWhenSwitchedOff) {
    PdfDocument pdf;
    pdf.set_auto_page_break(false);
    pdf.add_page();
    // 80 rows of 5 mm make 400 mm, more than the 297 mm page, so one page proves that breaking is
    // off.
    for (int i = 0; i < 80; ++i) pdf.cell(0, 5, "x", "", 1);
    EXPECT_EQ(pdf.page_no(), 1);

    PdfDocument with_break;
    with_break.set_auto_page_break(true, 30);
    // The trigger is the page height less the bottom margin: 297 - 30 = 267.
    EXPECT_NEAR(with_break.page_break_trigger(), 267, 1e-9);
    with_break.add_page();
    with_break.set_y(262);
    with_break.cell(10, 5, "fits");  // ends exactly at the trigger
    EXPECT_EQ(with_break.page_no(), 1);
    // The y is still 262, since the last cell used ln 0. 262 + 5.1 = 267.1 passes the trigger by
    // 0.1 mm, while 262 + 5 did not.
    with_break.cell(10, 5.1, "breaks");
    EXPECT_EQ(with_break.page_no(), 2);
    EXPECT_DOUBLE_EQ(with_break.get_y(), 10);
    EXPECT_DOUBLE_EQ(with_break.get_x(), 20 + 10);  // drawn at the x it had before the break
}

TEST(PdfDocument, PngImagesAreFlattenedOnWhiteAndStoredAsRgb) {
    QImage image(40, 20, QImage::Format_ARGB32);
    // Over white, the red channel stays 255 while green and blue become 255 * (1 - 128 / 255) =
    // 127. The checks below allow 1 for rounding.
    image.fill(QColor(255, 0, 0, 128));  // half-transparent red
    image.setDotsPerMeterX(11811);         // 300 dpi
    image.setDotsPerMeterY(11811);
    const auto png = png_bytes(image);

    auto pdf = report_like();
    pdf->add_page();
    pdf->set_y(100);
    // 40 x 20 pixels at 80 mm wide are 40 mm high. With no y given, the image sits at the current
    // position and moves it from 100 to 140.
    pdf->image_png(png, 30, std::nullopt, 80);  // height from the aspect ratio; y flows
    EXPECT_DOUBLE_EQ(pdf->get_y(), 140);
    // A given y places the image without touching the current position, so y is still 140
    // afterwards.
    pdf->image_png(png, 20, 200);  // own size at 300 dpi: 40 px = 3.39 mm
    EXPECT_DOUBLE_EQ(pdf->get_y(), 140);
    const auto bytes = as_string(pdf->output_to_bytes());
    int images = 0;
    for (const auto& s : pdf_inspect::streams(bytes)) {
        if (s.dict.find("/Subtype /Image") == std::string::npos) continue;
        ++images;
        EXPECT_NE(s.dict.find("/DeviceRGB"), std::string::npos);
        EXPECT_EQ(s.dict.find("/SMask"), std::string::npos);
        EXPECT_NE(s.dict.find("/FlateDecode"), std::string::npos);
        // The size is that of the unpacked pixels: 40 * 20 * 3 = 2400 bytes, with no alpha byte
        // and no row padding.
        ASSERT_EQ(s.data.size(), 40u * 20u * 3u);
        EXPECT_EQ(static_cast<unsigned char>(s.data[0]), 255);
        EXPECT_NEAR(static_cast<unsigned char>(s.data[1]), 127, 1);
        EXPECT_NEAR(static_cast<unsigned char>(s.data[2]), 127, 1);
    }
    EXPECT_EQ(images, 2);
    const auto page = pdf_inspect::page_contents(bytes)[0];
    // Placement matrices: 80 x 40 mm at (30, 100), 3.39 x 1.69 mm at (20, 200).
    const std::regex cm(R"(([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm)");
    std::vector<std::array<double, 4>> placed;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cm); it != std::sregex_iterator(); ++it)
        placed.push_back({std::stod((*it)[1]) * kPt, std::stod((*it)[2]) * kPt, std::stod((*it)[3]) * kPt,
                          297 - std::stod((*it)[4]) * kPt});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_NEAR(placed[0][0], 80, 0.01);
    EXPECT_NEAR(placed[0][1], 40, 0.01);
    EXPECT_NEAR(placed[0][2], 30, 0.01);
    EXPECT_NEAR(placed[0][3], 140, 0.01);  // bottom edge of the image
    EXPECT_NEAR(placed[1][0], 40 / 300.0 * 25.4, 0.01);
    EXPECT_NEAR(placed[1][1], 20 / 300.0 * 25.4, 0.01);
}

// A rendered figure's pixels: RGB32, antialiased, large enough to be
// deflated in several bands.
static QImage drawn_figure(bool with_band)
{
    // 900 x 700 pixels at 3 bytes each make 1,890,000 bytes of rows.
    QImage figure(900, 700, QImage::Format_RGB32);
    figure.fill(Qt::white);
    QPainter p(&figure);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 4));
    p.drawEllipse(QRectF(50, 40, 800, 600));
    if (with_band)
        p.fillRect(QRectF(100, 300, 500, 120), QColor(0, 0, 255, 60));
    return figure;
}

TEST(PdfDocument, PixelImagesAreStoredAsTheirRgbPixels) {
    // A rendered figure and an RGB888 image whose rows are padded.
    const QImage figure = drawn_figure(true);
    // A row of 7 pixels has 21 bytes, padded to 24 in memory. Stored with its padding the image
    // would have 120 bytes instead of 105, and the comparison below would fail.
    const QImage padded = figure.copy(0, 0, 7, 5).convertToFormat(QImage::Format_RGB888);
    auto pdf = report_like();
    pdf->add_page();
    pdf->image_pixels(figure, 20, 30, 120);
    pdf->image_pixels(padded, 20, 200, 10);
    std::vector<std::string> stored;
    for (const auto& s : pdf_inspect::streams(as_string(pdf->output_to_bytes()))) {
        if (s.dict.find("/Subtype /Image") == std::string::npos) continue;
        EXPECT_NE(s.dict.find("/DeviceRGB"), std::string::npos);
        EXPECT_NE(s.dict.find("/BitsPerComponent 8"), std::string::npos);
        stored.push_back(s.data);
    }
    ASSERT_EQ(stored.size(), 2u);
    const QImage* images[] = {&figure, &padded};
    for (std::size_t k = 0; k < 2; ++k) {
        const QImage& image = *images[k];
        std::string rgb;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // The expected bytes are read pixel by pixel, so they depend neither on the row
                // padding nor on the packing code under test.
                const QRgb px = image.pixel(x, y);
                rgb += {static_cast<char>(qRed(px)), static_cast<char>(qGreen(px)), static_cast<char>(qBlue(px))};
            }
        // Comparing inside EXPECT_TRUE makes a failure print the sizes, not nearly two million
        // bytes of pixels.
        EXPECT_TRUE(stored[k] == rgb) << "image " << k << ": " << stored[k].size() << " bytes stored";
    }
}

TEST(PdfDocument, RowsCompressedBeforehandAreEmbeddedAsTheyAre) {
    // The stream a RowDeflater made while the image was drawn goes into
    // the file byte for byte; one that failed fails the image before it
    // moves the position or breaks the page, so no document shows a page
    // without its figure; one of another image is refused.
    const QImage figure = drawn_figure(false);
    RowDeflater compressed(figure);
    // The image is already complete, so a single call reports all its rows as drawn and gives
    // every band to compress.
    for (const std::size_t band : compressed.rows_drawn(0, figure.height())) compressed.compress(band);
    auto pdf = report_like();
    pdf->add_page();
    pdf->image_pixels(figure, 20, 30, 120, 0, &compressed);
    const std::string bytes = as_string(pdf->output_to_bytes());
    const std::string packed = as_string(compressed.stream());
    // The search includes the stream keywords on both sides, so it also fails if a byte were added
    // before or after the packed rows. It works on the raw file, not on unpacked data.
    EXPECT_NE(bytes.find("stream\r\n" + packed + "\nendstream"), std::string::npos);
    // The packed rows are also the same as those made in one go from the finished image with the
    // default settings.
    EXPECT_TRUE(packed == as_string(deflate_rgb_rows(figure)));

    RowDeflater failed(figure);
    for (const std::size_t band : failed.rows_drawn(0, figure.height())) failed.compress(band);
    failed.abandon("the figure could not be drawn");
    auto doc = report_like();
    doc->add_page();
    // At 120 mm wide the figure is 120 * 700 / 900 = 93.3 mm high, so from y 250 it would pass the
    // trigger at 277 and need a new page. An unchanged page number and y show that the failed
    // stream is noticed before the break.
    doc->set_y(250);
    EXPECT_THROW(doc->image_pixels(figure, std::nullopt, std::nullopt, 120, 0, &failed), std::runtime_error);
    EXPECT_EQ(doc->page_no(), 1);
    EXPECT_DOUBLE_EQ(doc->get_y(), 250);
    // One row fewer than the deflater was made for is enough for a refusal; the stream would not
    // fit the size written for the image.
    EXPECT_THROW(doc->image_pixels(figure.copy(0, 0, 900, 699), 20, 30, 120, 0, &compressed), std::invalid_argument);
}

TEST(PdfDocument, CoreFontsAreReferencedNotEmbedded) {
    auto pdf = report_like();
    pdf->add_page();
    for (const char* style : {"", "B", "I", "BI"}) {
        pdf->set_font("Helvetica", style, 9);
        pdf->cell(0, 5, std::string("style ") + style, "", 1);
    }
    const auto bytes = as_string(pdf->output_to_bytes());
    // The newline after the name keeps "/Helvetica" from matching inside "/Helvetica-Bold", so
    // each of the four fonts has to be there itself.
    for (const char* name : {"/Helvetica", "/Helvetica-Bold", "/Helvetica-Oblique", "/Helvetica-BoldOblique"})
        EXPECT_NE(bytes.find(std::string("/BaseFont ") + name + "\n"), std::string::npos) << name;
    EXPECT_NE(bytes.find("/WinAnsiEncoding"), std::string::npos);
    // The prefix also covers "/FontFile2" and "/FontFile3", the keys for embedded TrueType and
    // compact fonts.
    EXPECT_EQ(bytes.find("/FontFile"), std::string::npos);
}

TEST(PdfDocument, OutputReplacesTheFileOnlyWhenWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("report.pdf").toStdString();
    {
        // Puts other content at the path first, and the scope closes the file before the report is
        // written over it.
        std::ofstream old(path);
        old << "earlier report";
    }
    auto pdf = report_like();
    pdf->add_page();
    pdf->cell(0, 5, "content");
    pdf->output(path);
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file must begin with the PDF header, so nothing of the earlier text may be left in
    // front. The next check compares the whole file, which would also catch a leftover tail.
    EXPECT_EQ(written.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(written, as_string(pdf->output_to_bytes()));

    const std::string missing_folder = dir.filePath("no/such/folder/report.pdf").toStdString();
    // The folder is not created on the way: the call throws and nothing exists at that path
    // afterwards.
    EXPECT_THROW(pdf->output(missing_folder), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(missing_folder));
}

TEST(PdfDocument, CallbacksDrawFurnitureAndTextIsEscaped) {
    PdfDocument pdf;
    pdf.alias_nb_pages("{nb}");
    int headers = 0;
    pdf.set_header_callback([&](PdfDocument& d) {
        ++headers;
        // The refused call must leave the page usable, because the header goes on to draw its
        // text, which is checked on both pages below.
        EXPECT_THROW(d.add_page(), std::logic_error);  // no page within a page header
        // Parentheses delimit a string in PDF and the backslash escapes, so all three have to be
        // escaped in the file to be read back unchanged.
        d.cell(0, 5, "f(x) = a\\b (raw)", "", 1);
    });
    pdf.set_footer_callback([](PdfDocument& d) {
        d.set_y(-12);
        d.set_text_color(200, 0, 0);
        // The placeholder stands twice in one text, and both are replaced by the total: "2 of 2"
        // on each page, the first included, although the second did not exist when its footer was
        // drawn.
        d.cell(0, 5, "{nb} of {nb}", "", 0, "R");
    });
    pdf.add_page();
    pdf.add_page();
    EXPECT_EQ(pdf.page_no(), 2);
    const auto pages = pdf_inspect::page_contents(as_string(pdf.output_to_bytes()));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(headers, 2);
    for (const auto& content : pages) {
        EXPECT_EQ(pdf_inspect::text_strings(content),
                  (std::vector<std::string>{"f(x) = a\\b (raw)", "2 of 2"}));
        // Colours are written as fractions of 255: 200 / 255 = 0.78431.
        EXPECT_NE(content.find("0.78431 0 0 rg"), std::string::npos);  // the footer's red
    }
}
