#pragma once
// The frequency report's own sections, written once for both forms against
// the report frame (engine/report): Step 1 (one 2x2 table per treated dose
// with the test that was run and its two-sided P-value), Step 2 (the summary
// of the pairwise comparisons and the conclusion) and Step 3 (the bar graph
// of the row percentages). Everything printed comes from the computed
// FrequencyAnalysis, in its one dose order.

#include "engine/report/report_writer.h"
#include "trend/frequency_computations.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ostrivan::trend {

// The 2x2 table of a dose as printed: `Index`, `Affected`, `Unaffected`;
// the pooled control's row, then the dose's.
table::Table contingency_table(const FrequencyAnalysis& analysis, const FrequencyDoseResult& dose);
// The summary table: `Control`, `Dose`, `Analysis Method`, `P-value`, `Result`.
table::Table summary_table(const FrequencyAnalysis& analysis);

// "Step 1. Contingency Tables and Statistical Analysis".
void write_contingency_tables(engine::report::ReportWriter& out, const FrequencyAnalysis& analysis);
// "Step 2. Final Summary and Conclusion".
void write_frequency_summary(engine::report::ReportWriter& out, const FrequencyAnalysis& analysis);
// "Step 3. Dose-Response Graph"; `png` nothing: the graph could not be drawn.
void write_frequency_graph(engine::report::ReportWriter& out, const FrequencyAnalysis& analysis,
                           const std::optional<plot::Picture>& png);

}  // namespace ostrivan::trend
