// The frequency analysis report (Frequency_Analysis_Report, both formats),
// its entry texts and the PDF entry frequency_analysis_create_pdf.
#include "trend/frequency_analysis_report.h"

#include "trend/frequency_report_sections.h"
#include "trend/trend_graphs.h"
#include "trend/trend_reports.h"

namespace ostrivan::trend {

using engine::report::ReportWriter;

namespace {

// A free function because the frame is needed as a base-class argument, before the report's own
// members exist.
engine::report::ReportFrame frequency_frame()
{
    engine::report::ReportFrame f;
    f.report_title = "Ostrivan Frequency Analysis Report";
    f.analyst_x_mm = 110;
    return f;
}

}  // namespace

// The inputs are taken by value and three separate members are moved on to the base, so no member
// is read after its move. The results stay at their defaults until compute() runs.
Frequency_Analysis_Report::Frequency_Analysis_Report(comparison::StatisticalReportInputs inputs)
    : Analysis_Report(std::move(inputs.study), std::move(inputs.data), std::move(inputs.header_name),
                      frequency_frame())
{
}

// Fills the members that study_block() and write_sections() read, so it has to run before either
// of them.
void Frequency_Analysis_Report::compute(Feedback& /*feedback*/)
{
    const std::string header = analysed_header(header_name(), data_table());
    // The frequency computations read the table first: their data errors
    // name the dose, the column and the row at fault.
    analysis_ = analyse_frequency(*data_table(), header);
    // The outlier and descriptive tables below are both derived from data_, so it must be set
    // first. The kind is fixed to quantal, matching the kind analyse_frequency uses for its
    // groups.
    data_ = comparison::prepare_statistical_data(stats(), *data_table(), data_type_text(DataKind::Quantal), header);
    outliers_ = comparison::outlier_table(stats(), data_);
    descriptive_ = comparison::descriptive_statistics(stats(), data_);
    // The figure takes its groups from analysis_, so the bars rest on the same prepared rows as
    // the 2x2 tests.
    figure_ = figure_picture(frequency_figure(analysis_.groups, header, comparison::dose_unit(study_info())));
}

std::optional<engine::report::StudyBlock> Frequency_Analysis_Report::study_block() const
{
    // The tests are named from the computed results, because chi-square or Fisher is settled dose
    // by dose. The header is the one compute() resolved, not the name passed in.
    return comparison::statistical_study_block(study_info(), analysis_.tests_used_text(), analysis_.header);
}

// Prints stored results without computing anew, so both formats show the same numbers. The data
// and its notes come before the tests that rest on them; moving a call moves the section in the
// PDF and the Word report alike.
void Frequency_Analysis_Report::write_sections(ReportWriter& out)
{
    comparison::write_quantal_proportion_table(out, data_);
    comparison::write_data_notes(out, data_);
    comparison::write_outliers(out, outliers_, data_.data_type);
    comparison::write_descriptive_statistics(out, descriptive_, data_, study_info());
    write_contingency_tables(out, analysis_);
    write_frequency_summary(out, analysis_);
    write_frequency_graph(out, analysis_, figure_);
}

const comparison::StatisticalEntrySpec& frequency_analysis_entry_spec()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid and both entries share one set of texts.
    static const comparison::StatisticalEntrySpec spec = [] {
        comparison::StatisticalEntrySpec s;
        s.analysis = "frequency_analysis";
        s.start_label = "FREQUENCY ANALYSIS";
        s.modules = {"frequency_analysis_pdf_report_v1", "frequency_analysis_word_report_v1"};
        s.default_table = "frequency_analysis_initial_data.csv";
        s.fallback_data_type = data_type_text(DataKind::Quantal);
        comparison::DataTypeRefusal refusal;
        // These are the two kinds other than quantal. A data kind added to DataKind needs a
        // decision here too, or it is not listed as refused.
        refusal.data_types = {data_type_text(DataKind::Continuous), data_type_text(DataKind::Count)};
        refusal.notice = comparison::DataTypeNotice::Frequency;
        refusal.recommendation = {
            "For Count Data or Quantitative/Continuous Data,please use the 'Two-group Comparison' or 'Multi-group "
            "Comparison' Method",
            "For Count Data or Quantitative/Continuous Data, please use Multi-group Comparison."};
        refusal.log_line = "{data_type} detected. Terminating Frequency Analysis.";
        s.refusals = {refusal};
        s.load_error_text = {"Failed to load required data files:\n{e}", "Failed to load required data files:\n{e}"};
        // {e}, like {data_type} in the log line above, is a placeholder that stays literal in this
        // function; keep its spelling when rewording the text.
        s.failure_text = {
            "An error occurred while generating the report:\n\n{e}\n\nThe previous report (if any) has been restored.",
            "An error occurred: {e}"};
        s.failure_log = {"REPORT CONTENT FAILURE", "REPORT CONTENT FAILURE"};
        // The inputs are moved into the new report, which the caller then owns through the
        // returned pointer.
        s.make_report = [](comparison::StatisticalReportInputs in) {
            return std::make_unique<Frequency_Analysis_Report>(std::move(in));
        };
        return s;
    }();
    return spec;
}

// Differs from the Word entry in the format and in having no choice about opening the saved file;
// texts, refusals and report class come from the shared spec.
bool frequency_analysis_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                                   const std::string& output_filename, const std::optional<std::string>& data_type)
{
    return comparison::create_statistical_report(frequency_analysis_entry_spec(), comparison::ReportFormat::Pdf,
                                                 entry_call(csv_file_path, header_name, output_filename, data_type));
}

}  // namespace ostrivan::trend
