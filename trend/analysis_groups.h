#pragma once
// trend/: the trend analysis (Cochran-Armitage, Jonckheere-Terpstra and
// linear-contrast trend tests with an OLS trend line) and the frequency
// analysis (a 2x2 test of every treated dose against the pooled control).
// The computations are widget-free and return typed results; the dialogs
// and the reports build on them and decide nothing from printed text.
//
// This header holds what both analyses share: the data kinds, the data
// error that ends an analysis, and the reading of one analysis table into
// dose groups in dose order (platform/dose).
//
// The analysis table is the one the analysis driver writes for one column:
// `Dose`, `Replicate No.` where the sheet has it, then for quantal data the
// initial-count column and the affected column (found by position: second
// to last and last), for count and continuous data the analysed column
// (last).

#include "engine/analysis_counts.h"
#include "platform/table/table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::trend {

// Ends an analysis: the data cannot be analysed as they stand
// (engine/analysis_counts.h).
using engine::AnalysisDataError;

enum class DataKind { Count, Quantal, Continuous };

// "Count Data", "Quantal Data" or "Quantitative/Continuous Data" (trimmed);
// the empty text is continuous data; nothing for any other text.
std::optional<DataKind> data_kind_from_text(std::string_view data_type);
// The data-type text of a kind, as the dialogs and the engine write it.
const char* data_type_text(DataKind kind);

// Significance throughout: P below 0.05; the trend reports call P below
// 0.01 highly significant.
inline constexpr double kSignificanceLevel = 0.05;
inline constexpr double kHighSignificanceLevel = 0.01;

// The two report forms where a table or a note differs between them.
enum class ReportForm { Pdf, Word };

// A quantal row left out of the counts because only one of its two counts
// is given (the other empty or "-"); the report says so.
struct ExcludedRow {
    std::string dose;
    std::size_t row = 0;  // 1-based row of the analysis table
    std::string missing_column;
};

// One analysis table as dose groups.
struct DoseGroups {
    // The pre-treated analysis table (the engine's data preparation: "-"
    // and text cells missing, numbers as numbers, `Dose` trimmed text) in
    // dose order; quantal data gain `Proportion` last: affected / initial
    // for a row with both counts and a positive initial count, else missing.
    table::Table prepared;
    std::string value_column;                  // the analysed column (quantal: the affected column)
    std::vector<std::string> doses;            // distinct labels, dose order
    std::vector<int> scores;                   // 0, 1, ..., k - 1: positions, not dose values
    std::vector<std::vector<double>> values;   // per dose: the values (count, continuous) or row proportions (quantal)
    // Quantal data only.
    std::string initial_column, affected_column;
    std::vector<double> initials, affecteds;   // per dose: sums over the rows with both counts
    std::vector<ExcludedRow> excluded_rows;
};

// Reads the table. Throws AnalysisDataError when there is no `Dose` column;
// when a row's dose label is empty, "nan" or "inf"; for quantal data when
// the table has fewer than three columns, a count cell holds text other than
// "-", a count is negative or not whole, or a row's affected count exceeds
// its initial count; and when a dose has no value (quantal data: no row
// with both counts).
DoseGroups prepare_dose_groups(const table::Table& analysis, DataKind kind);

// The label of the first control row in table order (a control label of
// platform/dose, trimmed), or nothing.
std::optional<std::string> first_control_label(const table::Table& analysis);

// The message of an analysis table without a control row.
inline constexpr const char* kNoControlMessage =
    "Control group could not be identified in the data. Please check Dose labels.";

}  // namespace ostrivan::trend
