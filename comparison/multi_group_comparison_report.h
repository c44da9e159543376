#pragma once
// The multi-group comparison report (PDF and Word, one class): several
// treatment groups against one control for one column of count or
// continuous data. The shared statistical sections, then the engine's
// part: the decision narrative, the omnibus test (one-way ANOVA or
// Kruskal-Wallis), after a significant omnibus test the many-to-one
// post-hoc test (Dunnett, t-tests with Bonferroni adjustment, Steel's
// many-one rank test or Wilcoxon rank-sum tests with Bonferroni
// adjustment) with its interpretation note, the NOEC and LOEC that follow
// from it, and the bar figure. Quantal data are refused with a
// recommendation of the frequency analysis.

#include "comparison/comparison_report.h"

#include <optional>
#include <string>

namespace ostrivan::comparison {

class Multi_Group_Comparison_Report final : public ComparisonReport {
public:
    explicit Multi_Group_Comparison_Report(StatisticalReportInputs inputs);

protected:
    std::string default_method() const override { return "Multi-Group Comparison"; }
    engine::TestChoice choose(engine::ComparisonReportCallbacks& callbacks) override;
    engine::TestData use_data(engine::ComparisonReportCallbacks& callbacks) override;
    std::string method_name(const engine::TestChoice& choice) const override;
    void perform(engine::ComparisonReportCallbacks& callbacks) override;
    void omnibus_result(engine::report::ReportWriter& out, const std::string& header, bool use_transformed,
                        const engine::OmnibusResult& result, const std::string& test_name) override;
    void endpoint_result(engine::report::ReportWriter& out, const std::string& header, const std::string& test_method,
                         bool use_transformed, const engine::NumericDataGroup& groups,
                         const engine::ComparisonResult& result, bool omnibus_significant) override;
};

// The Word twin is the same report.
using Multi_Group_Comparison_Word_Report = Multi_Group_Comparison_Report;

const StatisticalEntrySpec& multi_group_comparison_entry_spec();

// The entries (default table hesk/app_support/multi_group_comparison_initial_data.csv);
// as the two-group entries.
bool multi_group_comparison_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                       const std::string& output_filename = "report.pdf",
                                       const std::optional<std::string>& data_type = std::nullopt);
bool multi_group_comparison_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                        const std::string& output_filename = "report.docx",
                                        const std::optional<std::string>& data_type = std::nullopt,
                                        bool open_when_saved = true);

// Registers the PDF and Word entries of both comparisons with the driver.
void register_comparison_reports();

}  // namespace ostrivan::comparison
