/*
 * Builds documents through the docx classes, saves them and examines the resulting XML, so the
 * checks cover what a word processor would read and not just the state of the objects. Most tests
 * save to bytes and unpack them with docx_inspect; the last one goes through a real file. Expected
 * numbers are in the units of the format: twips (1/20 pt) for spacing and widths, half points for
 * font sizes, and EMU (914400 to the inch) for pictures.
 */
#include "platform/docx/docx_document.h"

#include "docx_inspect.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace ostrivan::docx;

namespace {

// Makes a PNG in memory with a chosen size, colour and resolution. With 0 dots per metre the
// resolution is left as QImage sets it, which suits pictures whose width is given by the caller.
std::vector<unsigned char> png_bytes(int w, int h, int dots_per_metre = 0, QColor fill = Qt::blue) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    if (dots_per_metre) {
        image.setDotsPerMeterX(dots_per_metre);
        image.setDotsPerMeterY(dots_per_metre);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

pugi::xml_node body_of(const pugi::xml_document& doc) { return doc.child("w:document").child("w:body"); }

// Collects the direct children of that name so that tests can count and index them. The handles
// are valid only while the parsed document lives.
std::vector<pugi::xml_node> children(pugi::xml_node n, const char* name) {
    std::vector<pugi::xml_node> out;
    for (auto c : n.children(name)) out.push_back(c);
    return out;
}

}  // namespace

TEST(DocxDocument, PackageDeclaresItsPartsStylesAndNumbering) {
    Document doc;
    doc.core_properties.title = "Probit report";
    doc.add_paragraph("Hello");
    const auto pkg = docx_inspect::open(doc.save_to_bytes());
    ASSERT_FALSE(pkg.names.empty());
    // The archive order is checked here, which is why the package keeps a list of names beside its
    // sorted map.
    EXPECT_EQ(pkg.names.front(), "[Content_Types].xml");
    for (const char* part : {"_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels", "word/styles.xml",
                             "word/numbering.xml", "word/settings.xml", "docProps/core.xml", "docProps/app.xml"})
        EXPECT_TRUE(pkg.has(part)) << part;
    EXPECT_FALSE(pkg.has("word/footer1.xml"));  // no footer content, no footer part

    EXPECT_EQ(docx_inspect::rel_target(pkg, "_rels/.rels", "rId1"), "word/document.xml");
    auto types = pkg.xml("[Content_Types].xml");
    int overrides = 0;
    for (auto o : types->child("Types").children("Override")) {
        ++overrides;
        const std::string name = o.attribute("PartName").value();
        // Part names in the content types begin with "/", while names in the archive do not, so
        // the first character is cut off.
        EXPECT_TRUE(pkg.has(name.substr(1))) << name;  // every override names a real part
    }
    // Of the eight parts looked for above, two are .rels files; the other six match this count. A
    // new part with its own override changes the number.
    EXPECT_EQ(overrides, 6);

    auto styles = pkg.xml("word/styles.xml");
    auto grid = styles->select_node("//w:style[@w:styleId='TableGrid']").node();
    ASSERT_TRUE(grid);
    EXPECT_STREQ(grid.child("w:name").attribute("w:val").value(), "Table Grid");
    for (const char* edge : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
        EXPECT_STREQ(grid.child("w:tblPr").child("w:tblBorders").child(edge).attribute("w:val").value(), "single")
            << edge;
    auto bullet = styles->select_node("//w:style[@w:styleId='ListBullet']").node();
    ASSERT_TRUE(bullet);
    // A bullet is reached in steps: the style names a numId, the w:num with that id names an
    // abstract numbering, and the first level of that one holds the number format. A wrong id at
    // any step would leave the list without its bullets.
    const std::string num_id = bullet.child("w:pPr").child("w:numPr").child("w:numId").attribute("w:val").value();
    auto numbering = pkg.xml("word/numbering.xml");
    auto num = numbering->select_node(("//w:num[@w:numId='" + num_id + "']").c_str()).node();
    ASSERT_TRUE(num);
    const std::string abstract = num.child("w:abstractNumId").attribute("w:val").value();
    auto lvl = numbering->select_node(("//w:abstractNum[@w:abstractNumId='" + abstract + "']/w:lvl").c_str()).node();
    EXPECT_STREQ(lvl.child("w:numFmt").attribute("w:val").value(), "bullet");

    auto core = pkg.xml("docProps/core.xml");
    EXPECT_STREQ(core->child("cp:coreProperties").child("dc:title").text().get(), "Probit report");
    // The test sets only the title, so the creator is the default of the document.
    EXPECT_STREQ(core->child("cp:coreProperties").child("dc:creator").text().get(), "Ostrivan");
}

TEST(DocxDocument, RunAndParagraphFormatsAreWritten) {
    Document doc;
    Paragraph& p = doc.add_paragraph();
    p.format.alignment = Alignment::Right;
    p.format.space_before = pt(0);
    p.format.space_after = pt(2);
    p.format.line_spacing = LineSpacing::exactly(pt(7));
    p.format.keep_with_next = true;
    p.format.left_indent = pt(20);
    // The full name is needed: a test body is a member of a class derived from testing::Test,
    // which has a member called Run that would be found first.
    ostrivan::docx::Run& label = p.add_run("Report Date:");
    label.font.name = "Arial";
    label.font.size = pt(9);
    label.font.bold = true;
    ostrivan::docx::Run& value = p.add_run(" 2026-12-21 08:00:00");
    value.font.italic = true;
    value.font.size = pt(8.5);
    value.font.color = Color{200, 0, 0};
    doc.add_paragraph("item", "List Bullet");
    Paragraph& single = doc.add_paragraph("single");
    single.format.line_spacing = LineSpacing::single();
    single.format.alignment = Alignment::Center;
    // An unknown style name is refused at once, and the count after it shows that no half-made
    // paragraph stays behind.
    EXPECT_THROW(doc.add_paragraph("x", "Heading 7"), std::invalid_argument);
    EXPECT_EQ(doc.paragraphs().size(), 3u);  // the refused one was not added

    auto xml = docx_inspect::open(doc.save_to_bytes()).xml("word/document.xml");
    const auto paras = children(body_of(*xml), "w:p");
    ASSERT_EQ(paras.size(), 3u);
    auto ppr = paras[0].child("w:pPr");
    EXPECT_STREQ(ppr.child("w:jc").attribute("w:val").value(), "right");
    // A spacing of zero is still written out, since leaving the attribute away would let the
    // style's spacing apply.
    EXPECT_STREQ(ppr.child("w:spacing").attribute("w:before").value(), "0");
    // Lengths become twips, 20 to the point: 2 pt gives 40, the exact line height of 7 pt gives
    // 140 and the indent of 20 pt gives 400.
    EXPECT_STREQ(ppr.child("w:spacing").attribute("w:after").value(), "40");
    EXPECT_STREQ(ppr.child("w:spacing").attribute("w:line").value(), "140");
    EXPECT_STREQ(ppr.child("w:spacing").attribute("w:lineRule").value(), "exact");
    EXPECT_STREQ(ppr.child("w:keepNext").attribute("w:val").value(), "1");
    EXPECT_STREQ(ppr.child("w:ind").attribute("w:left").value(), "400");
    const auto runs = children(paras[0], "w:r");
    ASSERT_EQ(runs.size(), 2u);
    auto r0 = runs[0].child("w:rPr");
    EXPECT_STREQ(r0.child("w:rFonts").attribute("w:ascii").value(), "Arial");
    EXPECT_STREQ(r0.child("w:rFonts").attribute("w:hAnsi").value(), "Arial");
    EXPECT_STREQ(r0.child("w:b").attribute("w:val").value(), "1");
    // Italic was never set on this run, so the element is absent and not written as "0"; the run
    // can still inherit it from its style.
    EXPECT_FALSE(r0.child("w:i"));
    // Font sizes are in half points, which lets 9 pt become 18 and 8.5 pt become 17 without
    // rounding.
    EXPECT_STREQ(r0.child("w:sz").attribute("w:val").value(), "18");
    auto r1 = runs[1].child("w:rPr");
    EXPECT_STREQ(r1.child("w:i").attribute("w:val").value(), "1");
    EXPECT_STREQ(r1.child("w:sz").attribute("w:val").value(), "17");
    // Each colour channel is two hex digits: 200 is C8, and the zeros keep both digits.
    EXPECT_STREQ(r1.child("w:color").attribute("w:val").value(), "C80000");
    EXPECT_EQ(docx_inspect::text_of(paras[0]), "Report Date: 2026-12-21 08:00:00");
    EXPECT_STREQ(paras[1].child("w:pPr").child("w:pStyle").attribute("w:val").value(), "ListBullet");
    // With the rule "auto" the number counts 240ths of a line, so single spacing is 240 and not a
    // height in twips.
    EXPECT_STREQ(paras[2].child("w:pPr").child("w:spacing").attribute("w:line").value(), "240");
    EXPECT_STREQ(paras[2].child("w:pPr").child("w:spacing").attribute("w:lineRule").value(), "auto");
    EXPECT_STREQ(paras[2].child("w:pPr").child("w:jc").attribute("w:val").value(), "center");
}

TEST(DocxDocument, TextIsEscapedAndKeepsTabsAndBreaks) {
    Document doc;
    // One string for the separate cases: characters with a meaning in XML, a tab and a line break,
    // a control character that XML 1.0 forbids, and a byte that is not UTF-8.
    doc.add_paragraph("a < b & c > \"d\"\tnext\nline\x01 bad\xFF end");
    const auto pkg = docx_inspect::open(doc.save_to_bytes());
    auto xml = pkg.xml("word/document.xml");
    auto run = body_of(*xml).child("w:p").child("w:r");
    std::vector<std::string> seq;
    // Each child of the run is noted as name and text, so the order of text, tab and break is
    // compared as well. The parser has already undone the escapes; a bare "<" in the file would
    // have made parsing fail.
    for (auto c : run.children()) seq.push_back(std::string(c.name()) + ":" + c.text().get());
    // The control character vanishes, while the stray byte becomes U+FFFD, the replacement
    // character, written here as its three UTF-8 bytes.
    const std::vector<std::string> expected = {"w:t:a < b & c > \"d\"", "w:tab:", "w:t:next", "w:br:",
                                               "w:t:line bad\xEF\xBF\xBD end"};
    EXPECT_EQ(seq, expected);
}

TEST(DocxDocument, GridTablesWithFixedWidthsBordersShadingAndRowsThatDoNotSplit) {
    Document doc;
    // The margins come before the table because its starting widths are shared out from the usable
    // width: 210 mm less 40 mm, over four columns, is 42.5 mm each.
    doc.section().left_margin = doc.section().right_margin = cm(2.0);
    doc.add_paragraph("Table 1. Data Summary");
    Table& t = doc.add_table(3, 4);
    EXPECT_EQ(t.column_width(0), Length::from_emu((mm(210) - cm(4)).emu() / 4));  // shared width
    t.set_style("Table Grid");
    t.alignment = Alignment::Center;
    t.autofit = false;
    const double ratios[] = {15, 20, 20, 45};
    // The ratios add up to 100, so the columns together fill the usable width apart from what the
    // cast to whole EMU cuts off.
    for (std::size_t c = 0; c < 4; ++c) t.set_column_width(c, Length::from_emu(static_cast<std::int64_t>(
                                                                   doc.usable_width().emu() * ratios[c] / 100)));
    t.cell(0, 0).set_text("Dose");
    t.cell(2, 3).set_text("0.1234");
    t.row(1).cant_split = true;
    // Only this one edge is set. The size counts eighths of a point, so 4 is a line of half a
    // point, and the missing colour is expected as "auto" in the file.
    t.cell(1, 2).borders.bottom = Border{Border::Style::Single, 4, 0, std::nullopt};
    t.cell(1, 2).shading = Color{0xD9, 0xD9, 0xD9};
    // Rows count from 0, so row 3 of a table with three rows is just past the end.
    EXPECT_THROW(t.cell(3, 0), std::out_of_range);
    EXPECT_THROW(t.set_style("Light Shading"), std::invalid_argument);
    EXPECT_EQ(doc.paragraphs().size(), 1u);  // cell paragraphs are not body paragraphs
    EXPECT_EQ(doc.tables().size(), 1u);

    auto xml = docx_inspect::open(doc.save_to_bytes()).xml("word/document.xml");
    auto tbl = body_of(*xml).child("w:tbl");
    ASSERT_TRUE(tbl);
    EXPECT_STREQ(tbl.child("w:tblPr").child("w:tblStyle").attribute("w:val").value(), "TableGrid");
    EXPECT_STREQ(tbl.child("w:tblPr").child("w:jc").attribute("w:val").value(), "center");
    EXPECT_STREQ(tbl.child("w:tblPr").child("w:tblLayout").attribute("w:type").value(), "fixed");
    const auto cols = children(tbl.child("w:tblGrid"), "w:gridCol");
    ASSERT_EQ(cols.size(), 4u);
    // 17 cm usable = 9638.6 twips; 15 % of it, 20 %, 20 %, 45 %.
    const int expected_twips[] = {1446, 1928, 1928, 4337};
    // The first column is 15 % of 6120000 EMU, that is 918000, and at 635 EMU to the twip about
    // 1445.7. The tolerance of one twip allows for rounding.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(cols[c].attribute("w:w").as_int(), expected_twips[c], 1) << c;
    const auto rows = children(tbl, "w:tr");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[1].child("w:trPr").child("w:cantSplit"));
    // A row with nothing set gets no properties element at all.
    EXPECT_FALSE(rows[0].child("w:trPr"));
    const auto cells = children(rows[1], "w:tc");
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_STREQ(cells[0].child("w:tcPr").child("w:tcW").attribute("w:type").value(), "dxa");
    // The width is stored both in the grid and in each cell; the two have to agree, whichever one
    // a reader goes by.
    EXPECT_EQ(cells[0].child("w:tcPr").child("w:tcW").attribute("w:w").as_int(), cols[0].attribute("w:w").as_int());
    auto bottom = cells[2].child("w:tcPr").child("w:tcBorders").child("w:bottom");
    EXPECT_STREQ(bottom.attribute("w:val").value(), "single");
    EXPECT_STREQ(bottom.attribute("w:sz").value(), "4");
    EXPECT_STREQ(bottom.attribute("w:color").value(), "auto");
    EXPECT_STREQ(cells[2].child("w:tcPr").child("w:shd").attribute("w:fill").value(), "D9D9D9");
    EXPECT_EQ(docx_inspect::text_of(children(rows[2], "w:tc")[3]), "0.1234");
    for (auto tc : tbl.select_nodes(".//w:tc")) EXPECT_TRUE(tc.node().child("w:p")) << "every cell ends in a paragraph";
}

TEST(DocxDocument, MergedCellsSpanColumnsAndRows) {
    Document doc;
    Table& t = doc.add_table(3, 3);
    t.cell(1, 0).set_text("Model");
    t.cell(1, 1).set_text("skipped");
    // Arguments are the first row and column, then the last row and column, both ends included.
    // The result is the cell at the top left, and each position it covers now leads to that same
    // cell.
    Cell& wide = t.merge(1, 0, 1, 2);  // a row across the whole width
    EXPECT_EQ(&t.cell(1, 2), &wide);
    // The third cell was empty and adds no line of its own to the joined text.
    EXPECT_EQ(wide.text(), "Model\nskipped");  // the text of the merged cells is kept
    // A range of a single cell is allowed and gives back that cell.
    Cell& tall = t.merge(0, 0, 0, 0);
    EXPECT_EQ(&tall, &t.cell(0, 0));
    // The range takes in (1, 1), which is only the middle of the cell covering row 1. The three
    // cells found in row 0 later on show that the refused merge changed nothing.
    EXPECT_THROW(t.merge(0, 1, 1, 1), std::invalid_argument);  // would cut through the wide cell
    t.merge(2, 1, 2, 2);
    doc.add_table(0, 2);  // nothing to show: left out of the file
    Table& v = doc.add_table(3, 2);
    v.cell(0, 1).set_text("top");
    v.merge(0, 1, 2, 1);
    EXPECT_EQ(&v.cell(2, 1), &v.cell(0, 1));

    auto xml = docx_inspect::open(doc.save_to_bytes()).xml("word/document.xml");
    const auto tables = children(body_of(*xml), "w:tbl");
    ASSERT_EQ(tables.size(), 2u);
    const auto rows = children(tables[0], "w:tr");
    EXPECT_EQ(children(rows[0], "w:tc").size(), 3u);
    const auto merged = children(rows[1], "w:tc");
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_STREQ(merged[0].child("w:tcPr").child("w:gridSpan").attribute("w:val").value(), "3");
    // The merged cell carries the sum of the widths it spans. Here t is read after two more tables
    // were added, so references given out by add_table have to stay valid as the document grows.
    EXPECT_EQ(merged[0].child("w:tcPr").child("w:tcW").attribute("w:w").as_llong(),
              (t.column_width(0) + t.column_width(1) + t.column_width(2)).twips());
    // Column 0 stands alone and columns 1 and 2 are merged, which leaves two cells.
    EXPECT_EQ(children(rows[2], "w:tc").size(), 2u);
    const auto vrows = children(tables[1], "w:tr");
    std::vector<std::string> vmerge;
    for (auto r : vrows) {
        // A vertical merge keeps a cell in each row, so index 1 exists in all three rows; only a
        // horizontal one reduces the number of cells.
        auto vm = children(r, "w:tc")[1].child("w:tcPr").child("w:vMerge");
        // A w:vMerge without a value means "continue" in the format, so both ways of writing it
        // are taken as the same.
        vmerge.push_back(vm ? (vm.attribute("w:val") ? vm.attribute("w:val").value() : "continue") : "none");
    }
    EXPECT_EQ(vmerge, (std::vector<std::string>{"restart", "continue", "continue"}));
    EXPECT_EQ(docx_inspect::text_of(children(vrows[0], "w:tc")[1]), "top");
}

TEST(DocxDocument, PicturesAreInlineWithTheirMediaPartAndRelationship) {
    Document doc;
    const auto plot = png_bytes(300, 200);
    Paragraph& p = doc.add_picture(plot, inches(5.0));
    p.format.alignment = Alignment::Center;
    doc.add_picture(plot, inches(2.0));                          // the same image: stored once
    // At 11811 dots per metre the resolution is 299.9994 dpi. Used unrounded, it would make the
    // width about 1828804 EMU; the exact 1828800 expected below needs it taken as 300 dpi.
    doc.add_picture(png_bytes(600, 300, 11811, Qt::red));        // own size at 300 dpi: 2 x 1 in
    const std::vector<unsigned char> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Bytes that are no image are refused before a paragraph is added, so the count stays at
    // three.
    EXPECT_THROW(doc.add_picture(junk, inches(5)), std::invalid_argument);
    EXPECT_EQ(doc.paragraphs().size(), 3u);
    Footer& footer = doc.section().footer;
    // Pictures are accepted in the body only. The paragraph and the run exist by the time this
    // throws, so the footer is cleared afterwards to be empty again when the document is saved.
    EXPECT_THROW(footer.add_paragraph().add_run().add_picture(plot), std::logic_error);
    footer.clear();

    const auto pkg = docx_inspect::open(doc.save_to_bytes());
    auto xml = pkg.xml("word/document.xml");
    const auto drawings = xml->select_nodes("//wp:inline");
    ASSERT_EQ(drawings.size(), 3u);
    // Heights follow the shape of the image: 5 in is 4572000 EMU, and times 200/300 gives 3048000;
    // 2 in is 1828800 and gives 1219200. The last picture is 2 by 1 in from its own resolution.
    const std::int64_t cx[] = {4572000, 1828800, 1828800}, cy[] = {3048000, 1219200, 914400};
    std::set<std::string> ids;
    for (std::size_t i = 0; i < 3; ++i) {
        auto inl = drawings[i].node();
        EXPECT_EQ(inl.child("wp:extent").attribute("cx").as_llong(), cx[i]) << i;
        EXPECT_EQ(inl.child("wp:extent").attribute("cy").as_llong(), cy[i]) << i;
        ids.insert(inl.child("wp:docPr").attribute("id").value());
    }
    EXPECT_EQ(ids.size(), 3u);  // drawing ids are unique
    auto blips = xml->select_nodes("//a:blip");
    ASSERT_EQ(blips.size(), 3u);
    const std::string rel0 = blips[0].node().attribute("r:embed").value();
    // Both uses of the plot share one relationship, so the image is stored once while each use has
    // its own drawing and id.
    EXPECT_EQ(rel0, blips[1].node().attribute("r:embed").value());
    // Targets in this .rels part are relative to the word folder, which is why "word/" is put in
    // front to find the part.
    const std::string target = docx_inspect::rel_target(pkg, "word/_rels/document.xml.rels", rel0);
    EXPECT_EQ(target, "media/image1.png");
    EXPECT_NE(docx_inspect::rel_type(pkg, "word/_rels/document.xml.rels", rel0).find("/relationships/image"),
              std::string::npos);
    // The stored part is the PNG exactly as it was handed in, not encoded again.
    EXPECT_EQ(pkg.at("word/" + target), std::string(plot.begin(), plot.end()));
    EXPECT_TRUE(pkg.has("word/media/image2.png"));
    EXPECT_FALSE(pkg.has("word/media/image3.png"));
    EXPECT_STREQ(body_of(*xml).child("w:p").child("w:pPr").child("w:jc").attribute("w:val").value(), "center");
}

TEST(DocxDocument, FooterHoldsATableWithPageFieldsAndTheSectionRefersToIt) {
    Document doc;
    Section& s = doc.section();
    // Set before usable_width() is asked for below, as the width of the footer table depends on
    // the side margins.
    s.top_margin = s.bottom_margin = s.left_margin = s.right_margin = cm(2.0);
    doc.add_paragraph("body");
    doc.add_page_break();
    doc.add_paragraph("page two");
    s.footer.add_paragraph("placeholder");
    // Takes the placeholder out again, which leaves the table as the only content the test puts in
    // the footer.
    s.footer.remove_paragraphs();
    Table& t = s.footer.add_table(1, 3, doc.usable_width());
    t.autofit = false;
    t.cell(0, 0).set_text("Study No.: S-1");
    // This cell has been given no text, so front() relies on a new cell already holding one
    // paragraph.
    Paragraph& centre = t.cell(0, 1).paragraphs().front();
    centre.format.alignment = Alignment::Center;
    Font small;
    small.size = pt(8);
    small.italic = true;
    centre.add_run("Page ").font = small;
    centre.add_field("PAGE", small);
    centre.add_run(" / ").font = small;
    centre.add_field("NUMPAGES", small);
    t.cell(0, 2).set_text("Ostrivan Version 1.1.0");
    // The paragraphs inside the table's cells do not count as paragraphs of the footer itself.
    EXPECT_EQ(s.footer.paragraphs().size(), 0u);
    // Fields add nothing to the text, since their value is known only when pages are laid out; the
    // two spaces are the end of "Page " and the start of " / ".
    EXPECT_EQ(centre.text(), "Page  / ");

    const auto pkg = docx_inspect::open(doc.save_to_bytes());
    auto xml = pkg.xml("word/document.xml");
    auto body = body_of(*xml);
    // The page break takes a paragraph of its own between the two texts, and XPath counts from 1,
    // so it is w:p[2] in the next check.
    EXPECT_EQ(children(body, "w:p").size(), 3u);
    EXPECT_STREQ(body.select_node("w:p[2]/w:r/w:br").node().attribute("w:type").value(), "page");
    auto sect = body.child("w:sectPr");
    ASSERT_TRUE(sect);
    // The format wants the section properties as the last child of the body, after the paragraphs
    // and tables.
    EXPECT_EQ(std::string(body.last_child().name()), "w:sectPr");
    // 210 mm is 7560000 EMU, or 11905.5 twips, rounded up to 11906; the margins of 2 cm come to
    // 1133.9 and are written as 1134.
    EXPECT_STREQ(sect.child("w:pgSz").attribute("w:w").value(), "11906");  // A4
    EXPECT_STREQ(sect.child("w:pgSz").attribute("w:h").value(), "16838");
    for (const char* side : {"w:top", "w:bottom", "w:left", "w:right"})
        EXPECT_STREQ(sect.child("w:pgMar").attribute(side).value(), "1134") << side;
    auto ref = sect.child("w:footerReference");
    EXPECT_STREQ(ref.attribute("w:type").value(), "default");
    // The footer is found as a word processor would find it, from the id in the section through
    // the relationships to the part, so a mismatch between them fails here.
    const std::string target = docx_inspect::rel_target(pkg, "word/_rels/document.xml.rels", ref.attribute("r:id").value());
    EXPECT_EQ(target, "footer1.xml");

    auto ftr = pkg.xml("word/" + target);
    auto root = ftr->child("w:ftr");
    auto tbl = root.child("w:tbl");
    ASSERT_TRUE(tbl);
    EXPECT_STREQ(root.last_child().name(), "w:p");  // a footer ends with a paragraph
    const auto cells = children(tbl.child("w:tr"), "w:tc");
    ASSERT_EQ(cells.size(), 3u);
    std::vector<std::string> seq;
    // Turns the runs into a flat list: field marks in brackets, instructions bare and shown text
    // in quotes. A field is begin, instruction, end, with no stored result between them.
    for (auto r : cells[1].child("w:p").children("w:r")) {
        if (auto f = r.child("w:fldChar")) seq.push_back(std::string("[") + f.attribute("w:fldCharType").value() + "]");
        if (auto i = r.child("w:instrText")) seq.push_back(i.text().get());
        if (auto t = r.child("w:t")) seq.push_back(std::string("'") + t.text().get() + "'");
        // The font is checked on the runs of the fields as well; otherwise the page numbers would
        // appear in another size than the words around them. 8 pt is 16 half points.
        EXPECT_STREQ(r.child("w:rPr").child("w:sz").attribute("w:val").value(), "16");
        EXPECT_STREQ(r.child("w:rPr").child("w:i").attribute("w:val").value(), "1");
    }
    EXPECT_EQ(seq, (std::vector<std::string>{"'Page '", "[begin]", "PAGE", "[end]", "' / '", "[begin]", "NUMPAGES",
                                             "[end]"}));
    EXPECT_EQ(docx_inspect::text_of(cells[2]), "Ostrivan Version 1.1.0");
}

TEST(DocxDocument, SaveReplacesTheFileWhenCompleteAndReportsFailures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("report.docx").toStdString();
    {
        // The inner block closes the stream, so the earlier contents are on disk before save
        // replaces them.
        std::ofstream old(path);
        old << "earlier report";
    }
    Document doc;
    doc.add_paragraph("content");
    doc.save(path);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep the line from being read as the
    // declaration of a function.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto pkg = docx_inspect::open(bytes);
    // The old text was no zip archive, so getting this far already shows that the file was
    // replaced as a whole.
    EXPECT_EQ(docx_inspect::text_of(body_of(*pkg.xml("word/document.xml"))), "content");

    const std::string missing = dir.filePath("no/such/folder/report.docx").toStdString();
    // Missing folders are not created for the caller; saving throws and leaves nothing at that
    // path.
    EXPECT_THROW(doc.save(missing), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Runs after both the good and the failed save, so a temporary file left by either one in this
    // folder would be found.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
        EXPECT_EQ(entry.path().filename(), "report.docx") << "no temporary file is left";
}
