// The trend analysis report (Trend_Analysis_Report, both formats), its
// entry texts and the PDF entry trend_analysis_create_pdf.
#include "trend/trend_analysis_report.h"

#include "platform/log/module_log.h"
#include "trend/trend_reports.h"

namespace ostrivan::trend {

using engine::report::ReportWriter;

namespace {

engine::report::ReportFrame trend_frame()
{
    engine::report::ReportFrame f;
    f.report_title = "Ostrivan Trend Analysis Report";
    f.analyst_x_mm = 110;
    return f;
}

}  // namespace

// The base class is constructed first and takes study, data and header_name out of `inputs`;
// data_type is not touched by it and is still whole when the member is initialised.
Trend_Analysis_Report::Trend_Analysis_Report(comparison::StatisticalReportInputs inputs)
    : Analysis_Report(std::move(inputs.study), std::move(inputs.data), std::move(inputs.header_name), trend_frame()),
      data_type_(std::move(inputs.data_type))
{
}

// Fills the members that study_block() and write_sections() read later, so it has to run before
// them. Its own order matters too: kind_ and the header feed both computations, and the graphs
// need the finished analysis_.
void Trend_Analysis_Report::compute(Feedback& /*feedback*/)
{
    // The entries settle the data type; any other text is continuous data.
    kind_ = data_kind_from_text(data_type_).value_or(DataKind::Continuous);
    const std::string header = analysed_header(header_name(), data_table());
    // The trend computations read the table first: their data errors name
    // the dose, the column and the row at fault.
    analysis_ = analyse_trend(*data_table(), kind_, header);
    // The settled kind goes in as text, not the raw data_type_, so the shared sections work with
    // the same data type as the trend test, also when the fallback to continuous data was taken.
    data_ = comparison::prepare_statistical_data(stats(), *data_table(), data_type_text(kind_), header);
    // For quantal data raw_ stays empty; write_sections() tests the same kind_ and prints the
    // proportion table in its place.
    if (kind_ != DataKind::Quantal) raw_ = comparison::raw_data_summary(stats(), data_);
    outliers_ = comparison::outlier_table(stats(), data_);
    descriptive_ = comparison::descriptive_statistics(stats(), data_);
    graphs_ = draw_trend_graphs(analysis_, comparison::record_text(study_info(), "conc"));
}

// Reads the method and header from analysis_, so it gives the chosen test once compute() has run.
std::optional<engine::report::StudyBlock> Trend_Analysis_Report::study_block() const
{
    return comparison::statistical_study_block(study_info(), method_name(analysis_.choice.method), analysis_.header);
}

void Trend_Analysis_Report::write_sections(ReportWriter& out)
{
    // The log module follows the output format, so the PDF and the Word run write to separate log
    // files although they share this code.
    const std::string& module = trend_analysis_entry_spec().modules.of(out.format());
    OST_LOG_INFO(setup_module_logger(module, module + ".log"), "Pre-determined Method: {} ({})",
                 method_name(analysis_.choice.method), analysis_.choice.balanced ? "Balanced" : "Unbalanced");
    const std::string unit = comparison::dose_unit(study_info());
    if (kind_ == DataKind::Quantal) {
        comparison::write_quantal_proportion_table(out, data_);
        comparison::write_data_notes(out, data_);
    } else {
        comparison::write_raw_data_summary(out, raw_, data_.header, unit);
    }
    comparison::write_outliers(out, outliers_, data_.data_type);
    comparison::write_descriptive_statistics(out, descriptive_, data_, study_info());
    write_trend_assumptions(out, analysis_);
    write_trend_results(out, analysis_);
    write_trend_graph(out, analysis_, graphs_);
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. In the braced pairs the PDF text comes first and the Word text second; swapping them
// would show one form's messages in the other.
const comparison::StatisticalEntrySpec& trend_analysis_entry_spec()
{
    static const comparison::StatisticalEntrySpec spec = [] {
        comparison::StatisticalEntrySpec s;
        s.analysis = "trend_analysis";
        s.start_label = "TREND ANALYSIS";
        s.modules = {"trend_analysis_pdf_report_v1", "trend_analysis_word_report_v1"};
        s.default_table = "trend_analysis_initial_data.csv";
        // The Word entry reads its files inside its one failure handling.
        s.load_error_title = {"Data Load Error", "Error"};
        s.load_error_text = {"Failed to load required data files:\n{e}", "Report generation failed: {e}"};
        s.failure_title = {"Report Generation Failed", "Error"};
        s.failure_text = {
            "An error occurred while generating the report:\n\n{e}\n\nThe previous report (if any) has been restored.",
            "Report generation failed: {e}"};
        s.failure_log = {"REPORT FAILURE", "REPORT CONTENT FAILURE"};
        // Makes a new report object per call and moves the inputs into it, so no state carries
        // over from one report to the next.
        s.make_report = [](comparison::StatisticalReportInputs in) {
            return std::make_unique<Trend_Analysis_Report>(std::move(in));
        };
        return s;
    }();
    return spec;
}

// Shares its spec and entry_call() with the Word entry; the format passed here is what selects the
// PDF half of each pair.
bool trend_analysis_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                               const std::string& output_filename, const std::optional<std::string>& data_type)
{
    return comparison::create_statistical_report(trend_analysis_entry_spec(), comparison::ReportFormat::Pdf,
                                                 entry_call(csv_file_path, header_name, output_filename, data_type));
}

}  // namespace ostrivan::trend
