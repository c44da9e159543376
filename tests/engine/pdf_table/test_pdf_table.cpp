#include "engine/app_pdf_table_v1.h"

#include "tests/platform/pdf/pdf_inspect.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

struct Report : ReportPdfDocument {
    PDF_Table_Generater gen;
    Table study;
    explicit Report(Table s) : study(std::move(s))
    {
        gen.set_clock([] { return std::string("2026-01-02 03:04:05"); });
        set_header_callback([this](pdf::PdfDocument& d) { gen.header(d); });
        set_footer_callback([this](pdf::PdfDocument& d) { gen.footer(d, &study); });
    }
};

std::vector<pdf_inspect::Text> page_texts(Report& r, std::size_t page)
{
    auto bytes = r.output_to_bytes();
    std::string s(bytes.begin(), bytes.end());
    auto pages = pdf_inspect::page_contents(s);
    EXPECT_GT(pages.size(), page);
    return pdf_inspect::texts(pages.at(page));
}

const pdf_inspect::Text* find(const std::vector<pdf_inspect::Text>& texts, const std::string& s)
{
    auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == s; });
    return it == texts.end() ? nullptr : &*it;
}

Table study_info(const char* guideline)
{
    return Table::from_rows({"study", "guideline"}, {{Cell(" S-123 "), Cell(guideline)}});
}

}  // namespace

TEST(PdfTableGenerator, HeaderAndFooterOnEveryPage)
{
    Report r(study_info("OECD 201"));
    r.add_page();
    r.add_page();
    auto texts = page_texts(r, 1);
    ASSERT_NE(find(texts, "Ostrivan Analysis Report"), nullptr);
    ASSERT_NE(find(texts, "Report Date:"), nullptr);
    ASSERT_NE(find(texts, " 2026-01-02 03:04:05"), nullptr);
    EXPECT_NE(find(texts, "Study No.: S-123"), nullptr);
    EXPECT_NE(find(texts, "Page 2/2"), nullptr);
    EXPECT_NE(find(texts, "TG No.: OECD 201     Ostrivan Version 1.1.0"), nullptr);
    // The title starts at the left margin; the date ends 1 mm short of the right one.
    EXPECT_NEAR(find(texts, "Ostrivan Analysis Report")->x_mm, 21.0, 0.01);  // 1 mm cell padding
    const auto* footer = find(texts, "Study No.: S-123");
    EXPECT_NEAR(footer->baseline_mm, 297 - 15 + 5 + 1.0, 1.5);  // in the 10 mm band 15 mm above the edge
}

TEST(PdfTableGenerator, FooterTextsFollowTheStudyRecord)
{
    struct Case { const char* guideline; const char* right; };
    const Case cases[] = {
        {"'Direct Input'", "Ostrivan Version 1.1.0"},
        {"  'direct input'  ", "Ostrivan Version 1.1.0"},
        {"Direct input", "TG No.: Direct input     Ostrivan Version 1.1.0"},
        {"   ", "Ostrivan Version 1.1.0"},
    };
    for (const auto& c : cases) {
        Table t = study_info(c.guideline);
        EXPECT_EQ(footer_texts(&t).right, c.right) << c.guideline;
    }
    Table blank = Table::from_rows({"study"}, {{Cell("  ")}});
    EXPECT_EQ(footer_texts(&blank).left, "Study No.: ");
    EXPECT_EQ(footer_texts(nullptr).left, "Study No.: ");
    Table missing = Table::from_rows({"study"}, {{Cell::missing()}});
    EXPECT_EQ(footer_texts(&missing).left, "Study No.: ");
}

TEST(PdfTableGenerator, GenericTableWidthsAlignmentsAndDecimals)
{
    Report r(Table{});
    r.add_page();
    Table df = Table::from_rows({"Dose", "Mean", "Note"},
                                {{Cell("Control"), Cell(1.0 / 3.0), Cell("0.5")},
                                 {Cell(2), Cell::missing(), Cell(true)},
                                 {Cell(5.5), Cell(12), Cell("text")}});
    r.gen.pdf_draw_table(r, df, std::vector<double>{100, 100}, {"L"}, {"Mean", "Note"});
    auto texts = page_texts(r, 0);
    EXPECT_NE(find(texts, "0.33333"), nullptr);   // five decimals in a decimals column
    EXPECT_NE(find(texts, "12.00000"), nullptr);  // a whole number too
    EXPECT_NE(find(texts, "0.5"), nullptr);       // text in a decimals column stays as it is
    EXPECT_NE(find(texts, "NaN"), nullptr);
    EXPECT_NE(find(texts, "True"), nullptr);
    EXPECT_NE(find(texts, "5.5"), nullptr);
    // Widths 100 + 100 scale to 85 + 85; the third column gets 170 / 3.
    const auto* dose = find(texts, "Dose");
    ASSERT_NE(dose, nullptr);
    EXPECT_LT(dose->x_mm, 22.0);  // left-aligned at the margin
    const auto* mean = find(texts, "Mean");
    ASSERT_NE(mean, nullptr);
    EXPECT_GT(mean->x_mm, 105.0);  // centred in 105 .. 190
    EXPECT_LT(mean->x_mm, 150.0);
}

TEST(PdfTableGenerator, PageGuardAndEmptyTables)
{
    Report r(Table{});
    r.add_page();
    r.set_y(215);
    r.gen.pdf_draw_table(r, Table::from_rows({"a"}, {}));
    EXPECT_EQ(r.page_no(), 1);
    EXPECT_NEAR(r.get_y(), 215 + 5 + 1, 1e-9);  // the ruled header row and the 1 mm feed
    r.set_y(225);
    r.gen.pdf_draw_table(r, Table::from_rows({"a"}, {{Cell(1)}}));
    EXPECT_EQ(r.page_no(), 2);
    double y = r.get_y();
    r.gen.pdf_draw_table(r, Table());  // no columns: nothing
    EXPECT_EQ(r.get_y(), y);
}

TEST(PdfTableGenerator, BulletListHangsWrappedLines)
{
    Report r(Table{});
    r.add_page();
    r.set_font("Helvetica", "I", 8);
    std::string long_item(40, 'x');
    for (int k = 0; k < 12; ++k)
        long_item += " word";
    r.gen._bullet_list(r, "Abbreviations", {"first", long_item});
    EXPECT_DOUBLE_EQ(r.left_margin(), 20.0);
    auto texts = page_texts(r, 0);
    ASSERT_NE(find(texts, "Abbreviations"), nullptr);
    int dashes = 0;
    for (const auto& t : texts)
        dashes += t.text == "-";
    EXPECT_EQ(dashes, 2);
    EXPECT_NEAR(find(texts, "first")->x_mm, 26.0, 0.01);  // 5 mm in, plus the cell padding
}

// A data summary that runs onto the next page repeats its header row there;
// a header wider than its column is set smaller so that neighbours never
// run together.
TEST(PdfTableGenerator, DataSummaryRepeatsItsHeaderOnTheNextPage)
{
    Report r(study_info("OECD 203"));
    r.alias_nb_pages();
    r.set_margins(20, 20, 20);
    r.add_page();
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({Cell(std::to_string(i)), Cell(i % 4 + 1), Cell(10), Cell(i % 10), Cell(i % 7), Cell(1), Cell(2),
                        Cell(3), Cell(4)});
    const Table summary = Table::from_rows(
        {"Dose", "Replicate No.", "No. Exposed", "24-hours", "48-hours", "72-hours", "96-hours", "120-hours", "144-hours"},
        rows);
    r.gen.pdf_transpose_summary_table(r, summary, "Response", "mg/L", {}, false, "Table 1. Data Summary");
    for (std::size_t page : {0u, 1u}) {
        const auto texts = page_texts(r, page);
        const auto* header = find(texts, "Replicate No.");
        ASSERT_NE(header, nullptr) << "page " << page;
        pdf::PdfDocument measure;
        measure.set_font("Helvetica", "", header->size);
        const double column = 170.0 / 9;
        EXPECT_LT(header->size, 9.0);
        EXPECT_LE(measure.get_string_width(header->text), column - 0.9);
    }
    EXPECT_NE(find(page_texts(r, 1), "59"), nullptr);
}

// A cell text too wide for its column even at 6 pt (a long column name in
// a header, a long dose label) is set over several lines of 7 pt, the row
// growing to hold them: every word prints, no line passes its cell's right
// edge, and the next row starts below the grown row. Texts that fit keep
// one 5 mm row.
TEST(PdfTableGenerator, ALongCellTextWrapsInsideItsCell)
{
    Report r(Table{});
    r.add_page();
    const std::string name = "Cumulative number of living offspring per parent animal at the end of day 21";
    Table df = Table::from_rows({"Dose", name, "N"}, {{Cell("Control"), Cell(12), Cell(3)}});
    const double y0 = r.get_y();
    r.gen.pdf_draw_table(r, df, std::vector<double>{30, 30, 30}, {}, {}, false, false);
    // Header 5 mm at least, grown; one 5 mm body row; the 1 mm feed.
    const double grown = r.get_y() - y0 - 5 - 1;
    EXPECT_GT(grown, 5.0 + 1e-6);

    const auto texts = page_texts(r, 0);
    pdf::PdfDocument probe;
    probe.add_page();
    std::string joined;
    double header_bottom = 0;
    for (const auto& t : texts) {
        if (t.x_mm < 50.0 || t.x_mm > 80.0 || t.text == "12")
            continue;  // the second column, 50 .. 80 mm, header lines only
        joined += (joined.empty() ? "" : " ") + t.text;
        EXPECT_NEAR(t.size, 7.0, 1e-9) << t.text;
        probe.set_font("Helvetica", "", t.size);
        EXPECT_GE(t.x_mm, 50.0 - 1e-6) << t.text;
        EXPECT_LE(t.x_mm + probe.get_string_width(t.text), 80.0 + 1e-6) << t.text;
        header_bottom = std::max(header_bottom, t.baseline_mm);
    }
    EXPECT_EQ(joined, name);
    const auto* body = find(texts, "12");
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->baseline_mm, header_bottom + 2.0);  // the body row under the grown header
    EXPECT_NEAR(find(texts, "Dose")->size, 9.0, 1e-9);  // a text that fits keeps its size
}
