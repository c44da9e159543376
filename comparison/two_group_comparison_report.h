#pragma once
// The two-group comparison report (PDF and Word, one class): one treatment
// group against the control for one column of count or continuous data.
// The shared statistical sections, then the engine's part: the decision
// narrative, Student's t-test (equal variances; on transformed data when
// only they meet the assumptions) or the Mann-Whitney U test on the data as
// entered, the comparison table with its note, and the bar figure.
// Quantal data are refused with a recommendation of the frequency analysis.

#include "comparison/comparison_report.h"

#include <optional>
#include <string>

namespace ostrivan::comparison {

class Two_Group_Comparison_Report final : public ComparisonReport {
public:
    explicit Two_Group_Comparison_Report(StatisticalReportInputs inputs);

protected:
    std::string default_method() const override { return "Two Group Comparison"; }
    engine::TestChoice choose(engine::ComparisonReportCallbacks& callbacks) override;
    engine::TestData use_data(engine::ComparisonReportCallbacks& callbacks) override;
    std::string method_name(const engine::TestChoice& choice) const override;
    void perform(engine::ComparisonReportCallbacks& callbacks) override;
    void two_group_result(engine::report::ReportWriter& out, const std::string& header, const std::string& test_method,
                          bool use_transformed, const engine::NumericDataGroup& groups,
                          const engine::ComparisonResult& result) override;
};

// The Word twin is the same report.
using Two_Group_Comparison_Word_Report = Two_Group_Comparison_Report;

// The entries' texts and report class.
const StatisticalEntrySpec& two_group_comparison_entry_spec();

// The entries: the analysis table (default
// hesk/app_support/two_group_comparison_initial_data.csv), the analysed
// column as header name, the report path (a bare name lands in the support
// folder) and the data type (none or empty: the record's, else
// continuous). True when the report was saved.
bool two_group_comparison_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                     const std::string& output_filename = "report.pdf",
                                     const std::optional<std::string>& data_type = std::nullopt);
// The Word entry also opens the saved report unless told not to.
bool two_group_comparison_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                      const std::string& output_filename = "report.docx",
                                      const std::optional<std::string>& data_type = std::nullopt,
                                      bool open_when_saved = true);

}  // namespace ostrivan::comparison
