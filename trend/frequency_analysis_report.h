#pragma once
// The frequency analysis report (PDF and Word, one class): for one column
// of quantal data, the study block naming the tests actually run, the
// shared statistical sections (raw data and calculated proportions, Step 1
// outliers, Step 2 descriptive statistics), then Step 1 (one 2x2 table per
// treated dose against the pooled control with its chi-square or Fisher
// test, two-sided), Step 2 (the summary of the comparisons and the
// conclusion, increases and decreases named by their direction), Step 3
// (the bars of the row percentages) and the analyst line.
//
// compute() runs the analysis once (trend/frequency_computations, the
// shared tables of comparison/statistical_sections) and draws the figure;
// write_sections() prints them in one section order for both forms.

#include "comparison/statistical_report_entry.h"
#include "comparison/statistical_sections.h"
#include "trend/frequency_computations.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ostrivan::trend {

class Frequency_Analysis_Report final : public engine::report::Analysis_Report {
public:
    explicit Frequency_Analysis_Report(comparison::StatisticalReportInputs inputs);

    // Available after the first build (compute has run).
    const FrequencyAnalysis& analysis() const { return analysis_; }
    const comparison::StatisticalData& data() const { return data_; }

protected:
    void compute(Feedback& feedback) override;
    std::optional<engine::report::StudyBlock> study_block() const override;
    void write_sections(engine::report::ReportWriter& out) override;

private:
    FrequencyAnalysis analysis_;
    comparison::StatisticalData data_;
    engine::Table outliers_;
    engine::Table descriptive_;
    std::optional<plot::Picture> figure_;
};

// The Word twin is the same report.
using Frequency_Analysis_Word_Report = Frequency_Analysis_Report;

// The entries' texts and report class: quantal data only (none given: the
// record's, else quantal data); count and continuous data are refused with
// the frequency notice and a recommendation.
const comparison::StatisticalEntrySpec& frequency_analysis_entry_spec();

// The entries: the analysis table (default
// hesk/app_support/frequency_analysis_initial_data.csv), the analysed
// column as header name, the report path (a bare name lands in the support
// folder) and the data type. True when the report was saved.
bool frequency_analysis_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                   const std::string& output_filename = "report.pdf",
                                   const std::optional<std::string>& data_type = std::nullopt);
// The Word entry also opens the saved report unless told not to.
bool frequency_analysis_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                    const std::string& output_filename = "report.docx",
                                    const std::optional<std::string>& data_type = std::nullopt,
                                    bool open_when_saved = true);

}  // namespace ostrivan::trend
