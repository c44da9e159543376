#pragma once
// The trend analysis report (PDF and Word, one class): for one column of
// count, quantal or continuous data, the study block naming the chosen
// trend test, the shared statistical sections (raw data or quantal
// proportions, Step 1 outliers, Step 2 descriptive statistics), Step 3 (the
// assumption tests the choice ran, the chosen test and why), Step 4 (the
// test's statistics with their guide and the conclusion, two-sided), Step 5
// (the bars of the group means with the OLS trend line) and the analyst
// line.
//
// compute() runs the whole analysis once (trend/trend_computations: the
// choice, the test, the trend line; comparison/statistical_sections: the
// shared tables) and draws the figures; write_sections() prints them in one
// section order for both forms.

#include "comparison/statistical_report_entry.h"
#include "comparison/statistical_sections.h"
#include "trend/trend_computations.h"
#include "trend/trend_report_sections.h"

#include <optional>
#include <string>

namespace ostrivan::trend {

class Trend_Analysis_Report final : public engine::report::Analysis_Report {
public:
    explicit Trend_Analysis_Report(comparison::StatisticalReportInputs inputs);

    const std::string& data_type() const { return data_type_; }
    // Available after the first build (compute has run).
    const TrendAnalysis& analysis() const { return analysis_; }
    const comparison::StatisticalData& data() const { return data_; }

protected:
    void compute(Feedback& feedback) override;
    std::optional<engine::report::StudyBlock> study_block() const override;
    void write_sections(engine::report::ReportWriter& out) override;

private:
    std::string data_type_;
    DataKind kind_ = DataKind::Continuous;
    TrendAnalysis analysis_;
    comparison::StatisticalData data_;
    comparison::RawDataSummary raw_;
    engine::Table outliers_;
    engine::Table descriptive_;
    TrendGraphs graphs_;
};

// The Word twin is the same report.
using Trend_Analysis_Word_Report = Trend_Analysis_Report;

// The entries' texts and report class (every data type is accepted; none
// given: the record's, else continuous data).
const comparison::StatisticalEntrySpec& trend_analysis_entry_spec();

// The entries: the analysis table (default
// hesk/app_support/trend_analysis_initial_data.csv), the analysed column as
// header name, the report path (a bare name lands in the support folder)
// and the data type. True when the report was saved.
bool trend_analysis_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                               const std::string& output_filename = "report.pdf",
                               const std::optional<std::string>& data_type = std::nullopt);
// The Word entry also opens the saved report unless told not to.
bool trend_analysis_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                const std::string& output_filename = "report.docx",
                                const std::optional<std::string>& data_type = std::nullopt,
                                bool open_when_saved = true);

}  // namespace ostrivan::trend
