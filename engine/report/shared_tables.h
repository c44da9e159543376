#pragma once
// The engine's shared report tables, one call each for both formats.
//
// Each function draws its table into the report the writer builds: the
// PDF generator's form in a PDF report, the Word generator's in a Word
// report, with the same numbers, captions (numbered from the report's
// counter) and notes. A section order reaches every shared table through
// these calls and never needs to know which generator draws:
//
//   void write_sections(ReportWriter& out) override {
//       tables::outliers(out, outliers_, data_type_);
//       tables::descriptive_statistics(out, descriptive_, data_type_, header_name(), study_info().table());
//       tables::normality(out, normality_.table, normality_.text, "Table. Normality Test");
//       tables::noec_loec(out, results_, groups_, study_info().table(), "dunnett");
//   }
//
// The arguments are those of the generators' PDF operations
// (app_pdf_table_v1.h; the Word operations of app_word_table_v1.h take the
// same), less the document.

#include "engine/report/report_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::engine::report::tables {

// ---- data summaries
void transpose_summary(ReportWriter& out, const table::Table& summary, const std::string& header_name,
                       const std::string& unit, const std::vector<double>& col_widths = {},
                       bool has_nan_values_original = false, const std::string& title = {});
// The transformed frame in column parts. The PDF form draws no caption
// (its report draws one with the unit line); the Word form draws `title`
// as the caption when one is given.
void transformed_summary(ReportWriter& out, const table::Table& frame, const std::string& header_name,
                         const table::Table* study_info, const std::vector<double>& col_widths = {},
                         bool has_nan_values_original = false, const std::string& applied_method = {},
                         const std::string& title = {});
void groupby_mean_sd(ReportWriter& out, const std::vector<double>& widths, const table::Table& frame,
                     const std::string& header, const std::string& unit, bool is_algae = false);
void quantal_proportion_summary(ReportWriter& out, const table::Table& percent_df, const std::string& header_name,
                                const std::string& initial_col = {}, const std::string& affected_col = {});

// ---- data quality and assumptions
void outliers(ReportWriter& out, const table::Table& outlier_df, const std::string& data_type);
void descriptive_statistics(ReportWriter& out, const table::Table& stats_df, const std::string& data_type,
                            const std::string& header_name, const table::Table* study_info);
void normality(ReportWriter& out, const table::Table& df, const std::string& result_text, const std::string& title);
void homogeneity(ReportWriter& out, const table::Table& df, const std::string& result_text, const std::string& title);
void limit_test(ReportWriter& out, const table::Table& df, const std::string& title,
                const std::string& atype = "Student's T-Test");

// ---- models and point estimates
void model_comparison(ReportWriter& out, const ModelFitResults& results, const std::optional<std::string>& best_model,
                      const std::string& header_name = "Response", const std::string& title = {});
void endpoints_10_90(ReportWriter& out, const EndpointEstimates& estimates, const std::string& title,
                     const std::string& note, const std::string& unit, const std::string& prefix = "IC",
                     bool has_max_outlier = false);
void qa_qc(ReportWriter& out, const QaQcResult& result, const std::string& title = {});
// The methodology guide explains the decision the report made (which
// model, which limits) by the policy's threshold.
void interpretation_guide(ReportWriter& out, const ModelFitResults& results, const EndpointDecision& decision);
void x50(ReportWriter& out, std::optional<double> estimate, const std::optional<std::string>& note,
         const std::string& unit = "mg/L", const std::string& endpoint_name = "LC", const std::string& title = {},
         std::optional<double> lcl = std::nullopt, std::optional<double> ucl = std::nullopt);
void regression_summary(ReportWriter& out, const PDF_Table_Generater::RegressionSummary& summary,
                        const std::string& title, const std::vector<std::size_t>& parts = {0, 1});

// ---- test choice, group tests and NOEC/LOEC
// `untested_reason` names an assumption that could not be tested (so it
// counted as not met); the narrative says so under the assumption step.
void decision_narrative(ReportWriter& out, const std::string& endpoint_name, bool normality_pass,
                        bool homogeneity_pass, bool transform_used = false,
                        const std::optional<std::string>& transform_method = std::nullopt,
                        bool transform_pass = false, const std::string& final_test_method = "Unknown",
                        const std::optional<std::string>& untested_reason = std::nullopt);
void omnibus(ReportWriter& out, const std::string& header, bool use_transformed, const table::Table& result_df,
             const std::string& test_name);
void post_hoc(ReportWriter& out, const table::Table& result_df, const std::string& title);
void multi_comparison_endpoint(ReportWriter& out, const std::string& header, const std::string& test_method,
                               bool use_transformed, const NumericDataGroup& numeric_data,
                               const table::Table& result_df, const std::string& control_group_name = "control",
                               bool omnibus_significant = false);
void noec_loec(ReportWriter& out, const table::Table& result_df, const NumericDataGroup& numeric_data,
               const table::Table* info, const std::string& atype = "ttest", const std::string& title = {},
               const std::optional<std::string>& report_context = std::nullopt);

// The same two from a post-hoc test's typed result: its verdicts decide
// the interpretation note and the NOEC and LOEC (a dose that could not be
// computed is no finding; a test that could not run gives no NOEC).
void multi_comparison_endpoint(ReportWriter& out, const std::string& header, const std::string& test_method,
                               bool use_transformed, const ComparisonResult& result,
                               const std::string& control_group_name, bool omnibus_significant);
void noec_loec(ReportWriter& out, const ComparisonResult& result, const NumericDataGroup& numeric_data,
               const table::Table* info, const std::string& atype = "ttest", const std::string& title = {},
               const std::optional<std::string>& report_context = std::nullopt);

}  // namespace ostrivan::engine::report::tables
