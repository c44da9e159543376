// Workbooks stacked into a sheet table: a varied workbook exactly as
// recorded, and hostile shapes: a header of many equal labels, and values
// so far apart that the dense table would be billions of cells.
#include "sheet/app_sheet_io.h"

#include "platform/xls/xls_reader.h"
#include "tests/platform/xlsx/reading_dump.h"
#include "tests/platform/xlsx/xlsx_package.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <string>

namespace ostrivan {
namespace {

using excel::Cell;
using excel::Workbook;
using excel::Worksheet;

std::string import_error(const Workbook& book)
{
    try {
        sheetio::stack_workbook(book);
    } catch (const sheetio::SheetIoError& e) {
        return e.what();
    }
    return "no error";
}

// The import of a workbook straight from its file and the stacking of the
// workbook read whole give the table recorded for it: the same labels, row
// labels, storage types and cells.
TEST(WorkbookImport, VariedWorkbookStacksExactlyAsRecorded)
{
    const std::string path = std::string(OSTRIVAN_XLSX_FIXTURES) + "/varied.xlsx";
    const auto recorded = excel::testing::recorded_reading(path + ".reading.json")["table"];
    const auto imported = excel::testing::table_reading(sheetio::read_excel_table(path));
    EXPECT_EQ(imported, recorded) << imported.dump(1);
    EXPECT_EQ(excel::testing::table_reading(sheetio::stack_workbook(excel::read_excel_file(path))), recorded);
}

// 20,000 equal header labels (the worst an .xlsx header of 16,384 columns
// or an .xls one can hold) are made unique as a short header is, in time
// linear in the labels; numbers equal by value are one label.
TEST(WorkbookImport, ManyRepeatedHeaderLabelsAreMadeUnique)
{
    const std::size_t n = 20'000;
    Workbook book;
    Worksheet ws;
    ws.name = "S";
    ws.set(0, 0, Cell::make_text("Dose.2"));
    for (std::size_t c = 1; c <= n; ++c)
        ws.set(0, c, Cell::make_text("Dose"));
    ws.set(1, 0, Cell::make_number(1));
    book.sheets.push_back(ws);
    // A second worksheet whose columns land in the first one's.
    Worksheet second;
    second.name = "T";
    second.set(0, 0, Cell::make_text("Dose"));
    second.set(0, 1, Cell::make_text("Dose"));
    second.set(0, 2, Cell::make_number(5));
    second.set(0, 3, Cell::make_number(5.0));
    second.set(1, 1, Cell::make_number(7));
    book.sheets.push_back(second);

    const table::Table t = sheetio::stack_workbook(book);
    ASSERT_EQ(t.column_count(), n + 3);
    EXPECT_EQ(t.column_label(0).text(), "Dose.2");
    EXPECT_EQ(t.column_label(1).text(), "Dose");
    EXPECT_EQ(t.column_label(2).text(), "Dose.1");
    EXPECT_EQ(t.column_label(3).text(), "Dose.3");  // Dose.2 is taken
    EXPECT_EQ(t.column_label(n).text(), "Dose." + std::to_string(n));
    EXPECT_EQ(t.column_label(n + 1), table::Label(5));
    EXPECT_EQ(t.column_label(n + 2), table::Label("5.1"));
    // T's second "Dose" became "Dose.1", the first worksheet's third column.
    EXPECT_EQ(t.at(1, 2), table::Cell(7.0));
}

// A worksheet with "Dose" in A1, a number in A1048576 and a text in XFD1
// spans 1,048,575 data rows by 16,384 columns: refused with its size before
// any of the 17 billion cells is made.
TEST(WorkbookImport, FarAwayCellsAreRefusedWithTheSizeTheyWouldTake)
{
    Workbook book;
    Worksheet ws;
    ws.name = "Data";
    ws.set(0, 0, Cell::make_text("Dose"));
    ws.set(0, 16383, Cell::make_text("far"));
    ws.set(1048575, 0, Cell::make_number(3));
    book.sheets.push_back(ws);
    const std::string message = import_error(book);
    EXPECT_NE(message.find("\"Data\" spans 1,048,575 rows by 16,384 columns (17,179,852,800 cells"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("at most 10,000,000 cells"), std::string::npos) << message;

    // Small worksheets that only together pass the limit.
    Workbook stacked;
    for (int s = 0; s < 2; ++s) {
        Worksheet w;
        w.name = "W" + std::to_string(s);
        w.set(0, 0, Cell::make_text("Dose" + std::to_string(s)));
        w.set(0, 999, Cell::make_text("end" + std::to_string(s)));
        w.set(6000, 0, Cell::make_number(1));
        stacked.sheets.push_back(w);
    }
    const std::string stacked_message = import_error(stacked);
    EXPECT_NE(stacked_message.find("stacked span 12,000 rows by 1,002 columns (12,024,000 cells"),
              std::string::npos)
        << stacked_message;

    // One far cell alone in a column is within the limit and imported.
    Workbook tall;
    Worksheet t;
    t.name = "Tall";
    t.set(0, 0, Cell::make_text("Dose"));
    t.set(1048575, 0, Cell::make_number(3));
    tall.sheets.push_back(t);
    const table::Table table = sheetio::stack_workbook(tall);
    EXPECT_EQ(table.row_count(), 1048575u);
    EXPECT_EQ(table.at(1048574, 0), table::Cell(3.0));
}

// The same limits hold when the cells go from the file straight into the
// table: a worksheet too large to import is refused with its whole size,
// and, as when the workbook was read whole first, a damaged worksheet after
// it is reported instead.
TEST(WorkbookImport, StreamedImportKeepsTheSizeLimitsAndTheirOrder)
{
    const std::string far = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Dose</t></is></c>)"
                            R"(<c r="XFD1" t="inlineStr"><is><t>far</t></is></c></row>)"
                            R"(<row r="1048576"><c r="A1048576"><v>3</v></c></row>)";
    const std::string worksheet_head =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    auto two_sheets = [&](const std::string& second_sheet_data) {
        auto parts = excel::testing::package(far);
        parts["xl/workbook.xml"] =
            R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
            R"(<sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="More" sheetId="2" r:id="rId3"/></sheets></workbook>)";
        std::string& rels = parts["xl/_rels/workbook.xml.rels"];
        rels.insert(rels.find("</Relationships>"),
                    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)");
        parts["xl/worksheets/sheet2.xml"] = worksheet_head + second_sheet_data + "</sheetData></worksheet>";
        return excel::testing::make_zip(parts);
    };
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "ostrivan_streamed_limits.xlsx";
    auto import_message = [&](const std::string& bytes) -> std::string {
        std::ofstream(path, std::ios::binary) << bytes;
        try {
            sheetio::read_excel_table(path);
        } catch (const sheetio::SheetIoError& e) {
            return e.what();
        }
        return "no error";
    };
    const std::string too_large = import_message(two_sheets(R"(<row><c><v>1</v></c></row>)"));
    EXPECT_NE(too_large.find("\"Data\" spans 1,048,575 rows by 16,384 columns (17,179,852,800 cells; at most "
                             "10,000,000 cells can be imported)."),
              std::string::npos)
        << too_large;
    const std::string damaged = import_message(two_sheets(R"(<row><c t="b"><v>maybe</v></c></row>)"));
    EXPECT_EQ(damaged, "The workbook is damaged: the worksheet \"More\" holds in cell A1 a true/false value \"maybe\" "
                       "that is not valid.");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ostrivan
