#pragma once
// Computations of the ICp report for count and continuous data: the
// replicate summary per dose, the model fits, the choice between the best
// model's inverse and linear interpolation, the notes the report prints,
// and the QA/QC check of the control replicates. When the report has to end
// early (no fit, no estimates, a summary that cannot be formed) the record
// says why.

#include "engine/app_models_table_v1.h"
#include "engine/app_models_v1.h"
#include "point/sk_computations.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::point {

struct IcpSummary {
    // One row per dose: control groups first (every control label, "Vehicle
    // Control" included; `dose_numeric` 0), then numeric doses ascending,
    // then other labels. `values` follow `replicate_numbers`, missing where
    // a dose lacks that replicate.
    std::vector<engine::DoseGroupRow> rows;
    std::vector<std::string> replicate_numbers;
    std::vector<std::optional<double>> sd;  // sample SD per row; none with fewer than 2 values
    // The analysis table came in wide form: the number of replicate columns
    // turned into long form (0 for a long table).
    std::size_t wide_columns = 0;
};

// The analysis table in long form. A table with `Replicate No.` is long and
// comes back unchanged. Any other table is wide (every column but `Dose` one
// replicate, named by its number) and becomes one row per cell, in table
// order: `Dose`, the column's name as `Replicate No.`, and the cell under
// `header_name` ("Response" when that is empty). Throws
// std::invalid_argument without `Dose` and for a wide table without a
// replicate column.
table::Table icp_long_form(const table::Table& analysis, const std::string& header_name);

// The summary of the long analysis table (`Dose`, `Replicate No.`, and the
// value column: `Response`, else the column named `header_name`, else the
// last column). A table without `Replicate No.` is first turned into long
// form (icp_long_form). Throws std::invalid_argument without `Dose`, when
// the wide form cannot be turned long ("Error transforming data from Wide
// to Long format: ...") and when a dose holds the same replicate number
// twice.
IcpSummary icp_summary(const table::Table& analysis, const std::string& header_name);

// The replicate summary as a table: `Dose`, one column per replicate
// number, `Mean` and `SD` (the figure and the control check read it).
table::Table icp_summary_frame(const IcpSummary& summary);

// The data summary table as printed: `Dose` and one column per replicate
// number, 4 decimals, "nan" for missing values; `has_nan` also counts a
// missing `Mean` or `SD` (a dose with a single value).
PrintedTable icp_summary_table(const IcpSummary& summary);

struct IcpComputation {
    IcpSummary summary;
    engine::ModelFitResults fits;
    engine::EndpointDecision decision;
    bool results_section = false;      // the model comparison and what follows are drawn
    std::string end_reason;            // why the report ends early or has no estimates
    std::string estimates_note;        // "Note: Estimates based on ..." / "Note: Because ..."
    std::optional<engine::QaQcResult> qa_qc;  // none without control replicates
    std::string figure_method;         // "{best} Model" or "Linear Interpolation"
};

// The estimates follow `policy` (the point-estimation R2 threshold of 0.9).
IcpComputation icp_compute(const table::Table& analysis, const std::string& header_name, int n_boot = 1000,
                           const engine::EndpointPolicy& policy = engine::EndpointPolicy::point_estimation());

// The endpoint prefix of the estimates table ("EC10" ... "EC90"): the
// report's prefix for ICp (report_endpoint.h: the record's endpoint
// trimmed, "IC" when it is empty), the one the file name and the caption
// name.
std::string icp_endpoint_prefix(const std::string& endpoint);
// "Figure {n}. {method} for estimation of {endpoint} values and 95%
// Confidence Intervals."; the endpoint is that prefix, "ICx" when the
// record's endpoint is empty.
std::string icp_figure_caption(const IcpComputation& computation, int figure_number, const std::string& endpoint);
// The caption without its "Figure {n}. " (the report frame numbers it).
std::string icp_figure_title(const IcpComputation& computation, const std::string& endpoint);

}  // namespace ostrivan::point
