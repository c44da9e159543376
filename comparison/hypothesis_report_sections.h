#pragma once
// The sections of the hypothesis-test report, each written once for the
// PDF and the Word form against the report frame's ReportWriter. They print
// what the hypothesis computations decided (hypothesis_computations.h) and
// decide nothing themselves. Where the hypothesis report's tables read as
// the other statistical reports' (raw data summary, outliers, descriptive
// statistics, the transformation tables) they are drawn by the common
// statistical sections (statistical_sections.h).
//
// Section order (Hypothesis_Report::write_sections):
//   raw data (+ what was done to the data), Step 1 outliers, Step 2
//   descriptive statistics, then
//   quantal data:  Step 3 one 2x2 block per dose, Step 4 summary (with the
//                  sentence that the per-dose tests are unadjusted) and the
//                  conclusion;
//   other data:    normality, homogeneity, the transformation tables when
//                  the raw data failed, the decision narrative, the omnibus
//                  and the post-hoc table;
//   the NOEC/LOEC table and the endpoint figure.

#include "comparison/hypothesis_computations.h"
#include "engine/report/analysis_report.h"
#include "engine/report/report_writer.h"

namespace ostrivan::comparison::hypothesis_report {

using engine::report::ReportWriter;
using engine::report::StudyRecord;

// The raw data table ("Raw Data and Calculated Proportion for <header>",
// counts as entered and proportions to 5 decimals; other data "Raw Data
// Summary for <header>" to 4 decimals with its unit line) and, under it,
// what was done to the data (rows and doses left out, values that are no
// number, pooled controls).
void write_raw_data(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study);

// Step 1 (outliers) and Step 2 (descriptive statistics).
void write_data_quality(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study);

// Quantal data: Step 3, one block per treated dose (its 2x2 table, the
// selected test and why, the statistic and the two-sided P), then Step 4,
// the summary table with the sentence on unadjusted comparisons and the
// conclusion.
void write_pairwise_analysis(ReportWriter& out, const HypothesisAnalysis& a);

// Count and continuous data: the assumption tables, the transformation
// tables when the raw data failed, the decision narrative, the omnibus
// table and the post-hoc table.
void write_group_tests(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study);

// The NOEC/LOEC table and the notes on doses without a verdict.
void write_noec_loec(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study);

// The bar chart of the means with their standard deviations (PDF: on a new
// page). Returns false when the figure could not be drawn (nothing is
// printed then).
bool write_endpoint_figure(ReportWriter& out, const HypothesisAnalysis& a);

}  // namespace ostrivan::comparison::hypothesis_report
