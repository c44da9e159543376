/*
 * Turns one analysis table into dose groups and translates between data-type texts and kinds.
 * Preparation runs in a fixed order: the labels, the column layout and, for quantal data, the raw
 * counts are checked on the table as read, then the engine cleans it, the rows are sorted by dose,
 * and one pass collects them into parallel vectors that share the group index. The checks come
 * first because their messages quote row numbers of the unsorted table. A failed check throws, so
 * a caller gets complete groups or none.
 */
#include "trend/analysis_groups.h"

#include "engine/analysis_counts.h"
#include "engine/app_statistics_v1.h"
#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::trend {

using table::Cell;
using table::Label;
using table::Table;

namespace {

using engine::read_count;

std::string number_text(double v) { return engine::count_text(v); }

// Checks every quantal row of the table as read; returns the rows that
// hold only one of their two counts.
std::vector<ExcludedRow> check_quantal_rows(const Table& t, std::size_t dose_col, std::size_t ini, std::size_t aff)
{
    std::vector<ExcludedRow> excluded;
    const std::string ini_name = t.column_label(ini).text(), aff_name = t.column_label(aff).text();
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const std::string dose = dose::cell_label(t.at(r, dose_col));
        // An absent count comes back as an empty optional, so the comparison below needs both.
        // With 10 exposed and 12 affected the row throws, since 10 - 12 would leave -2 unaffected.
        const auto n = read_count(t.at(r, ini), dose, ini_name, r + 1);
        const auto x = read_count(t.at(r, aff), dose, aff_name, r + 1);
        if (n && x && *x > *n)
            throw AnalysisDataError("Dose " + dose + ": the affected count " + number_text(*x) + " ('" + aff_name +
                                    "') exceeds the initial count " + number_text(*n) + " ('" + ini_name +
                                    "') in row " + std::to_string(r + 1) +
                                    ", which would make the unaffected count negative.");
        // Exactly one count is present here, and the row is recorded under the column that lacks
        // its value. A row with both counts missing is not recorded; if its dose has no other
        // data, the final check of prepare_dose_groups reports the dose.
        if (n.has_value() != x.has_value())
            excluded.push_back({dose, r + 1, n ? aff_name : ini_name});
    }
    return excluded;
}

}  // namespace

std::optional<DataKind> data_kind_from_text(std::string_view data_type)
{
    const std::string t = dose::trimmed(data_type);
    if (t == engine::kDataTypeCount) return DataKind::Count;
    if (t == engine::kDataTypeQuantal) return DataKind::Quantal;
    if (t == engine::kDataTypeContinuous || t.empty()) return DataKind::Continuous;
    return std::nullopt;
}

const char* data_type_text(DataKind kind)
{
    // Continuous leaves the switch and shares the final return, so the function has a result on
    // every path.
    switch (kind) {
    case DataKind::Count: return engine::kDataTypeCount;
    case DataKind::Quantal: return engine::kDataTypeQuantal;
    case DataKind::Continuous: break;
    }
    return engine::kDataTypeContinuous;
}

std::optional<std::string> first_control_label(const Table& analysis)
{
    // The scan follows table order, not dose order, so with several control labels the row order
    // decides which one is returned. An empty result stands for a missing column as well as for no
    // control row; analyse_frequency checks the column itself beforehand to give the two cases
    // different messages.
    const auto dose_col = analysis.find_column(Label("Dose"));
    if (!dose_col) return std::nullopt;
    for (std::size_t r = 0; r < analysis.row_count(); ++r) {
        const std::string label = dose::cell_label(analysis.at(r, *dose_col));
        if (dose::is_control_label(label)) return label;
    }
    return std::nullopt;
}

DoseGroups prepare_dose_groups(const Table& analysis, DataKind kind)
{
    const auto dose_col = analysis.find_column(Label("Dose"));
    if (!dose_col) throw AnalysisDataError("Data must contain a 'Dose' column");
    for (std::size_t r = 0; r < analysis.row_count(); ++r)
        if (auto problem = dose::label_problem(dose::cell_label(analysis.at(r, *dose_col))))
            throw AnalysisDataError("Row " + std::to_string(r + 1) + " of the analysis table has " + *problem + ".");
    const bool quantal = kind == DataKind::Quantal;
    if (quantal && analysis.column_count() < 3)
        throw AnalysisDataError("Quantal data must have at least Dose, Initial, and Affected columns.");
    // Data columns are found from the right-hand end, so a last column that is `Dose` itself would
    // be analysed as data. The first test also covers a table with `Dose` alone.
    if (analysis.column_count() < 2 || analysis.column_count() - 1 == *dose_col)
        throw AnalysisDataError("The analysis table has no data column after 'Dose'.");

    DoseGroups out;
    const std::size_t last = analysis.column_count() - 1;
    // The raw cells must be checked before the preparation below, which turns text cells into
    // missing ones: a mistyped count would then drop out silently instead of ending the analysis.
    if (quantal) out.excluded_rows = check_quantal_rows(analysis, *dose_col, last - 1, last);

    const engine::Statistics statistics;
    Table prepared = statistics.statistical_pretreat_data(analysis, data_type_text(kind), "").table;
    // Sorting here lets the grouping loop number the doses by first appearance and still get dose
    // order.
    prepared = dose::sorted_by_dose(prepared, "Dose");
    const std::size_t dose = prepared.column_position(Label("Dose"));
    // For quantal data the position found in the table as read is used again, which relies on
    // preparation and sorting keeping the column order. It is fixed before `Proportion` is added,
    // so the new column is not taken for the analysed one.
    const std::size_t value = quantal ? last : prepared.column_count() - 1;
    out.value_column = prepared.column_label(value).text();

    std::optional<std::size_t> ini, aff, prop;
    if (quantal) {
        ini = last - 1;
        aff = last;
        out.initial_column = prepared.column_label(*ini).text();
        out.affected_column = prepared.column_label(*aff).text();
        std::vector<Cell> proportion;
        // One cell is added per row, empty where no ratio exists, to keep the column aligned with
        // the rows. 3 affected of 12 gives 0.25; 0 of 0 gives an empty cell instead of a division
        // by zero.
        for (std::size_t r = 0; r < prepared.row_count(); ++r) {
            const auto n = prepared.at(r, *ini).to_number(), x = prepared.at(r, *aff).to_number();
            if (n && x && *n > 0.0)
                proportion.emplace_back(*x / *n);
            else
                proportion.emplace_back();
        }
        prepared.put_column(Label("Proportion"), proportion);
        prop = prepared.column_position(Label("Proportion"));
    }

    std::vector<bool> has_data;
    for (std::size_t r = 0; r < prepared.row_count(); ++r) {
        const std::string label = prepared.at(r, dose).display_text();
        auto it = std::find(out.doses.begin(), out.doses.end(), label);
        // For a new dose g equals the old size of the list, which is the index its entry gets from
        // the push_back below. It is taken before that call because growing the vector invalidates
        // `it`.
        std::size_t g = it - out.doses.begin();
        if (it == out.doses.end()) {
            out.doses.push_back(label);
            out.scores.push_back(static_cast<int>(g));
            out.values.emplace_back();
            has_data.push_back(false);
            if (quantal) {
                out.initials.push_back(0.0);
                out.affecteds.push_back(0.0);
            }
        }
        if (quantal) {
            const auto n = prepared.at(r, *ini).to_number(), x = prepared.at(r, *aff).to_number();
            // Counts are summed over replicates: 2 of 10 and 3 of 10 become 5 of 20. A row with 0
            // exposed and 0 affected still marks the dose as having data although it adds no
            // proportion, so `values` can be empty for a quantal dose that passes the check below.
            if (n && x) {
                out.initials[g] += *n;
                out.affecteds[g] += *x;
                has_data[g] = true;
            }
            if (auto p = prepared.at(r, *prop).to_number()) out.values[g].push_back(*p);
        } else if (auto v = prepared.at(r, value).to_number()) {
            out.values[g].push_back(*v);
            has_data[g] = true;
        }
    }
    for (std::size_t g = 0; g < out.doses.size(); ++g)
        if (!has_data[g])
            throw AnalysisDataError("Dose " + out.doses[g] + " has no usable value in '" + out.value_column +
                                    (quantal ? "' (no row holds both counts)." : "'."));
    out.prepared = std::move(prepared);
    return out;
}

}  // namespace ostrivan::trend
