#include "engine/app_stats_v3_steps.h"

#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"
#include "platform/log/module_log.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace ostrivan::engine {

using table::Cell;
using table::Label;
using table::StorageType;
using table::Table;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTextDose = 999999.0;

std::shared_ptr<spdlog::logger> stats_logger()
{
    return setup_module_logger("app_stats_v3", "app_stats_v3.log");
}

std::string trimmed(std::string s)
{
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return s;
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string uppered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

double number_or_nan(const Cell& cell)
{
    if (cell.is_real())
        return cell.as_real();
    auto v = cell.to_number();
    return v ? *v : kNaN;
}

Cell label_cell(const Label& label)
{
    if (label.is_integer())
        return Cell(label.as_integer());
    if (label.is_real())
        return Cell(label.as_real());
    return Cell(label.as_text());
}

std::optional<double> label_number(const Label& label)
{
    if (auto v = label.as_number())
        return v;
    return dose::label_number(label.as_text());
}

// The value of a summary row: mean or sample SD of the finite and infinite
// numbers of the rows, NaN left out (NaN when nothing is left).
double group_mean(const std::vector<double>& values)
{
    double sum = 0;
    std::size_t n = 0;
    for (double v : values)
        if (!std::isnan(v)) {
            sum += v;
            ++n;
        }
    return n == 0 ? kNaN : sum / static_cast<double>(n);
}

double group_sd(const std::vector<double>& values)
{
    std::vector<double> used;
    for (double v : values)
        if (!std::isnan(v))
            used.push_back(v);
    if (used.size() < 2)
        return kNaN;
    double mean = group_mean(used);
    double ss = 0;
    for (double v : used)
        ss += (v - mean) * (v - mean);
    return std::sqrt(ss / static_cast<double>(used.size() - 1));
}

double rounded5(double v)
{
    return std::isfinite(v) ? text::round_half_even(v, 5) : v;
}

}  // namespace

bool is_control_dose_label(const std::string& label) { return dose::is_control_label(label); }

// ---------------------------------------------------------------- formatting

Table df_format_decimal(const Table& data, int float_decimal_places, const std::vector<std::string>& preserve_columns)
{
    const int decimals = std::max(0, float_decimal_places);
    Table out = data;
    for (std::size_t c = 0; c < out.column_count(); ++c) {
        const std::string name = out.column_label(c).text();
        if (std::find(preserve_columns.begin(), preserve_columns.end(), name) != preserve_columns.end())
            continue;
        const StorageType type = out.storage_type(c);
        const bool float_column = type == StorageType::Float64 || type == StorageType::Float32;
        std::vector<Cell> cells = out.cells(c);
        for (Cell& cell : cells) {
            if (cell.is_real())
                cell = Cell(text::format_fixed(cell.as_real(), decimals));
            else if (cell.is_missing() && float_column)
                cell = Cell("nan");
            else if (cell.is_integer())
                cell = Cell(std::to_string(cell.as_integer()));
            else if (cell.is_bool())
                cell = Cell(cell.as_bool() ? "True" : "False");
        }
        out.set_column_cells(c, std::move(cells));
    }
    return out;
}

// ---------------------------------------------------------------- Spearman-Karber

namespace {

constexpr std::size_t kSkDose = 0;
constexpr std::size_t kSkLogDose = 1;
constexpr std::size_t kSkExposed = 2;
constexpr std::size_t kSkResponding = 3;
constexpr std::size_t kSkProportion = 4;
constexpr std::size_t kSkSmoothedRp = 6;

// A row whose dose is 0 (or a control label the caller left in place) is a
// control group, not a dose of the test item.
bool sk_is_control_row(const Table& t, std::size_t row)
{
    const Cell& dose = t.at(row, kSkDose);
    if (auto v = dose.to_number())
        return *v == 0.0;
    return dose.is_text() && is_control_dose_label(dose.as_text());
}

// The treatment rows in table order: every row after the first that is no
// control group.
std::vector<std::size_t> sk_treatment_rows(const Table& t)
{
    std::vector<std::size_t> rows;
    for (std::size_t r = 1; r < t.row_count(); ++r)
        if (!sk_is_control_row(t, r))
            rows.push_back(r);
    return rows;
}

std::size_t sk_arp_column(const Table& t)
{
    auto pos = t.find_column("Smoothed ARP");
    if (!pos)
        throw std::out_of_range(
            "The Spearman-Karber table has no 'Smoothed ARP' column: the first row is not the control group "
            "(dose 0).");
    return *pos;
}

}  // namespace

Table insert_log10_proportion(Table data)
{
    if (data.column_count() < 3)
        throw std::out_of_range(
            "The Spearman-Karber table needs the columns Dose, No. Exposed and No. Responding.");
    std::vector<Cell> logs;
    logs.reserve(data.row_count());
    for (const Cell& dose : data.cells(kSkDose)) {
        // The dose label read as a number; a control label is text here.
        const std::optional<double> value = dose::label_number(dose::cell_label(dose));
        logs.push_back(value && *value >= 0 ? Cell(std::log10(*value)) : dose);
    }
    const StorageType log_type = table::infer_storage_type(logs);
    data.insert_column(kSkLogDose, "log10 Dose", std::move(logs), log_type);

    std::vector<Cell> proportions;
    proportions.reserve(data.row_count());
    for (std::size_t r = 0; r < data.row_count(); ++r)
        proportions.emplace_back(number_or_nan(data.at(r, kSkResponding)) / number_or_nan(data.at(r, kSkExposed)));
    data.insert_column(kSkProportion, "Proportion", std::move(proportions), StorageType::Float64);
    return data;
}

Table sk_cal_smp(Table data)
{
    const std::size_t n = data.row_count();
    const std::vector<double> p = data.numeric_column_nan(kSkProportion);

    std::vector<Cell> monotonic;
    monotonic.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0)
            monotonic.emplace_back(p[0] == 0.0);
        else
            monotonic.emplace_back(!std::isnan(p[i]) && !std::isnan(p[i - 1]) && p[i] - p[i - 1] >= 0);
    }

    // Pool adjacent violators: blocks of rows sharing one proportion, merged
    // with the block before while that one's is higher. A pooled proportion
    // is the total responding over the total exposed (each proportion
    // weighted by its group size; equal sizes give the plain mean). Without
    // a usable size for every row the rows weigh alike.
    const std::vector<double> sizes = data.numeric_column_nan(kSkExposed);
    bool sized = true;
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(p[i]) && !(std::isfinite(sizes[i]) && sizes[i] > 0))
            sized = false;
    struct Block {
        double sum;     // weighted proportions
        double weight;  // total weight
        std::size_t count;
        std::vector<std::size_t> rows;
        double mean() const { return sum / weight; }
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(p[i]))
            continue;
        const double w = sized ? sizes[i] : 1.0;
        blocks.push_back({p[i] * w, w, 1, {i}});
        while (blocks.size() > 1 && blocks[blocks.size() - 2].mean() > blocks.back().mean()) {
            Block last = std::move(blocks.back());
            blocks.pop_back();
            Block& prev = blocks.back();
            prev.sum += last.sum;
            prev.weight += last.weight;
            prev.count += last.count;
            prev.rows.insert(prev.rows.end(), last.rows.begin(), last.rows.end());
        }
    }
    std::vector<double> smoothed = p;
    for (const Block& b : blocks) {
        if (b.count == 1)
            continue;  // a row that needs no pooling keeps its exact proportion
        const double mean = b.mean();
        for (std::size_t r : b.rows)
            smoothed[r] = mean;
    }
    std::vector<Cell> smoothed_cells(smoothed.begin(), smoothed.end());
    data.append_column("Monotonic", std::move(monotonic), StorageType::Boolean);
    data.append_column("Smoothed RP", std::move(smoothed_cells), StorageType::Float64);
    return data;
}

Table sk_cal_samp(Table data)
{
    if (data.row_count() == 0)
        return data;
    const Cell& first_dose = data.at(0, kSkDose);
    auto dose0 = first_dose.to_number();
    if (!dose0 || *dose0 != 0.0)
        return data;
    const std::size_t rp_col = data.column_position("Smoothed RP");
    const std::vector<double> s = data.numeric_column_nan(rp_col);
    const double c = s[0];
    std::vector<Cell> arp;
    arp.reserve(s.size());
    for (double v : s)
        arp.emplace_back((v - c) / (1.0 - c));
    data.append_column("Smoothed ARP", std::move(arp), StorageType::Float64);
    return data;
}

Table sk_con_to_endpoint(Table data)
{
    const std::size_t arp_col = sk_arp_column(data);
    const std::vector<double> p = data.numeric_column_nan(arp_col);
    const std::vector<double> x = data.numeric_column_nan(kSkLogDose);
    const std::vector<std::size_t> doses = sk_treatment_rows(data);
    std::vector<double> contribution(data.row_count(), kNaN);
    for (std::size_t k = 1; k < doses.size(); ++k) {
        const std::size_t i = doses[k];
        const std::size_t j = doses[k - 1];
        contribution[i] = std::abs(p[i] - p[j]) * (x[i] + x[j]) / 2.0;
    }
    data.append_column("Con_to_Endpoint", std::vector<Cell>(contribution.begin(), contribution.end()),
                       StorageType::Float64);
    return data;
}

Table sk_con_to_var(Table data)
{
    const std::size_t arp_col = sk_arp_column(data);
    const std::vector<double> p = data.numeric_column_nan(arp_col);
    const std::vector<double> x = data.numeric_column_nan(kSkLogDose);
    const std::vector<double> n = data.numeric_column_nan(kSkExposed);
    const std::vector<std::size_t> doses = sk_treatment_rows(data);
    std::vector<double> contribution(data.row_count(), kNaN);
    for (std::size_t k = 1; k + 1 < doses.size(); ++k) {
        const std::size_t i = doses[k];
        const double span = x[doses[k - 1]] - x[doses[k + 1]];
        contribution[i] = p[i] * (1.0 - p[i]) * span * span / (4.0 * (n[i] - 1.0));
    }
    data.append_column("con_to_var", std::vector<Cell>(contribution.begin(), contribution.end()),
                       StorageType::Float64);
    return data;
}

SpearmanKarberEstimate sk_estimate(const Table& steps)
{
    SpearmanKarberEstimate est;
    auto fail = [&](const std::string& reason) {
        est.note = std::string(kSkEstimateNotCalculable) + reason;
        return est;
    };
    for (const char* name : {"Smoothed RP", "Smoothed ARP", "Con_to_Endpoint", "con_to_var"})
        if (!steps.has_column(name))
            return fail(std::string("the calculation table has no '") + name + "' column.");
    if (steps.row_count() == 0 || !sk_is_control_row(steps, 0))
        return fail("the first row is not the control group.");

    const double control_rp = number_or_nan(steps.at(0, steps.column_position("Smoothed RP")));
    if (!(control_rp < 1.0))
        return fail("the control group has no usable response below 100%.");

    const std::vector<std::size_t> doses = sk_treatment_rows(steps);
    if (doses.size() < 2)
        return fail("at least two treatment doses are needed.");

    const std::vector<double> p = steps.numeric_column_nan(steps.column_position("Smoothed ARP"));
    const std::vector<double> x = steps.numeric_column_nan(kSkLogDose);
    for (std::size_t r : doses) {
        const std::string dose = steps.at(r, kSkDose).display_text();
        if (!std::isfinite(x[r]))
            return fail("the dose " + dose + " is not a positive number.");
        if (!std::isfinite(p[r]))
            return fail("the dose " + dose + " has no usable response proportion.");
    }
    constexpr double tolerance = 1e-9;
    if (std::abs(p[doses.front()]) > tolerance)
        return fail("the lowest dose already shows a response above the control, so the response range "
                    "does not start at 0%.");
    if (std::abs(p[doses.back()] - 1.0) > tolerance)
        return fail("no dose reaches a complete (100%) response after adjustment for the control.");

    const std::vector<double> to_endpoint = steps.numeric_column_nan(steps.column_position("Con_to_Endpoint"));
    const std::vector<double> to_var = steps.numeric_column_nan(steps.column_position("con_to_var"));
    double m = 0;
    double v = 0;
    for (std::size_t r : doses) {
        if (!std::isnan(to_endpoint[r]))
            m += to_endpoint[r];
        if (!std::isnan(to_var[r]))
            v += to_var[r];
    }
    if (!std::isfinite(m))
        return fail("the sum of the contributions is not finite.");
    est.log10_endpoint = m;
    est.endpoint = std::pow(10.0, m);
    est.variance = v;
    if (!std::isfinite(v)) {
        est.note = std::string(kSkLimitsNotCalculable) +
                   "the variance is not finite (a dose group with a single organism).";
    } else if (v <= 0) {
        est.note = std::string(kSkLimitsNotCalculable) + "the variance sum is " + text::shortest_real(v) +
                   ", not positive.";
    } else {
        const double h = 2.0 * std::sqrt(v);
        est.lower = std::pow(10.0, m - h);
        est.upper = std::pow(10.0, m + h);
    }
    return est;
}

SpearmanKarberCalculation sk_calculate(const Table& dose_exposed_responding)
{
    SpearmanKarberCalculation calc;
    calc.steps = sk_con_to_var(sk_con_to_endpoint(
        sk_cal_samp(sk_cal_smp(insert_log10_proportion(dose_exposed_responding)))));
    calc.estimate = sk_estimate(calc.steps);
    return calc;
}

// ---------------------------------------------------------------- NOEC and LOEC

double noec_dose_number(const Cell& dose)
{
    return dose::DoseLabel::from_cell(dose).number().value_or(kTextDose);
}

namespace {

bool is_treatment_number(double dose)
{
    return dose > 0 && dose != kTextDose && std::isfinite(dose);
}

bool contains(const std::string& haystack, const char* needle)
{
    return haystack.find(needle) != std::string::npos;
}

// A tested dose label and a result's Dose cell name the same dose: the
// same text, or both read as the same number ("1" and 1.0).
bool same_dose(const Label& label, const Cell& dose)
{
    if (label.text() == dose.display_text())
        return true;
    auto a = label_number(label);
    auto b = dose.to_number();
    return a && b && *a == *b;
}

// The rows of `t` and their verdicts in dose order (stable), renumbered.
void sort_by_dose(Table& t, std::vector<Significance>& verdicts, std::size_t dose_col)
{
    std::vector<dose::DoseLabel> labels;
    for (std::size_t r = 0; r < t.row_count(); ++r)
        labels.push_back(dose::DoseLabel::from_cell(t.at(r, dose_col)));
    const std::vector<std::size_t> order = dose::dose_order(labels);
    t = t.take_rows(order);
    t.renumber_rows();
    std::vector<Significance> sorted;
    for (std::size_t i : order)
        sorted.push_back(verdicts[i]);
    verdicts = std::move(sorted);
}

NOEC_LOEC_Result determine(const Table& result_df, std::vector<Significance> verdicts, TestProblem problem,
                           const NoecDoseGroups& numeric_data, const std::string& analysis_type,
                           const std::optional<std::string>& report_context)
{
    // A result without any column (the post-hoc section of an omnibus test
    // that found no difference) has no rows: every tested dose is added.
    const Table base = result_df.column_count() == 0
                           ? Table::from_rows({"Control", "Dose", "P-value", "Result"}, {})
                           : result_df;
    for (const char* name : {"Dose", "Result"})
        if (!base.has_column(name))
            throw std::out_of_range(std::string("The test result has no '") + name +
                                    "' column, so the NOEC and LOEC cannot be determined.");
    if (result_df.column_count() == 0)
        verdicts.clear();

    // The control group and its mean.
    std::optional<std::size_t> control;
    for (std::size_t g = 0; g < numeric_data.size() && !control; ++g)
        if (is_control_dose_label(numeric_data[g].first.text()))
            control = g;
    if (!control && !numeric_data.empty())
        control = 0;
    double control_mean = kNaN;
    if (control)
        control_mean = group_mean(numeric_data[*control].second);

    const std::string type = lowered(analysis_type);
    const std::string context = lowered(report_context.value_or(""));
    const bool quantal = contains(type, "quantal") || contains(context, "quantal");
    const bool algae = !quantal && (contains(type, "algae") || contains(context, "algae"));

    Table t = base;
    const std::size_t dose_col = t.column_position("Dose");
    const std::size_t result_col = t.column_position("Result");
    const std::optional<std::size_t> control_col = t.find_column("Control");
    sort_by_dose(t, verdicts, dose_col);

    // A row for every tested dose the result lacks, when the test as a
    // whole ran (after an omnibus test that found no difference); a test
    // that could not run adds no verdict.
    const std::size_t original_rows = t.row_count();
    if (problem == TestProblem::None) {
        for (const auto& [label, values] : numeric_data) {
            if (is_control_dose_label(label.text()))
                continue;
            bool found = false;
            for (std::size_t r = 0; r < original_rows && !found; ++r)
                found = same_dose(label, t.at(r, dose_col));
            if (found)
                continue;
            std::vector<Cell> row(t.column_count());
            row[dose_col] = label_cell(label);
            row[result_col] = Cell(kNoSignificantDifference);
            if (control_col && control)
                row[*control_col] = label_cell(numeric_data[*control].first);
            t.append_row(std::move(row));
            verdicts.push_back(Significance::NotSignificant);
        }
    }
    sort_by_dose(t, verdicts, dose_col);

    bool violated = false;
    if (algae) {
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            const Cell& dose = t.at(r, dose_col);
            if (!(noec_dose_number(dose) > 0) || verdicts[r] != Significance::Significant)
                continue;
            const std::vector<double>* values = nullptr;
            for (const auto& [label, vals] : numeric_data)
                if (label.text() == dose.display_text()) {
                    values = &vals;
                    break;
                }
            if (!values || values->empty()) {
                const double number = noec_dose_number(dose);
                for (const auto& [label, vals] : numeric_data)
                    if (auto n = label_number(label); n && *n == number) {
                        values = &vals;
                        break;
                    }
            }
            double mean = kNaN;
            if (values && !values->empty() &&
                std::none_of(values->begin(), values->end(), [](double v) { return std::isnan(v); }))
                mean = group_mean(*values);
            if (!std::isnan(mean) && !std::isnan(control_mean) && mean > control_mean) {
                t.set(r, result_col, Cell(kNoSignificantDifference));
                verdicts[r] = Significance::NotSignificant;
                OST_LOG_INFO(stats_logger(),
                             "Algae Hormesis Correction: Overriding Dose '{}' to non-significant as growth > control.",
                             dose.display_text());
            }
        }
    } else if (!quantal) {
        std::vector<double> significant;
        std::vector<double> not_significant;
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            const double dose = noec_dose_number(t.at(r, dose_col));
            if (!is_treatment_number(dose))
                continue;
            if (verdicts[r] == Significance::Significant)
                significant.push_back(dose);
            if (verdicts[r] == Significance::NotSignificant)
                not_significant.push_back(dose);
        }
        if (!significant.empty() && !not_significant.empty() &&
            *std::max_element(not_significant.begin(), not_significant.end()) >
                *std::min_element(significant.begin(), significant.end())) {
            violated = true;
            OST_LOG_WARNING(stats_logger(), "Monotonicity violated in Continuous Data. Flag activated.");
        }
    }
    t.append_column("Monotonicity_Violated", std::vector<Cell>(t.row_count(), Cell(violated)),
                    StorageType::Boolean);
    return {std::move(t), violated, std::move(verdicts), problem};
}

}  // namespace

Significance verdict_of_result_text(const std::string& result)
{
    if (contains(result, "Significant difference"))
        return Significance::Significant;
    if (contains(result, "No significant difference"))
        return Significance::NotSignificant;
    return Significance::NotComputed;
}

NOEC_LOEC_Result determine_noec_loec(const Table& result_df, const NoecDoseGroups& numeric_data,
                                     const std::string& analysis_type,
                                     const std::optional<std::string>& report_context)
{
    std::vector<Significance> verdicts;
    if (auto rc = result_df.find_column("Result"))
        for (std::size_t r = 0; r < result_df.row_count(); ++r)
            verdicts.push_back(verdict_of_result_text(result_df.at(r, *rc).display_text()));
    return determine(result_df, std::move(verdicts), TestProblem::None, numeric_data, analysis_type, report_context);
}

NOEC_LOEC_Result determine_noec_loec(const ComparisonResult& result, const NoecDoseGroups& numeric_data,
                                     const std::string& analysis_type,
                                     const std::optional<std::string>& report_context)
{
    std::vector<Significance> verdicts;
    for (const DoseComparison& row : result.rows)
        verdicts.push_back(row.verdict);
    // The typed rows are the table rows; a table that lost its rows' typing
    // counts as failed rows.
    verdicts.resize(result.table.row_count(), Significance::NotComputed);
    return determine(result.table, std::move(verdicts), result.problem, numeric_data, analysis_type, report_context);
}

NoecLoecValues decide_noec_loec(const NOEC_LOEC_Result& determined)
{
    const NoecLoecValues not_calculable{kNoecNotCalculable, kLoecNotCalculable};
    const Table& t = determined.table;
    if (determined.monotonicity_violated || determined.problem != TestProblem::None || t.row_count() == 0)
        return not_calculable;
    const std::size_t dose_col = t.column_position("Dose");
    // A result built by hand without typed verdicts: the verdicts of its
    // Result texts, as the table form of determine_noec_loec reads them.
    std::vector<Significance> verdicts = determined.verdicts;
    if (verdicts.size() != t.row_count()) {
        const std::size_t result_col = t.column_position("Result");
        verdicts.clear();
        for (std::size_t r = 0; r < t.row_count(); ++r)
            verdicts.push_back(verdict_of_result_text(t.at(r, result_col).display_text()));
    }

    struct Dose {
        double number;
        std::string label;
    };
    std::vector<Dose> significant;
    std::vector<Dose> not_significant;
    std::size_t numeric_rows = 0;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const double number = noec_dose_number(t.at(r, dose_col));
        if (!is_treatment_number(number))
            continue;  // control rows and labels that are no concentration
        ++numeric_rows;
        const Dose dose{number, t.at(r, dose_col).display_text()};
        if (verdicts[r] == Significance::Significant)
            significant.push_back(dose);
        else if (verdicts[r] == Significance::NotSignificant)
            not_significant.push_back(dose);
    }
    // The label of a dose number is that of its first row.
    auto lowest = [](const std::vector<Dose>& v) {
        return *std::min_element(v.begin(), v.end(), [](const Dose& a, const Dose& b) { return a.number < b.number; });
    };
    auto highest_below = [&](double limit) -> std::optional<Dose> {
        std::optional<Dose> best;
        for (const Dose& d : not_significant)
            if (d.number < limit && (!best || d.number > best->number))
                best = d;
        return best;
    };

    if (numeric_rows == 0)
        return {"Not Applicable", "Not Observed"};
    if (significant.empty() && not_significant.empty())
        return not_calculable;  // no numeric dose has a verdict (every test failed)
    if (significant.empty()) {
        auto noec = highest_below(std::numeric_limits<double>::infinity());
        return {noec ? noec->label : "Not Applicable", "Not Observed"};
    }
    const Dose loec = lowest(significant);
    auto noec = highest_below(loec.number);
    return {noec ? noec->label : "< " + loec.label, loec.label};
}

// ---------------------------------------------------------------- algae

namespace {

struct FinalDay {
    std::size_t column;
    double days;
};

bool column_has_value(const Table& t, std::size_t column)
{
    for (const Cell& c : t.cells(column)) {
        if (c.is_missing() || (c.is_real() && std::isnan(c.as_real())))
            continue;
        if (c.is_text() && trimmed(c.as_text()).empty())
            continue;
        return true;
    }
    return false;
}

FinalDay final_day(const Table& data)
{
    // An empty 96-hour column is an unused template column, not a reading.
    if (auto pos = data.find_column("4-day"); pos && column_has_value(data, *pos))
        return {*pos, 4.0};
    if (auto pos = data.find_column("3-day"))
        return {*pos, 3.0};
    throw std::out_of_range("The algae data have no biomass column '3-day' or '4-day' (72 or 96 hours).");
}

std::size_t day0_column(const Table& data)
{
    auto pos = data.find_column("0-day");
    if (!pos)
        throw std::out_of_range("The algae data have no biomass column '0-day'.");
    return *pos;
}

bool is_day_column(const Label& label)
{
    const std::string name = label.text();
    return name == "0-day" || name == "1-day" || name == "2-day" || name == "3-day" || name == "4-day";
}

}  // namespace

std::vector<double> algae_growth_rate(const Table& data)
{
    const std::size_t start = day0_column(data);
    const FinalDay end = final_day(data);
    std::vector<double> rates(data.row_count());
    for (std::size_t r = 0; r < data.row_count(); ++r)
        rates[r] = (std::log(number_or_nan(data.at(r, end.column))) - std::log(number_or_nan(data.at(r, start)))) /
                   end.days;
    return rates;
}

std::vector<double> algae_yield(const Table& data)
{
    const std::size_t start = day0_column(data);
    const FinalDay end = final_day(data);
    std::vector<double> yields(data.row_count());
    for (std::size_t r = 0; r < data.row_count(); ++r)
        yields[r] = number_or_nan(data.at(r, end.column)) - number_or_nan(data.at(r, start));
    return yields;
}

Table calculate_growth_inhibition_yield(const Table& data, AlgaeMetric metric)
{
    if (data.column_count() < 2 || data.column_label(0).text() != "Dose")
        throw std::invalid_argument("The algae data must begin with the columns Dose and Replicate No.");
    const std::vector<double> values = metric == AlgaeMetric::GrowthRate ? algae_growth_rate(data) : algae_yield(data);
    const std::string metric_name = metric == AlgaeMetric::GrowthRate ? "Average Growth Rate" : "Yield";

    const std::size_t n = data.row_count();
    std::vector<bool> is_control(n);
    double control_sum = 0;
    std::size_t control_n = 0;
    bool any_control = false;
    for (std::size_t r = 0; r < n; ++r) {
        is_control[r] = is_control_dose_label(data.at(r, 0).display_text());
        if (!is_control[r])
            continue;
        any_control = true;
        if (!std::isnan(values[r])) {
            control_sum += values[r];
            ++control_n;
        }
    }
    table::GroupOptions group_options;
    group_options.keep_missing_keys = true;
    const std::vector<table::Group> groups = data.group_by(0, group_options);

    double control_mean = control_n ? control_sum / static_cast<double>(control_n) : kNaN;
    if (!any_control) {
        OST_LOG_WARNING(stats_logger(),
                        "Control group not identified for inhibition calculation. Using first group as baseline.");
        control_mean = kNaN;
        if (!groups.empty()) {
            std::vector<double> first;
            for (std::size_t r : groups.front().rows)
                first.push_back(values[r]);
            control_mean = group_mean(first);
        }
    }
    std::vector<double> inhibition(n);
    for (std::size_t r = 0; r < n; ++r) {
        if (is_control[r] || control_mean == 0.0)
            inhibition[r] = 0.0;
        else
            inhibition[r] = (control_mean - values[r]) / control_mean * 100.0;
    }

    // Columns of the display table: Dose, the second column, the further
    // non-day columns, the metric and the inhibition.
    std::vector<std::size_t> kept;
    for (std::size_t c = 1; c < data.column_count(); ++c)
        if (c == 1 || !is_day_column(data.column_label(c)))
            kept.push_back(c);
    std::vector<Label> labels{data.column_label(0)};
    for (std::size_t c : kept)
        labels.push_back(data.column_label(c));
    labels.emplace_back(metric_name);
    labels.emplace_back("Inhibition (%)");

    std::vector<std::vector<Cell>> rows;
    for (const table::Group& g : groups) {
        const std::size_t width = labels.size();
        std::vector<std::vector<double>> summary_values(width);
        for (std::size_t r : g.rows) {
            std::vector<Cell> row{data.at(r, 0)};
            for (std::size_t c : kept)
                row.push_back(data.at(r, c));
            row.emplace_back(values[r]);
            row.emplace_back(inhibition[r]);
            for (std::size_t k = 2; k < width; ++k)
                summary_values[k].push_back(number_or_nan(row[k]));
            rows.push_back(std::move(row));
        }
        for (const char* kind : {"Mean", "SD"}) {
            std::vector<Cell> row{Cell(""), Cell(kind)};
            for (std::size_t k = 2; k < width; ++k) {
                const double v = std::string(kind) == "Mean" ? group_mean(summary_values[k]) : group_sd(summary_values[k]);
                row.emplace_back(rounded5(v));
            }
            rows.push_back(std::move(row));
        }
    }
    return Table::from_rows(std::move(labels), rows);
}

Table cal_growth_inhibition(const Table& data)
{
    return calculate_growth_inhibition_yield(data, AlgaeMetric::GrowthRate);
}

Table cal_yield(const Table& data)
{
    return calculate_growth_inhibition_yield(data, AlgaeMetric::Yield);
}

namespace {

bool is_summary_text(const Cell& cell)
{
    const std::string s = lowered(trimmed(cell.display_text()));
    return s == "mean" || s == "sd" || s == "cv" || s == "n";
}


}  // namespace

std::optional<Table> algae_make_analysis_dataframe(const std::optional<Table>& raw_data,
                                                   const std::string& target_col_name)
{
    if (!raw_data) {
        OST_LOG_WARNING(general_logger(), "algae_make_analysis_dataframe received no data.");
        return std::nullopt;
    }
    try {
        Table t = *raw_data;
        if (!t.has_column("Dose"))
            t.row_labels_to_columns({"index"}, 0);

        std::vector<std::size_t> averages;
        for (std::size_t c = 0; c < t.column_count(); ++c) {
            const std::string name = t.column_label(c).text();
            if (name != target_col_name && uppered(name).find("AVERAGE") != std::string::npos)
                averages.push_back(c);
        }
        t.delete_columns(averages);

        // The dose column (never the replicate column).
        std::optional<std::size_t> dose_col = t.find_column("Dose");
        if (!dose_col)
            dose_col = t.find_column("index");

        std::optional<std::size_t> rep_col = t.find_column("Replicate No.");
        if (!rep_col) {
            for (std::size_t c = 0; c < t.column_count() && !rep_col; ++c) {
                if (dose_col && c == *dose_col)
                    continue;
                const auto& cells = t.cells(c);
                if (std::any_of(cells.begin(), cells.end(), is_summary_text))
                    rep_col = c;
            }
        }
        if (!rep_col)
            throw std::out_of_range("no replicate column ('Replicate No.' or a column of Mean/SD rows)");
        t.rename_column(*rep_col, "Replicate No.");
        t = t.select_rows([&](const Table& tt, std::size_t r) { return !is_summary_text(tt.at(r, *rep_col)); });

        if (!dose_col) {
            for (std::size_t c = 0; c < t.column_count() && !dose_col; ++c)
                if (c != *rep_col)
                    dose_col = c;
            if (!dose_col)
                throw std::out_of_range("no dose column");
        }
        t.rename_column(*dose_col, "Dose");

        std::optional<std::size_t> target = t.find_column(target_col_name);
        if (!target) {
            const std::string wanted = lowered(target_col_name);
            for (std::size_t c = 0; c < t.column_count() && !target; ++c)
                if (c != *dose_col && c != *rep_col && lowered(t.column_label(c).text()).find(wanted) != std::string::npos)
                    target = c;
            if (!target) {
                OST_LOG_WARNING(general_logger(), "Target column '{}' not found.", target_col_name);
                return std::nullopt;
            }
            t.rename_column(*target, target_col_name);
        }

        struct Row {
            std::string dose;
            dose::DoseLabel key;
            std::int64_t replicate;
            double value;
        };
        std::vector<Row> rows;
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            Row row;
            row.dose = trimmed(t.at(r, *dose_col).display_text());
            row.key = dose::DoseLabel(row.dose);
            auto rep = t.at(r, *rep_col).to_number();
            row.replicate = rep && std::isfinite(*rep) ? static_cast<std::int64_t>(*rep) : 0;
            auto v = t.at(r, *target).to_number();
            row.value = v ? rounded5(*v) : kNaN;
            rows.push_back(std::move(row));
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (dose_before(a.key, b.key))
                return true;
            if (dose_before(b.key, a.key))
                return false;
            return a.replicate < b.replicate;
        });
        table::Column dose{"Dose", {}, StorageType::General};
        table::Column replicate{"Replicate No.", {}, StorageType::Int64};
        table::Column value{Label(target_col_name), {}, StorageType::Float64};
        for (const Row& row : rows) {
            dose.cells.emplace_back(row.dose);
            replicate.cells.emplace_back(row.replicate);
            value.cells.emplace_back(row.value);
        }
        return Table::from_columns({std::move(dose), std::move(replicate), std::move(value)});
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Error in algae_make_analysis_dataframe: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace ostrivan::engine
