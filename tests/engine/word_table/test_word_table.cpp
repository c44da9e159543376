/*
 * Builds Word documents through the table generator, saves them to bytes and checks the XML that
 * comes out, so the assertions cover the stored result and not just the objects in memory. Most
 * checks follow the keep-with-next marks that hold a caption, its spacers and its table on one
 * page. Those marks depend on call order: a spacer looks at what stands before it, and drawing a
 * table marks paragraphs already written. Other tests cover numbering, the footer, notes and
 * pictures.
 */
#include "engine/app_word_table_v1.h"

#include "platform/log/module_log.h"
#include "tests/platform/docx/docx_inspect.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include <QBuffer>
#include <QImage>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

// Counts up before returning, so the first table gets 1, and each request uses up a number whether
// or not a caption is written with it.
struct Counter : ReportNumbering {
    int tables = 0;
    int get_next_table_num() override { return ++tables; }
    int get_next_figure_num() override { return 0; }
};

// Keeps the parsed body alive together with its package. The pugixml nodes taken from it are mere
// handles, so a Built must outlive the nodes a test reads.
struct Built {
    docx_inspect::Package pkg;
    std::unique_ptr<pugi::xml_document> body;
};

Built save(docx::Document& doc)
{
    Built b{docx_inspect::open(doc.save_to_bytes()), nullptr};
    b.body = b.pkg.xml("word/document.xml");
    return b;
}

// Returns paragraphs and tables in document order without the closing section properties, so an
// index in a test equals the order of the generator calls that added a block.
std::vector<pugi::xml_node> body_blocks(const pugi::xml_document& d)
{
    std::vector<pugi::xml_node> out;
    for (auto n : d.child("w:document").child("w:body").children())
        if (std::string(n.name()) != "w:sectPr")
            out.push_back(n);
    return out;
}

// A paragraph without properties gives false: pugixml returns a null node for a missing child, and
// looking further from a null node is allowed.
bool keep_next(pugi::xml_node p) { return p.child("w:pPr").child("w:keepNext"); }

std::vector<unsigned char> tiny_png()
{
    QImage img(10, 5, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST(WordTableGenerator, CaptionsNumberedByTheReportAndBoundToTheirTables)
{
    docx::Document doc;
    Counter report;
    Word_Table_Generator gen(doc, &report);
    EXPECT_EQ(gen._get_dynamic_table_prefix(), "Table 1. ");
    // This is the second request for a prefix, after the check above took number 1, so the saved
    // caption reads Table 2.
    gen._add_table_caption(gen._get_dynamic_table_prefix() + "Summary");
    gen.add_spacer(5);
    gen.add_spacer(5);
    Table df = Table::from_rows({"Dose", "Mean"}, {{Cell("Control"), Cell(1.0 / 3.0)}, {Cell(2), Cell::missing()}});
    ASSERT_NE(gen.word_draw_table(df, {15, 45}, {"L"}, {"Mean"}), nullptr);
    // Three spacers after a paragraph: the walk back marks the spacers only.
    gen._add_paragraph("Plain paragraph");
    gen.add_spacer(5);
    gen.add_spacer(5);
    gen.add_spacer(5);
    gen.word_draw_table(df);
    // A frame without rows draws nothing.
    EXPECT_EQ(gen.word_draw_table(Table::from_rows({"a"}, {})), nullptr);

    Built b = save(doc);
    auto blocks = body_blocks(*b.body);
    // Caption, two spacers, table, paragraph, three spacers, table: 1 + 2 + 1 + 1 + 3 + 1 = 9. The
    // frame without rows adds no block.
    ASSERT_EQ(blocks.size(), 9u);
    EXPECT_EQ(docx_inspect::text_of(blocks[0]), "Table 2. Summary");
    EXPECT_TRUE(keep_next(blocks[0]) && keep_next(blocks[1]) && keep_next(blocks[2]));
    EXPECT_FALSE(keep_next(blocks[4]));  // three spacers back is as far as the walk goes
    EXPECT_TRUE(keep_next(blocks[5]) && keep_next(blocks[6]) && keep_next(blocks[7]));

    pugi::xml_node tbl = blocks[3];
    ASSERT_STREQ(tbl.name(), "w:tbl");
    EXPECT_STREQ(tbl.child("w:tblPr").child("w:tblStyle").attribute("w:val").value(), "TableGrid");
    auto cols = tbl.child("w:tblGrid").children("w:gridCol");
    std::vector<long> widths;
    for (auto c : cols)
        widths.push_back(c.attribute("w:w").as_int());
    ASSERT_EQ(widths.size(), 2u);
    // The requested widths 15 and 45 act as proportions, 45 / 15 = 3; the small tolerance leaves
    // room for rounding to whole units.
    EXPECT_NEAR(static_cast<double>(widths[1]) / widths[0], 3.0, 0.01);
    auto rows = tbl.children("w:tr");
    std::vector<pugi::xml_node> r(rows.begin(), rows.end());
    ASSERT_EQ(r.size(), 3u);
    // Cell texts are joined without a separator: "Control" followed by 1/3 cut to five decimals.
    // In the next row the missing cell is printed as NaN.
    EXPECT_EQ(docx_inspect::text_of(r[1]), "Control0.33333");
    EXPECT_EQ(docx_inspect::text_of(r[2]), "2NaN");
    EXPECT_TRUE(r[0].child("w:trPr").child("w:cantSplit"));
    EXPECT_TRUE(r[0].select_node(".//w:b"));  // header row bold
    // A bold element can also switch bold off through its value, so only those not set to 0 or
    // false count as bold.
    EXPECT_FALSE(r[1].select_node(".//w:b[not(@w:val='0') and not(@w:val='false')]"));
}

TEST(WordTableGenerator, ACaptionStaysWithItsTableAcrossTheUnitLine)
{
    docx::Document doc;
    Counter report;
    Word_Table_Generator gen(doc, &report);
    gen._add_paragraph("Body text before");
    gen.add_spacer(1);
    gen._add_table_caption("Table 1. Point Estimates");
    gen.add_spacer(2);
    gen._add_paragraph("(Unit: mg/L)", false, false, "R");
    gen.add_spacer(1);
    gen.word_draw_table(Table::from_rows({"Level", "Estimate"}, {{Cell("EC50"), Cell("1.5")}}));
    Built b = save(doc);
    auto blocks = body_blocks(*b.body);
    // Each add_spacer call gives one paragraph whatever its argument: text, spacer, caption,
    // spacer, unit line, spacer and table make 7. The caption is therefore block 2 and the table
    // block 6.
    ASSERT_EQ(blocks.size(), 7u);
    // Caption, spacer, unit line and spacer all keep with the next block.
    for (std::size_t i = 2; i <= 5; ++i)
        EXPECT_TRUE(keep_next(blocks[i])) << i;
    EXPECT_FALSE(keep_next(blocks[0]));
}

TEST(WordTableGenerator, FooterWithPageFieldsAndStudyTexts)
{
    docx::Document doc;
    Word_Table_Generator gen(doc, nullptr);
    // Without a numbering source the prefix carries no number.
    EXPECT_EQ(gen._get_dynamic_table_prefix(), "Table. ");
    Table study = Table::from_rows({"study", "guideline"}, {{Cell("S-9"), Cell("'Direct input'")}});
    gen.footer(&study);
    gen.footer(&study);  // a second footer replaces the first
    gen._add_paragraph("body");
    Built b = save(doc);
    std::string footer_part;
    for (const auto& n : b.pkg.names)
        if (n.find("word/footer") == 0)
            footer_part = n;
    ASSERT_FALSE(footer_part.empty());
    auto f = b.pkg.xml(footer_part);
    EXPECT_EQ(f->select_nodes("//w:tbl").size(), 1u);
    std::string text = docx_inspect::text_of(f->document_element());
    // The two blanks after Page surround the place of the page number. Both numbers are fields
    // that Word fills in, so they add no text here.
    EXPECT_EQ(text, "Study No.: S-9Page  / Ostrivan Version 1.1.0");
    auto instr = f->select_nodes("//w:instrText");
    ASSERT_EQ(instr.size(), 2u);
    EXPECT_NE(std::string(instr[0].node().text().get()).find("PAGE"), std::string::npos);
    EXPECT_NE(std::string(instr[1].node().text().get()).find("NUMPAGES"), std::string::npos);
    // Each of the two fields has a begin and an end mark, 2 x 2 = 4.
    EXPECT_EQ(f->select_nodes("//w:fldChar").size(), 4u);
}

TEST(WordTableGenerator, NotesListsSignatureAndPicture)
{
    docx::Document doc;
    for (auto& s : doc.sections()) {
        s.left_margin = s.right_margin = s.top_margin = s.bottom_margin = docx::cm(2.0);
    }
    Word_Table_Generator gen(doc, nullptr);
    // Must come before header(), which writes the report date; the fixed time makes the text
    // predictable.
    gen.set_clock([] { return std::string("2026-01-02 03:04:05"); });
    gen.header();
    gen._add_standard_note("A\n\n   B  ");
    gen._add_standard_note("");
    gen._bullet_list("Abbreviations", {"NOEC: No Observed Effect Concentration"});
    gen.add_analyst_signature("J. Doe");
    auto png = tiny_png();
    ASSERT_NE(gen.add_picture(png, 5.0), nullptr);
    std::vector<unsigned char> junk = {1, 2, 3};
    {
        // The failure is written to the general log.
        auto captured = std::make_shared<std::ostringstream>();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*captured);
        // The sink refers to the local stream, so it has to leave the shared logger before this
        // block ends, or later log lines would write to a destroyed stream. pop_back relies on
        // this sink still being the last one.
        general_logger()->sinks().push_back(sink);
        EXPECT_EQ(gen.add_picture(junk, 5.0), nullptr);
        general_logger()->sinks().pop_back();
        EXPECT_NE(captured->str().find("Error adding picture to Word: "), std::string::npos) << captured->str();
    }

    Built b = save(doc);
    std::string all = docx_inspect::text_of(b.body->document_element());
    EXPECT_NE(all.find("Ostrivan Analysis ReportReport Date: 2026-01-02 03:04:05"), std::string::npos);
    EXPECT_NE(all.find("AB"), std::string::npos);  // blank middle line dropped, B trimmed
    EXPECT_EQ(b.body->select_nodes("//w:pStyle[@w:val='ListBullet']").size(), 1u);
    EXPECT_NE(all.find("Analyst:  J. Doe"), std::string::npos);
    EXPECT_EQ(b.body->select_nodes("//w:tcBorders/w:bottom[@w:sz='4']").size(), 1u);
    // Only the valid PNG leaves a drawing; the rejected bytes add none.
    EXPECT_EQ(b.body->select_nodes("//w:drawing").size(), 1u);
    // 5 inches wide.
    auto extent = b.body->select_node("//wp:extent").node();
    // Word measures drawings in units of 914400 to the inch, so the width is 4572000.
    EXPECT_EQ(extent.attribute("cx").as_llong(), 5LL * 914400);
}

// A spacer under a caption keeps with what follows as the caption does, so
// that the chain from a caption to its table holds; a spacer under a plain
// paragraph does not.
TEST(WordTableGenerator, SpacersKeepTheCaptionChain)
{
    docx::Document doc;
    Counter report;
    Word_Table_Generator gen(doc, &report);
    gen._add_table_caption("Table 9. Caption");
    // No table is drawn in this test, so the mark must come from add_spacer itself and not from
    // the walk back.
    EXPECT_TRUE(gen.add_spacer(5).format.keep_with_next.value_or(false));
    // The block before this one is a spacer, not the caption, so the mark has to pass from spacer
    // to spacer.
    EXPECT_TRUE(gen.add_spacer(5).format.keep_with_next.value_or(false));
    gen._add_paragraph("Plain");
    EXPECT_FALSE(gen.add_spacer(5).format.keep_with_next.value_or(false));
}
