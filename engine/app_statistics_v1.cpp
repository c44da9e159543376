/*
 * Turns dose tables into tidy analysis input and then into descriptive statistics, assumption
 * tests, a choice of transformation and comparisons of the dose groups. Preparation finds the
 * controls, orders the doses and gathers the replicate values. The tests then take either a table
 * or a list of labelled groups in which the control is looked up again by its label. The group
 * tests build a typed outcome first and derive the printed table from it, so a caller who needs to
 * know why a value is missing reads the typed rows. The methods are const and take their input by
 * value or const reference, so the caller's table stays as it was.
 */
#include "engine/app_statistics_v1.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include <Eigen/Cholesky>
#include <Eigen/Dense>

#include "platform/dose/dose_label.h"
#include "platform/stats/stats.h"
#include "platform/text/number_text.h"
#include "platform/log/module_log.h"

namespace ostrivan::engine {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The level is shared by the assumption tests and the group tests, but its edge falls differently.
// An assumption is met only when p > 0.05, while a difference is significant only when p < 0.05. A
// p of exactly 0.05 therefore rejects normality or equal variances, yet shows no significant
// difference between doses.
constexpr double kAlpha = 0.05;

const char* const kNoDose = "Data must contain a 'Dose' column";
const char* const kSignificant = "Significant difference from control";
const char* const kNotSignificant = "No significant difference from control";

// The static local is initialised on the first call and reused afterwards, so the log is set up
// once and only when something is logged. C++ guarantees that this initialisation runs once even
// with several threads.
std::shared_ptr<spdlog::logger> logger()
{
    static std::shared_ptr<spdlog::logger> log = setup_module_logger("app_statistics_v1", "app_statistics_v1.log");
    return log;
}

std::string trim(const std::string& s) { return dose::trimmed(s); }

// The text a label cell shows as a string ("nan" for a missing cell).
std::string cell_string(const Cell& c) { return c.text_form(); }

// Every control label counts everywhere: the control split, the data
// preparation, the group tests.
bool is_control(const std::string& label) { return dose::is_control_label(label); }

std::optional<double> number_of(const Cell& c) { return c.to_number(); }

// A dose label read as a number: the whole trimmed label, decimal or exponent notation.
std::optional<double> number_of_text(const std::string& s) { return dose::label_number(s); }

Cell number_cell(std::optional<double> v) { return v ? Cell(*v) : Cell(); }

// NaN is the internal mark for "no result" and becomes a missing cell here, so it doesn't reach a
// table as a number. Infinity passes through unchanged: the constant-group branches of the tests
// use it as a real statistic.
Cell real_or_missing(double v) { return std::isnan(v) ? Cell() : Cell(v); }

// Gives the position of the Dose column or throws StatisticsError. The position goes stale once
// columns are moved or deleted, so callers look it up at the start and finish with it before
// changing the column order.
std::size_t require_dose(const Table& t)
{
    auto pos = t.find_column(Label("Dose"));
    if (!pos) throw StatisticsError(kNoDose);
    return *pos;
}

// Cells exactly "-" become missing, then every cell becomes a number.
void dash_to_missing_and_coerce(Table& t, std::size_t col)
{
    // Only a cell that is exactly "-" is replaced in this pass; the text isn't trimmed first. The
    // replacement goes before the coercion so that a dash is already a missing cell when the
    // column is turned into numbers.
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const Cell& c = t.at(r, col);
        if (c.is_text() && c.as_text() == "-") t.set(r, col, Cell());
    }
    t.coerce_to_numbers(col);
}

Cell label_cell(const Label& l)
{
    if (l.is_text()) return Cell(l.as_text());
    if (l.is_integer()) return Cell(l.as_integer());
    return Cell(l.as_real());
}

// Missing cells are skipped, not held as gaps, so the result can be shorter than `cols` and a
// value's position no longer tells its replicate. Use it where only the set of values matters, as
// in means, spreads and tests.
std::vector<double> present_numbers(const Table& t, std::size_t row, const std::vector<std::size_t>& cols)
{
    std::vector<double> out;
    for (std::size_t c : cols)
        if (auto v = number_of(t.at(row, c))) out.push_back(*v);
    return out;
}

// The spread with n - 1 in the divisor, which needs two values. For fewer it gives NaN, which the
// tables then show as a missing cell and not as a spread of 0.
double sample_sd(const std::vector<double>& v) { return v.size() < 2 ? kNaN : std::sqrt(stats::variance(v, 1)); }

// The names are compared exactly, upper and lower case included. A derived or bookkeeping column
// that isn't listed here is taken by extract_replicate_data as one more replicate, and its numbers
// then enter the normality and variance tests. A new derived column therefore needs its name in
// this set.
bool is_excluded_from_replicates(const std::string& name)
{
    static const std::set<std::string> names = {"N",    "CV",       "SD",         "SE",           "Mean",
                                                "Result", "Warning", "Dose_Sort", "Is_Control", "Dose_Numeric",
                                                "P-value", "Replicate No."};
    return names.count(name) > 0;
}

Table empty_table() { return Table(); }

std::string fmt5_or_nan(double v) { return std::isnan(v) ? std::string("NaN") : text::format_fixed(v, 5); }

// Every group constant to rounding, relative to the size of the values (a
// change of unit never changes the verdict).
bool all_groups_constant(const std::vector<std::vector<double>>& groups) { return stats::every_group_constant(groups); }

// Compares each mean with the first one, with a tolerance scaled by the largest value in the
// groups, so that rounding in the means doesn't count as a difference. `groups` must hold at least
// one group because the first is read without a check.
bool all_means_equal(const std::vector<std::vector<double>>& groups)
{
    const double magnitude = stats::largest_magnitude(groups);
    const double m0 = stats::mean(groups.front());
    for (const auto& g : groups)
        if (!stats::means_agree(stats::mean(g), m0, magnitude)) return false;
    return true;
}

double population_sd(const std::vector<double>& v) { return std::sqrt(stats::variance(v, 0)); }

}  // namespace

// These are short reasons meant to stand inside a longer sentence, as in the list of untested
// doses that normality_test writes. The table texts of the tests are worded separately. The return
// after the switch covers a value outside the enumeration.
std::string test_problem_text(TestProblem problem)
{
    switch (problem) {
    case TestProblem::None: return "";
    case TestProblem::TooFewValues: return "not enough valid values (N<3)";
    case TestProblem::IdenticalValues: return "all values are identical";
    case TestProblem::TestFailed: return "the test failed";
    case TestProblem::InsufficientData: return "insufficient data";
    case TestProblem::CalculationError: return "error in calculation";
    case TestProblem::NoControl: return "no control group";
    case TestProblem::NotComputable: return "could not be computed";
    }
    return "";
}

std::string transformation_method_name(TransformationMethod method)
{
    switch (method) {
    case TransformationMethod::BoxCox: return "boxcox";
    case TransformationMethod::Log: return "log";
    case TransformationMethod::Sqrt: return "sqrt";
    case TransformationMethod::Arcsin: return "arcsin";
    case TransformationMethod::Logit: return "logit";
    case TransformationMethod::None: break;
    }
    return "none";
}

// The inverse of transformation_method_name, which it searches so that the two can't drift apart.
// Case and outer blanks are ignored, so " Log " gives Log. An unknown name gives None without an
// error, just like "none" itself. A new method must be added to the list below as well as to the
// naming switch.
TransformationMethod transformation_method_of(const std::string& name)
{
    std::string key = trim(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (TransformationMethod m : {TransformationMethod::BoxCox, TransformationMethod::Log, TransformationMethod::Sqrt,
                                   TransformationMethod::Arcsin, TransformationMethod::Logit})
        if (key == transformation_method_name(m)) return m;
    return TransformationMethod::None;
}

Statistics::Statistics() = default;

// ====================================================================
// Control labels, dose order and data preparation
// ====================================================================

ControlSplit Statistics::_get_control_group(Table data) const
{
    const std::size_t dose = require_dose(data);
    std::vector<std::size_t> control_rows;
    std::vector<std::size_t> other_rows;
    for (std::size_t r = 0; r < data.row_count(); ++r)
        (is_control(cell_string(data.at(r, dose))) ? control_rows : other_rows).push_back(r);
    // A table without a control is refused here by an exception. The group tests further down
    // treat the same situation differently: they return a result marked NoControl.
    if (control_rows.empty())
        throw StatisticsError("Control group could not be identified in the data. Please check Dose labels.");
    ControlSplit out;
    // When several control labels occur, their rows are all pooled in `control_rows`, but only the
    // label of the first such row is reported.
    out.control_label = data.at(control_rows.front(), dose);
    out.control_rows = data.take_rows(control_rows);
    // The remaining doses are kept in order of first appearance, not sorted. Rows belong together
    // when their Dose cells compare equal, so two spellings of the same dose form two groups.
    std::vector<std::pair<Cell, std::vector<std::size_t>>> groups;
    for (std::size_t r : other_rows) {
        const Cell& key = data.at(r, dose);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) groups.push_back({key, {r}});
        else it->second.push_back(r);
    }
    for (auto& [key, rows] : groups) out.others.push_back({key, data.take_rows(rows)});
    return out;
}

Table Statistics::pretreat_data(Table data) const
{
    const std::size_t dose = require_dose(data);
    for (std::size_t c = 0; c < data.column_count(); ++c)
        if (c != dose) dash_to_missing_and_coerce(data, c);
    // Moving Dose to the front is the last step because it shifts the other columns and makes the
    // position in `dose` stale. The Dose column is left out of the coercion above, so text labels
    // such as a control name survive.
    data.move_column(dose, 0);
    return data;
}

// Reshapes a long table, with one row per dose and replicate, into one row per dose with a column
// for each replicate number, followed by Mean and SD. The value column is the first one that is
// neither Dose nor Replicate No., whatever its name, so the column order of the input decides what
// is summarised.
Table Statistics::quantitative_transpose_summary_data(Table data) const
{
    const std::size_t dose = require_dose(data);
    const auto rep = data.find_column(Label("Replicate No."));
    std::optional<std::size_t> value;
    for (std::size_t c = 0; c < data.column_count(); ++c) {
        const Label& l = data.column_label(c);
        if (!(l == Label("Dose")) && !(l == Label("Replicate No."))) {
            value = c;
            break;
        }
    }
    if (!value) {
        OST_LOG_WARNING(logger(), "Measurement column not found.");
        return data;
    }
    // Value column: trimmed text, "", "-", "nan", "None" missing, then numbers.
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const Cell& c = data.at(r, *value);
        if (c.is_text()) {
            const std::string t = trim(c.as_text());
            if (t.empty() || t == "-" || t == "nan" || t == "None") data.set(r, *value, Cell());
            else data.set(r, *value, Cell(t));
        }
    }
    data.coerce_to_numbers(*value);

    // Rows in dose order (controls, numeric doses ascending, other labels),
    // then by replicate number.
    // Distinct labels of one rank and number (two control labels) keep the
    // order of their first appearance.
    std::vector<dose::DoseLabel> dose_labels;
    // Each row stores the index of the first row with the same Dose cell. It serves as a
    // tie-breaker in the sort: two different labels that rank alike would otherwise have their
    // rows mixed together by replicate number.
    std::vector<std::size_t> first_seen(data.row_count());
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        dose_labels.push_back(dose::DoseLabel(cell_string(data.at(r, dose))));
        first_seen[r] = r;
        for (std::size_t q = 0; q < r; ++q)
            if (data.at(q, dose) == data.at(r, dose)) {
                first_seen[r] = first_seen[q];
                break;
            }
    }
    std::vector<std::size_t> order(data.row_count());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A row whose replicate number can't be read sorts behind the numbered rows of its dose.
    // Without a replicate column all rows get 0 and compare alike, so the stable sort leaves them
    // in input order.
    auto rep_value = [&](std::size_t r) -> double {
        if (!rep) return 0.0;
        auto v = number_of(data.at(r, *rep));
        return v ? *v : std::numeric_limits<double>::infinity();
    };
    // The sort keys are dose rank, then first appearance, then replicate number. Dose is tested in
    // both directions because neither label coming before the other is the only sign that the two
    // rank alike. Rows given as 10/1, Control/2, 2/1, Control/1 come out as Control/1, Control/2,
    // 2/1, 10/1.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (dose_before(dose_labels[a], dose_labels[b])) return true;
        if (dose_before(dose_labels[b], dose_labels[a])) return false;
        if (first_seen[a] != first_seen[b]) return first_seen[a] < first_seen[b];
        return rep_value(a) < rep_value(b);
    });

    // Dose order and replicate numbers.
    std::vector<Cell> doses;
    for (std::size_t r : order) {
        const Cell& d = data.at(r, dose);
        if (std::find(doses.begin(), doses.end(), d) == doses.end()) doses.push_back(d);
    }
    // The distinct replicate numbers over the whole table become the columns. They are sorted by
    // value and not as text, so replicate 10 comes after replicate 2. A dose that lacks one of
    // these numbers gets a missing cell in that column.
    std::vector<Cell> replicates;  // ascending by value
    if (rep) {
        for (std::size_t r = 0; r < data.row_count(); ++r) {
            const Cell& c = data.at(r, *rep);
            if (!number_of(c)) continue;
            if (std::find(replicates.begin(), replicates.end(), c) == replicates.end()) replicates.push_back(c);
        }
        std::stable_sort(replicates.begin(), replicates.end(),
                         [](const Cell& a, const Cell& b) { return *a.to_number() < *b.to_number(); });
    }
    std::vector<std::vector<Cell>> grid(doses.size(), std::vector<Cell>(replicates.size()));
    std::vector<std::vector<bool>> seen(doses.size(), std::vector<bool>(replicates.size(), false));
    for (std::size_t r : order) {
        if (!rep) continue;
        const Cell& rc = data.at(r, *rep);
        if (!number_of(rc)) continue;
        const std::size_t di = std::find(doses.begin(), doses.end(), data.at(r, dose)) - doses.begin();
        const std::size_t ri = std::find(replicates.begin(), replicates.end(), rc) - replicates.begin();
        // A second row for the same dose and replicate is an error here, even if one of the two
        // values is missing, because keeping either would silently drop data.
        // transpose_statistical_data is lenient on this point and keeps the first value it finds.
        if (seen[di][ri]) throw StatisticsError("Index contains duplicate entries, cannot reshape");
        seen[di][ri] = true;
        grid[di][ri] = data.at(r, *value);
    }
    std::vector<Label> labels = {Label("Dose")};
    for (const Cell& c : replicates) labels.push_back(Label(c.display_text()));
    labels.push_back(Label("Mean"));
    labels.push_back(Label("SD"));
    std::vector<std::vector<Cell>> rows;
    for (std::size_t d = 0; d < doses.size(); ++d) {
        std::vector<Cell> row = {doses[d]};
        std::vector<double> present;
        for (const Cell& c : grid[d]) {
            row.push_back(c.is_missing() ? Cell(kNaN) : Cell(*c.to_number()));
            if (auto v = c.to_number()) present.push_back(*v);
        }
        row.push_back(real_or_missing(stats::mean(present)));
        row.push_back(real_or_missing(sample_sd(present)));
        // Turns the NaN placeholders set above into missing cells. The loop starts at 1 so that
        // the Dose cell is left alone.
        for (std::size_t i = 1; i < row.size(); ++i)
            if (row[i].is_real() && std::isnan(row[i].as_real())) row[i] = Cell();
        rows.push_back(std::move(row));
    }
    Table out = Table::from_rows(labels, rows);
    // The type is set explicitly for each column after Dose, so a column with no values at all
    // still counts as a numeric one.
    for (std::size_t c = 1; c < out.column_count(); ++c) out.set_storage_type(c, table::StorageType::Float64);
    return out;
}

// Adds two helper columns that make sorting possible without parsing labels again: Is_Control, and
// Dose_Numeric with 0 for a control. A label " 2.5 " is stored back as "2.5" with the number 2.5,
// while a label that is neither a control nor a number gets a missing Dose_Numeric. The Dose
// column becomes text throughout.
Table Statistics::_create_processed_dose_columns(Table data) const
{
    const std::size_t dose = require_dose(data);
    std::vector<Cell> control_flags, numeric;
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const std::string label = trim(cell_string(data.at(r, dose)));
        data.set(r, dose, Cell(label));
        const bool ctrl = is_control(label);
        control_flags.push_back(Cell(ctrl));
        numeric.push_back(ctrl ? Cell(0.0) : number_cell(number_of_text(label)));
    }
    data.put_column(Label("Is_Control"), control_flags);
    data.put_column(Label("Dose_Numeric"), numeric);
    return data;
}

// Puts the rows in the order controls, numeric doses ascending, other labels. The labels 10,
// Control, high, 2 become Control, 2, 10, high. The sort is stable, so replicates of one dose keep
// their input order. The second parameter has no effect on the result.
Table Statistics::prepare_analysis_data(Table data, bool /*keep_control_as_string*/) const
{
    data = _create_processed_dose_columns(std::move(data));
    const std::size_t ctrl = data.column_position(Label("Is_Control"));
    const std::size_t num = data.column_position(Label("Dose_Numeric"));
    std::vector<std::size_t> order(data.row_count());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool ca = data.at(a, ctrl).as_bool(), cb = data.at(b, ctrl).as_bool();
        // The control flag is compared before the number because a control carries the numeric
        // dose 0 and would otherwise tie with a treated row whose dose is 0.
        if (ca != cb) return ca;
        const auto na = number_of(data.at(a, num)), nb = number_of(data.at(b, num));
        if (na && nb) return *na < *nb;
        return na.has_value() && !nb.has_value();
    });
    data = data.take_rows(order);
    // The selected rows are numbered afresh so that their labels follow the sorted order and not
    // the input order.
    data.renumber_rows();
    const std::size_t dose = data.column_position(Label("Dose"));
    // Dose, Is_Control and Dose_Numeric are spared: the first holds text labels and the other two
    // were built with their final types above.
    for (std::size_t c = 0; c < data.column_count(); ++c)
        if (c != dose && c != ctrl && c != num) data.coerce_to_numbers(c);
    return data;
}

// Returns Dose followed by the columns that may hold replicates, in their original order. The
// fixed place of Dose matters: the assumption tests and the scoring of transformations read the
// label from column 0 and the values from column 1 onwards.
Table Statistics::extract_replicate_data(Table data) const
{
    const std::size_t dose = require_dose(data);
    std::vector<std::size_t> keep = {dose};
    for (std::size_t c = 0; c < data.column_count(); ++c) {
        if (c == dose) continue;
        if (!is_excluded_from_replicates(data.column_label(c).text())) keep.push_back(c);
    }
    return data.select_columns(keep);
}

// Builds a display table in which each dose's rows are followed by a Mean row and an SD row, so a
// dose with three rows takes five. The doses stand in the row labels, and the two summary rows
// have an empty row label. The column names are repeated as the first data row.
Table Statistics::groupby_cal_mean_and_std(Table data) const
{
    const std::size_t dose = require_dose(data);
    std::vector<std::size_t> others;
    for (std::size_t c = 0; c < data.column_count(); ++c)
        if (c != dose) others.push_back(c);
    std::vector<Label> labels;
    for (std::size_t c : others) labels.push_back(data.column_label(c));
    std::vector<std::vector<Cell>> rows;
    std::vector<Label> index;
    // First row: the column names themselves.
    {
        std::vector<Cell> names;
        for (const Label& l : labels) names.push_back(Cell(l.text()));
        rows.push_back(names);
        index.push_back(Label("Dose"));
    }
    const auto groups = data.group_by(dose);
    for (const auto& g : groups) {
        for (std::size_t r : g.rows) {
            std::vector<Cell> row;
            for (std::size_t c : others) row.push_back(data.at(r, c));
            rows.push_back(row);
            index.push_back(Label(g.key.display_text()));
        }
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<Cell> row;
            for (std::size_t i = 0; i < others.size(); ++i) {
                // The first column besides Dose receives the word Mean or SD, so no statistic of
                // that column is shown. It has to be a descriptive column such as the replicate
                // number, and the measurements must come after it.
                if (i == 0) {
                    row.push_back(Cell(kind == 0 ? "Mean" : "SD"));
                    continue;
                }
                std::vector<double> v;
                for (std::size_t r : g.rows)
                    if (auto x = number_of(data.at(r, others[i]))) v.push_back(*x);
                const double s = kind == 0 ? stats::mean(v) : sample_sd(v);
                // Summary values are rounded to one decimal for display, with halves going to the
                // even digit: for 1.0 and 1.5 the mean 1.25 is shown as 1.2. Don't feed this table
                // into further calculations.
                row.push_back(std::isnan(s) ? Cell() : Cell(text::round_half_even(s, 1)));
            }
            rows.push_back(row);
            index.push_back(Label(""));
        }
    }
    Table out = Table::from_rows(labels, rows);
    out.set_row_labels(index);
    return out;
}

QuantalPercentData Statistics::calculate_quantal_percentage(Table data) const
{
    if (data.column_count() < 3)
        throw StatisticsError("Quantal data must have at least Dose, Initial, and Affected columns.");
    QuantalPercentData out;
    // The columns are found by position, not by name: the last two must be the initial and the
    // affected counts, in that order. With 20 initial and 3 affected, the new column holds 3 / 20
    // * 100 = 15. It is appended last, which is where calculate_descriptive_statistics looks for
    // the percentages.
    const std::size_t ini = data.column_count() - 2, aff = data.column_count() - 1;
    out.initial_column = data.column_label(ini).text();
    out.affected_column = data.column_label(aff).text();
    std::vector<Cell> pct;
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const auto n = number_of(data.at(r, ini));
        const auto x = number_of(data.at(r, aff));
        if (n && *n > 0.0) pct.push_back(x ? Cell(*x / *n * 100.0) : Cell());
        else pct.push_back(Cell(0.0));
    }
    data.append_column(Label("% of " + out.affected_column), pct);
    out.table = std::move(data);
    return out;
}

// Prepares raw data for the statistical path: values become numbers, Dose becomes trimmed text and
// the rows are put in dose order. Quantal data also gets a Proportion column, which the two
// methods that follow find by that name. The column names reported in the result are those of the
// counts from which it was computed.
PretreatedStatisticalData Statistics::statistical_pretreat_data(Table data, const std::string& data_type,
                                                                const std::string& /*header_name*/) const
{
    const std::size_t dose = require_dose(data);
    for (std::size_t c = 0; c < data.column_count(); ++c)
        if (c != dose) dash_to_missing_and_coerce(data, c);
    for (std::size_t r = 0; r < data.row_count(); ++r) data.set(r, dose, Cell(trim(cell_string(data.at(r, dose)))));

    std::vector<std::string> labels;
    for (std::size_t r = 0; r < data.row_count(); ++r) labels.push_back(data.at(r, dose).as_text());
    // `order` holds row positions of the table as it stands now, so it must be applied to the
    // unsorted table. The control label is taken from `labels`, which is still in input order: it
    // is the first control in the input, or "Control" when there is none.
    const std::vector<std::size_t> order = dose::dose_order(labels);
    PretreatedStatisticalData out;
    out.control_label = std::string("Control");
    for (std::size_t r = 0; r < labels.size(); ++r)
        if (is_control(labels[r])) {
            out.control_label = labels[r];
            break;
        }
    data = data.take_rows(order);
    if (data_type == kDataTypeQuantal && data.column_count() >= 2) {
        // Both positions are counted from the end, so they are fixed before Proportion is
        // appended. The new column is a fraction from 0 to 1 when the affected count doesn't
        // exceed the initial one: 3 of 20 gives 0.15, where calculate_quantal_percentage gives 15.
        const std::size_t ini = data.column_count() - 2, aff = data.column_count() - 1;
        out.initial_column = data.column_label(ini).text();
        out.affected_column = data.column_label(aff).text();
        std::vector<Cell> prop;
        for (std::size_t r = 0; r < data.row_count(); ++r) {
            const auto n = number_of(data.at(r, ini));
            const auto x = number_of(data.at(r, aff));
            if (n && *n > 0.0) prop.push_back(x ? Cell(*x / *n) : Cell());
            else prop.push_back(Cell(0.0));
        }
        data.append_column(Label("Proportion"), prop);
    }
    out.table = std::move(data);
    return out;
}

// Gives the wide form of the prepared data. Quantal data is shown through its Proportion column,
// other data through the column called `header_name`. Doses keep the order in which they first
// appear, so the input should already be in dose order, as statistical_pretreat_data leaves it.
Table Statistics::transpose_statistical_data(Table data, const std::string& data_type,
                                             const std::string& header_name) const
{
    const std::size_t dose = require_dose(data);
    const auto rep = data.find_column(Label("Replicate No."));
    std::optional<std::size_t> value;
    if (data_type == kDataTypeQuantal) value = data.find_column(Label("Proportion"));
    else value = data.find_column(Label(header_name));

    if (!rep) {
        // Flat form: one row per input row, Mean = the value, SD missing.
        std::optional<std::size_t> v = value;
        // If the expected column isn't there, the first column besides Dose stands in for it. If
        // there is no such column either, the value cells stay missing and the rows are still
        // produced.
        if (!v)
            for (std::size_t c = 0; c < data.column_count() && !v; ++c)
                if (c != dose) v = c;
        std::vector<Cell> values(data.row_count());
        if (v)
            for (std::size_t r = 0; r < data.row_count(); ++r) values[r] = data.at(r, *v);
        // This form has the fixed columns Dose, `header_name`, Mean and SD, and repeats the value
        // as its own mean. A caller that reads Mean and SD by name can handle both forms, but one
        // that counts replicate columns can't treat them alike.
        Table out = Table::with_shape(data.row_count(), {Label("Dose")});
        out.put_column(Label("Dose"), data.column(dose).cells);
        out.append_column(Label(header_name), values);
        out.append_column(Label("Mean"), values);
        out.append_column(Label("SD"), std::vector<Cell>(data.row_count()));
        return out;
    }
    std::vector<Cell> doses;
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const Cell& d = data.at(r, dose);
        if (std::find(doses.begin(), doses.end(), d) == doses.end()) doses.push_back(d);
    }
    // Replicate numbers with at least one value.
    std::vector<Cell> replicates;
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const Cell& c = data.at(r, *rep);
        if (!number_of(c)) continue;
        // A replicate number enters the columns only if some row with it has a value, so a
        // replicate that is empty for all doses leaves no blank column behind.
        if (!value || !number_of(data.at(r, *value))) continue;
        if (std::find(replicates.begin(), replicates.end(), c) == replicates.end()) replicates.push_back(c);
    }
    std::stable_sort(replicates.begin(), replicates.end(),
                     [](const Cell& a, const Cell& b) { return *a.to_number() < *b.to_number(); });
    std::vector<std::vector<Cell>> grid(doses.size(), std::vector<Cell>(replicates.size()));
    std::vector<std::vector<bool>> seen(doses.size(), std::vector<bool>(replicates.size(), false));
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const Cell& rc = data.at(r, *rep);
        const auto ri_it = std::find(replicates.begin(), replicates.end(), rc);
        // This test also protects the reading of `*value` below. Without a value column the list
        // of replicates is empty, so the loop leaves here for each row before the empty optional
        // is used.
        if (ri_it == replicates.end()) continue;
        const std::size_t di = std::find(doses.begin(), doses.end(), data.at(r, dose)) - doses.begin();
        const std::size_t ri = ri_it - replicates.begin();
        const auto v = number_of(data.at(r, *value));
        // A row without a value doesn't claim its place, so a later row with the same dose and
        // replicate can still fill it. Once filled, further values for that place are ignored.
        if (!v || seen[di][ri]) continue;  // the first value wins
        seen[di][ri] = true;
        grid[di][ri] = Cell(*v);
    }
    std::vector<Label> labels = {Label("Dose")};
    for (const Cell& c : replicates) labels.push_back(Label(c.display_text()));
    labels.push_back(Label("Mean"));
    labels.push_back(Label("SD"));
    std::vector<std::vector<Cell>> rows;
    for (std::size_t d = 0; d < doses.size(); ++d) {
        std::vector<Cell> row = {doses[d]};
        std::vector<double> present;
        for (const Cell& c : grid[d]) {
            row.push_back(c);
            if (auto v = c.to_number()) present.push_back(*v);
        }
        row.push_back(real_or_missing(stats::mean(present)));
        row.push_back(real_or_missing(sample_sd(present)));
        rows.push_back(std::move(row));
    }
    Table out = Table::from_rows(labels, rows);
    for (std::size_t c = 1; c < out.column_count(); ++c) out.set_storage_type(c, table::StorageType::Float64);
    return out;
}

// Splits the data into parallel vectors: entry i of the doses, scores and groups describes the
// same dose, and for quantal data so does entry i of the two count vectors. A dose without any
// value keeps an empty group so that the indices stay aligned.
AnalysisGroups Statistics::statistical_prepare_analysis_groups(Table data, const std::string& data_type,
                                                               const std::string& initial_column,
                                                               const std::string& affected_column) const
{
    const std::size_t dose = require_dose(data);
    AnalysisGroups out;
    std::vector<std::vector<std::size_t>> rows_of;
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const std::string d = cell_string(data.at(r, dose));
        auto it = std::find(out.doses.begin(), out.doses.end(), d);
        if (it == out.doses.end()) {
            out.doses.push_back(d);
            rows_of.push_back({r});
        } else {
            rows_of[it - out.doses.begin()].push_back(r);
        }
    }
    // The scores are the positions 0, 1, 2 and so on, not the concentrations. They carry only the
    // order of the doses, so the rows must arrive in dose order for the scores to mean anything.
    for (std::size_t i = 0; i < out.doses.size(); ++i) out.scores.push_back(static_cast<int>(i));
    const bool quantal = data_type == kDataTypeQuantal;
    std::optional<std::size_t> value;
    // Quantal data uses Proportion and leaves the groups empty if that column is missing. Other
    // data also prefers Proportion when present and otherwise takes the last column, so the
    // measurement must be last in that case.
    if (quantal) value = data.find_column(Label("Proportion"));
    else value = data.find_column(Label("Proportion")) ? data.find_column(Label("Proportion"))
                                                        : std::optional<std::size_t>(data.column_count() - 1);
    const auto ini = quantal ? data.find_column(Label(initial_column)) : std::nullopt;
    const auto aff = quantal ? data.find_column(Label(affected_column)) : std::nullopt;
    for (const auto& rows : rows_of) {
        std::vector<double> g;
        // Counts are pooled over the replicates of a dose. Two replicates with 3 of 20 and 5 of 20
        // affected give totals of 40 and 8, while their proportions 0.15 and 0.25 stay separate
        // values in the group.
        double n = 0.0, x = 0.0;
        for (std::size_t r : rows) {
            if (value)
                if (auto v = number_of(data.at(r, *value))) g.push_back(*v);
            if (ini)
                if (auto v = number_of(data.at(r, *ini))) n += *v;
            if (aff)
                if (auto v = number_of(data.at(r, *aff))) x += *v;
        }
        out.groups.push_back(std::move(g));
        if (quantal) {
            out.quantal_initials.push_back(n);
            out.quantal_affecteds.push_back(x);
        }
    }
    return out;
}

// Makes one group from each row of a wide table, with all numbers outside the Dose column as its
// values. Columns such as Mean or SD would be counted as observations, so the table should hold
// only Dose and replicates, as extract_replicate_data returns it.
NumericDataGroup Statistics::multi_comparison_create_numeric_data_group(Table data) const
{
    const std::size_t dose = require_dose(data);
    NumericDataGroup out;
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const Cell& d = data.at(r, dose);
        // The label keeps the type of the Dose cell. _get_control_data depends on this difference:
        // a text label is checked against the control names, a numeric one against 0.
        Label label;
        if (d.is_integer()) label = Label(d.as_integer());
        else if (d.is_real()) label = Label(d.as_real());
        else label = Label(d.display_text());
        std::vector<double> values;
        for (std::size_t c = 0; c < data.column_count(); ++c)
            if (c != dose)
                if (auto v = number_of(data.at(r, c))) values.push_back(*v);
        // A row without values yields no group at all, so the dose disappears from the tests that
        // use the result. For a dose that occurs twice, the later row replaces the values of the
        // earlier one but keeps its place in the list; the rows are not merged.
        if (values.empty()) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == label; });
        if (it != out.end()) it->second = std::move(values);
        else out.push_back({label, std::move(values)});
    }
    return out;
}

// ====================================================================
// Descriptive statistics and outliers
// ====================================================================

Table Statistics::detect_outliers(Table data, const std::string& data_type, const std::string& header_name,
                                  const std::vector<std::string>& sorted_doses) const
{
    // An empty table is returned for quantal data, for a missing column and when no value is out
    // of range, so it doesn't tell whether the check was made. Doses are matched by exact text, so
    // `sorted_doses` must spell the labels as the table does.
    if (data_type == kDataTypeQuantal) return empty_table();
    const auto dose = data.find_column(Label("Dose"));
    const auto value = data.find_column(Label(header_name));
    if (!dose || !value) return empty_table();
    const auto rep = data.find_column(Label("Replicate No."));
    std::vector<std::vector<Cell>> rows;
    for (const std::string& d : sorted_doses) {
        std::vector<std::pair<std::size_t, double>> present;
        for (std::size_t r = 0; r < data.row_count(); ++r)
            if (cell_string(data.at(r, *dose)) == d)
                if (auto v = number_of(data.at(r, *value))) present.push_back({r, *v});
        // Doses with fewer than four values are passed over because quartiles of so few values say
        // little about a normal range.
        if (present.size() < 4) continue;
        std::vector<double> v;
        for (const auto& p : present) v.push_back(p.second);
        const double q1 = stats::quantile(v, 0.25), q3 = stats::quantile(v, 0.75);
        const double iqr = q3 - q1;
        // The limits lie 1.5 times the interquartile range outside the quartiles. With quartiles
        // 10 and 14 the range is 4, so the limits are 4 and 20: a value of 20 still counts as
        // normal and 20.1 is listed.
        const double lo = q1 - 1.5 * iqr, hi = q3 + 1.5 * iqr;
        for (const auto& [r, x] : present) {
            if (!(x < lo || x > hi)) continue;
            rows.push_back({Cell(d), Cell(rep ? data.at(r, *rep).display_text() : std::string("N/A")),
                            Cell(text::format_fixed(x, 4)),
                            Cell("[" + text::format_fixed(lo, 4) + ", " + text::format_fixed(hi, 4) + "]")});
        }
    }
    if (rows.empty()) return empty_table();
    return Table::from_rows({Label("Dose"), Label("Replicate No."), Label("Observed Value"), Label("Normal Range (1.5 IQR)")},
                            rows);
}

Table Statistics::calculate_descriptive_statistics(const std::string& data_type,
                                                   const std::vector<std::string>& sorted_doses,
                                                   const std::vector<std::vector<double>>& groups,
                                                   const std::vector<double>& quantal_initials,
                                                   const std::vector<double>& quantal_affecteds,
                                                   const std::optional<Table>& quantal_percent_df) const
{
    std::vector<std::vector<Cell>> rows;
    if (data_type == kDataTypeQuantal) {
        for (std::size_t i = 0; i < sorted_doses.size(); ++i) {
            // The count vectors are matched to the doses by index, and a vector that is too short
            // supplies 0 for the rest. The caller must pass them in the order of `sorted_doses`,
            // since nothing here compares labels for the counts.
            const double n = i < quantal_initials.size() ? quantal_initials[i] : 0.0;
            const double x = i < quantal_affecteds.size() ? quantal_affecteds[i] : 0.0;
            std::vector<Cell> row = {Cell(sorted_doses[i]), Cell(static_cast<std::int64_t>(std::trunc(n))),
                                     Cell(static_cast<std::int64_t>(std::trunc(x)))};
            if (quantal_percent_df && quantal_percent_df->column_count() > 0) {
                // The percentages are read from the last column of this table and matched by dose
                // text. They are averaged over replicates without weights: 10 % and 20 % give 15 %
                // even when the replicates differ in size.
                const Table& t = *quantal_percent_df;
                const auto dose = t.find_column(Label("Dose"));
                std::vector<double> p;
                if (dose)
                    for (std::size_t r = 0; r < t.row_count(); ++r)
                        if (cell_string(t.at(r, *dose)) == sorted_doses[i])
                            if (auto v = number_of(t.at(r, t.column_count() - 1))) p.push_back(*v);
                // A dose without a replicate proportion (no organisms
                // exposed) has no mean: missing, never 0 % affected. One
                // proportion has no spread: SD and SE missing, never 0.
                const double m = p.empty() ? kNaN : stats::mean(p);
                const double sd = sample_sd(p);
                const double se = p.size() > 1 ? sd / std::sqrt(static_cast<double>(p.size())) : kNaN;
                row.push_back(real_or_missing(m));
                row.push_back(real_or_missing(sd));
                row.push_back(real_or_missing(se));
            } else {
                row.push_back(Cell("N/A"));
                row.push_back(Cell("N/A"));
                row.push_back(Cell("N/A"));
            }
            rows.push_back(std::move(row));
        }
        return Table::from_rows({Label("Dose"), Label("Initial (N)"), Label("Affected (X)"), Label("Mean (%)"),
                                 Label("SD"), Label("SE")},
                                rows);
    }
    for (std::size_t i = 0; i < sorted_doses.size(); ++i) {
        // For the values 2, 4 and 6 the row shows a mean of 4, an SD of 2, an SE of 2 / sqrt(3) =
        // 1.1547 and a CV of 50 %. A dose beyond the end of `groups` is treated as a group with N
        // = 0.
        const std::vector<double> g = i < groups.size() ? groups[i] : std::vector<double>();
        const double n = static_cast<double>(g.size());
        const double m = stats::mean(g);
        // Fewer than two values have no spread: SD, SE and CV are missing
        // (the table says why), never 0. A mean of 0 (to rounding, relative
        // to the group's values) leaves the CV undefined, with or without
        // spread (sd/0 and 0/0): missing as well, never 0.
        const double sd = sample_sd(g);
        const double se = g.size() > 1 ? sd / std::sqrt(n) : kNaN;
        const bool zero_mean = std::isnan(m) || stats::means_agree(m, 0.0, stats::largest_magnitude({g}));
        const double cv = g.size() > 1 && !zero_mean ? sd / m * 100.0 : kNaN;
        rows.push_back({Cell(sorted_doses[i]), Cell(static_cast<std::int64_t>(g.size())), real_or_missing(m),
                        real_or_missing(sd), real_or_missing(se), real_or_missing(cv),
                        real_or_missing(stats::median(g))});
    }
    Table out = Table::from_rows({Label("Dose"), Label("N"), Label("Mean"), Label("SD"), Label("SE"), Label("CV (%)"),
                                  Label("Median")},
                                 rows);
    // Typing starts at column 2 because Dose is text and N is a whole number.
    for (std::size_t c = 2; c < out.column_count(); ++c) out.set_storage_type(c, table::StorageType::Float64);
    return out;
}

// ====================================================================
// Normality and homogeneity
// ====================================================================

namespace {

struct LabelledGroup {
    Cell dose;
    std::vector<double> values;
};

// The groups of the assumption tests: one per row of the replicate table,
// or, with a column name, one per distinct `Dose` of a long table in
// ascending order with that column's values.
std::vector<LabelledGroup> assumption_groups(const Statistics& s, Table data,
                                             const std::optional<std::string>& column_name)
{
    // Both shapes of input end up as the same list of labelled groups, which lets the two
    // assumption tests share their code. Groups without values are kept: normality_test reports
    // them as untestable, while homogeneity_test drops them.
    std::vector<LabelledGroup> out;
    if (column_name) {
        const std::size_t dose = require_dose(data);
        const auto col = data.find_column(Label(*column_name));
        auto groups = data.group_by(dose, {table::GroupOrder::Sorted, false});
        for (const auto& g : groups) {
            LabelledGroup lg{g.key, {}};
            if (col)
                for (std::size_t r : g.rows)
                    if (auto v = number_of(data.at(r, *col))) lg.values.push_back(*v);
            out.push_back(std::move(lg));
        }
        return out;
    }
    const Table reps = s.extract_replicate_data(std::move(data));
    std::vector<std::size_t> cols;
    // Column 0 is Dose, as extract_replicate_data guarantees. In this shape each row is a group of
    // its own, so a dose spread over two rows is tested twice with separate values.
    for (std::size_t c = 1; c < reps.column_count(); ++c) cols.push_back(c);
    for (std::size_t r = 0; r < reps.row_count(); ++r) out.push_back({reps.at(r, 0), present_numbers(reps, r, cols)});
    return out;
}

}  // namespace

// Runs a Shapiro-Wilk test for each dose group and derives the table, the overall outcome and the
// sentence from the typed results. `column_name` selects one column of a long table; without it
// the table is read as one row per dose. `is_transformed` changes only the wording, and only when
// no column is named.
NormalityResult Statistics::normality_test(Table data, const std::optional<std::string>& column_name,
                                           bool is_transformed) const
{
    const auto groups = assumption_groups(*this, std::move(data), column_name);
    NormalityResult out;
    std::vector<std::vector<Cell>> rows;
    for (const auto& g : groups) {
        GroupNormality typed;
        typed.dose = g.dose;
        const std::string shown = trim(cell_string(g.dose));
        // A zero dose is shown as "Control" in both the typed result and the table. The log
        // messages keep the original label.
        if (shown == "0" || shown == "0.0") typed.dose = Cell("Control");
        if (g.values.size() < 3) {
            typed.problem = TestProblem::TooFewValues;
        } else if (std::all_of(g.values.begin(), g.values.end(), [&](double v) { return v == g.values.front(); })) {
            // The test can't be computed without spread, since its statistic divides by the sum of
            // squared deviations. The comparison is exact, so values that differ only by rounding
            // still go to the test.
            OST_LOG_WARNING(logger(), "Dose {}: All values are identical - Normality test skipped.", cell_string(g.dose));
            typed.problem = TestProblem::IdenticalValues;
        } else {
            try {
                const stats::TestResult r = stats::shapiro_wilk(g.values);
                // A NaN is thrown into the handler below so that it is reported as a failed test.
                // Otherwise the comparison with the level would be false and the group would count
                // as rejected.
                if (std::isnan(r.statistic) || std::isnan(r.p_value))
                    throw std::runtime_error("the statistic is not a number");
                typed.statistic = text::round_half_even(r.statistic, 5);
                typed.p_value = text::round_half_even(r.p_value, 5);
                // The verdict uses the unrounded p-value. A p of 0.050004 is shown as 0.05 and
                // still counts as met, so don't derive the verdict again from the rounded figure.
                typed.outcome = r.p_value > kAlpha ? AssumptionOutcome::Met : AssumptionOutcome::NotMet;
            } catch (const std::exception& e) {
                OST_LOG_ERROR(logger(), "Shapiro-Wilk test failed for dose {}: {}", cell_string(g.dose), e.what());
                typed.problem = TestProblem::TestFailed;
            }
        }
        std::string result;
        switch (typed.problem) {
        case TestProblem::TooFewValues: result = "Not enough valid values (N<3)"; break;
        case TestProblem::IdenticalValues: result = "All values are identical (Variance=0)"; break;
        case TestProblem::TestFailed: result = "Test Failed"; break;
        default:
            result = typed.outcome == AssumptionOutcome::Met ? "Normal Distribution" : "Reject Normal Distribution";
        }
        rows.push_back({typed.dose, typed.statistic ? Cell(*typed.statistic) : Cell(),
                        typed.p_value ? Cell(*typed.p_value) : Cell(), Cell(result)});
        out.groups.push_back(std::move(typed));
    }
    out.table = Table::from_rows({Label("Dose"), Label("Statistic"), Label("P-value"), Label("Result")}, rows);
    // The columns are typed only when there are rows; with no groups the table stays as it was
    // built.
    if (out.table.row_count() > 0) {
        out.table.set_storage_type(1, table::StorageType::Float64);
        out.table.set_storage_type(2, table::StorageType::Float64);
    }

    // A rejection in any group decides; otherwise normality holds only when
    // every group could be tested.
    const bool rejected = std::any_of(out.groups.begin(), out.groups.end(),
                                      [](const GroupNormality& g) { return g.outcome == AssumptionOutcome::NotMet; });
    // Collects the reason for each untested group, which later goes into the sentence. With
    // p-values of 0.4 and 0.3 and a third dose of two values, nothing is rejected, yet the overall
    // outcome is NotTested and the text names the third dose.
    std::vector<std::string> untested;
    for (const GroupNormality& g : out.groups)
        if (g.outcome == AssumptionOutcome::NotTested)
            untested.push_back(cell_string(g.dose) + ": " + test_problem_text(g.problem));
    if (rejected) out.outcome = AssumptionOutcome::NotMet;
    else if (!untested.empty() || out.groups.empty()) out.outcome = AssumptionOutcome::NotTested;
    else out.outcome = AssumptionOutcome::Met;

    const std::string subject = column_name ? "The " + *column_name + " data"
                                            : (is_transformed ? "The transformation data" : "The data");
    std::string decision;
    switch (out.outcome) {
    case AssumptionOutcome::Met: decision = subject + " follows a normal distribution."; break;
    case AssumptionOutcome::NotMet: decision = subject + " does not follow a normal distribution."; break;
    case AssumptionOutcome::NotTested: {
        std::string why;
        for (std::size_t i = 0; i < untested.size(); ++i) why += (i ? "; " : "") + untested[i];
        decision = out.groups.empty()
                       ? subject + " could not be tested for normality (no dose group holds values), so normality is "
                                   "not assumed."
                       : subject + " could not be tested for normality in every dose group (" + why +
                             "), so normality is not assumed.";
        break;
    }
    }
    out.text = "P>0.05 indicates Normal Distribution.\nFinal decision: " + decision;
    return out;
}

// Tests for equal variances over all groups together, using deviations from the group medians.
// Empty groups are dropped first, but a group with a single value takes part. With fewer than two
// groups left, the outcome isn't set and the reason is given as InsufficientData.
HomogeneityResult Statistics::homogeneity_test(Table data, const std::optional<std::string>& column_name) const
{
    const auto labelled = assumption_groups(*this, std::move(data), column_name);
    std::vector<std::vector<double>> groups;
    for (const auto& g : labelled)
        if (!g.values.empty()) groups.push_back(g.values);
    const std::string subject = column_name ? "The " + *column_name + " data" : "The data";
    const std::vector<Label> cols = {Label("Statistic"), Label("P-value"), Label("Result")};
    HomogeneityResult out;
    if (groups.size() < 2) {
        out.problem = TestProblem::InsufficientData;
        out.table = Table::from_rows(cols, {{Cell(""), Cell(""), Cell("Insufficient Data (Need >= 2 groups)")}});
        out.text = "Insufficient Data";
        return out;
    }
    if (all_groups_constant(groups)) {
        // Every group constant: the variances are equal (all zero).
        out.outcome = AssumptionOutcome::Met;
        // Fixed results stand in for the test here: with no spread anywhere its statistic would be
        // 0 / 0. A statistic of 0 with p = 1 states equal variances in the same form as a computed
        // result.
        out.statistic = 0.0;
        out.p_value = 1.0;
    } else {
        try {
            // A very large statistic (spread in some groups, almost none in
            // others; infinite when the absolute deviations are constant
            // within every group but differ between them) is a clear verdict
            // of unequal variances, reported as computed.
            const stats::TestResult r = stats::levene_median(groups);
            if (std::isnan(r.statistic) || std::isnan(r.p_value)) {
                OST_LOG_ERROR(logger(), "Levene test failed: the statistic is not a number");
                out.problem = TestProblem::CalculationError;
            } else {
                out.statistic = r.statistic;
                out.p_value = r.p_value;
                out.outcome = r.p_value > kAlpha ? AssumptionOutcome::Met : AssumptionOutcome::NotMet;
            }
        } catch (const std::exception& e) {
            OST_LOG_ERROR(logger(), "Levene test failed: {}", e.what());
            out.problem = TestProblem::CalculationError;
        }
    }
    // The table and the sentence from the typed outcome.
    std::string result, sentence;
    if (out.outcome == AssumptionOutcome::NotTested) {
        result = "Error in Calculation";
        sentence = "The homogeneity of variances could not be calculated due to data issues.";
    } else if (out.outcome == AssumptionOutcome::Met) {
        result = "Equal Variances";
        sentence = subject + " shows equal variances.";
    } else {
        result = "Unequal Variances";
        sentence = subject + " shows unequal variances.";
    }
    // The cells hold text with five decimals, while the typed result keeps the full values. Take
    // numbers for further calculation from `out.statistic` and `out.p_value`, not from the table.
    const std::string stat = out.statistic ? fmt5_or_nan(*out.statistic) : std::string("NaN");
    const std::string p = out.p_value ? fmt5_or_nan(*out.p_value) : std::string("NaN");
    out.table = Table::from_rows(cols, {{Cell(stat), Cell(p), Cell(result)}});
    out.text = "P>0.05 indicates Equal Variances.\nFinal decision: " + sentence;
    return out;
}

// ====================================================================
// Transformation choice
// ====================================================================

namespace {

// Missing cells don't count against a column, so one without any value passes as numeric. A single
// text cell rules the whole column out, and it is then neither scored nor transformed.
bool is_numeric_column(const Table& t, std::size_t c)
{
    for (const Cell& cell : t.cells(c))
        if (!cell.is_missing() && !cell.is_number()) return false;
    return true;
}

// Applies one method to the replicate columns `cols` in place. Box-Cox
// takes one shift and one lambda from every value of those columns, so that
// every value of the table is transformed alike (a lambda per column would
// give the replicates of one dose group different scales); false when it
// failed, the columns then unchanged. The other methods transform each
// value by itself; log and sqrt fail, leaving the columns unchanged, when a
// value lies outside their domain (x <= -1, x < -1).
bool apply_method(Table& t, const std::vector<std::size_t>& cols, const std::string& method, std::string* error)
{
    const std::size_t n = t.row_count();
    if (method == "boxcox") {
        std::vector<double> present;
        for (std::size_t col : cols)
            for (std::size_t r = 0; r < n; ++r)
                if (auto v = number_of(t.at(r, col))) present.push_back(*v);
        try {
            if (present.empty()) throw std::invalid_argument("no data");
            const double minimum = *std::min_element(present.begin(), present.end());
            // The shift makes the values positive, which Box-Cox requires. With a minimum of -3
            // the offset is 4 and the smallest value becomes 1; with a minimum of 0 the offset is
            // 1.
            const double offset = minimum >= 0.0 ? 1.0 : std::fabs(minimum) + 1.0;
            for (double& v : present) v += offset;
            // Lambda is estimated from the pooled copy before any cell is written, so a failure of
            // the estimate leaves the table unchanged. The copy already holds the shifted values;
            // the cells don't, which is why the offset is added again below.
            const double lambda = stats::boxcox_lambda(present);
            for (std::size_t col : cols)
                for (std::size_t r = 0; r < n; ++r)
                    if (auto v = number_of(t.at(r, col)))
                        t.set(r, col, Cell(stats::boxcox_transform({*v + offset}, lambda)[0]));
        } catch (const std::exception& e) {
            if (error) *error = e.what();
            return false;
        }
        return true;
    }
    // log(x + 1) and sqrt(x + 1) must cover every value: a value left as it
    // was beside transformed ones would be on another scale.
    if (method == "log" || method == "sqrt")
        for (std::size_t col : cols)
            for (std::size_t r = 0; r < n; ++r)
                if (auto v = number_of(t.at(r, col)); v && (method == "log" ? !(*v > -1.0) : !(*v >= -1.0))) {
                    if (error)
                        *error = "the value " + text::shortest_real(*v) + " lies outside the domain of " +
                                 (method == "log" ? "log(x + 1)" : "sqrt(x + 1)");
                    return false;
                }
    for (std::size_t col : cols)
        for (std::size_t r = 0; r < n; ++r) {
            const auto v = number_of(t.at(r, col));
            if (!v) continue;
            const double x = *v;
            // y starts as x, so a method name that matches none of the branches writes the values
            // back unchanged and still counts as a success. The arcsine branch first limits x to
            // the range 0 to 1, which absorbs values such as 1.00005 that are off only by
            // rounding.
            double y = x;
            if (method == "log") y = std::log(x + 1.0);
            else if (method == "sqrt") y = std::sqrt(x + 1.0);
            else if (method == "arcsin") y = std::asin(std::sqrt(std::clamp(x, 0.0, 1.0)));
            else if (method == "logit") {
                // The limits keep the logit finite at both ends. A proportion of 1 becomes
                // 0.999999 and gives about 13.8155 instead of infinity, and 0 gives the same
                // figure with a minus sign.
                const double p = std::clamp(x, 1e-6, 1.0 - 1e-6);
                y = std::log(p / (1.0 - p));
            }
            t.set(r, col, Cell(y));
        }
    return true;
}

// Names that must not be transformed. Mean and SD are recalculated afterwards from the transformed
// values, and the other three identify a row instead of holding a measurement.
bool is_replicate_candidate(const std::string& name)
{
    return name != "Dose" && name != "Mean" && name != "SD" && name != "Is_Control" && name != "Dose_Numeric";
}

}  // namespace

// Tries one method on its own copy of the table and rates how well normality and equal variances
// hold afterwards. A failure is marked by -1, which lies below the score of any method that could
// be rated, since the parts of a real score are not negative.
TransformationScore Statistics::_evaluate_transformation_score(Table data, const std::string& method) const
{
    try {
        std::vector<std::size_t> columns;
        for (std::size_t c = 0; c < data.column_count(); ++c)
            if (is_replicate_candidate(data.column_label(c).text()) && is_numeric_column(data, c))
                columns.push_back(c);
        // A method that cannot transform every value is no candidate.
        if (!apply_method(data, columns, method, nullptr)) return {-1.0, 0.0, 0.0};
        const Table reps = extract_replicate_data(std::move(data));
        std::vector<std::size_t> cols;
        for (std::size_t c = 1; c < reps.column_count(); ++c) cols.push_back(c);
        std::vector<double> ps;
        int passing = 0;
        std::vector<std::vector<double>> levene_groups;
        for (std::size_t r = 0; r < reps.row_count(); ++r) {
            const std::vector<double> v = present_numbers(reps, r, cols);
            // Each row with at least one value counts for the variance test, also those too short
            // for the normality test. Rows with fewer than three values or without spread don't
            // enter the pass rate at all, neither as passed nor as failed.
            if (!v.empty()) levene_groups.push_back(v);
            if (v.size() < 3) continue;
            if (std::all_of(v.begin(), v.end(), [&](double x) { return x == v.front(); })) continue;
            const double p = stats::shapiro_wilk(v).p_value;
            ps.push_back(p);
            if (p > kAlpha) ++passing;
        }
        if (ps.empty()) return {-1.0, 0.0, 0.0};
        const double mean_p = stats::mean(ps);
        const double pass_rate = static_cast<double>(passing) / static_cast<double>(ps.size());
        // Stays 0 when there are fewer than two groups or the test fails, so an unproven equality
        // of variances earns no points. Constant groups count as equal and get 1, as in
        // homogeneity_test.
        double levene_p = 0.0;
        if (levene_groups.size() >= 2) {
            if (all_groups_constant(levene_groups)) {
                levene_p = 1.0;
            } else {
                try {
                    levene_p = stats::levene_median(levene_groups).p_value;
                    if (std::isnan(levene_p)) levene_p = 0.0;
                } catch (const std::exception&) {
                    levene_p = 0.0;
                }
            }
        }
        // Equal variances weigh most: passing earns 10 points, failing at most 0.25. With a
        // variance p of 0.2, three of four groups normal and a mean p of 0.3, the score is 10 +
        // 3.75 + 0.3 = 14.05. With a variance p of 0.04 it is 0.2 + 3.75 + 0.3 = 4.25.
        const double score = (levene_p > kAlpha ? 10.0 : 5.0 * levene_p) + 5.0 * pass_rate + mean_p;
        return {score, pass_rate, levene_p};
    } catch (const std::exception& e) {
        OST_LOG_WARNING(logger(), "Scoring of {} failed: {}", method, e.what());
        return {-1.0, 0.0, 0.0};
    }
}

// Rates the candidate methods on a prepared copy, then applies the best one to the data as given,
// so the result keeps the caller's row order and labels. A table without Dose comes back unchanged
// with the method "none" and the success flag set.
TransformationResult Statistics::transformation_data(Table data) const
{
    if (!data.has_column(Label("Dose"))) return {std::move(data), "none", TransformationMethod::None, true};
    const Table prepared = prepare_analysis_data(data);
    bool proportion = false;
    {
        // Data counts as proportions when each number in the numeric columns lies between 0 and 1,
        // with 0.0001 allowed on either side for rounding. A Mean or SD column has a say too, as
        // only Dose and the helper columns are skipped. At least one numeric column is needed.
        bool any_column = false, inside = true;
        for (std::size_t c = 0; c < prepared.column_count(); ++c) {
            const std::string name = prepared.column_label(c).text();
            if (name == "Dose" || name == "Dose_Numeric" || name == "Is_Control") continue;
            if (!is_numeric_column(prepared, c)) continue;
            any_column = true;
            for (const Cell& cell : prepared.cells(c))
                if (auto v = number_of(cell))
                    if (*v < -0.0001 || *v > 1.0001) inside = false;
        }
        proportion = any_column && inside;
    }
    std::vector<std::string> candidates = {"boxcox", "log", "sqrt"};
    if (proportion) {
        candidates.push_back("arcsin");
        candidates.push_back("logit");
    }
    std::string best;
    // Starting below any score means that a method is chosen even if all candidates fail with -1.
    // The comparison is strict, so a tie goes to the earlier candidate and Box-Cox wins when
    // everything fails.
    double best_score = -std::numeric_limits<double>::infinity();
    for (const std::string& m : candidates) {
        const TransformationScore s = _evaluate_transformation_score(prepared, m);
        OST_LOG_INFO(logger(), "Transformation {}: score {:.4f} (normality pass rate {:.3f}, Levene p {:.4f})", m,
                     s.score, s.pass_rate, s.levene_p);
        if (s.score > best_score) {
            best_score = s.score;
            best = m;
        }
    }
    OST_LOG_INFO(logger(), "Selected transformation: {}", best);

    const std::size_t dose = data.column_position(Label("Dose"));
    const std::vector<Cell> labels = data.column(dose).cells;
    std::vector<std::size_t> reps;
    for (std::size_t c = 0; c < data.column_count(); ++c)
        if (is_replicate_candidate(data.column_label(c).text()) && is_numeric_column(data, c)) reps.push_back(c);
    std::string error;
    // If the method fails, the values stay on their original scale, but the result still carries
    // the method's name. A caller must check the last field of the result before calling the data
    // transformed.
    const bool every_column = apply_method(data, reps, best, &error);
    if (!every_column) OST_LOG_WARNING(logger(), "The {} transformation failed: {}", best, error);
    if (!reps.empty()) {
        // Mean and SD are calculated from the transformed replicates, because the transformed mean
        // is not the mean of the transformed values. For 0 and 3 under sqrt(x + 1), the replicates
        // become 1 and 2 with mean 1.5, while the transformed mean would be sqrt(2.5) = 1.58.
        std::vector<Cell> means, sds;
        for (std::size_t r = 0; r < data.row_count(); ++r) {
            const std::vector<double> v = present_numbers(data, r, reps);
            means.push_back(real_or_missing(stats::mean(v)));
            sds.push_back(real_or_missing(sample_sd(v)));
        }
        data.put_column(Label("Mean"), means);
        data.put_column(Label("SD"), sds);
        data.set_storage_type(data.column_position(Label("Mean")), table::StorageType::Float64);
        data.set_storage_type(data.column_position(Label("SD")), table::StorageType::Float64);
    }
    data.put_column(Label("Dose"), labels);
    // Each helper column is looked up by name just before it is deleted, since the first deletion
    // can shift the position of the second.
    for (const char* drop : {"Is_Control", "Dose_Numeric"})
        if (auto c = data.find_column(Label(drop))) data.delete_column(*c);
    return {std::move(data), best, transformation_method_of(best), every_column};
}

// ====================================================================
// Group tests
// ====================================================================

std::optional<std::size_t> Statistics::_get_control_data(const NumericDataGroup& groups) const
{
    // Text labels are searched completely before numeric ones, so a named control wins over a
    // numeric dose 0 that stands earlier in the list. Only the first match is the control; the
    // callers compare any further control group with it like a treated dose.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].first.is_text() && is_control(groups[i].first.as_text())) return i;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].first.is_number() && *groups[i].first.as_number() == 0.0) return i;
    return std::nullopt;
}

namespace {

// A NaN would compare as false and come out as not significant, so callers must rule it out first.
// The function `comparison` does this for the dose comparisons.
Significance verdict_of_p(double p) { return p < kAlpha ? Significance::Significant : Significance::NotSignificant; }

// The omnibus table from the typed outcome.
OmnibusResult omnibus(const char* stat_name, Significance verdict, TestProblem problem, double stat, double p)
{
    // Table and typed fields are filled in one place so that they agree. When nothing was
    // computed, statistic and p-value stay unset in the typed result and missing in the table; the
    // arguments for them are ignored.
    OmnibusResult out;
    out.verdict = verdict;
    out.problem = problem;
    std::string result;
    if (verdict == Significance::NotComputed) {
        result = problem == TestProblem::InsufficientData ? "Insufficient" : "Error";
        out.table = Table::from_rows({Label(stat_name), Label("P-value"), Label("Result")}, {{Cell(), Cell(), Cell(result)}});
        return out;
    }
    out.statistic = stat;
    out.p_value = p;
    result = verdict == Significance::Significant ? "Significant differences among doses"
                                                  : "No significant differences among doses";
    out.table = Table::from_rows({Label(stat_name), Label("P-value"), Label("Result")}, {{Cell(stat), Cell(p), Cell(result)}});
    return out;
}

OmnibusResult omnibus_of_p(const char* stat_name, double stat, double p)
{
    return omnibus(stat_name, verdict_of_p(p), TestProblem::None, stat, p);
}

OmnibusResult omnibus_not_computed(const char* stat_name, TestProblem problem)
{
    return omnibus(stat_name, Significance::NotComputed, problem, kNaN, kNaN);
}

std::vector<std::vector<double>> non_empty_groups(const NumericDataGroup& groups)
{
    std::vector<std::vector<double>> out;
    for (const auto& [label, values] : groups)
        if (!values.empty()) out.push_back(values);
    return out;
}

// The many-to-one texts of a typed verdict.
std::string many_to_one_text(const DoseComparison& c)
{
    switch (c.verdict) {
    case Significance::Significant: return kSignificant;
    case Significance::NotSignificant: return kNotSignificant;
    case Significance::NotComputed: break;
    }
    return c.problem == TestProblem::InsufficientData ? "Insufficient data (df <= 0)" : "Error in Calculation";
}

DoseComparison comparison(const Label& control, const Label& dose, double p, TestProblem problem_when_missing)
{
    // Begins as not computed and is upgraded only by a real p-value. The caller passes the reason
    // that applies if p is NaN; once there is a p-value that reason is replaced by None.
    DoseComparison c{control, dose, Significance::NotComputed, problem_when_missing, std::nullopt};
    if (!std::isnan(p)) {
        c.verdict = verdict_of_p(p);
        c.problem = TestProblem::None;
        c.p_value = p;
    }
    return c;
}

// Dunnett-form table (Control, Dose, P-value, Result) from typed rows.
ComparisonResult dunnett_table(std::vector<DoseComparison> typed)
{
    // Makes the table from the typed rows one to one, so row i of the table and entry i of `rows`
    // describe the same dose. `typed` is moved into the result only after the table has been built
    // from it.
    std::vector<std::vector<Cell>> rows;
    for (const DoseComparison& c : typed)
        rows.push_back({Cell(c.control.text()), Cell(c.dose.text()), c.p_value ? Cell(*c.p_value) : Cell(),
                        Cell(many_to_one_text(c))});
    ComparisonResult out;
    out.table = Table::from_rows({Label("Control"), Label("Dose"), Label("P-value"), Label("Result")}, rows);
    if (out.table.row_count() > 0) out.table.set_storage_type(2, table::StorageType::Float64);
    out.rows = std::move(typed);
    return out;
}

// Marks each dose as not computed for one common reason. The doses then still appear in the table
// with a text, unlike whole_test_problem, which returns a result without any rows.
ComparisonResult dunnett_all(const Label& control, const std::vector<Label>& doses, TestProblem problem)
{
    std::vector<DoseComparison> typed;
    for (const Label& d : doses) typed.push_back({control, d, Significance::NotComputed, problem, std::nullopt});
    return dunnett_table(std::move(typed));
}

ComparisonResult whole_test_problem(TestProblem problem)
{
    ComparisonResult out;
    out.problem = problem;
    return out;
}

// Declared ahead because dunnett_result falls back on it before its definition appears further
// down.
ComparisonResult dunnett_monte_carlo(const NumericDataGroup& groups, const Label& control_label, double alpha,
                                     int n_draws, unsigned seed);

}  // namespace

// The forms that return a Table drop the typed outcome. Where a comparison finds no control, for
// instance, the caller sees only a table without rows; the matching result method also gives the
// reason. Calling both runs the whole test twice.
Table Statistics::perform_one_way_anova(const NumericDataGroup& data) const { return one_way_anova_result(data).table; }

OmnibusResult Statistics::one_way_anova_result(const NumericDataGroup& data) const
{
    const char* name = "F-statistic";
    const auto groups = non_empty_groups(data);
    if (groups.size() < 2) return omnibus_not_computed(name, TestProblem::InsufficientData);
    std::size_t total = 0;
    // The error has as many degrees of freedom as there are values beyond one per group. Three
    // doses with one value each leave 3 - 3 = 0, so F has no denominator.
    for (const auto& g : groups) total += g.size();
    if (total <= groups.size()) {
        // One value per group leaves no degrees of freedom for the error.
        OST_LOG_ERROR(logger(), "ANOVA failed: no degrees of freedom within groups");
        return omnibus_not_computed(name, TestProblem::CalculationError);
    }
    // Every group constant: the means alone decide. Equal means show no
    // difference; different means are a certain difference.
    if (all_groups_constant(groups)) {
        if (all_means_equal(groups)) return omnibus_of_p(name, 0.0, 1.0);
        // Without any error variance, different means make F infinite. The pair of infinity and p
        // = 0 is reported as a computed, significant result, not as an error.
        return omnibus_of_p(name, std::numeric_limits<double>::infinity(), 0.0);
    }
    try {
        const stats::TestResult r = stats::one_way_anova(groups);
        if (std::isnan(r.statistic) || std::isnan(r.p_value)) throw std::runtime_error("F is not a number");
        return omnibus_of_p(name, r.statistic, r.p_value);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(logger(), "ANOVA failed: {}", e.what());
        return omnibus_not_computed(name, TestProblem::CalculationError);
    }
}

Table Statistics::perform_kruskal_wallis(const NumericDataGroup& data) const { return kruskal_wallis_result(data).table; }

OmnibusResult Statistics::kruskal_wallis_result(const NumericDataGroup& data) const
{
    const char* name = "H-statistic";
    const auto groups = non_empty_groups(data);
    if (groups.size() < 2) return omnibus_not_computed(name, TestProblem::InsufficientData);
    // Ranks tie only on equal values, so "all values alike" is exact
    // equality: 1.000001 and 1.000002 are ranked apart like any two values.
    const double first = groups.front().front();
    // Tests exact equality, unlike the ANOVA above, which allows for rounding. One tie among
    // otherwise different values doesn't matter here; only a complete tie gives H = 0 and p = 1
    // without running the test.
    const bool all_equal = std::all_of(groups.begin(), groups.end(), [&](const std::vector<double>& g) {
        return std::all_of(g.begin(), g.end(), [&](double v) { return v == first; });
    });
    // All values alike: no group differs from another.
    if (all_equal) return omnibus_of_p(name, 0.0, 1.0);
    try {
        const stats::TestResult r = stats::kruskal_wallis(groups);
        if (std::isnan(r.statistic) || std::isnan(r.p_value)) throw std::runtime_error("H is not a number");
        return omnibus_of_p(name, r.statistic, r.p_value);
    } catch (const std::invalid_argument&) {
        // Every value tied: the ranks cannot differ.
        return omnibus_of_p(name, 0.0, 1.0);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(logger(), "Kruskal-Wallis failed: {}", e.what());
        return omnibus_not_computed(name, TestProblem::CalculationError);
    }
}

Table Statistics::dunnett_multiple_comparison_test(const NumericDataGroup& groups) const
{
    return dunnett_result(groups).table;
}

// Tries numerical integration first, then the simulation, and finally lists each dose as not
// computed. A missing control ends the test before any of these. The table has the same columns
// whichever of the three ways supplied it.
ComparisonResult Statistics::dunnett_result(const NumericDataGroup& groups) const
{
    const auto ci = _get_control_data(groups);
    if (!ci) {
        OST_LOG_ERROR(logger(), "Dunnett's test failed: Control group could not be identified.");
        return whole_test_problem(TestProblem::NoControl);
    }
    const Label control(groups[*ci].first.text());
    std::vector<Label> doses;
    std::vector<std::vector<double>> treated;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (i != *ci) {
            doses.push_back(Label(groups[i].first.text()));
            treated.push_back(groups[i].second);
        }
    try {
        const stats::ManyToOne r = stats::dunnett(groups[*ci].second, treated);
        std::vector<DoseComparison> typed;
        for (std::size_t i = 0; i < r.p_value.size(); ++i) {
            // One NaN discards the p-values of all doses and sends the whole set to the
            // simulation, so a table doesn't mix figures from two procedures.
            if (std::isnan(r.p_value[i])) throw std::runtime_error("an adjusted p-value is not a number");
            typed.push_back(comparison(control, doses[i], r.p_value[i], TestProblem::CalculationError));
        }
        return dunnett_table(std::move(typed));
    } catch (const std::exception& e) {
        OST_LOG_ERROR(logger(), "Dunnett's test by numerical integration failed ({}); using the Monte Carlo procedure.",
                      e.what());
    }
    ComparisonResult mc;
    try {
        // The control is passed with the label that stands in `groups`, not with the text version
        // made above, because the simulation finds its group by comparing labels. The fixed seed
        // makes repeated runs on the same data give the same p-values.
        mc = dunnett_monte_carlo(groups, groups[*ci].first, kAlpha, 50000, 42);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(logger(), "Dunnett's Monte Carlo procedure failed: {}", e.what());
    }
    if (mc.table.row_count() > 0) return mc;
    return dunnett_all(control, doses, TestProblem::CalculationError);
}

Table Statistics::_dunnett_monte_carlo_fallback(const NumericDataGroup& groups, const Label& control_label,
                                                double alpha, int n_draws, unsigned seed) const
{
    return dunnett_monte_carlo(groups, control_label, alpha, n_draws, seed).table;
}

namespace {

ComparisonResult dunnett_monte_carlo(const NumericDataGroup& groups, const Label& control_label, double alpha,
                                     int n_draws, unsigned seed)
{
    // Finds the control by its label and compares each other group with it. The tests that can end
    // the procedure come before the simulation, so the random draws are made only when there are
    // doses, a positive error variance and finite statistics.
    auto cit = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == control_label; });
    if (cit == groups.end()) {
        OST_LOG_ERROR(logger(), "Dunnett Monte Carlo: control group {} not found.", control_label.text());
        return whole_test_problem(TestProblem::NoControl);
    }
    const Label control(control_label.text());
    std::vector<Label> doses;
    std::vector<const std::vector<double>*> treated;
    for (const auto& e : groups)
        if (&e != &*cit) {
            doses.push_back(Label(e.first.text()));
            treated.push_back(&e.second);
        }
    if (treated.empty()) {
        OST_LOG_WARNING(logger(), "Dunnett Monte Carlo: no treated doses.");
        return whole_test_problem(TestProblem::InsufficientData);
    }
    const std::vector<double>& c = cit->second;
    const double nc = static_cast<double>(c.size());
    // `ss` gathers the squared deviations of each value from its own group mean. Divided by the
    // degrees of freedom it gives the pooled variance that all comparisons share.
    double n_total = nc, ss = 0.0;
    const double mc = stats::mean(c);
    for (double v : c) ss += (v - mc) * (v - mc);
    for (const auto* g : treated) {
        n_total += static_cast<double>(g->size());
        const double m = stats::mean(*g);
        for (double v : *g) ss += (v - m) * (v - m);
    }
    // One degree of freedom is lost for each group mean, the control's included. A control and
    // three doses with four values each give 16 - 4 = 12.
    const double df = n_total - static_cast<double>(treated.size() + 1);
    if (df <= 0.0) {
        OST_LOG_ERROR(logger(), "Dunnett Monte Carlo: degrees of freedom {} <= 0.", df);
        return dunnett_all(control, doses, TestProblem::InsufficientData);
    }
    const double mse = ss / df;
    std::vector<std::vector<double>> all_groups{c};
    for (const auto* g : treated) all_groups.push_back(*g);
    const double magnitude = stats::largest_magnitude(all_groups);
    if (!std::isfinite(mse) || mse <= 0.0 || stats::every_group_constant(all_groups)) {
        // Constant groups: a dose differs for certain when its mean differs.
        OST_LOG_WARNING(logger(), "Dunnett Monte Carlo: error variance is zero; comparing the group means.");
        std::vector<DoseComparison> typed;
        for (std::size_t i = 0; i < treated.size(); ++i) {
            const double m = stats::mean(*treated[i]);
            if (std::isnan(m) || std::isnan(mc)) {
                typed.push_back({control, doses[i], Significance::NotComputed, TestProblem::CalculationError, std::nullopt});
                continue;
            }
            const bool same = stats::means_agree(m, mc, magnitude);
            // Without error variance there is no t statistic, so the verdict comes from fixed
            // p-values: 1 for a mean that agrees with the control's and 0 for one that doesn't.
            // Agreement is judged relative to the largest value, so rounding alone creates no
            // difference.
            typed.push_back(comparison(control, doses[i], same ? 1.0 : 0.0, TestProblem::CalculationError));
        }
        return dunnett_table(std::move(typed));
    }
    const std::size_t m = treated.size();
    std::vector<double> t(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double ni = static_cast<double>(treated[i]->size());
        const double se = std::sqrt(mse * (1.0 / nc + 1.0 / ni));
        t[i] = se > 0.0 ? (stats::mean(*treated[i]) - mc) / se : 0.0;
        // A single statistic that isn't finite stops the whole comparison. The adjusted p-values
        // rest on the maximum over all doses, so one dose can't simply be left out.
        if (!std::isfinite(t[i])) return dunnett_all(control, doses, TestProblem::CalculationError);
    }
    // The number of draws is checked before the vector is created, since a negative count would
    // turn into a huge unsigned size.
    if (n_draws < 1 || !(alpha > 0.0 && alpha < 1.0)) {
        OST_LOG_ERROR(logger(), "Dunnett Monte Carlo: invalid draws ({}) or level ({}).", n_draws, alpha);
        return dunnett_all(control, doses, TestProblem::CalculationError);
    }
    std::vector<double> maxima(static_cast<std::size_t>(n_draws));
    try {
        Eigen::MatrixXd r(m, m);
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t j = 0; j < m; ++j) {
                const double ni = static_cast<double>(treated[i]->size()), nj = static_cast<double>(treated[j]->size());
                // The comparisons are correlated because they share the control mean. The
                // correlation depends only on group sizes: with equal sizes it is 1 / sqrt(2 * 2)
                // = 0.5, and with a control twice as large as both doses it is 1 / sqrt(3 * 3) =
                // 0.33.
                r(i, j) = i == j ? 1.0 : 1.0 / std::sqrt((1.0 + nc / ni) * (1.0 + nc / nj));
            }
        Eigen::LLT<Eigen::MatrixXd> llt(r);
        if (llt.info() != Eigen::Success) throw std::runtime_error("correlation matrix is not positive definite");
        // The lower factor l satisfies l * l' = r, so multiplying independent normal draws by it
        // gives draws with exactly the correlations in r.
        const Eigen::MatrixXd l = llt.matrixL();
        std::mt19937_64 gen(seed);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::chi_squared_distribution<double> chi(df);
        Eigen::VectorXd z(m), e(m);
        for (int d = 0; d < n_draws; ++d) {
            for (std::size_t i = 0; i < m; ++i) e(i) = normal(gen);
            z = l * e;
            // One scale is drawn for all doses of a round because they share the same pooled
            // variance. Dividing by it turns the normal draws into a joint t distribution with
            // `df` degrees of freedom.
            const double s = std::sqrt(chi(gen) / df);
            double mx = 0.0;
            // Only the largest absolute value of each round is kept. Comparing a dose with this
            // maximum, not with its own distribution, is what adjusts for the number of doses, and
            // the absolute value makes the test two-sided.
            for (std::size_t i = 0; i < m; ++i) mx = std::max(mx, std::fabs(z(i) / s));
            maxima[static_cast<std::size_t>(d)] = mx;
        }
    } catch (const std::exception& ex) {
        OST_LOG_ERROR(logger(), "Dunnett Monte Carlo simulation failed: {}", ex.what());
        return dunnett_all(control, doses, TestProblem::CalculationError);
    }
    const double critical = stats::quantile(maxima, 1.0 - alpha);
    std::vector<DoseComparison> typed;
    for (std::size_t i = 0; i < m; ++i) {
        const double a = std::fabs(t[i]);
        // The adjusted p-value is the share of rounds whose maximum reaches the observed
        // statistic: 1000 of 50000 rounds give 0.02. Its resolution is one round, 0.00002 for
        // 50000 draws, and it is 0 when no round gets that far.
        const auto count = std::count_if(maxima.begin(), maxima.end(), [&](double v) { return v >= a; });
        // The verdict compares the statistic with the critical value at the level `alpha`, which
        // the caller may choose. It does not go through verdict_of_p, which is tied to 0.05.
        DoseComparison c{control, doses[i], a >= critical ? Significance::Significant : Significance::NotSignificant,
                         TestProblem::None, static_cast<double>(count) / static_cast<double>(n_draws)};
        typed.push_back(c);
    }
    OST_LOG_INFO(logger(), "Dunnett Monte Carlo: {} draws, df = {}, critical value = {:.4f}", n_draws, df, critical);
    return dunnett_table(std::move(typed));
}

}  // namespace


namespace {

// A table whose rows are the typed rows' cells plus the result text.
Table comparison_table(const std::vector<Label>& labels, std::vector<std::vector<Cell>> rows,
                       const std::vector<std::size_t>& real_columns)
{
    Table out = Table::from_rows(labels, rows);
    for (std::size_t c : real_columns) out.set_storage_type(c, table::StorageType::Float64);
    return out;
}

// The Result text of a many-to-one row in the t-test, Steel and Wilcoxon
// tables: a dose whose test gave no p-value keeps the text of a
// non-significant dose, as these tables always printed it; the typed row
// says that it was not computed.
const char* many_to_one_table_text(const DoseComparison& c)
{
    return c.verdict == Significance::Significant ? kSignificant : kNotSignificant;
}

// The wording for the unadjusted two-group tables. As in many_to_one_table_text, a dose without a
// p-value prints the negative text, so only the typed row separates "no difference" from "not
// computed".
const char* two_group_table_text(const DoseComparison& c)
{
    return c.verdict == Significance::Significant ? "Difference from Control" : "No difference from Control";
}

}  // namespace

Table Statistics::ttest_bonferroni(const NumericDataGroup& groups) const { return ttest_bonferroni_result(groups).table; }

ComparisonResult Statistics::ttest_bonferroni_result(const NumericDataGroup& groups) const
{
    const auto ci = _get_control_data(groups);
    if (!ci) return whole_test_problem(TestProblem::NoControl);
    const auto& control = groups[*ci];
    // The factor counts all groups besides the control, also those whose test fails. Wilcoxon
    // differs here: its factor leaves out doses with an empty sample.
    const double k = static_cast<double>(groups.size() - 1);
    ComparisonResult out;
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == *ci) continue;
        const auto& dose = groups[i];
        double t = kNaN, p = kNaN;
        // Both groups constant: the means decide, provided the groups hold
        // at least one degree of freedom between them. Different means are
        // a certain difference: t is infinite (control minus dose), never 0.
        if (!control.second.empty() && !dose.second.empty() && control.second.size() + dose.second.size() > 2 &&
            population_sd(control.second) == 0.0 && population_sd(dose.second) == 0.0) {
            const double diff = stats::mean(control.second) - stats::mean(dose.second);
            const double inf = std::numeric_limits<double>::infinity();
            // The sign follows control minus dose, so a dose with the higher mean gets minus
            // infinity. At least three values are required between the two groups, since two
            // single values leave no degree of freedom even though both look constant.
            t = diff == 0.0 ? 0.0 : (diff > 0.0 ? inf : -inf);
            p = diff == 0.0 ? 1.0 : 0.0;
        } else {
            try {
                const stats::TestResult r = stats::student_t(control.second, dose.second);
                t = r.statistic;
                p = r.p_value;
            } catch (const std::exception& e) {
                OST_LOG_ERROR(logger(), "t-test for dose {} failed: {}", dose.first.text(), e.what());
            }
        }
        // With three doses, a p of 0.02 becomes 0.06 and is no longer significant, and a p of 0.4
        // would become 1.2 and is cut to 1. The verdict and the typed row use the adjusted value,
        // while the table shows both.
        const double adjusted = std::isnan(p) ? kNaN : std::min(p * k, 1.0);
        const DoseComparison c = comparison(control.first, dose.first, adjusted, TestProblem::TestFailed);
        rows.push_back({label_cell(control.first), label_cell(dose.first), real_or_missing(t), real_or_missing(p),
                        real_or_missing(adjusted), Cell(many_to_one_table_text(c))});
        out.rows.push_back(c);
    }
    if (rows.empty()) return whole_test_problem(TestProblem::InsufficientData);
    out.table = comparison_table({Label("Control"), Label("Dose"), Label("T-statistic"), Label("P-value"),
                                  Label("Adjusted P-value"), Label("Result")},
                                 std::move(rows), {2, 3, 4});
    return out;
}

Table Statistics::steel_many_one_rank_test(const NumericDataGroup& groups) const { return steel_result(groups).table; }

ComparisonResult Statistics::steel_result(const NumericDataGroup& groups) const
{
    const auto ci = _get_control_data(groups);
    if (!ci) {
        OST_LOG_ERROR(logger(), "Steel's Test failed: Control group not identified.");
        return whole_test_problem(TestProblem::NoControl);
    }
    const auto& control = groups[*ci];
    // Every dose is ranked jointly with the control alone; the p-values are
    // adjusted for all doses through the joint normal distribution of the
    // statistics.
    std::vector<std::size_t> tested;
    stats::Groups treated;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == *ci) continue;
        if (groups[i].second.empty() || control.second.empty()) {
            OST_LOG_ERROR(logger(), "Error in Steel's Many-One Rank Test for dose {}: a sample is empty",
                          groups[i].first.text());
            continue;
        }
        tested.push_back(i);
        treated.push_back(groups[i].second);
    }
    // Results are stored under the index in `groups`. A dose that was skipped, or a failure of the
    // whole test, leaves no entry, and the loop below then finds NaN and still writes a row for
    // the dose.
    std::map<std::size_t, std::pair<double, double>> values;
    if (!treated.empty()) {
        try {
            const stats::ManyToOne r = stats::steel_many_one(control.second, treated);
            for (std::size_t j = 0; j < tested.size(); ++j) values[tested[j]] = {r.statistic[j], r.p_value[j]};
        } catch (const std::exception& e) {
            for (std::size_t i : tested)
                OST_LOG_ERROR(logger(), "Error in Steel's Many-One Rank Test for dose {}: {}", groups[i].first.text(),
                              e.what());
        }
    }
    ComparisonResult out;
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == *ci) continue;
        double z = kNaN, p = kNaN;
        if (auto it = values.find(i); it != values.end()) std::tie(z, p) = it->second;
        // Separates the two causes of a missing p-value: an empty sample is reported as
        // InsufficientData, everything else as TestFailed. The p-value is already adjusted by the
        // joint test, so no Bonferroni factor follows.
        const bool empty_sample = groups[i].second.empty() || control.second.empty();
        const DoseComparison c = comparison(control.first, groups[i].first, p,
                                            empty_sample ? TestProblem::InsufficientData : TestProblem::TestFailed);
        rows.push_back({label_cell(control.first), label_cell(groups[i].first), real_or_missing(z), real_or_missing(p),
                        Cell(many_to_one_table_text(c))});
        out.rows.push_back(c);
    }
    if (rows.empty()) return whole_test_problem(TestProblem::InsufficientData);
    out.table = comparison_table({Label("Control"), Label("Dose"), Label("Statistic"), Label("P-value"), Label("Result")},
                                 std::move(rows), {2, 3});
    return out;
}

Table Statistics::wilcoxon_rank_sum_test(const NumericDataGroup& groups) const { return wilcoxon_result(groups).table; }

ComparisonResult Statistics::wilcoxon_result(const NumericDataGroup& groups) const
{
    const auto ci = _get_control_data(groups);
    if (!ci) return whole_test_problem(TestProblem::NoControl);
    const auto& control = groups[*ci];
    // Doses with an empty sample get neither a table row nor a typed row here, unlike in
    // steel_result, which lists them. If no dose is left, the whole result is marked
    // InsufficientData.
    std::vector<std::size_t> tested;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (i != *ci && !groups[i].second.empty()) tested.push_back(i);
    // Bonferroni adjustment over the doses compared.
    const double k = static_cast<double>(tested.size());
    ComparisonResult out;
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i : tested) {
        double z = kNaN, p = kNaN;
        TestProblem problem = TestProblem::TestFailed;
        try {
            const stats::TestResult r = stats::rank_sum_z(control.second, groups[i].second);
            z = r.statistic;
            p = r.p_value;
        } catch (const std::invalid_argument& e) {
            // The routine refuses an empty sample: no comparison exists.
            OST_LOG_ERROR(logger(), "Wilcoxon rank-sum test for dose {} could not be computed: {}",
                          groups[i].first.text(), e.what());
            problem = TestProblem::NotComputable;
        } catch (const std::exception& e) {
            OST_LOG_ERROR(logger(), "Wilcoxon rank-sum test for dose {} failed: {}", groups[i].first.text(), e.what());
        }
        // With four doses compared, a p of 0.01 becomes 0.04 and stays significant. NaN is kept
        // apart because std::min would not reliably carry it through as a missing result.
        const double adjusted = std::isnan(p) ? kNaN : std::min(p * k, 1.0);
        const DoseComparison c = comparison(control.first, groups[i].first, adjusted, problem);
        // A refused input printed as z 0 and p 1, as the table always showed it.
        const bool refused = c.problem == TestProblem::NotComputable;
        rows.push_back({label_cell(control.first), label_cell(groups[i].first), refused ? Cell(0.0) : real_or_missing(z),
                        refused ? Cell(1.0) : real_or_missing(p), refused ? Cell(1.0) : real_or_missing(adjusted),
                        Cell(many_to_one_table_text(c))});
        out.rows.push_back(c);
    }
    if (rows.empty()) return whole_test_problem(TestProblem::InsufficientData);
    out.table = comparison_table({Label("Control"), Label("Dose"), Label("Statistic"), Label("P-value"),
                                  Label("Adjusted P-value"), Label("Result")},
                                 std::move(rows), {2, 3, 4});
    return out;
}

Table Statistics::ttest(const NumericDataGroup& groups) const { return ttest_result(groups).table; }

// Compares each dose with the control separately and without adjusting for the number of doses, so
// its p-values are smaller than or equal to those of ttest_bonferroni_result for the same groups.
// The table names each pair in a single column.
ComparisonResult Statistics::ttest_result(const NumericDataGroup& groups) const
{
    const auto ci = _get_control_data(groups);
    if (!ci) return whole_test_problem(TestProblem::NoControl);
    const auto& control = groups[*ci];
    ComparisonResult out;
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == *ci) continue;
        const auto& dose = groups[i];
        // Both groups need two values, so a control with a single value rules out each dose. The
        // typed rows can then outnumber the table rows, and the two must not be matched by index.
        if (control.second.size() < 2 || dose.second.size() < 2) {
            // Too few values for a t-test: the dose gets no row, the typed
            // result says why.
            out.rows.push_back({control.first, dose.first, Significance::NotComputed, TestProblem::InsufficientData,
                                std::nullopt});
            continue;
        }
        double p = kNaN;
        // Both groups have at least two values at this point, so a spread of 0 means they are
        // constant. The means are compared exactly and decide between p = 1 and p = 0.
        if (population_sd(control.second) == 0.0 && population_sd(dose.second) == 0.0) {
            p = stats::mean(control.second) == stats::mean(dose.second) ? 1.0 : 0.0;
        } else {
            try {
                p = stats::student_t(control.second, dose.second).p_value;
            } catch (const std::exception& e) {
                OST_LOG_ERROR(logger(), "t-test for dose {} failed: {}", dose.first.text(), e.what());
            }
        }
        const DoseComparison c = comparison(control.first, dose.first, p, TestProblem::TestFailed);
        rows.push_back({Cell(control.first.text() + " vs " + dose.first.text()), real_or_missing(p),
                        Cell(two_group_table_text(c))});
        out.rows.push_back(c);
    }
    if (rows.empty()) {
        // The whole test is marked only if there was no dose beside the control. When doses exist
        // but were all too small, the reason stands in each typed row and `out.problem` is left
        // untouched.
        if (out.rows.empty()) out.problem = TestProblem::InsufficientData;
        return out;  // no table: no dose could be compared
    }
    out.table = comparison_table({Label("Control vs Dose"), Label("P-value"), Label("Result")}, std::move(rows), {1});
    return out;
}

Table Statistics::mann_whitney_u_test(const NumericDataGroup& groups) const { return mann_whitney_result(groups).table; }

// Compares each dose with the control by ranks, without adjusting for the number of doses. Each
// dose gets both a typed row and a table row, even with an empty sample, so the two lists match by
// index here.
ComparisonResult Statistics::mann_whitney_result(const NumericDataGroup& groups) const
{
    const auto ci = _get_control_data(groups);
    if (!ci) return whole_test_problem(TestProblem::NoControl);
    const auto& control = groups[*ci];
    ComparisonResult out;
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == *ci) continue;
        const auto& dose = groups[i];
        double u = kNaN, p = kNaN;
        // Starts with the general reason, which the first handler narrows to NotComputable. Only
        // that value triggers the printed U = 0 and p = 1 below; any other failure shows missing
        // cells.
        TestProblem problem = TestProblem::TestFailed;
        try {
            const stats::TestResult r = stats::mann_whitney_u(control.second, dose.second);
            u = r.statistic;
            p = r.p_value;
        } catch (const std::invalid_argument& e) {
            // The routine refuses its input (an empty sample): the dose
            // could not be compared with the control.
            OST_LOG_ERROR(logger(), "Mann-Whitney U test for dose {} could not be computed: {}", dose.first.text(),
                          e.what());
            problem = TestProblem::NotComputable;
        } catch (const std::exception& e) {
            OST_LOG_ERROR(logger(), "Mann-Whitney U test for dose {} failed: {}", dose.first.text(), e.what());
        }
        const DoseComparison c = comparison(control.first, dose.first, p, problem);
        // The table keeps the form it always had (U 0, p 1 for a refused
        // input); the typed row marks the dose as not computed.
        const bool refused = c.problem == TestProblem::NotComputable;
        rows.push_back({Cell(control.first.text() + " vs " + dose.first.text()), refused ? Cell(0.0) : real_or_missing(u),
                        refused ? Cell(1.0) : real_or_missing(p), Cell(two_group_table_text(c))});
        out.rows.push_back(c);
    }
    if (rows.empty()) return whole_test_problem(TestProblem::InsufficientData);
    out.table = comparison_table({Label("Control vs Dose"), Label("U-statistic"), Label("P-value"), Label("Result")},
                                 std::move(rows), {1, 2});
    return out;
}

}  // namespace ostrivan::engine
