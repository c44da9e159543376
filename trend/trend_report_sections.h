#pragma once
// The trend report's own sections, written once for both forms against the
// report frame (engine/report): Step 3 (the assumption tests the method
// choice ran, the chosen test and why), Step 4 (the test's statistics, the
// interpretation guide and the conclusion) and Step 5 (the trend graph).
// Everything printed comes from the computed TrendAnalysis; a section
// decides nothing itself.

#include "engine/report/report_writer.h"
#include "trend/trend_computations.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ostrivan::trend {

// The Shapiro-Wilk and Levene tables as printed: statistic and P-value with
// five decimals ("NaN" when not computed) and the result texts.
table::Table normality_table(const NormalityCheck& check);
table::Table homogeneity_table(const HomogeneityCheck& check);

// "Step 3. Statistical Assumptions & Trend Analysis Method Selection".
void write_trend_assumptions(engine::report::ReportWriter& out, const TrendAnalysis& analysis);
// "Step 4. Trend Test Statistics & Final Conclusion".
void write_trend_results(engine::report::ReportWriter& out, const TrendAnalysis& analysis);

// The trend graph of both forms (they differ by design: axis label, grid
// and legend place); nothing where it could not be drawn.
struct TrendGraphs {
    std::optional<plot::Picture> pdf, word;
};
TrendGraphs draw_trend_graphs(const TrendAnalysis& analysis, const std::string& unit);
// "Step 5. Dose-Response Trend Graph (Bar with OLS Regression Line)".
void write_trend_graph(engine::report::ReportWriter& out, const TrendAnalysis& analysis, const TrendGraphs& graphs);

}  // namespace ostrivan::trend
