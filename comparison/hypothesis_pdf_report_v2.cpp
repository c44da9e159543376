/*
 * Produces the hypothesis report from one stored analysis. compute() runs the analysis and keeps
 * it in analysis_; study_block() and write_sections() read it without checking, so compute() must
 * have succeeded first. The entry spec gives the shared report driver a factory for this class and
 * the texts for PDF and Word runs, and the entry functions at the end pass that spec on.
 */
#include "comparison/hypothesis_pdf_report_v2.h"

#include "comparison/hypothesis_report_sections.h"
#include "comparison/statistical_sections.h"
#include "comparison/statistical_study_record.h"

namespace ostrivan::comparison {

namespace {

// The name the report's titles give the analysed column: the header name,
// else the table's last column.
std::string column_name(const StatisticalReportInputs& in)
{
    // The column count is tested before 1 is taken from it, so a table without columns gives an
    // empty name instead of an index out of range. With the columns Dose, Replicate No. and Weight
    // and no header name, index 2 gives "Weight".
    if (!in.header_name.empty() || in.data.column_count() == 0)
        return in.header_name;
    return in.data.column_label(in.data.column_count() - 1).text();
}

// The frame of the hypothesis report: its title, the study title in regular
// type, the PDF analyst line from 110 mm.
engine::report::ReportFrame hypothesis_frame()
{
    engine::report::ReportFrame f;
    f.report_title = "Ostrivan Hypothesis Test Report";
    f.study_title_bold = false;
    f.analyst_x_mm = 110;
    return f;
}

}  // namespace

// The arguments may be evaluated in either order. This works because the target constructor takes
// an rvalue reference: std::move only casts, and nothing leaves `in` until column_name has read
// it. A by-value parameter there could leave column_name a moved-from table.
Hypothesis_Report::Hypothesis_Report(StatisticalReportInputs in) : Hypothesis_Report(column_name(in), std::move(in)) {}

Hypothesis_Report::Hypothesis_Report(std::string header, StatisticalReportInputs&& in)
    : Analysis_Report(std::move(in.study), std::move(in.data), std::move(header), hypothesis_frame()),
      data_type_(std::move(in.data_type))
{
}

void Hypothesis_Report::compute(Feedback& /*feedback*/)
{
    HypothesisInput input;
    input.analysis = *data_table();
    input.header = header_name();
    input.data_type = data_type_;
    // The record is passed on only when there is one. It supplies the data type when data_type_
    // gives none; with neither, the data count as continuous.
    if (study_info().table())
        input.study_record = *study_info().table();
    // A HypothesisDataError leaves through here before the assignment, so analysis_ is not
    // replaced by a partial result.
    analysis_ = analyse_hypothesis(input);
}

std::optional<engine::report::StudyBlock> Hypothesis_Report::study_block() const
{
    // The statistical reports' block geometry with the hypothesis report's
    // title (the species) and fourth line (the species when no exposure
    // time is recorded).
    engine::report::StudyBlock b = statistical_study_block(study_info(), analysis_->analysis_method, analysis_->header);
    // These assignments must follow statistical_study_block, whose title, method and rows they
    // replace; the rest of its block stays as built.
    b.title = analysis_->study_block.title;
    b.pdf_title_bold = false;
    b.method = analysis_->study_block.method;
    b.rows = analysis_->study_block.rows;
    return b;
}

void Hypothesis_Report::write_sections(engine::report::ReportWriter& out)
{
    namespace sections = hypothesis_report;
    const HypothesisAnalysis& a = *analysis_;
    sections::write_raw_data(out, a, study_info());
    sections::write_data_quality(out, a, study_info());
    // Quantal data carry the pairwise analysis, count and continuous data the group tests, so a
    // report shows one of the two sections. The NOEC and LOEC that follow rest on the verdicts
    // shown there.
    if (a.pairwise)
        sections::write_pairwise_analysis(out, a);
    else
        sections::write_group_tests(out, a, study_info());
    sections::write_noec_loec(out, a, study_info());
    sections::write_endpoint_figure(out, a);
}

const StatisticalEntrySpec& hypothesis_entry_spec()
{
    static const StatisticalEntrySpec spec = [] {
        StatisticalEntrySpec s;
        s.analysis = "hypothesis";
        s.start_label = "INTEGRATED";
        // In the paired entries the PDF value comes first and the Word value second; swapping them
        // would give each format the other's texts.
        s.modules = {"hypothesis_pdf_report_v2", "hypothesis_word_report_v1"};
        s.record_file = kHypothesisRecordFile;
        s.default_table = "hypothesis_initial_data.csv";
        s.load_error_title = {"Data Load Error", "Error"};
        s.load_error_text = {"Failed to load required data files:\n{e}", "Report failed: {e}"};
        s.failure_title = {"Report Generation Failed", "Error"};
        s.failure_text = {
            "An error occurred while generating the report:\n\n{e}\n\nThe previous report (if any) has been restored.",
            "Report failed: {e}\n\nThe previous report (if any) has been kept."};
        s.failure_log = {"REPORT FAILURE", "WORD REPORT FAILURE"};
        // The inputs are taken by value and moved on, so each report owns its study and data, and
        // the caller owns the report.
        s.make_report = [](StatisticalReportInputs in) -> std::unique_ptr<engine::report::Analysis_Report> {
            return std::make_unique<Hypothesis_Report>(std::move(in));
        };
        return s;
    }();
    return spec;
}

// Fixes the format to PDF and leaves the rest to the shared driver, whose result is returned as it
// is. Without a data_type the study record decides.
bool hypothesis_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                           const std::string& output_filename, const std::optional<std::string>& data_type)
{
    return create_statistical_report(hypothesis_entry_spec(), ReportFormat::Pdf, csv_file_path, header_name,
                                     output_filename, data_type);
}

// Registers the same static spec that hypothesis_create_pdf uses, so both routes work from the
// same settings.
void register_hypothesis_reports() { register_statistical_entries(hypothesis_entry_spec()); }

}  // namespace ostrivan::comparison
