// The report facade with fake report objects: the Word rule (nothing while
// no document is bound), rebinding, the PDF/Word dispatch and the titled
// PDF table.
#include "engine/app_stats_v3.h"

#include "shell/app_utils.h"
#include "tests/platform/docx/docx_inspect.h"
#include "tests/platform/pdf/pdf_inspect.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;

namespace {

class FacadeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir dir;
        set_log_folder_override(std::filesystem::path(dir.path().toStdString()));
    }
};

// A PDF report: its own PDF writer.
struct PdfReport : ReportPdfDocument, ReportTarget {
    pdf::PdfDocument* pdf_document() override { return this; }
};

// A Word report: a Word document and the report's table counter.
struct WordReport : ReportTarget, ReportNumbering {
    docx::Document doc;
    int tables = 0;
    docx::Document* word_document() override { return &doc; }
    int get_next_table_num() override { return ++tables; }
    int get_next_figure_num() override { return 0; }
};

std::vector<pugi::xml_node> body_blocks(const docx::Document& doc, std::unique_ptr<pugi::xml_document>& keep)
{
    auto pkg = docx_inspect::open(doc.save_to_bytes());
    keep = pkg.xml("word/document.xml");
    std::vector<pugi::xml_node> out;
    for (auto n : keep->child("w:document").child("w:body").children())
        if (std::string(n.name()) != "w:sectPr")
            out.push_back(n);
    return out;
}

std::size_t count_tables(const docx::Document& doc)
{
    std::unique_ptr<pugi::xml_document> keep;
    auto blocks = body_blocks(doc, keep);
    return std::count_if(blocks.begin(), blocks.end(), [](pugi::xml_node n) { return std::string(n.name()) == "w:tbl"; });
}

std::vector<pdf_inspect::Text> first_page_texts(PdfReport& r)
{
    auto bytes = r.output_to_bytes();
    auto pages = pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()));
    return pages.empty() ? std::vector<pdf_inspect::Text>{} : pdf_inspect::texts(pages.front());
}

const pdf_inspect::Text* find(const std::vector<pdf_inspect::Text>& texts, const std::string& s)
{
    auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == s; });
    return it == texts.end() ? nullptr : &*it;
}

Table small_table()
{
    return Table::from_rows({"Dose", "Mean"}, {{Cell("Control"), Cell("1.0000")}, {Cell("5"), Cell("0.5000")}});
}

TEST_F(FacadeTest, WordOperationsDoNothingWhileUnbound)
{
    Statis stats(small_table());
    ASSERT_TRUE(stats.data);
    EXPECT_EQ(stats.data->row_count(), 2u);
    EXPECT_FALSE(stats.word_bound());

    WordReport report;  // its document is never bound
    EXPECT_EQ(stats.word_add_paragraph("text"), nullptr);
    EXPECT_EQ(stats.word_draw_info_table({{std::string("a"), std::string("b")}}), nullptr);
    const unsigned char not_png[] = {1, 2, 3};
    EXPECT_EQ(stats.word_add_picture(std::span<const unsigned char>(not_png)), nullptr);
    EXPECT_EQ(stats.word_add_picture(std::filesystem::path("/nonexistent/figure.png")), nullptr);
    stats.word_header();
    stats.word_footer(nullptr);
    stats.word_add_spacer(12);
    stats.word_add_standard_note("note");
    stats.word_add_right_note("note");
    stats.word_draw_table(small_table());
    stats.add_analyst_signature("A. Analyst");

    std::unique_ptr<pugi::xml_document> keep;
    EXPECT_TRUE(body_blocks(report.doc, keep).empty());
    EXPECT_EQ(report.tables, 0);
    EXPECT_FALSE(stats.data->empty()) << "the facade keeps its data";
}

TEST_F(FacadeTest, BoundDocumentReceivesTheWordOperationsAndRebindingReplacesIt)
{
    Statis stats;
    EXPECT_FALSE(stats.data);
    WordReport first;
    WordReport second;
    stats.set_word_document(first.doc, &first);
    ASSERT_TRUE(stats.word_bound());

    docx::Paragraph* p = stats.word_add_paragraph("First report text", true);
    ASSERT_NE(p, nullptr);
    stats.word_draw_table(small_table());
    EXPECT_NE(stats.word_draw_info_table({{std::string("Study"), InfoCell{"S-1", true, "C"}}}), nullptr);
    EXPECT_EQ(count_tables(first.doc), 2u);

    stats.set_word_document(second.doc, &second);
    stats.word_draw_table(small_table());
    stats.word_add_paragraph("Second report text");
    EXPECT_EQ(count_tables(first.doc), 2u) << "nothing more reaches the first document";
    EXPECT_EQ(count_tables(second.doc), 1u);

    std::unique_ptr<pugi::xml_document> keep;
    auto blocks = body_blocks(second.doc, keep);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(docx_inspect::text_of(blocks.back()), "Second report text");
    auto first_blocks = body_blocks(first.doc, keep);
    EXPECT_EQ(docx_inspect::text_of(first_blocks.front()), "First report text");

    // A picture file that is no PNG gives nothing; the document stays readable.
    QTemporaryDir dir;
    const std::filesystem::path bad = std::filesystem::path(dir.path().toStdString()) / "bad.png";
    std::ofstream(bad) << "not an image";
    EXPECT_EQ(stats.word_add_picture(bad), nullptr);
    EXPECT_NO_THROW(second.doc.save_to_bytes());
}

struct DispatchCase {
    const char* what;
    bool target_is_word;
    bool bind;
    const char* expected;  // "pdf", "word" or "error"
};

// A target that carries both documents, to see which one the rule picks.
struct BothReport : ReportPdfDocument, ReportTarget {
    docx::Document doc;
    docx::Document* word_document() override { return &doc; }
    pdf::PdfDocument* pdf_document() override { return this; }
};

TEST_F(FacadeTest, DispatchTakesTheWordPathOnlyForABoundWordReport)
{
    const std::vector<DispatchCase> cases = {
        {"PDF report, nothing bound", false, false, "pdf"},
        {"PDF report, facade bound elsewhere", false, true, "pdf"},
        {"Word report, bound", true, true, "word"},
        {"Word report, not bound", true, false, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Statis stats;
        PdfReport pdf_report;
        WordReport word_report;
        if (c.bind)
            stats.set_word_document(word_report.doc, &word_report);
        ReportTarget& target = c.target_is_word ? static_cast<ReportTarget&>(word_report) : pdf_report;
        auto run = [&] {
            return stats.dispatch(
                target,
                [&](PDF_Table_Generater& gen, pdf::PdfDocument& pdf) {
                    EXPECT_EQ(&gen, &stats.table);
                    EXPECT_EQ(&pdf, static_cast<pdf::PdfDocument*>(&pdf_report));
                    return std::string("pdf");
                },
                [&](Word_Table_Generator& gen) {
                    EXPECT_EQ(&gen.doc, &word_report.doc);
                    return std::string("word");
                });
        };
        if (std::string(c.expected) == "error")
            EXPECT_THROW(run(), std::logic_error);
        else
            EXPECT_EQ(run(), c.expected);
    }

    // A target with a Word document while nothing is bound writes PDF.
    Statis stats;
    BothReport both;
    auto which = [&] {
        return stats.dispatch(both, [](PDF_Table_Generater&, pdf::PdfDocument&) { return 1; },
                              [](Word_Table_Generator&) { return 2; });
    };
    EXPECT_EQ(which(), 1);
    stats.set_word_document(both.doc, nullptr);
    EXPECT_EQ(which(), 2);
    // A Word report whose document is not the bound one is refused.
    WordReport other;
    EXPECT_THROW(stats.dispatch(other, [](PDF_Table_Generater&, pdf::PdfDocument&) {},
                                [](Word_Table_Generator&) {}),
                 std::logic_error);
}

TEST_F(FacadeTest, DispatchWritesARealTableIntoEitherReport)
{
    const Table df = small_table();
    auto draw = [&](Statis& stats, ReportTarget& target) {
        stats.dispatch(
            target, [&](PDF_Table_Generater& gen, pdf::PdfDocument& pdf) { gen.pdf_draw_table(pdf, df); },
            [&](Word_Table_Generator& gen) { gen.word_draw_table(df); });
    };
    Statis pdf_stats;
    PdfReport pdf_report;
    pdf_report.add_page();
    draw(pdf_stats, pdf_report);
    EXPECT_NE(find(first_page_texts(pdf_report), "0.5000"), nullptr);

    Statis word_stats;
    WordReport word_report;
    word_stats.set_word_document(word_report.doc, &word_report);
    draw(word_stats, word_report);
    EXPECT_EQ(count_tables(word_report.doc), 1u);
}

TEST_F(FacadeTest, TitledPdfTableAndPageFurniture)
{
    Statis stats;
    stats.table.set_clock([] { return std::string("2026-01-02 03:04:05"); });
    PdfReport report;
    report.set_header_callback([&](pdf::PdfDocument& d) { stats.pdf_header(d, "Test Report Title"); });
    const Table study = Table::from_rows({"study", "guideline"}, {{Cell("S-77"), Cell("")}});
    report.set_footer_callback([&](pdf::PdfDocument& d) { stats.pdf_footer(d, &study); });
    report.add_page();
    const double y0 = report.get_y();
    stats.pdf_table(report, stats.df_format_decimal(Table::from_rows({"Dose", "Mean"}, {{Cell("Control"), Cell(0.125)}}), 2),
                    "Table 1. Summary");
    const auto texts = first_page_texts(report);
    EXPECT_NE(find(texts, "Test Report Title"), nullptr);
    const auto* title = find(texts, "Table 1. Summary");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->x_mm, 20.0, 1.5) << "left-aligned at the margin";
    EXPECT_GT(title->baseline_mm, y0);
    EXPECT_LT(title->baseline_mm, y0 + 6);
    EXPECT_DOUBLE_EQ(title->size, 9);
    // The header row starts 6 mm lower; columns are centred in 20..105 and 105..190.
    const auto* dose = find(texts, "Dose");
    const auto* mean = find(texts, "Mean");
    ASSERT_NE(dose, nullptr);
    ASSERT_NE(mean, nullptr);
    EXPECT_NEAR(dose->baseline_mm - title->baseline_mm, 6.0, 1.0);
    EXPECT_GT(dose->x_mm, 50.0);
    EXPECT_LT(dose->x_mm, 62.5);
    EXPECT_GT(mean->x_mm, 135.0);
    EXPECT_LT(mean->x_mm, 147.5);
    EXPECT_NE(find(texts, "0.12"), nullptr) << "ties to even";
    bool study_in_footer = std::any_of(texts.begin(), texts.end(),
                                       [](const auto& t) { return t.text.find("S-77") != std::string::npos; });
    EXPECT_TRUE(study_in_footer);
}

TEST_F(FacadeTest, ComputationsForwardToTheSteps)
{
    const Statis stats;
    const Table counts = Table::from_rows({"Dose", "No. Exposed", "No. Responding"},
                                          {{Cell(0.0), Cell(10), Cell(0)},
                                           {Cell(1.0), Cell(10), Cell(0)},
                                           {Cell(2.0), Cell(10), Cell(0)},
                                           {Cell(4.0), Cell(10), Cell(5)},
                                           {Cell(8.0), Cell(10), Cell(10)}});
    Table t = stats.sk_con_to_var(stats.sk_con_to_endpoint(
        stats.sk_cal_samp(stats.sk_cal_smp(stats.insert_log10_proportion(counts)))));
    const auto e = stats.sk_estimate(t);
    ASSERT_TRUE(e.endpoint);
    EXPECT_NEAR(*e.endpoint, 4.0, 1e-9);

    const Table result = Table::from_rows({"Control", "Dose", "Result"},
                                          {{Cell("control"), Cell("2"), Cell(kSignificantDifference)}});
    const auto r = stats.determine_noec_loec(result, {{Label("control"), {1}}, {Label("1"), {1}}, {Label("2"), {1}}},
                                             "adverse effect (count)");
    EXPECT_EQ(r.table.row_count(), 2u);
    EXPECT_EQ(stats.decide_noec_loec(r).noec, "1");
    // The typed forwards: the group tests' outcomes and the NOEC from them.
    const NumericDataGroup g = {{Label("control"), {10, 11, 12}}, {Label("1"), {10.5, 11.5, 12.5}},
                                {Label("2"), {20, 21, 22}}};
    EXPECT_TRUE(stats.one_way_anova_result(g).significant());
    const ComparisonResult d = stats.dunnett_result(g);
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[1].verdict, Significance::Significant);
    const auto typed = stats.determine_noec_loec(d, g);
    EXPECT_EQ(stats.decide_noec_loec(typed).noec, "1");
    EXPECT_EQ(stats.decide_noec_loec(typed).loec, "2");

    const Table algae = Table::from_rows({"Dose", "Replicate No.", "0-day", "3-day"},
                                         {{Cell("Control"), Cell(1), Cell(100.0), Cell(800.0)}});
    EXPECT_EQ(stats.cal_yield(algae).at(0, Label("Yield")), Cell(700.0));
    const auto frame = stats.algae_make_analysis_dataframe(stats.cal_growth_inhibition(algae), "Inhibition (%)");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->row_count(), 1u);
}

}  // namespace
