/*
 * Builds fixed study data and drives one Analysis_Report subclass through it, so that expected
 * page texts can be written down as literals. The free functions return hand-written or
 * formula-made tables; SampleReport passes the study and the replicates to its base, draws its
 * figure in compute and lists its content once in write_sections for PDF and Word alike. compute
 * has to run before write_sections, which reads the figure it stored. The render functions at the
 * end build either format in memory, without saving a file.
 */
#pragma once
// A sample report made with the report toolkit alone: study block, tables
// of every kind the generators have, a table long enough to run over
// several pages, a figure from the graph renderer, notes and a bullet list.
// Shared by the sample-report test and its benchmark.

#include "engine/report/analysis_report.h"
#include "platform/feedback/feedback.h"

#include <string>
#include <vector>

namespace sample_report {

using ostrivan::engine::report::Analysis_Report;
using ostrivan::engine::report::ReportWriter;
using ostrivan::engine::report::StudyRecord;
using ostrivan::engine::report::TableBlock;
using ostrivan::table::Cell;
using ostrivan::table::Table;

// Names and cells pair up by position, so a new field needs an entry at the same place in both
// lists. The sex cell is missing on purpose of the data, not an empty text.
inline StudyRecord sample_study()
{
    return StudyRecord(Table::from_rows(
        {"study", "material", "conc", "species", "sex", "endpoint", "media", "analyst", "test_title", "guideline"},
        {{Cell("ST-2026-014"), Cell("Compound X"), Cell("mg/L"), Cell("Daphnia magna"), Cell::missing(),
          Cell("Immobilisation"), Cell("Elendt M7"), Cell("J. Smith"), Cell("Acute Immobilisation"),
          Cell("OECD 202")}}));
}

// Doses are texts, so they print exactly as written here. Their order matters: replicate_table and
// raw_table pick doses by index and count on six of them.
inline const std::vector<std::string>& sample_doses()
{
    static const std::vector<std::string> doses{"Control", "1", "3.2", "10", "32", "100"};
    return doses;
}

// Four replicates per dose, falling with the dose.
inline Table replicate_table()
{
    std::vector<std::vector<Cell>> rows;
    // One base response per dose, matched by index; a seventh dose without a seventh value would
    // read past the end of this array.
    const double base[] = {20.1, 19.6, 17.8, 14.2, 9.5, 4.1};
    const double spread[] = {0.4, -0.7, 0.9, -0.3};
    // The spread widens by a fifth per dose step: the first replicate is 20.1 + 0.4 = 20.5 for
    // Control and 4.1 + 0.4 * 2 = 4.9 for dose 100.
    for (std::size_t d = 0; d < sample_doses().size(); ++d)
        for (int r = 0; r < 4; ++r)
            rows.push_back({Cell(sample_doses()[d]), Cell(r + 1), Cell(base[d] + spread[r] * (1 + d * 0.2))});
    return Table::from_rows({"Dose", "Replicate", "Response"}, rows);
}

// Typed-in figures, not computed from replicate_table, and without a row for dose 100. The SD
// column mixes numbers, a missing cell and a text, so one decimals column meets all three.
inline Table summary_table()
{
    return Table::from_rows({"Dose", "N", "Mean", "SD"},
                            {{Cell("Control"), Cell(4), Cell(20.175), Cell(0.718215)},
                             {Cell("1"), Cell(4), Cell(19.69), Cell(0.861781)},
                             {Cell("3.2"), Cell(4), Cell(17.937), Cell(1.03)},
                             {Cell("10"), Cell(4), Cell(14.285), Cell(Cell::missing())},
                             {Cell("32"), Cell(4), Cell(9.61), Cell("n/a")}});
}

// `rows` raw observations: replicate number, dose, response.
inline Table raw_table(int rows)
{
    std::vector<std::vector<Cell>> out;
    // Counting from 1 keeps the labels R1 to Rn, while (i - 1) % 6 cycles the doses from Control.
    // Row 150 gets index 5, dose 100, and 10 + 150 / 7 = 31.42857. With zero rows only the header
    // is left.
    for (int i = 1; i <= rows; ++i)
        out.push_back({Cell("R" + std::to_string(i)), Cell(sample_doses()[(i - 1) % 6]), Cell(10.0 + i / 7.0)});
    return Table::from_rows({"Observation", "Dose", "Response"}, out);
}

class SampleReport : public Analysis_Report {
public:
    explicit SampleReport(int raw_rows = 150)
        : Analysis_Report(sample_study(), replicate_table(), "Response",
                          {.report_title = "Ostrivan Sample Report", .method_label = "Sample Method"}),
          raw_rows_(raw_rows)
    {
    }

    // Public so that a test can see that several renderings of one report share a single
    // computation.
    int compute_calls = 0;

protected:
    void compute(ostrivan::Feedback&) override
    {
        ++compute_calls;
        figure_ = stats().graph.multiple_hypothesis_endpoint_graph(*data_table(), "Response", "mg/L");
    }

    // Runs anew for each rendering, so it only reads members. Captions are numbered in call order,
    // tables and figures separately.
    void write_sections(ReportWriter& out) override
    {
        out.heading("Step 1. Data Summary");
        // The widths add up to 170 mm, the full width between the margins; Mean and SD print with
        // five decimals.
        out.table({summary_table(), "Dose Group Summary", {40, 30, 50, 50}, {"L", "C", "R", "R"}, {"Mean", "SD"},
                   "(Unit: mg/L)"});
        out.table({Table::from_rows({"Parameter", "Value"}, {{Cell("Slope"), Cell(1.25)}, {Cell("R2"), Cell(0.97)}}),
                   "Model Parameters", {60, 60}, {"L", "R"}});
        // The facade's titled table, in the format of the report at hand.
        stats().dispatch(
            out.target(),
            [&](auto&, auto& pdf) { stats().pdf_table(pdf, assumptions_table(), "Assumption Tests"); },
            [&](auto& word) { word.create_dataframe_table(assumptions_table(), "Assumption Tests"); });
        out.bullets("Abbreviations:", {"SD: standard deviation", "N: number of replicates",
                                           "NOEC: no observed effect concentration, the highest tested "
                                           "concentration without a significant effect compared with the control"});
        out.note("Means and SD are computed from the replicate responses.\n"
                 "A missing SD prints as NaN.");
        out.figure(figure_, "Mean Response by Dose");
        out.heading("Step 2. Raw Data Listing");
        out.table({raw_table(raw_rows_), "Raw Data", {}, {"L", "C", "R"}, {"Response"}});
        // Without a title the table gets no caption and uses up no number.
        out.table({Table::from_rows({"Check", "Result"}, {{Cell("Normality"), Cell("Passed")}}), {}, {}, {}, {}});
    }

private:
    static Table assumptions_table()
    {
        return Table::from_rows({"Test", "Statistic", "p-value", "Decision"},
                                {{Cell("Shapiro-Wilk"), Cell(0.962), Cell(0.48), Cell("Normal")},
                                 {Cell("Levene"), Cell(1.21), Cell(0.34), Cell("Equal variances")}});
    }

    int raw_rows_;
    // Empty until compute fills it, then kept for later renderings.
    std::optional<QByteArray> figure_;
};

// The report built with no one to tell: what it says is recorded.
inline std::unique_ptr<ostrivan::engine::ReportPdfDocument> render_pdf(Analysis_Report& report)
{
    // The recorder ends with this call, so its messages are lost to the caller; an exception from
    // the build passes through.
    ostrivan::RecordingFeedback feedback;
    return report.build_pdf(feedback);
}
inline std::unique_ptr<ostrivan::docx::Document> render_word(Analysis_Report& report)
{
    ostrivan::RecordingFeedback feedback;
    return report.build_word(feedback);
}

}  // namespace sample_report
