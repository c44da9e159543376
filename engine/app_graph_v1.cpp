#include "engine/app_graph_v1.h"

#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"
#include "platform/log/module_log.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

namespace ostrivan::engine {

namespace {

using table::Cell;
using table::Table;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The function-local static is set up on the first call, so the log module is not touched during
// program start-up and later calls share the one logger.
std::shared_ptr<spdlog::logger> graph_logger()
{
    static auto logger = setup_module_logger("app_graph_v1", "app_graph_v1.log");
    return logger;
}

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n\f\v";
    auto b = s.find_first_not_of(blanks);
    // A string of blanks only has no first character to keep; without this return, `substr` would
    // be called with `npos` and throw.
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

std::string label_of(const Cell& c) { return c.display_text(); }

// A measurement cell as a number: numbers (NaN excepted) and text that reads
// completely as a number. True/false is no measurement.
std::optional<double> measurement(const Cell& c)
{
    if (c.is_bool())
        return std::nullopt;
    return c.to_number();
}

// As measurement(), for the columns whose values are averaged for a figure:
// missing cells and blank text are gaps, any other text is an error (the
// figure would otherwise show a mean of fewer values than the table holds).
std::optional<double> strict_measurement(const Cell& c, const std::string& column)
{
    if (c.is_missing())
        return std::nullopt;
    if (c.is_real() && std::isnan(c.as_real()))
        return std::nullopt;
    if (c.is_text() && trimmed(c.as_text()).empty())
        return std::nullopt;
    // True/false values reach the throw below too, since `measurement` yields nothing for them and
    // they are neither missing nor blank.
    if (auto v = measurement(c))
        return v;
    throw std::invalid_argument("non-numeric value '" + c.display_text() + "' in column '" + column + "'");
}

// An empty list gives no mean rather than 0/0, so callers can tell "no data" from a mean of zero.
std::optional<double> mean_of(const std::vector<double>& v)
{
    if (v.empty())
        return std::nullopt;
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Divides by n - 1, so fewer than two values have no deviation. For 2, 4, 6 the mean is 4, the
// squares add up to 8, and the result is sqrt(8 / 2) = 2.
std::optional<double> sample_sd(const std::vector<double>& v)
{
    if (v.size() < 2)
        return std::nullopt;
    double m = *mean_of(v);
    double ss = 0;
    for (double x : v)
        ss += (x - m) * (x - m);
    return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

// A double overflows to infinity a little above exp(709), so the exponent is held within ±700. The
// result stays finite and above zero, which keeps quotients and products in `curve_value` from
// turning into infinity or NaN during extreme fits.
double clipped_exp(double u) { return std::exp(std::clamp(u, -700.0, 700.0)); }

// Names must match exactly, including case. Zero means an unknown model: `curve_value` answers it
// with NaN and `model_curve` with an exception. A new model needs an entry here and a branch in
// `curve_value`, where a name without its own branch falls through to the hormesis formula.
std::size_t parameter_count(const std::string& model)
{
    if (model == "Exponential" || model == "Linear")
        return 2;
    if (model == "Gompertz" || model == "Logistic" || model == "Log-Logistic" || model == "Weibull")
        return 3;
    if (model == "Logistic with Hormesis")
        return 6;
    return 0;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::size_t dose_column(const Table& data)
{
    auto pos = data.find_column("Dose");
    if (!pos)
        throw std::invalid_argument("Data must contain a 'Dose' column");
    return *pos;
}

}  // namespace

namespace graph {

// ---- bar chart -------------------------------------------------------------------

std::vector<BarGroup> bar_groups(const Table& data, const std::string& header)
{
    // Throws when the table has no Dose column, before the value column is looked up.
    std::size_t dose = dose_column(data);
    auto value_col = data.find_column(header);
    if (!value_col)
        throw std::invalid_argument("Column '" + header + "' not found");
    std::vector<BarGroup> out;
    for (const auto& g : data.group_by(dose)) {
        std::vector<double> values;
        for (std::size_t r : g.rows)
            if (auto v = strict_measurement(data.at(r, *value_col), header))
                values.push_back(*v);
        // A group without values is kept with an empty mean, so its dose still gets a place on the
        // axis. A group with a single value has a mean but no deviation.
        out.push_back({label_of(g.key), mean_of(values), sample_sd(values)});
    }
    return out;
}

// Finds axis limits that include zero, the bar ends and the error bars. One group with mean 10 and
// deviation 2 spans 0 to 12 and gives the range 0 to 12.6; mean -4 with deviation 1 gives -5.25 to
// 0.
ValueRange bar_value_range(const std::vector<BarGroup>& groups)
{
    double lo = 0, hi = 0;
    for (const auto& g : groups) {
        // A group without a mean counts as a bar of height zero, which matches how the figure
        // draws it and cannot widen the range.
        double m = g.mean.value_or(0.0);
        double e = g.sd.value_or(0.0);
        lo = std::min({lo, m, m - e});
        hi = std::max({hi, m, m + e});
    }
    double span = hi - lo;
    // No groups, or nothing but zeros, would give an axis of no height, so a unit range takes its
    // place.
    if (span <= 0)
        return {0.0, 1.0};
    // Zero holds the bars' end of the axis; only a side that data reach gets a margin.
    ValueRange r{lo, hi};
    if (lo < 0)
        r.lower = lo - 0.05 * span;
    if (hi > 0)
        r.upper = hi + 0.05 * span;
    return r;
}

// ---- dose-response plot ------------------------------------------------------------

bool is_control_label(const std::string& label) { return dose::is_control_label(label); }

// Takes the control's name from the first dose cell recognised as a control, so the axis shows the
// wording of the table. Without a Dose column or such a cell the label is "Control"; unlike
// `dose_column`, this lookup does not throw.
std::string control_axis_label(const Table& data)
{
    auto dose = data.find_column("Dose");
    if (dose)
        for (const auto& c : data.cells(*dose)) {
            if (c.is_missing())
                continue;
            std::string label = label_of(c);
            if (is_control_label(label))
                return label;
        }
    return "Control";
}

// Replicates are found by exclusion: a column whose header is not in the set counts as one,
// whatever it holds. A new summary or helper column must therefore be added to the set, or its
// numbers would be plotted as observations and enter the standard error in `interpolation_line`.
std::vector<std::size_t> replicate_columns(const Table& data)
{
    // Besides the summary columns, the dose-number and control-flag columns
    // of a prepared table are no replicates either.
    static const std::set<std::string> excluded = {"Dose", "Mean", "SD", "Dose_Sort", "Dose_Numeric", "Is_Control"};
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < data.column_count(); ++c)
        if (!excluded.count(data.column_label(c).text()))
            out.push_back(c);
    return out;
}

// Gives one point per numeric replicate cell, so 5 dose rows with 4 filled replicates make 20
// points. `dose` and `value` grow together and stay the same length. Cells that are not numbers
// are skipped here, not reported, unlike in the averaged columns of the bar chart.
Points observed_points(const Table& data)
{
    std::size_t dose_col = dose_column(data);
    auto reps = replicate_columns(data);
    Points p;
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        const Cell& d = data.at(r, dose_col);
        if (d.is_missing())
            continue;
        // Control groups sit at dose 0; a label that is no number gives no point.
        const std::optional<double> dose = dose::DoseLabel::from_cell(d).number();
        if (!dose)
            continue;
        for (std::size_t c : reps)
            if (auto v = measurement(data.at(r, c))) {
                p.dose.push_back(*dose);
                p.value.push_back(*v);
            }
    }
    return p;
}

// Returns -1 when there is no result, no chosen model, no record or no finite R².
// `dose_response_figure` relies on this: with a threshold above -1, reaching the threshold proves
// that the results and the record exist.
double best_r2(const ModelFitResults* results, const std::optional<std::string>& best_model)
{
    if (!results || !best_model)
        return -1.0;
    const ModelFitRecord* rec = results->find(*best_model);
    if (!rec || !rec->r2 || !std::isfinite(*rec->r2))
        return -1.0;
    return *rec->r2;
}

// Returns the distinct finite doses above zero in ascending order. `log_zero`, `model_curve` and
// `dose_axis` depend on that order when they take the first, second or last entry.
std::vector<double> positive_doses(const std::vector<double>& doses)
{
    std::vector<double> out;
    for (double d : doses)
        if (std::isfinite(d) && d > 0)
            out.push_back(d);
    std::sort(out.begin(), out.end());
    // `std::unique` drops adjacent duplicates only, so the sort has to come first.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Chooses where dose 0 is drawn on the log axis: one dose step below the lowest positive dose.
// Doses 1 and 10 have ratio 10, giving 0.1. A single dose of 5 assumes ratio 10, giving 0.5. With
// no positive dose the answer is 0.1.
double log_zero(const std::vector<double>& doses)
{
    auto pos = positive_doses(doses);
    if (pos.empty())
        return 0.1;
    double ratio = pos.size() > 1 ? pos[1] / pos[0] : 10.0;
    // Doses that lie close together would put the control almost on top of the lowest dose, so
    // half that dose is used instead: 10 and 10.5 have ratio 1.05 and give 5.
    return ratio > 1.1 ? pos[0] / ratio : pos[0] / 2.0;
}

// Evaluates a model at dose `x`. Too few parameters or an unknown name give NaN instead of an
// exception, and surplus parameters are ignored; `model_curve` checks the exact count beforehand.
// The order of `p` is fixed by the formulas, so fitted parameters and covariance must follow the
// same order.
double curve_value(const std::string& model, double x, const std::vector<double>& p)
{
    std::size_t k = parameter_count(model);
    if (k == 0 || p.size() < k)
        return kNaN;
    if (model == "Exponential")
        return p[0] * clipped_exp(-p[1] * x);
    if (model == "Gompertz")
        return p[0] * clipped_exp(-clipped_exp(-p[1] * (x - p[2])));
    if (model == "Logistic")
        return p[0] / (1.0 + clipped_exp(-p[1] * (x - p[2])));
    // The floors of 1e-9 keep dose 0 and a third parameter of zero or below out of the division
    // and the power. When `x` equals `p[2]` the quotient is 1, so the value is half of `p[0]`
    // whatever the slope.
    if (model == "Log-Logistic")
        return p[0] / (1.0 + std::pow(std::max(x, 1e-9) / std::max(p[2], 1e-9), p[1]));
    // The same floors keep both logarithms finite at dose 0. When `x` equals `p[2]` the inner
    // exponent is 0 and the value is `p[0]` times exp(-1), so 100 becomes about 36.8.
    if (model == "Weibull")
        return p[0] * clipped_exp(-clipped_exp(p[1] * (std::log(std::max(x, 1e-9)) - std::log(std::max(p[2], 1e-9)))));
    if (model == "Linear")
        return p[0] + p[1] * x;
    // Logistic with Hormesis: a, b, c, d, f, g
    return p[0] + (p[1] - p[0]) / (1.0 + clipped_exp(-p[2] * (x - p[3]))) + p[4] * x * clipped_exp(-p[5] * x);
}

// Samples the curve at dose 0 and at 200 doses from the lowest to the highest positive one, then
// adds a 95% band when the covariance allows it. An unknown model or a wrong parameter count
// throws; trouble with the band alone leaves the curve intact and is reported through
// `band_failure`. Doses come back unshifted, so the caller has to move dose 0 for a log axis.
ModelCurve model_curve(const std::string& model, const std::vector<double>& params,
                       const std::vector<double>& covariance, const std::vector<double>& doses, std::size_t n_points)
{
    const std::size_t k = parameter_count(model);
    if (k == 0)
        throw std::invalid_argument("Unknown model '" + model + "'");
    if (params.size() != k)
        throw std::invalid_argument("Model '" + model + "' needs " + std::to_string(k) + " parameters, got " +
                                    std::to_string(params.size()));
    ModelCurve out;
    auto pos = positive_doses(doses);
    // Without positive doses the curve runs from 1 to 10, which keeps the logarithms below
    // defined.
    double lo = pos.empty() ? 1.0 : pos.front();
    double hi = pos.empty() ? 10.0 : pos.back();
    const int steps = 200;
    out.dose.push_back(0.0);
    for (int i = 0; i < steps; ++i) {
        double t = static_cast<double>(i) / (steps - 1);
        // Steps are even in the logarithm and so evenly spread on the log axis: halfway between 1
        // and 100 lies 10, not 50.5.
        double x = std::exp(std::log(lo) + t * (std::log(hi) - std::log(lo)));
        // Taking a logarithm and its exponential can round, so both ends are set to the exact
        // doses and the curve neither stops short of the data nor runs past them.
        if (i == 0)
            x = lo;
        if (i == steps - 1)
            x = hi;
        out.dose.push_back(x);
    }
    for (double x : out.dose)
        out.value.push_back(curve_value(model, x, params));

    // An empty covariance, or one with a non-finite entry, means a curve without a band and
    // without a failure message. This test runs before the size check, so the message below
    // concerns finite entries of the wrong number.
    if (covariance.empty())
        return out;
    if (!std::all_of(covariance.begin(), covariance.end(), [](double v) { return std::isfinite(v); }))
        return out;

    if (covariance.size() != k * k) {
        out.band_failure = "covariance has " + std::to_string(covariance.size()) + " entries for " +
                           std::to_string(k) + " parameters";
        return out;
    }
    try {
        double largest = 0;
        for (double v : params)
            largest = std::max(largest, std::abs(v));
        // The step for the numerical derivatives grows with the largest parameter, since a fixed
        // tiny step would vanish in the rounding of large values. With a largest parameter of 100
        // it is about 1.5e-6; the floor of 1e-8 keeps it above zero when the parameters are all
        // zero.
        const double h = std::max(1e-8, std::sqrt(std::numeric_limits<double>::epsilon()) * largest);
        const bool guard_third = model == "Weibull" || model == "Log-Logistic" || model == "Logistic" ||
                                 model == "Gompertz";
        // The subtraction is done in double because unsigned counts would wrap when there are
        // fewer points than parameters. Student's t needs positive degrees of freedom, hence the
        // floor of 1. With 12 points and 3 parameters there are 9 degrees of freedom and `t` is
        // about 2.26.
        const double dof = std::max(1.0, static_cast<double>(n_points) - static_cast<double>(k));
        const double t = boost::math::quantile(boost::math::students_t(dof), 0.975);

        Band band;
        std::vector<double> g(k);
        for (std::size_t j = 0; j < out.dose.size(); ++j) {
            double x = out.dose[j];
            for (std::size_t i = 0; i < k; ++i) {
                // Fresh copies for each parameter make sure that only parameter `i` is shifted
                // while the others keep their fitted values.
                std::vector<double> up = params, down = params;
                up[i] += h;
                down[i] -= h;
                if (guard_third && i == 2)
                    down[i] = std::max(down[i], 1e-9);
                // Central difference: how strongly the curve at this dose reacts to parameter `i`.
                g[i] = (curve_value(model, x, up) - curve_value(model, x, down)) / (2 * h);
            }
            // Delta method: the variance of the curve is the gradient times the covariance times
            // the gradient. The covariance is read row by row as a k × k matrix, which is why its
            // size was checked against `k * k`.
            double var = 0;
            for (std::size_t a = 0; a < k; ++a)
                for (std::size_t b = 0; b < k; ++b)
                    var += g[a] * covariance[a * k + b] * g[b];
            // Rounding can push a tiny variance below zero, and its root would be NaN. The band
            // then closes onto the curve at this dose.
            if (!std::isfinite(var) || var <= 0)
                var = 0;
            double half = t * std::sqrt(var);
            band.lower.push_back(out.value[j] - half);
            band.upper.push_back(out.value[j] + half);
        }
        // The band is handed over once it is complete, so an exception in the loop cannot leave
        // half a band in the result.
        out.band = std::move(band);
    } catch (const std::exception& e) {
        out.band_failure = e.what();
    }
    return out;
}

// Makes a sequence non-increasing by replacing a rising neighbour pair with its average, pass
// after pass, until nothing rises. 100, 80, 90 becomes 100, 85, 85. An average can create a new
// rise further left, which needs another pass; the cap of 1000 passes ends sequences that only
// creep towards their limit.
std::vector<double> pairwise_smoothing(std::vector<double> s)
{
    for (int pass = 0; pass < 1000; ++pass) {
        bool changed = false;
        for (std::size_t i = 1; i < s.size(); ++i)
            if (s[i] > s[i - 1]) {
                double avg = (s[i] + s[i - 1]) / 2.0;
                s[i] = s[i - 1] = avg;
                changed = true;
            }
        if (!changed)
            break;
    }
    return s;
}

// Builds the fallback line for tables without a good enough model fit: one mean per dose, smoothed
// to run in one direction, with a band of constant width. Fewer than three usable doses give no
// line, and a table without a Mean column throws.
std::optional<InterpolationLine> interpolation_line(const Table& data, std::size_t n_points)
{
    std::size_t dose_col = dose_column(data);
    auto mean_col = data.find_column("Mean");
    if (!mean_col)
        throw std::invalid_argument("Data must contain a 'Mean' column");

    struct Entry {
        double dose;
        double mean;
    };
    std::vector<Entry> entries;
    for (const auto& g : data.group_by(dose_col)) {
        std::vector<double> means;
        for (std::size_t r : g.rows)
            if (auto v = measurement(data.at(r, *mean_col)))
                means.push_back(*v);
        // A group is dropped when it has no numeric mean or when its label is no number, so it
        // does not count towards the three doses required below.
        if (means.empty())
            continue;
        const std::optional<double> dose = dose::DoseLabel::from_cell(g.key).number();
        if (!dose)
            continue;
        entries.push_back({*dose, *mean_of(means)});
    }
    if (entries.size() < 3)
        return std::nullopt;
    // Table order is not relied upon, because both the smoothing and the first/last comparison
    // need ascending doses. The stable sort keeps groups with equal dose numbers in their given
    // order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.dose < b.dose; });

    InterpolationLine line;
    std::vector<double> work;
    for (const auto& e : entries) {
        line.dose.push_back(e.dose);
        work.push_back(e.mean);
    }
    // Means that start below 20 and end higher are treated as inhibition, which rises with dose.
    // The smoothing only produces falling sequences, so such values are mirrored at 100 before it
    // and mirrored back after it. 5, 30, 20, 80 becomes 95, 70, 80, 20, is smoothed to 95, 75, 75,
    // 20 and returns as 5, 25, 25, 80.
    line.inhibition_mode = work.front() < 20 && work.back() > work.front();
    if (line.inhibition_mode)
        for (double& v : work)
            v = 100.0 - v;
    work = pairwise_smoothing(std::move(work));
    if (line.inhibition_mode)
        for (double& v : work)
            v = 100.0 - v;
    line.value = work;

    // Standard error of the band from every replicate cell of the table.
    std::vector<double> cells;
    for (std::size_t c : replicate_columns(data))
        for (std::size_t r = 0; r < data.row_count(); ++r)
            if (auto v = measurement(data.at(r, c)))
                cells.push_back(*v);
    // The spread is taken over the replicate cells of the whole table together, not per dose. A
    // deviation of 8 with 16 points gives an error of 2 and a band of ±3.92. With fewer than two
    // numeric cells the error is NaN, and the figure then leaves the band out.
    if (n_points > 1)
        line.se = sample_sd(cells).value_or(kNaN) / std::sqrt(static_cast<double>(n_points));
    for (double v : line.value) {
        line.band.lower.push_back(v - 1.96 * line.se);
        line.band.upper.push_back(v + 1.96 * line.se);
    }
    return line;
}

// Drops a trailing ".0" so that a whole dose reads "10" on the axis; "0.5" stays as it is.
std::string dose_text(double dose)
{
    std::string s = text::shortest_real(dose);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.erase(s.size() - 2);
    return s;
}

// Puts the control label at `lz` and one tick at each distinct positive dose. `lz` must be the
// value used to place the points, or the label would not stand beneath them. More than eight
// positive doses turn the labels by 45 degrees so they do not run into each other.
DoseAxis dose_axis(const std::vector<double>& doses, double lz, const std::string& control_label)
{
    DoseAxis axis;
    axis.ticks.push_back({lz, qs(control_label)});
    auto pos = positive_doses(doses);
    if (pos.empty())
        return axis;
    for (double d : pos)
        axis.ticks.push_back({d, qs(dose_text(d))});
    axis.rotation = pos.size() > 8 ? 45.0 : 0.0;
    // The axis starts slightly left of the control so its points do not lie on the border. Without
    // positive doses the function has already returned and leaves the limit at its default.
    axis.lower = 0.9 * lz;
    return axis;
}

// ---- growth curves -------------------------------------------------------------------

std::vector<TimeColumn> time_columns(const Table& data)
{
    std::vector<TimeColumn> out;
    for (std::size_t c = 0; c < data.column_count(); ++c) {
        std::string name = data.column_label(c).text();
        if (name.find("-hour") == std::string::npos && name.find("-day") == std::string::npos)
            continue;
        // The text before the first hyphen has to be a whole number: "24-hour" gives 24, while a
        // header such as "late-hour" stops the chart with an error rather than silently losing a
        // column.
        auto time = text::parse_integer(name.substr(0, name.find('-')));
        if (!time)
            throw std::invalid_argument("time column '" + name + "' does not start with a whole number");
        out.push_back({c, *time, name});
    }
    // Columns may stand in any order in the table; sorting makes the line run forward in time.
    std::stable_sort(out.begin(), out.end(), [](const TimeColumn& a, const TimeColumn& b) { return a.time < b.time; });
    return out;
}

std::vector<GrowthGroup> growth_groups(const Table& data, const std::vector<TimeColumn>& times)
{
    std::size_t dose = dose_column(data);
    std::vector<GrowthGroup> out;
    for (const auto& g : data.group_by(dose)) {
        GrowthGroup group{label_of(g.key), {}};
        for (const auto& t : times) {
            std::vector<double> values;
            for (std::size_t r : g.rows)
                if (auto v = strict_measurement(data.at(r, t.column), t.name))
                    values.push_back(*v);
            // A time without values becomes NaN instead of being skipped, so `mean[i]` keeps
            // belonging to `times[i]`.
            group.mean.push_back(mean_of(values).value_or(kNaN));
        }
        out.push_back(std::move(group));
    }
    return out;
}

// Markers and line styles both repeat after ten entries and the growth lines are all black, so the
// eleventh dose looks like the first and is told apart only by its label.
plot::Marker growth_marker(std::size_t i)
{
    using M = plot::Marker;
    static const M cycle[10] = {M::Circle,       M::Square,   M::TriangleUp, M::Diamond,      M::TriangleDown,
                                M::Pentagon,     M::Star,     M::TriangleLeft, M::TriangleRight, M::Hexagon};
    return cycle[i % 10];
}

plot::LineStyle growth_line_style(std::size_t i)
{
    using L = plot::LineStyle;
    static const L cycle[10] = {L::Solid, L::Dashed, L::DashDot, L::Dotted, L::Solid,
                                L::Dashed, L::DashDot, L::Dotted, L::Solid, L::Dashed};
    return cycle[i % 10];
}

}  // namespace graph

// ---- figures ---------------------------------------------------------------------------

namespace {

// Shared page size of the three figures: 7 × 5 inches at 300 dpi, or 2100 × 1500 pixels.
plot::Figure base_figure()
{
    plot::Figure f;
    f.width_in = 7.0;
    f.height_in = 5.0;
    f.dpi = 300;
    return f;
}

// Dose 0 is drawn at `lz` on the log axis.
std::vector<double> placed(const std::vector<double>& doses, double lz)
{
    std::vector<double> out = doses;
    for (double& d : out)
        if (d == 0.0)
            d = lz;
    return out;
}

plot::Series band_series(const std::vector<double>& x, const graph::Band& band)
{
    plot::Series s;
    s.kind = plot::Series::Kind::Band;
    s.x = x;
    s.y = band.lower;
    s.y_high = band.upper;
    s.color = QColor(0, 0, 255);
    s.alpha = 0.2;
    s.label = "95% Confidence Intervals";
    return s;
}

// Tells whether a band has anything to draw. A band whose limits are NaN throughout, as from an
// undefined standard error, is left out together with its label.
bool any_finite_pair(const graph::Band& band)
{
    for (std::size_t i = 0; i < band.lower.size() && i < band.upper.size(); ++i)
        if (std::isfinite(band.lower[i]) && std::isfinite(band.upper[i]))
            return true;
    return false;
}

}  // namespace

plot::Figure Draw_Graph::bar_chart_figure(const table::Table& graph_data, const std::string& header,
                                          const std::string& unit, const std::string& y_label)
{
    auto groups = graph::bar_groups(graph_data, header);
    auto range = graph::bar_value_range(groups);

    plot::Figure f = base_figure();
    f.title = "Mean Response and Standard Deviation";
    // Without a unit the axis is "Dose", never "Dose ()".
    f.x.label = qs(unit.empty() ? std::string("Dose") : "Dose (" + unit + ")");
    f.y.label = qs(y_label.empty() ? header : y_label);
    f.x.tick_label_rotation = 45;
    f.x.grid = false;
    f.y.lower = range.lower;
    f.y.upper = range.upper;
    f.grid_style = plot::LineStyle::Dashed;
    f.grid_alpha = 0.7;

    plot::Series bars;
    bars.kind = plot::Series::Kind::Bars;
    bars.color = QColor(128, 128, 128);
    bars.edge_color = Qt::black;
    bars.line_width = 1.0;
    bars.cap_size = 5.0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Bars stand at 0, 1, 2 and so on rather than at their dose, and the tick carries the dose
        // label. Labels that are no numbers thus need no special treatment.
        bars.x.push_back(static_cast<double>(i));
        bars.y.push_back(groups[i].mean.value_or(0.0));
        bars.error.push_back(groups[i].sd.value_or(0.0));
        f.x.ticks.push_back({static_cast<double>(i), qs(groups[i].dose)});
        if (!groups[i].mean)
            // Standing on the axis line, so it stays readable when the axis starts at zero.
            f.texts.push_back({static_cast<double>(i), 0.95 * range.lower, "No Data", QColor(255, 0, 0), 8.0,
                               plot::TextAnchor::Bottom});
    }
    // Leaves 0.6 on either side of the outer bar centres: three groups at 0, 1, 2 give limits of
    // -0.6 and 2.6.
    f.x.lower = -0.6;
    f.x.upper = groups.empty() ? 0.6 : static_cast<double>(groups.size()) - 0.4;
    f.series.push_back(std::move(bars));
    return f;
}

// Chooses between two lines: the fitted model when its R² reaches the threshold, otherwise the
// smoothed interpolation. If that has fewer than three doses as well, the figure shows the
// observed points alone, without a title. A table without replicate columns gives no figure.
std::optional<plot::Figure> Draw_Graph::dose_response_figure(const table::Table& data, const ModelFitResults* results,
                                                             const std::optional<std::string>& best_model,
                                                             const std::string& unit_text, const std::string& y_label,
                                                             double r2_threshold)
{
    if (graph::replicate_columns(data).empty())
        return std::nullopt;
    const std::string control = graph::control_axis_label(data);
    const graph::Points points = graph::observed_points(data);
    const double r2 = graph::best_r2(results, best_model);
    // Worked out once from the observed doses and then used for curve, band, points and axis, so
    // they agree on where dose 0 lies.
    const double lz = graph::log_zero(points.dose);

    plot::Figure f = base_figure();
    std::vector<plot::Series> band, line;

    if (r2 >= r2_threshold) {
        // The record is known to exist here because `best_r2` returns -1 without one. The
        // threshold must therefore be greater than -1.
        const ModelFitRecord* rec = results->find(*best_model);
        auto curve = graph::model_curve(*best_model, rec->params, rec->covariance, points.dose, points.dose.size());
        // A failed band is logged and the plot goes on with the curve alone.
        if (!curve.band_failure.empty())
            OST_LOG_WARNING(graph_logger(), "Confidence interval calculation failed for {}: {}", *best_model,
                            curve.band_failure);
        std::vector<double> x = placed(curve.dose, lz);
        if (curve.band && any_finite_pair(*curve.band))
            band.push_back(band_series(x, *curve.band));
        plot::Series fit;
        fit.kind = plot::Series::Kind::Line;
        fit.x = x;
        fit.y = curve.value;
        fit.color = QColor(255, 0, 0);
        fit.line_width = 2.0;
        fit.label = "Fit";
        line.push_back(std::move(fit));
        f.title = qs(*best_model + " Model (R² = " + text::format_fixed(r2, 3) + ")");
    } else if (auto interp = graph::interpolation_line(data, points.dose.size())) {
        std::vector<double> x = placed(interp->dose, lz);
        if (any_finite_pair(interp->band))
            band.push_back(band_series(x, interp->band));
        plot::Series fit;
        fit.kind = plot::Series::Kind::Line;
        fit.x = x;
        fit.y = interp->value;
        fit.color = QColor(255, 0, 0);
        fit.line_width = 2.0;
        fit.marker = plot::Marker::Circle;
        fit.marker_size = 6.0;
        fit.label = "Fit";
        line.push_back(std::move(fit));
        f.title = "Linear Interpolation";
    }

    plot::Series observed;
    observed.kind = plot::Series::Kind::Scatter;
    observed.x = placed(points.dose, lz);
    observed.y = points.value;
    observed.color = Qt::black;
    observed.marker = plot::Marker::Circle;
    observed.marker_size = std::sqrt(40.0);  // an area of 40 square points
    observed.alpha = 0.7;
    observed.label = "Observed";

    // Band beneath the points, points beneath the line.
    for (auto& s : band)
        f.series.push_back(std::move(s));
    f.series.push_back(std::move(observed));
    for (auto& s : line)
        f.series.push_back(std::move(s));

    auto axis = graph::dose_axis(points.dose, lz, control);
    f.x.log = true;
    f.x.label = qs("Dose (" + unit_text + ")");
    f.x.label_pad = 15.0;
    f.x.ticks = axis.ticks;
    f.x.tick_label_rotation = axis.rotation;
    f.x.lower = axis.lower;
    f.y.label = qs(y_label);
    f.legend = plot::LegendPlace::Best;
    f.grid_style = plot::LineStyle::Dashed;
    f.grid_alpha = 0.5;
    return f;
}

std::optional<plot::Figure> Draw_Graph::growth_curve_figure(const table::Table& growth_curve_data,
                                                            const std::string& unit, const std::string& y_label)
{
    auto times = graph::time_columns(growth_curve_data);
    if (times.empty())
        return std::nullopt;
    auto groups = graph::growth_groups(growth_curve_data, times);

    plot::Figure f = base_figure();
    f.title = "Mean Biomass Growth Curve by Concentration";
    f.title_size = 10.0;
    f.title_bold = false;
    // The columns are sorted, so this is the earliest one, and its suffix names the unit for the
    // whole axis: "24-hour" gives "Time (hour)".
    const std::string& first = times.front().name;
    f.x.label = qs("Time (" + first.substr(first.find('-') + 1) + ")");
    f.x.label_size = 12.0;
    f.y.label = qs(y_label);
    f.y.label_size = 12.0;
    f.y.log = true;
    f.y.plain_log_labels = true;
    f.x.minor_grid = true;
    f.y.minor_grid = true;
    f.grid_style = plot::LineStyle::Dashed;
    f.grid_width = 0.5;
    f.legend = plot::LegendPlace::UpperLeft;
    f.legend_title = qs("Dose (" + unit + ")");

    for (std::size_t i = 0; i < groups.size(); ++i) {
        plot::Series s;
        s.kind = plot::Series::Kind::Line;
        // Each line gets the full list of times; gaps are NaN in `y`, so both vectors have the
        // same length.
        for (const auto& t : times)
            s.x.push_back(static_cast<double>(t.time));
        s.y = groups[i].mean;
        s.color = Qt::black;
        s.line_width = 1.5;
        s.marker = graph::growth_marker(i);
        s.marker_size = 6.0;
        s.line_style = graph::growth_line_style(i);
        s.label = qs(groups[i].dose);
        f.series.push_back(std::move(s));
    }
    return f;
}

// Exceptions from the table checks and from rendering are both caught, logged and returned as an
// empty result, so a faulty column costs the caller one chart and does not interrupt it.
std::optional<plot::Picture> Draw_Graph::multiple_hypothesis_endpoint_graph_picture(const table::Table& graph_data,
                                                                         const std::string& header,
                                                                         const std::string& unit,
                                                                         const std::string& y_label) const
{
    auto log = graph_logger();
    OST_LOG_INFO(log, "Generating Bar Plot for header: {}", header);
    try {
        auto png = plot::render_picture(bar_chart_figure(graph_data, header, unit, y_label));
        // An empty render result is turned into an exception so that it takes the same logged path
        // as other failures.
        if (!png)
            throw std::runtime_error("the figure could not be rendered");
        return png;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Failed to generate graph for '{}': {}", header, e.what());
        return std::nullopt;
    }
}

std::optional<plot::Picture> Draw_Graph::plot_nonlinear_model_picture(const std::optional<table::Table>& data,
                                                           const ModelFitResults* results,
                                                           const std::optional<std::string>& best_model,
                                                           const std::string& unit_text, const std::string& y_label,
                                                           double r2_threshold) const
{
    auto log = graph_logger();
    OST_LOG_INFO(log, "Plotting Nonlinear Model: {}", best_model.value_or("None"));
    // Absent data is a normal case and ends without an error entry; the same holds below when the
    // table has no replicate columns.
    if (!data)
        return std::nullopt;
    // Preparing the points, the curve and the line may throw to the caller:
    // those are faults of the table the report passed.
    auto figure = dose_response_figure(*data, results, best_model, unit_text, y_label, r2_threshold);
    if (!figure)
        return std::nullopt;
    try {
        auto png = plot::render_picture(*figure);
        if (!png)
            throw std::runtime_error("the figure could not be rendered");
        return png;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Failed to generate graph : {}", e.what());
        return std::nullopt;
    }
}

std::optional<plot::Picture> Draw_Graph::plot_algae_growth_curve_picture(const table::Table& growth_curve_data,
                                                              const std::string& unit,
                                                              const std::string& y_label) const
{
    auto log = graph_logger();
    OST_LOG_INFO(log, "Generating Algae Growth Curve plot (Mean only)...");
    try {
        auto figure = growth_curve_figure(growth_curve_data, unit, y_label);
        // Missing time columns are logged as a warning, whereas a malformed time header or a
        // non-numeric cell throws and is logged as an error. The caller receives an empty result
        // in either case.
        if (!figure) {
            OST_LOG_WARNING(log, "No time-series columns ('-hour', '-day') found for growth curve plot.");
            return std::nullopt;
        }
        auto png = plot::render_picture(*figure);
        if (!png)
            throw std::runtime_error("the figure could not be rendered");
        return png;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Failed to generate algae growth curve graph: {}", e.what());
        return std::nullopt;
    }
}

namespace {

// The PNG bytes of a picture; nothing when there is none or it cannot be encoded.
std::optional<QByteArray> png_of(const std::optional<plot::Picture>& picture)
{
    if (!picture)
        return std::nullopt;
    QByteArray png = picture->png();
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

}  // namespace

std::optional<QByteArray> Draw_Graph::multiple_hypothesis_endpoint_graph(const table::Table& graph_data,
                                                                         const std::string& header,
                                                                         const std::string& unit,
                                                                         const std::string& y_label) const
{
    return png_of(multiple_hypothesis_endpoint_graph_picture(graph_data, header, unit, y_label));
}

// Exceptions raised while the figure is being prepared pass through this method too, so callers
// must be ready for them; the other two PNG methods return nothing for a faulty table.
std::optional<QByteArray> Draw_Graph::plot_nonlinear_model(const std::optional<table::Table>& data,
                                                           const ModelFitResults* results,
                                                           const std::optional<std::string>& best_model,
                                                           const std::string& unit_text, const std::string& y_label,
                                                           double r2_threshold) const
{
    return png_of(plot_nonlinear_model_picture(data, results, best_model, unit_text, y_label, r2_threshold));
}

std::optional<QByteArray> Draw_Graph::plot_algae_growth_curve(const table::Table& growth_curve_data,
                                                              const std::string& unit,
                                                              const std::string& y_label) const
{
    return png_of(plot_algae_growth_curve_picture(growth_curve_data, unit, y_label));
}

}  // namespace ostrivan::engine
