#pragma once
// The sections every statistical report shares (two-group and multi-group
// comparison, trend and frequency analysis, hypothesis tests): the study
// block, the data preparation the later sections read, the quantal
// proportion and raw-data summary tables, Step 1 (outliers), Step 2
// (descriptive statistics), the normality and homogeneity tests with their
// tables, and the transformation with its three tables.
//
// Each section is a pair: a computation that runs once in the report's
// compute() and returns typed values, and a writer that draws them against
// the report frame's ReportWriter, the same call for the PDF and the Word
// form. The tables are the engine's shared tables (engine/report/
// shared_tables.h); their numbers come from the report's counter, so a
// section that draws no table (no outlier found) takes no number.
//
//   void compute(Feedback&) override {
//       data_ = prepare_statistical_data(stats(), *data_table(), data_type_, header_name());
//       raw_ = raw_data_summary(stats(), data_);
//       outliers_ = outlier_table(stats(), data_);
//       descriptive_ = descriptive_statistics(stats(), data_);
//       tests_ = assumption_tests(stats(), data_.wide, data_);
//       if (!tests_.passed()) transformation_ = transform_and_test(stats(), data_, study_info());
//   }
//   void write_sections(ReportWriter& out) override {
//       write_raw_data_summary(out, raw_, data_.header, dose_unit(study_info()));
//       write_outliers(out, outliers_, data_.data_type);
//       write_descriptive_statistics(out, descriptive_, data_, study_info());
//       write_normality_table(out, tests_.normality, data_.header, false);
//       write_homogeneity_table(out, tests_.homogeneity, data_.header, false);
//       if (transformation_) write_transformation_tables(out, *transformation_, data_.header, study_info());
//   }
//
// Decisions read the typed outcomes of the engine's results (an assumption
// test that could not run is not met); the texts only print them.

#include "engine/app_stats_v3.h"
#include "engine/report/analysis_report.h"
#include "engine/report/report_writer.h"
#include "platform/table/table.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::comparison {

// ---- the study block ------------------------------------------------------------------

// A field of the study record as every statistical report prints it, in
// both forms alike: trimmed; empty when the column or the value is missing,
// "nan", or one of the form's placeholders ("ex) Test-1234",
// "'Direct input'").
std::string record_text(const engine::report::StudyRecord& study, const std::string& column);

// The dose unit of the tables and the figure: the record's `conc`, "N/A"
// when there is none.
std::string dose_unit(const engine::report::StudyRecord& study);

// The study block of the statistical reports: "Study Title: " with
// "{test_title} Test", "Analysis Method: " with "{method} for
// {column}{ (Sex: {sex})}" (no sex part for an empty sex or "Not
// Applicable"), then Study No. and Test Material, Exposure Time and Test
// Medium.
engine::report::StudyBlock statistical_study_block(const engine::report::StudyRecord& study,
                                                   const std::string& method, const std::string& column);

// ---- data preparation -------------------------------------------------------------------

// The analysis table prepared for the sections and tests.
struct StatisticalData {
    std::string data_type;        // "Count Data", "Quantal Data", "Quantitative/Continuous Data"
    std::string column;           // the analysed column: the table's last column
    std::string header;           // the name in titles: the header name, else the column
    std::string control_label;    // the first control label as written ("Control" when there is none)
    std::string initial_column;   // quantal data: the initial counts (second to last column)
    std::string affected_column;  // quantal data: the affected counts (last column)
    // Dose trimmed text, the other columns numbers ("-" and text missing),
    // control rows first, then numeric doses ascending, then other labels;
    // quantal data add `Proportion` (affected / initial; missing where no
    // organism was exposed or a count is missing).
    engine::Table pretreated;
    // Per dose in that order: the label, the values (quantal: the
    // replicate proportions) and, for quantal data, the summed counts.
    std::vector<std::string> doses;
    std::vector<std::vector<double>> groups;
    std::vector<double> initials;
    std::vector<double> affecteds;
    // Quantal data: the analysis table with "% of {affected}" per replicate
    // (missing where no organism was exposed), in dose order.
    std::optional<engine::Table> quantal_percent;
    // Quantal replicates left out of the proportions: "{dose} (replicate
    // {n}): no organisms exposed" and the like, for the report's note.
    std::vector<std::string> excluded_replicates;
    engine::Table summary;   // one row per dose: the replicate columns, Mean, SD
    engine::Table analysis;  // the summary with Is_Control and Dose_Numeric
    engine::Table wide;      // Dose and the replicate columns: the tests' input
};

// Prepares the analysis table (Dose, Replicate No. where present, then the
// analysed column; quantal data the initial and the affected column).
// Throws engine::report::ReportError with a text for the user when the
// table has no Dose column or no rows, when no dose is a control label
// ("Control group could not be identified in the data. Please check Dose
// labels."), and when a (dose, replicate) pair is repeated (the message
// names the pair and its rows).
StatisticalData prepare_statistical_data(const engine::Statis& stats, const engine::Table& analysis,
                                         const std::string& data_type, const std::string& header_name);

// The data error of a table in which a (dose, replicate) pair occurs more
// than once: every such pair with its rows of the analysis table, and what
// to do. Nothing when each pair occurs once (rows without a replicate
// number are not counted). The one text of every statistical report.
std::optional<std::string> repeated_replicates_error(const engine::Table& analysis);

// ---- data tables ---------------------------------------------------------------------------

// The raw data of count and continuous data: one row per dose and one
// column per replicate number, numbers to 4 decimals.
struct RawDataSummary {
    engine::Table table;
    bool has_missing = false;
};
RawDataSummary raw_data_summary(const engine::Statis& stats, const StatisticalData& data);
// "Table {n}. Raw Data Summary for {header}" with the unit line and the
// "(nan: not-a-number)" note when a value is missing.
void write_raw_data_summary(engine::report::ReportWriter& out, const RawDataSummary& summary,
                            const std::string& header, const std::string& unit);

// Quantal data: "Table {n}. Raw Data and Calculated Proportion for
// {header}", the analysis table with its percentage column, numbers to 4
// decimals, in dose order.
void write_quantal_proportion_table(engine::report::ReportWriter& out, const StatisticalData& data);

// Step 1: Tukey's fences per dose with at least 4 values (nothing for
// quantal data); values are flagged, never removed.
engine::Table outlier_table(const engine::Statis& stats, const StatisticalData& data);
void write_outliers(engine::report::ReportWriter& out, const engine::Table& outliers, const std::string& data_type);

// Step 2: one row per dose.
engine::Table descriptive_statistics(const engine::Statis& stats, const StatisticalData& data);
void write_descriptive_statistics(engine::report::ReportWriter& out, const engine::Table& descriptive,
                                  const StatisticalData& data, const engine::report::StudyRecord& study);
// The same for a report that prepares its data itself.
void write_descriptive_statistics(engine::report::ReportWriter& out, const engine::Table& descriptive,
                                  const std::string& data_type, const std::string& header,
                                  const engine::report::StudyRecord& study);

// A note on what was done to the data (quantal replicates left out), as
// an italic statement; nothing when nothing was done.
void write_data_notes(engine::report::ReportWriter& out, const StatisticalData& data);

// ---- assumption tests -------------------------------------------------------------------------

struct AssumptionTests {
    engine::NormalityResult normality;
    engine::HomogeneityResult homogeneity;
    // Both assumptions met (a test that could not run is not met).
    bool passed() const { return normality.normal() && homogeneity.equal_variances(); }
};

// Shapiro-Wilk per dose row and Levene's test (median) over the rows of a
// wide replicate frame. With `relabel`, the tables and texts are the
// report's: "Control" in the normality table becomes the data's control
// label, and "The data" in both decision texts "The {header} data" (quantal
// data: "The per-animal proportion data of {header}"); the transformed
// tests keep the engine's texts.
AssumptionTests assumption_tests(const engine::Statis& stats, const engine::Table& wide, const StatisticalData& data,
                                 bool relabel = true);

// "Table {n}. Shapiro-Wilk's test for normality on the {header}" (numbers
// to 4 decimals), or on the transformed data "Table {n}. Shapiro-Wilk's test
// for normality on the transformed {header}." (5 decimals); the decision
// text below.
void write_normality_table(engine::report::ReportWriter& out, const engine::NormalityResult& result,
                           const std::string& header, bool transformed);
// "Table {n}. Levene's test for homogeneity on the {header}" / "... on the
// transformed {header}.".
void write_homogeneity_table(engine::report::ReportWriter& out, const engine::HomogeneityResult& result,
                             const std::string& header, bool transformed);

// ---- transformation ------------------------------------------------------------------------------

struct TransformationTests {
    engine::TransformationResult result;  // the engine's choice; `result.table` the transformed frame
    std::string method;                   // "boxcox", "log", "sqrt", "arcsin", "logit"
    engine::Table wide;                   // Dose and the transformed replicate columns
    AssumptionTests tests;                // on the transformed data
    bool passed() const { return tests.passed(); }
    // "Boxcox", "Log", "Sqrt", "Arcsin", "Logit".
    std::string title() const;
};

// The engine's transformation of the analysis frame (the values as
// entered) and the assumption tests on the transformed data.
// Nothing when the engine applies no transformation.
std::optional<TransformationTests> transform_and_test(const engine::Statis& stats, const StatisticalData& data,
                                                      const engine::report::StudyRecord& study);

// The transformed-data table ("Table {n}. Transformed Data Summary for
// {header} ({Method} transformation)"), then the transformed normality and
// homogeneity tables.
void write_transformation_tables(engine::report::ReportWriter& out, const TransformationTests& transformation,
                                 const std::string& header, const engine::report::StudyRecord& study);

// ---- page rules -------------------------------------------------------------------------------

// PDF: a new page when a title of `title_mm` and the start of its table
// would not fit above the table guard (position + title + 50 mm beyond
// 270 mm), so that a title never stands alone at the foot of a page.
void keep_title_with_table(engine::report::ReportWriter& out, double title_mm);

}  // namespace ostrivan::comparison
