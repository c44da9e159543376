// The entry skeleton every statistical report runs on: reading the record
// and the analysis table (in memory or from file), settling and refusing
// the data type before any file is touched, the load and build failure
// boxes in each report's words, saving to the side so that an earlier
// report survives every failure (and no ".bak" is left), the Word save
// failure box, and the registration with the analysis driver.
#include "tests/comparison/statistical_report_fixture.h"

#include "comparison/report_registry.h"
#include "engine/report/analysis_report.h"
#include "shell/user_interaction.h"

#include <gtest/gtest.h>

using namespace ostrivan;
using namespace ostrivan::comparison;
using namespace statistical_fixture;
namespace report = ostrivan::engine::report;

namespace {

// A report that prints what it was built from, or fails as told.
class EchoReport final : public report::Analysis_Report {
public:
    // The base takes the study, the table and the header out of the inputs first, and only then is
    // the data type moved out of the same object. Each move takes another member, so the order of
    // the two steps does no harm. The failure text is a copy taken when the report is made.
    EchoReport(StatisticalReportInputs in, std::string failure)
        : Analysis_Report(std::move(in.study), std::move(in.data), std::move(in.header_name),
                          report::ReportFrame{.report_title = "Ostrivan Echo Report"}),
          data_type_(std::move(in.data_type)),
          failure_(std::move(failure))
    {
    }

protected:
    // Puts everything the tests want to know about the inputs into two lines of text, so that they
    // can be read back from the saved PDF or Word file.
    void write_sections(report::ReportWriter& out) override
    {
        // Thrown before the first text is written, so a report told to fail has no section at all.
        // An empty text means a normal build.
        if (!failure_.empty())
            throw report::ReportError(failure_);
        report::TextBlock t;
        t.text = "Data type: " + data_type_ + "; header: " + header_name();
        out.text(t);
        std::string labels;
        // The brackets make blanks around a label visible in the printed line; without them "
        // Control " and "Control" would be hard to tell apart.
        for (const Cell& c : data_table()->column("Dose").cells)
            labels += "[" + c.display_text() + "]";
        std::string kinds;
        // The last column holds the measured values. Each cell becomes one letter: m for missing,
        // t for text, n for anything else. Missing is asked first, so an empty cell is never
        // counted as text or number.
        for (const Cell& c : data_table()->column(data_table()->column_count() - 1).cells)
            kinds += c.is_missing() ? "m" : c.is_text() ? "t" : "n";
        t.text = "Doses: " + labels + " values: " + kinds;
        out.text(t);
    }

private:
    std::string data_type_;
    std::string failure_;
};

// GoogleTest makes a new fixture object for each test, so the notices, the opened files and the
// failure text all start empty and no test sees those of another.
struct EntryTest : ::testing::Test {
    ReportFolder folder;
    ScriptedUserInteraction ui;
    RecordingFeedback feedback;
    std::string failure;  // a text makes the report fail with it

    StatisticalEntrySpec spec()
    {
        StatisticalEntrySpec s;
        s.analysis = "echo_analysis";
        s.start_label = "ECHO";
        s.modules = {"echo_pdf_report_v1", "echo_word_report_v1"};
        s.default_table = "echo_initial_data.csv";
        DataTypeRefusal quantal;
        quantal.data_types = {"Quantal Data"};
        // The first text belongs to the PDF form and the second to the Word form; the refusal test
        // below relies on that order.
        quantal.recommendation = {"PDF advice.", "Word advice."};
        s.refusals = {quantal};
        // The lambda holds the address of the fixture and reads the failure text when a report is
        // made, not when the spec is. A test may therefore set the text at any time before the
        // call, but the spec must not be used after the fixture is gone.
        s.make_report = [this](StatisticalReportInputs in) -> std::unique_ptr<report::Analysis_Report> {
            return std::make_unique<EchoReport>(std::move(in), failure);
        };
        return s;
    }

    // Leaves the table and the file path unset, so a call made from this alone reads the default
    // table of the spec. Without a type argument the data type counts as not given, and the record
    // or the fallback decides.
    EntryCall call(const std::string& out, std::optional<std::string> type = std::nullopt)
    {
        EntryCall c;
        c.header_name = "Weight";
        c.output_filename = out;
        c.data_type = std::move(type);
        c.feedback = &feedback;
        return c;
    }

    // Two doses with three replicates each. The blanks around the control label, the empty value
    // and the "x" are there on purpose: they show what reading the file keeps, what becomes
    // missing and what stays text.
    Table table() const { return long_table({{" Control ", {"1", "2", ""}}, {"10", {"3", "x", "5"}}}); }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> t;
        for (const auto& n : feedback.notices())
            t.push_back(n.title);
        return t;
    }
};

}  // namespace

TEST(StatisticalEntrySteps, TheDataTypeIsGivenThenRecordedThenTheFallback)
{
    // The optionals keep two cases apart that an empty string would merge: an argument left out
    // and one given as "", or a record without the column and one with an empty cell.
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> recorded;  // none: no data_type column
        std::string fallback, expected;
    };
    // The first filled source wins and its blanks are trimmed: " Count Data " beats the recorded
    // type. An empty argument passes the choice to the record, and a recorded "NaN" or "" passes
    // it on to the fallback.
    const std::vector<Case> cases = {
        {" Count Data ", "Quantal Data", "Quantitative/Continuous Data", "Count Data"},
        {"", " Quantal Data", "Quantitative/Continuous Data", "Quantal Data"},
        {std::nullopt, "NaN", "Quantitative/Continuous Data", "Quantitative/Continuous Data"},
        {std::nullopt, "", "Quantal Data", "Quantal Data"},
        {std::nullopt, std::nullopt, "Quantitative/Continuous Data", "Quantitative/Continuous Data"},
    };
    for (const Case& c : cases) {
        // The record without a data type still has one column and one row, so the last case tests
        // the absent column and not an empty record.
        const report::StudyRecord record =
            c.recorded ? report::StudyRecord(Table::from_rows({Label("data_type")}, {{Cell(*c.recorded)}}))
                       : report::StudyRecord(Table::from_rows({Label("study")}, {{Cell("S")}}));
        EXPECT_EQ(settle_data_type(c.given, record, c.fallback), c.expected) << c.given.value_or("<none>");
    }
}

TEST(StatisticalEntrySteps, TheAnalysisTableReadsNumbersAndKeepsDoseLabelsAsWritten)
{
    // All cells go in as text, as a CSV file would give them, so every number found below was made
    // by the conversion.
    const Table t = analysis_table_of(Table::from_rows(
        {Label("Dose"), Label("Replicate No."), Label("Weight")},
        {{Cell("0.0"), Cell("1"), Cell(" 2.50 ")}, {Cell("10"), Cell("2"), Cell("")}, {Cell("1e-05"), Cell("3"), Cell("-")}}));
    // Read as a number, "0.0" could come back as "0" and "1e-05" in another notation, and the
    // label would no longer match the one in the sheet.
    EXPECT_EQ(t.at(0, 0).as_text(), "0.0");
    EXPECT_EQ(t.at(1, 0).as_text(), "10");
    EXPECT_EQ(t.at(2, 0).as_text(), "1e-05");
    EXPECT_TRUE(t.at(0, 1).is_integer());
    EXPECT_DOUBLE_EQ(t.at(0, 2).as_real(), 2.5);
    EXPECT_TRUE(t.at(1, 2).is_missing());
    EXPECT_EQ(t.at(2, 2).as_text(), "-");  // the pre-treatment makes it missing
}

TEST_F(EntryTest, BothFormsReadTheRecordAndTheDefaultTableAndSaveWhereTheyAreTold)
{
    // The data type stands only in the record. The PDF call leaves the argument out and the Word
    // call passes "", and both must arrive at "Count Data".
    folder.write_record({{"data_type", "Count Data"}});
    folder.write_table("echo_initial_data.csv", table());
    ASSERT_TRUE(create_statistical_report(spec(), ReportFormat::Pdf, call("echo.pdf")));
    const fs::path pdf = folder.support("echo.pdf");  // a bare name lands in the support folder
    const Rows lines = pdf_lines(pdf);
    EXPECT_TRUE(has_line(lines, "Data type: Count Data; header: Weight")) << dump(lines);
    // Each row prints its label, so both labels come three times. The control's "1", "2", "" give
    // nnm and the second group's "3", "x", "5" give ntn.
    EXPECT_TRUE(has_line(lines, "Doses: [ Control ][ Control ][ Control ][10][10][10] values: nnmntn")) << dump(lines);

    const fs::path word = folder.report("echo.docx");  // an absolute path is used as it stands
    ASSERT_TRUE(create_statistical_report(spec(), ReportFormat::Word, call(word.string(), "")));
    const WordDoc doc = read_word(word);
    EXPECT_NE(paragraph_index(doc, "Data type: Count Data; header: Weight"), std::string::npos);
    EXPECT_TRUE(feedback.notices().empty());
    EXPECT_TRUE(folder.opened.empty());  // opened only when asked
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(EntryTest, TheTableInMemoryWinsOverTheFile)
{
    folder.write_record();
    EntryCall c = call(folder.report("mem.pdf").string(), "Count Data");
    // No such file is written. If the path were read in spite of the table, the call would fail
    // with a load error as in the next test.
    c.csv_file_path = (folder.root / "absent.csv").string();
    const Table t = long_table({{"Vehicle Control", {"1", "2", "3"}}, {"2.5", {"4", "5", "6"}}});
    // Only the address is handed over, so the table has to live until the call returns.
    c.table = &t;
    ASSERT_TRUE(create_statistical_report(spec(), ReportFormat::Pdf, c));
    // The printed line goes on with five more labels and the value letters; the check names just
    // its beginning.
    EXPECT_TRUE(has_line(pdf_lines(folder.report("mem.pdf")), "Doses: [Vehicle Control]"));
}

TEST_F(EntryTest, AFileThatCannotBeReadIsADataLoadErrorInEachFormsWords)
{
    folder.write_record();
    EntryCall c = call(folder.report("r.pdf").string());
    c.csv_file_path = (folder.root / "missing.csv").string();
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Pdf, c));
    c.output_filename = folder.report("r.docx").string();
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Word, c));
    const auto n = feedback.notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].title, "Data Load Error");
    // A backward search from position 0 can match only at the start, so this checks the first
    // words and leaves the reason after them open.
    EXPECT_EQ(n[0].text.rfind("Failed to load required data files:\n", 0), 0u) << n[0].text;
    EXPECT_EQ(n[1].title, "Data Load Error");
    EXPECT_EQ(n[1].text.rfind("Failed to load data:\n", 0), 0u) << n[1].text;
    EXPECT_FALSE(fs::exists(folder.report("r.pdf")));
    EXPECT_FALSE(fs::exists(folder.report("r.docx")));
}

TEST_F(EntryTest, ARefusedDataTypeOpensTheNoticeAndTouchesNoFile)
{
    folder.write_record({{"data_type", "Quantal Data"}});
    folder.write_table("echo_initial_data.csv", table());
    const fs::path pdf = folder.report("old.pdf");
    const fs::path word = folder.report("old.docx");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the report is asked for.
    std::ofstream(pdf) << "earlier pdf";
    std::ofstream(word) << "earlier word";
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Pdf, call(pdf.string())));
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Word, call(word.string())));
    // Two lists are checked: the data type notices that were opened, kept by the folder fixture,
    // and the message boxes, kept by the feedback. Each refusal adds one entry to both.
    ASSERT_EQ(folder.notices.size(), 2u);
    EXPECT_EQ(folder.notices[0], DataTypeNotice::Quantal);
    const auto n = feedback.notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].title, "Analysis Method Recommendation");
    EXPECT_EQ(n[0].message, MessageKind::Warning);
    EXPECT_EQ(n[0].text, "PDF advice.");
    EXPECT_EQ(n[1].text, "Word advice.");
    EXPECT_EQ(file_text(pdf), "earlier pdf");
    EXPECT_EQ(file_text(word), "earlier word");

    // A text that is no data type is refused too, not guessed.
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Pdf, call(pdf.string(), "Percent Data")));
    // The local list is a copy from before this call, so the notices are asked for again and the
    // last one is taken. This type is not among the refusals of the spec, hence the other title.
    EXPECT_EQ(feedback.notices().back().title, "Data Type Error");
    EXPECT_EQ(file_text(pdf), "earlier pdf");
}

TEST_F(EntryTest, AFailedBuildKeepsTheEarlierReportAndSaysSoInEachFormsWords)
{
    folder.write_record();
    folder.write_table("echo_initial_data.csv", table());
    // Both boxes must carry this text unchanged. It reaches them as the ReportError thrown while
    // the sections are written.
    failure = "Control group could not be identified in the data. Please check Dose labels.";
    const fs::path pdf = folder.report("keep.pdf");
    const fs::path word = folder.report("keep.docx");
    std::ofstream(pdf) << "earlier pdf";
    std::ofstream(word) << "earlier word";
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Pdf, call(pdf.string())));
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Word, call(word.string())));
    const auto n = feedback.notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].title, "Report Generation Failed");
    EXPECT_EQ(n[0].text, "An error occurred while generating the report:\n\n" + failure +
                             "\n\nThe previous report (if any) has been restored.");
    EXPECT_EQ(n[1].title, "Report Generation Failed");
    EXPECT_EQ(n[1].text, "An error occurred:\n\n" + failure);
    // The earlier reports are as they were, and nothing else lies beside them.
    EXPECT_EQ(file_text(pdf), "earlier pdf");
    EXPECT_EQ(file_text(word), "earlier word");
    std::size_t files = 0;
    // The iterator does not enter subfolders, and folders are not counted, so only files lying
    // directly in the root are. A leftover temporary file or ".bak" would make three.
    for (const auto& e : fs::directory_iterator(folder.root))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
}

TEST_F(EntryTest, ACompleteReportReplacesTheEarlierOneAndAFailedWordSaveIsTold)
{
    folder.write_record();
    folder.write_table("echo_initial_data.csv", table());
    const fs::path pdf = folder.report("new.pdf");
    std::ofstream(pdf) << "earlier pdf";
    ASSERT_TRUE(create_statistical_report(spec(), ReportFormat::Pdf, call(pdf.string())));
    // A PDF file starts with these characters, so the earlier text is gone and a real report
    // stands in its place.
    EXPECT_EQ(file_text(pdf).rfind("%PDF-", 0), 0u);
    EXPECT_FALSE(fs::exists(pdf.string() + ".bak"));

    // The folder is never created, so the report can be built but not saved.
    const fs::path nowhere = folder.root / "no folder" / "r.docx";
    EXPECT_FALSE(create_statistical_report(spec(), ReportFormat::Word, call(nowhere.string())));
    // A single title also proves that the successful PDF before it raised no notice.
    ASSERT_EQ(titles(), std::vector<std::string>{"Report Error"});
    EXPECT_EQ(feedback.notices()[0].text,
              "Failed to save the Word report:\n" + nowhere.string() + "\n\nThe previous report (if any) has been restored.");
}

TEST_F(EntryTest, TheRegisteredEntriesTakeTheRunsTableAndFeedbackAndOpenNothing)
{
    folder.write_record();
    register_statistical_entries(spec());
    const Table t = long_table({{"Control", {"1", "2", "3"}}, {"5", {"4", "5", "6"}}});
    for (const ReportFormat f : {ReportFormat::Pdf, ReportFormat::Word}) {
        ReportRequest r;
        // This file is never written; the run's table has to be used instead, or the entry would
        // fail.
        r.table_path = folder.support("never_read.csv");
        r.header_name = "Weight";
        // The extension differs between the forms, so the second report does not overwrite the
        // first and each existence check stands for its own form.
        r.report_path = folder.report("run" + format_extension(f));
        r.data_type = "Count Data";
        r.table = &t;
        r.feedback = &feedback;
        const ReportEntry entry = find_report_entry("echo_analysis", f);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry(r));
        EXPECT_TRUE(fs::exists(r.report_path));
    }
    EXPECT_TRUE(folder.opened.empty());
    EXPECT_TRUE(feedback.notices().empty());
    // The registry outlives the test, while the registered spec points back to this fixture. The
    // entries have to go before the fixture does.
    unregister_report_entries("echo_analysis");
}
