#include "point/ma_angle_computations.h"

#include "engine/app_stats_v3_steps.h"
#include "platform/text/number_text.h"

#include <cmath>
#include <numbers>

namespace ostrivan::point {

using table::Cell;
using table::Table;

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
// 2 x 1.96^2 x 820.7: the variance of an angle (820.7 / n square degrees)
// over the three groups of an average, at the 95 % level.
constexpr double kGConstant = 6305.60224;

bool is_control(const std::string& label)
{
    if (engine::is_control_dose_label(label))
        return true;
    const auto v = dose_number(label);
    return v && *v == 0.0;
}

std::string dose_text(const QuantalGroup& g) { return "'" + g.dose + "'"; }

}  // namespace

MovingAngleResult moving_average_angle(const std::vector<QuantalGroup>& groups)
{
    MovingAngleResult out;
    for (const QuantalGroup& g : groups) {
        MovingAngleRow row;
        row.dose = g.dose;
        if (g.exposed && g.responding && *g.exposed > 0)
            row.proportion = *g.responding / *g.exposed;
        out.rows.push_back(row);
    }
    auto fail = [&](const std::string& reason) {
        out.note = "The Moving-Average Angle estimate cannot be calculated: " + reason;
        return out;
    };
    if (groups.empty())
        return fail("the analysis table holds no dose group.");
    if (!is_control(groups.front().dose))
        return fail("the first row (" + dose_text(groups.front()) + ") is not the control group.");
    const std::optional<double> control_n = groups.front().exposed;
    if (!control_n || !(*control_n > 0))
        return fail("the control group has no organisms exposed, so 0% and 100% responses get no angle.");

    const double theta0 = std::asin(std::sqrt(1.0 / (4.0 * *control_n))) * kDegrees;
    int above_45 = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& p = out.rows[i].proportion;
        if (!p)
            return fail("the dose " + dose_text(groups[i]) + " has no usable response proportion.");
        if (*p < 0 || *p > 1)
            return fail("the dose " + dose_text(groups[i]) + " has more organisms responding than exposed.");
        const double angle = *p == 0 ? theta0 : *p == 1 ? 90.0 - theta0 : std::asin(std::sqrt(*p)) * kDegrees;
        out.rows[i].angle = angle;
        if (angle > 45)
            ++above_45;
    }
    if (above_45 < 2) {
        out.note = std::string(kMaNotSuitable) + "\n" + kMaRetest;
        return out;
    }
    out.suitable = true;

    std::vector<std::size_t> treatments;
    for (std::size_t i = 1; i < groups.size(); ++i) {
        if (is_control(groups[i].dose))
            continue;  // a second control group is no dose of the test item
        const auto v = dose_number(groups[i].dose);
        if (!v || !(*v > 0))
            return fail("the dose " + dose_text(groups[i]) + " is not a positive number.");
        treatments.push_back(i);
    }
    if (treatments.size() < 3)
        return fail("a moving average of three needs at least three treatment doses.");

    // Averages at the middle group of every run of three treatment groups.
    std::optional<std::size_t> low_at;
    std::optional<std::size_t> high_at;
    for (std::size_t j = 1; j + 1 < treatments.size(); ++j) {
        const std::size_t i = treatments[j];
        const double avg =
            (*out.rows[treatments[j - 1]].angle + *out.rows[i].angle + *out.rows[treatments[j + 1]].angle) / 3.0;
        out.rows[i].average = avg;
        // On ties the averages nearest the crossing win: the last one at or
        // below 45 and the first one above it.
        if (avg <= 45 && (!low_at || avg >= *out.rows[*low_at].average - 1e-9))
            low_at = i;
        if (avg > 45 && (!high_at || avg < *out.rows[*high_at].average - 1e-9))
            high_at = i;
    }
    if (!low_at || !high_at)
        return fail(std::string("no pair of moving averages brackets 45 degrees (every average lies ") +
                    (low_at ? "at or below" : "above") +
                    " 45 degrees), so the 50% response lies outside the tested range.");

    const double lmaa = *out.rows[*low_at].average;
    const double umaa = *out.rows[*high_at].average;
    out.lmaa = lmaa;
    out.umaa = umaa;
    const double a = (45.0 - lmaa) / (umaa - lmaa);
    out.fraction = a;
    const double x_low = std::log10(*dose_number(groups[*low_at].dose));
    const double x_high = std::log10(*dose_number(groups[*high_at].dose));
    const double span = x_high - x_low;
    out.lc50 = std::pow(10.0, x_low + span * a);

    const std::optional<double> lowest_n = groups[treatments.front()].exposed;
    if (!lowest_n || !(*lowest_n > 0)) {
        out.note = "The 95% confidence limits are not calculable: the lowest dose has no organisms exposed.";
        return out;
    }
    const double g = kGConstant / (9.0 * *lowest_n * (umaa - lmaa) * (umaa - lmaa));
    out.g = g;
    if (g >= 1.0) {
        out.note = "The 95% confidence limits are not calculable: G is " + text::format_fixed(g, 5) +
                   " (1 or more), so the limits have no meaning.";
        return out;
    }
    const double ag = (a - g / 2.0) / (1.0 - g);
    const double half = std::sqrt(g) / (1.0 - g) * std::sqrt((a - 0.5) * (a - 0.5) + 1.25 * (1.0 - g));
    out.lcl = std::pow(10.0, x_low + span * (ag - half));
    out.ucl = std::pow(10.0, x_low + span * (ag + half));
    return out;
}

PrintedTable moving_average_summary_table(const Table& analysis)
{
    Table frame = log10_proportion_frame(analysis);
    const MovingAngleResult r = moving_average_angle(read_quantal_groups(analysis));
    std::vector<Cell> angles;
    std::vector<Cell> averages;
    for (const MovingAngleRow& row : r.rows) {
        angles.push_back(row.angle ? Cell(*row.angle) : Cell(std::nan("")));
        averages.push_back(row.average ? Cell(*row.average) : Cell(std::nan("")));
    }
    frame.append_column("Angle", std::move(angles), table::StorageType::Float64);
    frame.append_column("Average Angle", std::move(averages), table::StorageType::Float64);
    return printed_quantal_frame(frame);
}

FiftyPercentTable moving_average_table(const MovingAngleResult& result, const std::string& endpoint, bool word)
{
    FiftyPercentTable t;
    std::string note = word ? kMaWordLimitsNote : kMaPdfLimitsNote;
    if (result.lc50 && std::isfinite(*result.lc50)) {
        t.row = FiftyPercentTable::Row{endpoint_prefix(endpoint) + "50", estimate_text(result.lc50),
                                       estimate_text(result.lcl), estimate_text(result.ucl)};
        t.estimate = result.lc50, t.lcl = result.lcl, t.ucl = result.ucl;
        if (!result.note.empty())
            note += "\n" + result.note;
        if (t.row->lcl == "NC" || t.row->ucl == "NC")
            note += "\nNC: Not Calculable";
    } else if (!result.note.empty()) {
        note += "\n" + result.note;
    }
    t.note = note;
    return t;
}

std::string g_value_text(const MovingAngleResult& result)
{
    return "G = " + (result.g ? text::format_fixed(*result.g, 5) : std::string("NC")) + "*";
}

}  // namespace ostrivan::point
