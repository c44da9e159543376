// Files through the main window: Excel and CSV import and export, and
// project files, with their round trips and failures.

#include "window_fixture.h"

#include "platform/xls/xls_reader.h"
#include "sheet/app_sheet_io.h"
#include "shell/project_file.h"

#include <nlohmann/json.hpp>

#include <QToolButton>

#include <fstream>
#include <sstream>

using namespace ostrivan;
using namespace ostrivan::testing;

namespace {

using K = ScriptedUserInteraction::Kind;
using Messages = std::vector<std::pair<QString, QString>>;

// Gives the bytes as they are on disk: binary mode keeps line ends untranslated, so two reads can
// be compared byte for byte. A file that cannot be opened gives an empty string and no error.
std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns a cell reference into a zero-based (row, column) pair. The letters are digits in base 26
// counted from 1, so "B3" gives column 2 - 1 = 1 and row 3 - 1 = 2, and "AA10" gives 1 * 26 + 1 -
// 1 = 26 and row 9. The letters must be capitals and a row number of at least 1 must follow;
// std::stoul throws where no number stands.
std::pair<std::size_t, std::size_t> position(const std::string& ref)
{
    std::size_t i = 0, col = 0;
    // The cast matters: std::isalpha is undefined for a negative char, which a byte above 127 can
    // be.
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])))
        col = col * 26 + static_cast<std::size_t>(ref[i++] - 'A' + 1);
    return {std::stoul(ref.substr(i)) - 1, col - 1};
}

// The row of the stacked table labelled (worksheet, row).
std::optional<std::size_t> stacked_row(const table::Table& t, const std::string& sheet, std::int64_t row)
{
    // A linear search, run once for each reference cell. The second level is optional, so it is
    // tested before it is read; a row with a one-level label never matches.
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        table::RowLabel l = t.row_label(r);
        if (l.first == table::Label(sheet) && l.second && *l.second == table::Label(row))
            return r;
    }
    return std::nullopt;
}

// Checks every cell the reference reader saw against the imported sheet.
void expect_stacked_like_reference(const table::Table& t, const nlohmann::json& expected, const std::string& fixture)
{
    // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next
    // fixture.
    ASSERT_EQ(t.row_label_levels(), 2u) << fixture;
    std::size_t rows = 0;
    // Each worksheet's cells are walked twice. The first walk finds the header labels and the
    // extent of the sheet, the second compares the data cells; it looks columns up by label, so
    // the header has to be complete before it starts.
    for (const auto& sheet : expected["sheets"]) {
        const std::string name = sheet["name"];
        std::map<std::size_t, table::Label> header;
        std::size_t last_row = 0, width = 0;
        for (const auto& c : sheet["cells"]) {
            auto [r, col] = position(c[0].get<std::string>());
            // Both are one past the largest index seen, not counts of filled cells: a sheet whose
            // lowest cell is C5 has last_row 5 even if rows between are blank.
            last_row = std::max(last_row, r + 1);
            width = std::max(width, col + 1);
            if (r != 0)
                continue;
            if (c[1] == "n") {
                double v = c[2].get<double>();
                // A whole number in the header is expected as an integer label and a fraction as a
                // real one: 5.0 becomes the label 5, while 2.5 stays 2.5.
                header[col] = v == std::floor(v) ? table::Label(static_cast<std::int64_t>(v)) : table::Label(v);
            } else {
                header[col] = table::Label(c[2].get<std::string>());
            }
        }
        // A column that holds data but no header text is expected under a made-up label with its
        // zero-based position, so a blank D1 gives "Unnamed: 3".
        for (std::size_t col = 0; col < width; ++col)
            if (!header.count(col))
                header[col] = table::Label("Unnamed: " + std::to_string(col));
        // The first row is the header and gives no data row. The test also keeps the unsigned
        // subtraction from wrapping round on a worksheet without cells, where last_row is 0.
        if (last_row > 1)
            rows += last_row - 1;
        for (const auto& c : sheet["cells"]) {
            auto [r, col] = position(c[0].get<std::string>());
            if (r == 0)
                continue;
            const std::string where = fixture + " " + name + "!" + c[0].get<std::string>();
            // Row labels count data rows from 0 below the header, hence r - 1: cell C5 has r = 4
            // and is looked for under the label (worksheet, 3) in the column of header[2].
            auto row = stacked_row(t, name, static_cast<std::int64_t>(r - 1));
            ASSERT_TRUE(row) << where;
            auto column = t.find_column(header[col]);
            ASSERT_TRUE(column) << where;
            const table::Cell& cell = t.at(*row, *column);
            std::string kind = c[1];
            // The .xls holds these formula results as true/false values; the
            // reference reading (through .xlsx) saw the numbers 1 and 0.
            if (where == "lo_mixed.xls Zweite Größe!C5" || where == "date1904.xls Absolute!B3") {
                // The reference value is a number here, so it is compared through "not 0". The
                // continue is needed because the number check below would reject a true/false
                // cell.
                ASSERT_TRUE(cell.is_bool()) << where;
                EXPECT_EQ(cell.as_bool(), c[2].get<double>() != 0) << where;
                continue;
            }
            if (kind == "n") {
                // This has to hold before the next line, which dereferences the optional that
                // to_number gives.
                ASSERT_TRUE(cell.is_number()) << where << " " << cell.display_text();
                EXPECT_DOUBLE_EQ(*cell.to_number(), c[2].get<double>()) << where;
            } else if (kind == "b") {
                ASSERT_TRUE(cell.is_bool()) << where;
                EXPECT_EQ(cell.as_bool(), c[2].get<bool>()) << where;
            } else {  // text, dates as their text, error codes
                ASSERT_TRUE(cell.is_text()) << where;
                // openpyxl leaves the _xHHHH_ escape of an inline string as
                // it stands; Excel shows the character it encodes.
                const std::string text =
                    where == "handmade.xlsx Hidden!C2" ? std::string("hidden A value") : c[2].get<std::string>();
                EXPECT_EQ(cell.as_text(), text) << where;
            }
        }
    }
    // The loop above visits only cells the reference knows, so a surplus row would pass unseen;
    // the total over all worksheets catches it.
    EXPECT_EQ(t.row_count(), rows) << fixture;
}

}  // namespace

// ---- Excel import ------------------------------------------------------------------------

TEST(ExcelImport, EveryFixtureStacksEveryWorksheetAsTheReferenceReaderSawIt)
{
    WindowEnv env;
    // One window serves every fixture, so from the second one on the workbook being replaced is
    // the sheet imported just before.
    auto w = make_window();
    const std::vector<std::pair<std::string, std::string>> fixtures = {
        {OSTRIVAN_XLSX_FIXTURES, "openpyxl_mixed.xlsx"}, {OSTRIVAN_XLSX_FIXTURES, "lo_mixed.xlsx"},
        {OSTRIVAN_XLSX_FIXTURES, "handmade.xlsx"},       {OSTRIVAN_XLSX_FIXTURES, "xlsxwriter_inline.xlsx"},
        {OSTRIVAN_XLSX_FIXTURES, "xlsxwriter_shared.xlsx"}, {OSTRIVAN_XLS_FIXTURES, "lo_mixed.xls"},
        {OSTRIVAN_XLS_FIXTURES, "long_sst.xls"},         {OSTRIVAN_XLS_FIXTURES, "date1904.xls"},
    };
    for (const auto& [folder, file] : fixtures) {
        // A fresh script for each fixture keeps its records apart, so records()[0] below is the
        // first interaction of this import and not of an earlier one.
        ScriptedUserInteraction script;
        script.answer_yes_no_cancel(Answer::No);  // the open workbook is not saved
        const fs::path path = fs::path(folder) / file;
        ASSERT_TRUE(w->importExcel(qstr(path))) << file << " " << shown(script).size();
        EXPECT_TRUE(script.messages().empty()) << file;
        // The workbook holds the imported sheet alone, named after the file.
        const QString stem = QString::fromStdString(path.stem().string());
        EXPECT_EQ(w->tab_names(), std::vector<QString>{stem});
        EXPECT_EQ(w->getCurrentSheet(), stem);
        // The expected cells lie beside the fixture under its full name, extension included, so
        // lo_mixed.xls and lo_mixed.xlsx each have their own file.
        std::ifstream in(path.string() + ".expected.json");
        expect_stacked_like_reference(w->getCurrentTable()->model().df, nlohmann::json::parse(in), file);
        // It is unsaved work: the next import asks first.
        EXPECT_TRUE(w->projopen());
        ASSERT_FALSE(script.records().empty());
        EXPECT_EQ(script.records()[0].title, "Close Study");
    }
}

// Stacks a workbook built in memory, without a window or a file. A gives three data rows and B
// two, which makes five; the worksheet without cells adds neither rows nor columns.
TEST(ExcelImport, WorksheetsStackUnderTheUnionOfTheirColumns)
{
    excel::Workbook book;
    excel::Worksheet a{"A", excel::SheetState::Visible, {}};
    a.set(0, 0, excel::Cell::make_text("Dose"));
    a.set(0, 1, excel::Cell::make_text("x"));
    for (std::size_t r = 1; r <= 3; ++r) {
        a.set(r, 0, excel::Cell::make_number(static_cast<double>(r)));
        a.set(r, 1, excel::Cell::make_number(10.0 * static_cast<double>(r)));
    }
    // B shares only "Dose" with A and brings its own "y". Its Dose column mixes text with a number
    // and its y column a number with a true/false value, for the checks on kinds below.
    excel::Worksheet b{"B", excel::SheetState::Visible, {}};
    b.set(0, 0, excel::Cell::make_text("Dose"));
    b.set(0, 1, excel::Cell::make_text("y"));
    b.set(1, 0, excel::Cell::make_text("control"));
    b.set(1, 1, excel::Cell::make_number(2.5));
    b.set(2, 0, excel::Cell::make_number(4));
    b.set(2, 1, excel::Cell::make_boolean(true));
    book.sheets = {a, b, excel::Worksheet{"Empty", excel::SheetState::Visible, {}}};

    table::Table t = sheetio::stack_workbook(book);
    // The union keeps the order in which the labels first appear: Dose and x from A, then y from
    // B. The shared Dose column is not repeated.
    ASSERT_EQ(t.column_labels(), (std::vector<table::Label>{"Dose", "x", "y"}));
    ASSERT_EQ(t.row_count(), 5u);
    // The second level starts again at 0 for each worksheet, so only the pair of both levels names
    // a row.
    const std::vector<table::RowLabel> labels = {
        {"A", 0}, {"A", 1}, {"A", 2}, {"B", 0}, {"B", 1}};
    for (std::size_t r = 0; r < 5; ++r)
        EXPECT_EQ(t.row_label(r), labels[r]) << r;
    // x is numeric with gaps in B's rows: its numbers are reals there.
    EXPECT_EQ(t.at(0, "x"), table::Cell(10.0));
    // Row 3 is B's first row and B has no x, just as A has no y for row 0. Such gaps are missing
    // cells, not empty text.
    EXPECT_TRUE(t.at(3, "x").is_missing());
    EXPECT_TRUE(t.at(0, "y").is_missing());
    // Dose mixes text and numbers: each keeps its kind, whole numbers whole.
    EXPECT_EQ(t.at(0, "Dose"), table::Cell(1));
    EXPECT_EQ(t.at(3, "Dose"), table::Cell("control"));
    EXPECT_EQ(t.at(4, "Dose"), table::Cell(4));
    EXPECT_EQ(t.at(3, "y"), table::Cell(2.5));
    // The true/false value keeps its kind even beside the number 2.5 in the same column.
    EXPECT_EQ(t.at(4, "y"), table::Cell(true));
}

// Runs the import with three outcomes of the file question, none of which yields a workbook, and
// then once with a readable file whose save prompt is cancelled. In each case the import returns
// false and the open workbook stays.
TEST(ExcelImport, CancelOrAnUnreadableFileLeavesTheOpenWorkbookAsItWas)
{
    WindowEnv env;
    auto w = make_window();
    // A mark that the default sheet does not have: a workbook closed and made anew would also have
    // a tab "Sheet1", but not this cell.
    w->sheet("Sheet1")->model().df.set(0, 0, table::Cell("mine"));
    const fs::path damaged = env.work() / "damaged.xlsx";
    // Begins with the signature of a ZIP archive, which an .xlsx file is, but no archive follows,
    // so the failure comes from reading the content.
    std::ofstream(damaged) << "PK\x03\x04 this is no workbook";
    const fs::path missing = env.work() / "missing.xls";

    // std::nullopt stands for a cancelled file question. The missing file is never created.
    for (const auto& choice : std::vector<std::optional<QString>>{std::nullopt, qstr(damaged), qstr(missing)}) {
        ScriptedUserInteraction script;
        script.answer_path(choice);
        EXPECT_FALSE(w->importExcel());
        // The file is asked for first; nothing is closed before it was read.
        ASSERT_FALSE(script.records().empty());
        EXPECT_EQ(script.records()[0].kind, K::OpenFile);
        for (const auto& r : script.records())
            EXPECT_NE(r.title, "Close Study");
        // A cancelled question is the user's own choice and brings no box; a file that fails to
        // read brings exactly one, which names its path.
        if (choice) {
            ASSERT_EQ(script.messages().size(), 1u);
            EXPECT_EQ(script.messages()[0].title, "Import Error");
            EXPECT_TRUE(script.messages()[0].text.contains(*choice));
        } else {
            EXPECT_TRUE(script.messages().empty());
        }
        EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
        EXPECT_EQ(w->sheet("Sheet1")->model().df.at(0, 0), table::Cell("mine"));
    }

    // Cancel at "Save this study?" keeps the workbook and drops what was read.
    ScriptedUserInteraction script;
    // This file can be read, so the import does get as far as the save prompt, and the refusal
    // comes from the answer given there.
    script.answer_yes_no_cancel(Answer::Cancel);
    EXPECT_FALSE(w->importExcel(qstr(fs::path(OSTRIVAN_XLSX_FIXTURES) / "lo_mixed.xlsx")));
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
}

// ---- CSV import ----------------------------------------------------------------------------

TEST(CsvImport, EveryFieldIsTextAndTheSheetIsAddedToTheWorkbook)
{
    // Unlike the Excel import, which replaces the workbook, the CSV import adds a sheet beside the
    // open ones. That is why no save prompt is expected here.
    WindowEnv env;
    auto w = make_window();
    const fs::path data = env.work() / "data.csv";
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows, and the D of "Dose" is one. The mark must not end up in the first label, and
    // the comma at the end of the header makes a fourth, nameless column.
    std::ofstream(data, std::ios::binary) << "\xEF\xBB\xBF" "Dose,Value,Note,\n"
                                              "NA,0.10,\"a, b\",\n"
                                              "control,1e3,,x\n";
    {
        ScriptedUserInteraction script;
        ASSERT_TRUE(w->importCSV(qstr(data)));
        EXPECT_TRUE(script.records().empty());
    }
    EXPECT_EQ(w->tab_names(), (std::vector<QString>{"Sheet1", "data"}));
    EXPECT_EQ(w->getCurrentSheet(), "data");
    const table::Table& t = w->sheet("data")->model().df;
    EXPECT_EQ(t.column_labels(), (std::vector<table::Label>{"Dose", "Value", "Note", "Unnamed: 3"}));
    // Nothing is converted: "NA", "0.10" and "1e3" stay the text they were, and a field with
    // nothing in it becomes empty text, not a missing cell. The quoted comma does not split its
    // field.
    const std::vector<std::vector<table::Cell>> expected = {
        {table::Cell("NA"), table::Cell("0.10"), table::Cell("a, b"), table::Cell("")},
        {table::Cell("control"), table::Cell("1e3"), table::Cell(""), table::Cell("x")},
    };
    ASSERT_EQ(t.row_count(), 2u);
    for (std::size_t r = 0; r < 2; ++r)
        EXPECT_EQ(t.row_cells(r), expected[r]) << r;

    // The same file again: the name is taken and nothing is added.
    {
        ScriptedUserInteraction script;
        EXPECT_FALSE(w->importCSV(qstr(data)));
        EXPECT_EQ(shown(script), (Messages{{"Name exists", "Sheet name already exists!"}}));
        EXPECT_EQ(w->nb()->count(), 2);
    }
    // A header line alone gives the columns without rows.
    const fs::path header = env.work() / "header.csv";
    std::ofstream(header) << "Dose,Replicate No.\n";
    {
        ScriptedUserInteraction script;
        ASSERT_TRUE(w->importCSV(qstr(header)));
        EXPECT_EQ(w->sheet("header")->model().df.row_count(), 0u);
        EXPECT_EQ(w->sheet("header")->model().df.column_count(), 2u);
    }
    // The imported sheets are unsaved work: a new workbook asks first.
    ScriptedUserInteraction script;
    // The cancelled prompt makes newStudy return false and leaves all three tabs: Sheet1, data and
    // header.
    script.answer_yes_no_cancel(Answer::Cancel);
    EXPECT_FALSE(w->newStudy());
    EXPECT_EQ(script.records().at(0).title, "Close Study");
    EXPECT_EQ(w->nb()->count(), 3);
}

// Three ways to fail: a row with more fields than the header has columns, a quoted field still
// open at the end of the file, and a file that does not exist. Each gives one box and no new tab.
TEST(CsvImport, AnUnreadableFileAddsNoSheetAndSaysWhy)
{
    WindowEnv env;
    auto w = make_window();
    const fs::path wide = env.work() / "wide.csv";
    std::ofstream(wide) << "Dose,x\n1,2,3\n";
    const fs::path quote = env.work() / "quote.csv";
    std::ofstream(quote) << "Dose\n\"never closed\n";
    for (const auto& p : {wide, quote, env.work() / "missing.csv"}) {
        ScriptedUserInteraction script;
        EXPECT_FALSE(w->importCSV(qstr(p)));
        ASSERT_EQ(script.messages().size(), 1u) << p;
        EXPECT_EQ(script.messages()[0].title, "Import Error");
        EXPECT_TRUE(script.messages()[0].text.startsWith("Could not read data: ")) << p;
        // The text has to go on after the fixed opening, so the box carries a reason and not just
        // the notice.
        EXPECT_GT(script.messages()[0].text.size(), QString("Could not read data: ").size());
        EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
    }
}

// ---- export ----------------------------------------------------------------------------------

TEST(Export, ExcelRoundTripKeepsValuesAndWritesTheirFormats)
{
    WindowEnv env;
    auto w = make_window();
    // The cells are picked for what a worksheet changes or might change: text that reads as a
    // number, a whole real, text that looks like a formula, a true/false value, empty text beside
    // a missing cell, and letters outside ASCII.
    table::Table t = cells_table({"Dose", "Value", "Note"},
                                 {{table::Cell("control"), table::Cell(2.5), table::Cell("12")},
                                  {table::Cell(1), table::Cell(3.0), table::Cell("2.50")},
                                  {table::Cell("=SUM(A1:A2)"), table::Cell(true), table::Cell("abc")},
                                  {table::Cell(""), table::Cell(), table::Cell("Größe µg/L")}});
    {
        ScriptedUserInteraction script;
        ASSERT_TRUE(w->addSheet(QString("data"), t, nullptr, true));
    }
    const fs::path out = env.work() / "out.xlsx";
    {
        ScriptedUserInteraction script;
        script.answer_path(qstr(env.work() / "out"));  // the extension is added
        ASSERT_TRUE(w->exportExcel());
        EXPECT_EQ(shown(script), (Messages{{"Export Success", "Data exported to Excel successfully!"}}));
    }
    // The file is first read back without the window, so that formats and cell kinds can be
    // checked; the import further down shows only the values.
    excel::Workbook book = excel::read_excel_file(out);
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, "Sheet");
    const auto& ws = book.sheets[0];
    // The header takes worksheet row 0, so table row r stands in worksheet row r + 1: at(1, 1) is
    // the Value of the first table row.
    EXPECT_EQ(ws.at(1, 1).number_format, "0.000");   // the real 2.5
    EXPECT_EQ(ws.at(2, 1).number_format, "General"); // the real 3.0
    // Text that reads as a number is written as one, so "12" and "2.50" come back below as the
    // numbers 12 and 2.5 and lose their spelling.
    EXPECT_EQ(ws.at(1, 2).kind, excel::CellKind::Number);  // the text 12
    EXPECT_EQ(ws.at(2, 2).number, 2.5);                    // the text 2.50
    EXPECT_EQ(ws.at(3, 0).kind, excel::CellKind::Text);    // never a formula
    EXPECT_EQ(ws.at(3, 0).text, "=SUM(A1:A2)");

    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);
    ASSERT_TRUE(w->importExcel(qstr(out)));
    const table::Table& back = w->getCurrentTable()->model().df;
    ASSERT_EQ(back.row_count(), 4u);
    EXPECT_EQ(back.column_labels(), t.column_labels());
    // The first label level is now the name of the worksheet written, "Sheet", not that of the tab
    // "data" it came from.
    EXPECT_EQ(back.row_label(0), (table::RowLabel{"Sheet", 0}));
    // The round trip is not exact: numeric text returns as numbers, true returns as the real 1,
    // and the empty text returns as a missing cell. The real 3.0 stays a real.
    const std::vector<std::vector<table::Cell>> expected = {
        {table::Cell("control"), table::Cell(2.5), table::Cell(12)},
        {table::Cell(1), table::Cell(3.0), table::Cell(2.5)},
        {table::Cell("=SUM(A1:A2)"), table::Cell(1.0), table::Cell("abc")},
        {table::Cell(), table::Cell(), table::Cell("Größe µg/L")},
    };
    for (std::size_t r = 0; r < 4; ++r)
        EXPECT_EQ(back.row_cells(r), expected[r]) << r;
}

// Uses text cells only, because the CSV import gives back nothing but text; that is what allows
// the whole tables to be compared at the end. The notes need quoting for a comma, quote marks and
// a line break.
TEST(Export, CsvRoundTripGivesBackTheSameCells)
{
    WindowEnv env;
    auto w = make_window();
    table::Table t = cells_table({"Dose", "Response", "Note"},
                                 {{table::Cell("control"), table::Cell("10.50"), table::Cell("a, \"b\"")},
                                  {table::Cell("1.5"), table::Cell(""), table::Cell("two\nlines")},
                                  {table::Cell("3"), table::Cell("1e-05"), table::Cell("Ünïcödé")}});
    {
        ScriptedUserInteraction script;
        ASSERT_TRUE(w->addSheet(QString("exported"), t, nullptr, true));
    }
    const fs::path out = env.work() / "exported.csv";
    {
        ScriptedUserInteraction script;
        script.answer_path(qstr(out));
        ASSERT_TRUE(w->exportCSV());
        EXPECT_EQ(shown(script), (Messages{{"Export Success", "Data exported to csv successfully!"}}));
    }
    // Inside a quoted field each quote mark is doubled, so the cell a, "b" must stand in the file
    // as "a, ""b""".
    EXPECT_NE(read_all(out).find("\"a, \"\"b\"\"\""), std::string::npos);
    // Imported into a fresh workbook, it is the same table.
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);
    // The new workbook is needed as well as tidy: the import names its sheet after the file, and
    // while the first "exported" tab is open that name is taken.
    ASSERT_TRUE(w->newStudy());
    ASSERT_TRUE(w->importCSV(qstr(out)));
    EXPECT_EQ(w->sheet("exported")->model().df, t);
}

// Goes through the refusals of both exports: no Dose column, a folder in place of the target, and
// a target in a folder that does not exist. The folder contents are checked at the end for all of
// them together.
TEST(Export, CsvNeedsADoseColumnAndFailuresSayWhyLeavingOldFilesIntact)
{
    WindowEnv env;
    auto w = make_window();
    {
        // Sheet1 (columns A to T) has no Dose column: refused, nothing written.
        ScriptedUserInteraction script;
        script.answer_path(qstr(env.work() / "never.csv"));
        EXPECT_FALSE(w->exportCSV());
        EXPECT_EQ(shown(script), (Messages{{"Export Error", "Dose column is missing in the DataFrame"}}));
        EXPECT_FALSE(fs::exists(env.work() / "never.csv"));
    }
    {
        ScriptedUserInteraction script;
        // This sheet has a Dose column, so the CSV failures that follow come from the target and
        // not from the check on the columns.
        ASSERT_TRUE(w->addSheet(QString("d"), cells_table({"Dose"}, {{table::Cell("1")}}), nullptr, true));
    }
    // A target that cannot be written: a folder stands there, or its folder is missing.
    fs::create_directories(env.work() / "taken.csv");
    fs::create_directories(env.work() / "taken.xlsx");
    const fs::path old_file = env.work() / "old.csv";
    // A bystander: no export below is aimed at it, so its content must be unchanged and it counts
    // as one of the entries at the end.
    std::ofstream(old_file) << "previous content\n";
    for (const fs::path& target : {env.work() / "taken.csv", env.work() / "no_such_folder" / "x.csv"}) {
        ScriptedUserInteraction script;
        script.answer_path(qstr(target));
        EXPECT_FALSE(w->exportCSV());
        ASSERT_EQ(script.messages().size(), 1u) << target;
        EXPECT_EQ(script.messages()[0].title, "File Error");
        EXPECT_TRUE(script.messages()[0].text.contains(qstr(target)));
    }
    for (const fs::path& target : {env.work() / "taken.xlsx", env.work() / "no_such_folder" / "x.xlsx"}) {
        ScriptedUserInteraction script;
        script.answer_path(qstr(target));
        EXPECT_FALSE(w->exportExcel());
        ASSERT_EQ(script.messages().size(), 1u) << target;
        EXPECT_EQ(script.messages()[0].title, "File Error");
        EXPECT_TRUE(script.messages()[0].text.startsWith("Error exporting data to Excel: "));
    }
    EXPECT_EQ(read_all(old_file), "previous content\n");
    // No temporary files are left behind.
    std::size_t entries = 0;
    // The count also shows that the refused never.csv was not written and that no_such_folder was
    // not created on the way; either would raise it above 3.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(env.work()))
        ++entries;
    EXPECT_EQ(entries, 3u);  // taken.csv, taken.xlsx, old.csv
}

// ---- project files -----------------------------------------------------------------------------

TEST(ProjectFile, SaveThenOpenGivesBackSheetsInNameOrderWithCellsAndSettings)
{
    WindowEnv env;
    auto w = make_window();
    {
        ScriptedUserInteraction script;
        script.answer_yes_no_cancel(Answer::No);
        // Supplies a sheet with two-level row labels, which the project file has to keep beside
        // the plain sheets added below.
        ASSERT_TRUE(w->importExcel(qstr(fs::path(OSTRIVAN_XLSX_FIXTURES) / "openpyxl_mixed.xlsx")));
    }
    // A copy, not a reference: loading the project replaces the sheets, and the cells are compared
    // after that.
    const table::Table stacked = w->getCurrentTable()->model().df;
    // The first row holds 2 as an integer, as a real and as text, since the project file must keep
    // the three apart. The second has a missing cell, a negative number, a fraction and a
    // true/false value.
    table::Table b = cells_table({"Dose", "n", "x", "t"}, {{table::Cell("control"), table::Cell(2),
                                                           table::Cell(2.0), table::Cell("2")},
                                                          {table::Cell(), table::Cell(-7), table::Cell(0.1),
                                                           table::Cell(true)}});
    {
        ScriptedUserInteraction script;
        // "b" is added before "a" and after the imported sheet, so the tabs do not stand in name
        // order when saved. The order seen after loading therefore cannot be the order in which
        // they were added.
        ASSERT_TRUE(w->addSheet(QString("b"), b));
        ASSERT_TRUE(w->addSheet(QString("a"), cells_table({"Dose"}, {{table::Cell("1")}})));
    }
    SpreadSheet* sb = w->sheet("b");
    sb->fontstyle = "bold";
    sb->floatprecision = 5;
    sb->columnwidths["x"] = 240;
    sb->align = "e";

    const fs::path file = env.work() / "study.osv";
    {
        ScriptedUserInteraction script;
        script.answer_path(qstr(env.work() / "study"));
        ASSERT_TRUE(w->saveasStudy());
        EXPECT_TRUE(script.messages().empty());
    }
    EXPECT_EQ(w->windowTitle(), "study.osv - Ostrivan");
    EXPECT_EQ(w->defaultsavedir(), env.work());
    ASSERT_TRUE(fs::is_regular_file(file));
    // The first byte of the gzip signature. The check on the regular file above does not rule out
    // an empty one, for which this reads a zero and fails.
    EXPECT_EQ(static_cast<unsigned char>(read_all(file)[0]), 0x1F);  // gzip

    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);
    script.answer_path(qstr(file));
    ASSERT_TRUE(w->loadStudy());
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(w->tab_names(), (std::vector<QString>{"a", "b", "openpyxl_mixed"}));
    EXPECT_EQ(w->windowTitle(), "study.osv - Ostrivan");
    EXPECT_EQ(w->filename(), qstr(file));
    EXPECT_TRUE(w->projopen());

    // The sheet is looked up again by name because the load has replaced the workbook; the pointer
    // sb belongs to the one before and must not be used from here on.
    const table::Table& bb = w->sheet("b")->model().df;
    EXPECT_EQ(bb.at(0, "n"), table::Cell(2));
    EXPECT_EQ(bb.at(0, "x"), table::Cell(2.0));  // a whole real stays a real
    EXPECT_EQ(bb.at(0, "t"), table::Cell("2"));
    EXPECT_EQ(bb.at(1, "Dose"), table::Cell(""));  // a missing cell comes back empty
    EXPECT_EQ(bb.at(1, "x"), table::Cell(0.1));
    EXPECT_EQ(bb.at(1, "t"), table::Cell(true));
    SpreadSheet* nb = w->sheet("b");
    EXPECT_EQ(nb->fontstyle, "");  // never bold after opening
    EXPECT_EQ(nb->floatprecision, 5);
    EXPECT_EQ(nb->columnwidths["x"], 240);
    EXPECT_EQ(nb->align, "e");

    // The stacked sheet keeps its two-level labels; its cells come back
    // with missing ones as empty text.
    const table::Table& st = w->sheet("openpyxl_mixed")->model().df;
    ASSERT_EQ(st.row_count(), stacked.row_count());
    ASSERT_EQ(st.row_label_levels(), 2u);
    for (std::size_t r = 0; r < st.row_count(); ++r) {
        EXPECT_EQ(st.row_label(r), stacked.row_label(r));
        for (std::size_t c = 0; c < st.column_count(); ++c)
            EXPECT_EQ(st.at(r, c), stacked.at(r, c).is_missing() ? table::Cell("") : stacked.at(r, c)) << r << "," << c;
    }
}

// Only a name that already ends in lower-case ".osv" is kept; any other gets the ending added, so
// "upper.OSV" becomes "upper.OSV.osv". This fits the opening side, which turns such other endings
// away with a "Load Warning".
TEST(ProjectFile, SaveAsAlwaysGivesANameThatCanBeOpenedAgain)
{
    WindowEnv env;
    auto w = make_window();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain.osv"}, {"kept.osv", "kept.osv"}, {"upper.OSV", "upper.OSV.osv"}, {"data.dat", "data.dat.osv"}};
    for (const auto& [typed, saved] : cases) {
        ScriptedUserInteraction script;
        script.answer_path(qstr(env.work() / typed));
        ASSERT_TRUE(w->saveasStudy()) << typed;
        EXPECT_TRUE(fs::is_regular_file(env.work() / saved)) << typed;
        EXPECT_EQ(w->filename(), qstr(env.work() / saved));
        // Queued after the save, for the prompt that opening a project may bring while a workbook
        // is open.
        script.answer_yes_no_cancel(Answer::No);
        EXPECT_TRUE(w->loadStudy(qstr(env.work() / saved), false)) << typed;
        EXPECT_TRUE(script.messages().empty()) << typed;
    }
}

// One window goes through all the cases in turn, so each refusal must also leave it fit for the
// next. The marked cell shows that the workbook is the same one and not a fresh Sheet1.
TEST(ProjectFile, FilesThatCannotBeOpenedAreReportedAndTheWorkbookStays)
{
    WindowEnv env;
    auto w = make_window();
    w->sheet("Sheet1")->model().df.set(0, 0, table::Cell("mine"));
    const fs::path folder = env.work() / "folder.osv";
    fs::create_directories(folder);
    const fs::path damaged = env.work() / "damaged.osv";
    // Starts with the signature of a gzip file, but the rest cannot be unpacked.
    std::ofstream(damaged, std::ios::binary) << "\x1F\x8B\x08\x00 broken gzip";
    const fs::path text = env.work() / "text.osv";
    // Well-formed JSON that is not compressed and has a number where the name of a sheet belongs.
    std::ofstream(text) << "{\"sheets\": [{\"name\": 1}]}";
    const fs::path hostile = env.work() / "hostile.osv";
    // A pickle file copied under the ending .osv: its name passes, so it has to be refused for its
    // content.
    fs::copy_file(fs::path(OSTRIVAN_PICKLE_FIXTURES) / "hostile_os_system.pkl",
                  hostile);
    const fs::path upper = env.work() / "study.OSV";
    // This file and the next are turned away for their endings, ".OSV" and ".dat". Their title is
    // "Load Warning", which sets them apart from files that failed to read.
    std::ofstream(upper) << "{}";
    const fs::path dat = env.work() / "study.dat";
    std::ofstream(dat) << "{}";

    // text_start holds just the fixed opening of the message; the path after it is checked
    // separately.
    struct Case {
        fs::path path;
        QString title;
        QString text_start;
    };
    const std::vector<Case> cases = {
        {env.work() / "missing.osv", "Load Error", "No such file: "},
        {folder, "Load Error", "No such file: "},
        {damaged, "Load Error", "Could not read the project file "},
        {text, "Load Error", "Could not read the project file "},
        {hostile, "Load Error", "Could not read the project file "},
        {upper, "Load Warning", "File "},
        {dat, "Load Warning", "File "},
    };
    for (const auto& c : cases) {
        ScriptedUserInteraction script;
        EXPECT_FALSE(w->loadStudy(qstr(c.path), false)) << c.path;
        ASSERT_EQ(script.messages().size(), 1u) << c.path;
        EXPECT_EQ(script.messages()[0].title, c.title) << c.path;
        EXPECT_TRUE(script.messages()[0].text.startsWith(c.text_start)) << script.messages()[0].text.toStdString();
        EXPECT_TRUE(script.messages()[0].text.contains(qstr(c.path)));
        // The program goes on with the workbook as it was.
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
        EXPECT_EQ(w->sheet("Sheet1")->model().df.at(0, 0), table::Cell("mine"));
    }
}

// A path that leads round in a loop of symbolic links is told as such, not
// as a missing file.
TEST(ProjectFile, ALinkLoopPathSaysSo)
{
    WindowEnv env;
    auto w = make_window();
    const fs::path a = env.work() / "a.osv";
    // The first link is made while its target does not exist yet, which is allowed; the second
    // then closes the loop a to b to a.
    fs::create_symlink(env.work() / "b.osv", a);
    fs::create_symlink(a, env.work() / "b.osv");
    ScriptedUserInteraction script;
    EXPECT_FALSE(w->loadStudy(qstr(a), false));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "Load Error");
    EXPECT_EQ(script.messages()[0].text,
              "Could not read the project file " + qstr(a) +
                  ":\nthe path is a symbolic link that leads round in a loop (the links point back to one another).");
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
}

// A project of as many sheets as the limit allows opens with every sheet in
// name order and closes again; one more sheet is refused with the limit.
TEST(ProjectFile, ManySheetsOpenAndOneBeyondTheLimitIsRefused)
{
    WindowEnv env;
    auto w = make_window();
    auto write = [&](std::size_t n, const fs::path& path) {
        std::vector<project::SheetRecord> sheets;
        // The names are written from the highest down, S999 to S0 for 1,000 sheets, so the file is
        // not in name order and the sorted tabs below must come from the loading.
        for (std::size_t i = 0; i < n; ++i)
            sheets.push_back({"S" + std::to_string(n - 1 - i), cells_table({"Dose"}, {{table::Cell("1")}}), {}});
        std::string error;
        // An ASSERT returns from the lambda only, not from the test; it also needs the lambda to
        // return nothing.
        ASSERT_TRUE(project::write_project(path, sheets, error)) << error;
    };
    const fs::path many = env.work() / "many.osv";
    write(project::kMaxProjectSheets, many);
    {
        ScriptedUserInteraction script;
        script.answer_yes_no_cancel(Answer::No);  // "Save this study?" for the open Sheet1
        ASSERT_TRUE(w->loadStudy(qstr(many), false));
        EXPECT_TRUE(script.messages().empty());
    }
    const auto names = w->tab_names();
    ASSERT_EQ(names.size(), project::kMaxProjectSheets);
    // The order is that of the text, not of the numbers: S10 comes before S2. The names are
    // compared as UTF-8 strings.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const QString& x, const QString& y) { return x.toStdString() < y.toStdString(); }));
    EXPECT_TRUE(w->nb()->isVisible());
    // Both "S999" and the "1,001" in the message below are written out for a limit of 1,000 sheets
    // and have to change together with kMaxProjectSheets.
    EXPECT_EQ(w->sheet("S999")->model().df.at(0, 0), table::Cell("1"));
    {
        ScriptedUserInteraction script;
        script.answer_yes_no_cancel(Answer::No);
        // The result has three states. False is what a close answered with "No" gives; an empty
        // optional, as after the failed save in a later test, means the workbook was not closed.
        EXPECT_EQ(w->closeStudy(), std::optional<bool>(false));
    }
    EXPECT_TRUE(w->tab_names().empty());

    const fs::path too_many = env.work() / "too_many.osv";
    // Writing does not enforce the limit, so the same helper can make the file that is too large;
    // the refusal belongs to the opening.
    write(project::kMaxProjectSheets + 1, too_many);
    ScriptedUserInteraction script;
    EXPECT_FALSE(w->loadStudy(qstr(too_many), false));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].text, "Could not read the project file " + qstr(too_many) +
                                             ":\nthe project holds 1,001 sheets; at most 1,000 can be opened");
}

// Opens a copy of a stored pickle project and checks that cells, font and style arrive as they do
// from the present form: the missing cell as empty text, and the style as normal.
TEST(ProjectFile, OlderFormOpensWithItsCells)
{
    WindowEnv env;
    auto w = make_window();
    const fs::path older = env.work() / "older.osv";
    fs::copy_file(fs::path(OSTRIVAN_PICKLE_FIXTURES) / "older_p4.osv",
                  older);
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);
    ASSERT_TRUE(w->loadStudy(qstr(older), false));
    EXPECT_TRUE(script.messages().empty());
    SpreadSheet* s = w->sheet("Sheet1");
    ASSERT_TRUE(s);
    const table::Table& t = s->model().df;
    EXPECT_EQ(t.at(0, "Dose"), table::Cell("Control"));
    EXPECT_EQ(t.at(0, "Response"), table::Cell(10.5));
    EXPECT_EQ(t.at(1, "Response"), table::Cell(""));
    EXPECT_EQ(s->font, "Arial");
    EXPECT_EQ(s->fontstyle, "");  // stored bold, opened normal
}

// The order is the point: the file question comes first and the save prompt second, so a file that
// cannot be read never costs the user the open workbook.
TEST(ProjectFile, ToolbarOpenAsksToSaveAfterTheFileWasReadAndCancelKeepsTheWorkbook)
{
    WindowEnv env;
    auto w = make_window();
    const fs::path file = env.work() / "one.osv";
    {
        ScriptedUserInteraction script;
        ASSERT_TRUE(w->doSaveStudy(qstr(file)));
    }
    // Changed after the save, so the cell is in the window but not in the file. Had the project
    // been loaded in spite of the cancel, the text would be gone.
    w->sheet("Sheet1")->model().df.set(0, 0, table::Cell("unsaved"));
    ScriptedUserInteraction script;
    script.answer_path(qstr(file));
    script.answer_yes_no_cancel(Answer::Cancel);
    w->findChild<QToolButton*>("Open Ostrivan")->click();
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[0].kind, K::OpenFile);
    EXPECT_EQ(script.records()[1].title, "Close Study");
    EXPECT_EQ(w->sheet("Sheet1")->model().df.at(0, 0), table::Cell("unsaved"));
}

// Two failures, each of which must leave the earlier file, the open workbook and its file name as
// they were: a folder without write permission, and a target folder that does not exist.
TEST(ProjectFile, AFailedSaveSaysWhyKeepsTheOldFileAndKeepsTheWorkbookOpen)
{
    WindowEnv env;
    auto w = make_window();
    const fs::path file = env.work() / "kept.osv";
    {
        ScriptedUserInteraction script;
        ASSERT_TRUE(w->doSaveStudy(qstr(file)));
    }
    const std::string before = read_all(file);
    // A folder that cannot be written to.
    fs::permissions(env.work(), fs::perms::owner_read | fs::perms::owner_exec);
    // Tries the permission out instead of asking for the user: if the probe can be created after
    // all, the save would succeed and the block below is skipped.
    const bool writable = std::ofstream(env.work() / "probe").good();  // root ignores permissions
    w->sheet("Sheet1")->model().df.set(0, 0, table::Cell("changed"));
    if (!writable) {
        ScriptedUserInteraction script;
        script.answer_yes_no_cancel(Answer::Yes);  // "Save this study?" -> to kept.osv
        // An empty result means the close was given up. The user asked for a save that failed, so
        // closing now would lose the changes.
        EXPECT_EQ(w->closeStudy(), std::nullopt);
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0].title, "File Error");
        EXPECT_TRUE(script.messages()[0].text.contains(qstr(file)));
        EXPECT_TRUE(w->projopen());
        EXPECT_EQ(w->sheet("Sheet1")->model().df.at(0, 0), table::Cell("changed"));
    }
    // Permissions are given back first, so that the next save fails because of its missing folder
    // and nothing else.
    fs::permissions(env.work(), fs::perms::owner_all);
    EXPECT_EQ(read_all(file), before);

    // A target in a folder that does not exist.
    ScriptedUserInteraction script;
    EXPECT_FALSE(w->doSaveStudy(qstr(env.work() / "nowhere" / "x.osv")));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "File Error");
    // The failed target is not taken over: the window still names the file of the last save that
    // worked.
    EXPECT_EQ(w->filename(), qstr(file));
}

// The window is built by hand to pass a project path into the startup. The script stands before it
// because the box appears during setup; declared earlier, it is also destroyed later than the
// window.
TEST(ProjectFile, StartupWithANamedFolderProjectKeepsRunningOnAnEmptyWorkbook)
{
    WindowEnv env;
    const fs::path folder = env.work() / "dir.osv";
    fs::create_directories(folder);
    ScriptedUserInteraction script;
    TestWindow w;
    w.set_progress_pauses(0, 0);
    w.setConfigDir();
    w.setup_main_window(qstr(folder), {}, {});
    EXPECT_TRUE(w.startup_completed());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(shown(script), (Messages{{"Load Error", "No such file: " + qstr(folder)}}));
    // No tab at all, unlike the start with an unreadable Excel file, which falls back to the
    // default "Sheet1".
    EXPECT_EQ(w.nb()->count(), 0);
}

// ---- files named on the command line ------------------------------------------------------

namespace {
// Starts a window as the command line would; an empty string means that no file of that kind was
// named. The pauses and the configuration folder are set before the setup, which already opens the
// files. The caller needs its script in place first, since the setup can show boxes.
std::unique_ptr<TestWindow> start_with(const QString& project, const QString& excel, const QString& csv)
{
    auto w = std::make_unique<TestWindow>();
    w->set_progress_pauses(0, 0);
    w->setConfigDir();
    w->setup_main_window(project, excel, csv);
    return w;
}
}  // namespace

// The imported sheet is the only tab, with no "Sheet1" beside it. The title stays the bare program
// name, because an import does not give the workbook a project file.
TEST(StartupFiles, ExcelFileOpensAloneWithoutAPrompt)
{
    WindowEnv env;
    ScriptedUserInteraction script;
    auto w = start_with({}, qstr(fs::path(OSTRIVAN_XLSX_FIXTURES) / "xlsxwriter_shared.xlsx"), {});
    EXPECT_TRUE(script.records().empty());
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"xlsxwriter_shared"});
    EXPECT_EQ(w->getCurrentSheet(), "xlsxwriter_shared");
    EXPECT_EQ(w->windowTitle(), "Ostrivan");
}

// The failure is reported in one box, and the startup still completes with the default sheet in
// place of the import.
TEST(StartupFiles, AnUnreadableExcelFileIsReportedAndAnEmptyWorkbookOpens)
{
    WindowEnv env;
    const fs::path damaged = env.work() / "book.xlsx";
    std::ofstream(damaged) << "not a workbook";
    ScriptedUserInteraction script;
    auto w = start_with({}, qstr(damaged), {});
    EXPECT_TRUE(w->startup_completed());
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "Import Error");
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
}

// A CSV file is opened beside the default "Sheet1". That makes Sheet1.csv a special case, as its
// name is already taken when the file is read.
TEST(StartupFiles, CsvFileGetsItsOwnSheetOrLandsInTheSheetOfItsName)
{
    WindowEnv env;
    const fs::path data = env.work() / "data.csv";
    std::ofstream(data) << "Dose,Response\n0,1\n";
    const fs::path sheet1 = env.work() / "Sheet1.csv";
    std::ofstream(sheet1) << "Dose\ncontrol\n";
    {
        ScriptedUserInteraction script;
        auto w = start_with({}, {}, qstr(data));
        EXPECT_TRUE(script.records().empty());
        EXPECT_EQ(w->tab_names(), (std::vector<QString>{"Sheet1", "data"}));
        EXPECT_EQ(w->getCurrentSheet(), "data");
        EXPECT_EQ(w->sheet("data")->model().df.at(0, "Response"), table::Cell("1"));
        // The 40 rows of the default grid show that the import left "Sheet1" alone and did not
        // write its single row there.
        EXPECT_EQ(w->sheet("Sheet1")->model().df.row_count(), 40u);
    }
    ScriptedUserInteraction script;
    auto w = start_with({}, {}, qstr(sheet1));
    EXPECT_EQ(shown(script), (Messages{{"Name exists", "Sheet name already exists!"}}));
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
    // The box about the taken name does appear, yet the content of the file ends up in the
    // existing sheet, and no second tab is added.
    EXPECT_EQ(w->sheet("Sheet1")->model().df.at(0, "Dose"), table::Cell("control"));
}

// The first window lives only in the inner block, so it is gone before the second one starts from
// the saved file.
TEST(StartupFiles, ProjectFileIsOpenedWithoutAPromptAndItsNameInTheTitle)
{
    WindowEnv env;
    const fs::path file = env.work() / "named.osv";
    {
        ScriptedUserInteraction script;
        auto w = make_window();
        ASSERT_TRUE(w->addSheet(QString("Doses"), cells_table({"Dose"}, {{table::Cell("2.5")}})));
        ASSERT_TRUE(w->doSaveStudy(qstr(file)));
    }
    ScriptedUserInteraction script;
    // ignored.xlsx is never created. As no box appears, the Excel path was not even tried: a named
    // project takes precedence.
    auto w = start_with(qstr(file), qstr(env.work() / "ignored.xlsx"), {});
    EXPECT_TRUE(script.records().empty());
    // The tabs come in name order, although "Sheet1" was there before "Doses" was added.
    EXPECT_EQ(w->tab_names(), (std::vector<QString>{"Doses", "Sheet1"}));
    EXPECT_EQ(w->windowTitle(), "named.osv - Ostrivan");
    EXPECT_EQ(w->sheet("Doses")->model().df.at(0, 0), table::Cell("2.5"));
}
