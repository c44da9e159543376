#include "range/range_computations.h"

#include "platform/dose/dose_label.h"
#include "platform/fit/curve_fit.h"
#include "platform/log/module_log.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <tuple>

namespace ostrivan::range {

namespace {

// The computations log to the console only, as the report does.
std::shared_ptr<spdlog::logger> log() { return general_logger(); }

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string row_text(std::size_t row) { return std::to_string(row + 1); }

// Whole numbers as integers ("12"), others in their shortest form ("2.5").
std::string number_text(double v)
{
    if (text::is_whole(v) && std::abs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    return text::shortest_real(v);
}

std::string list_text(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", '" : "'") + items[i] + "'";
    return out + "]";
}

[[noreturn]] void fail(const std::string& title, const std::string& text)
{
    OST_LOG_ERROR(log(), "{}: {}", title, text);
    throw RangeDataError(title, text);
}

// ---- cells -------------------------------------------------------------------

enum class CellValue { Blank, Number, NotNumber };

// A missing cell, NaN and text of blanks only are blank.
CellValue read_cell(const Cell& cell, double& value)
{
    if (cell.is_missing())
        return CellValue::Blank;
    if (cell.is_text() && dose::trimmed(cell.as_text()).empty())
        return CellValue::Blank;
    if (cell.is_real() && std::isnan(cell.as_real()))
        return CellValue::Blank;
    const auto n = cell.to_number();
    if (!n)
        return CellValue::NotNumber;
    value = *n;
    return CellValue::Number;
}

std::optional<double> cell_number(const Cell& cell)
{
    double v = 0;
    return read_cell(cell, v) == CellValue::Number ? std::optional<double>(v) : std::nullopt;
}

// ---- columns of the analysis table -----------------------------------------------

bool is_standard(const std::string& name)
{
    return std::find(kStandardColumns.begin(), kStandardColumns.end(), name) != kStandardColumns.end();
}

std::vector<std::string> time_names_in_table_order(const Table& data)
{
    std::vector<std::string> out;
    for (const auto& l : data.column_labels()) {
        const std::string name = l.text();
        if (!is_standard(name) && is_time_column(name))
            out.push_back(name);
    }
    return out;
}

std::vector<std::string> other_names(const Table& data)
{
    std::vector<std::string> out;
    for (const auto& l : data.column_labels()) {
        const std::string name = l.text();
        if (!is_standard(name) && !is_time_column(name))
            out.push_back(name);
    }
    return out;
}

// ---- rows and dose groups --------------------------------------------------------

// Which rows take part and to which dose group each belongs.
struct RowGroups {
    std::vector<DoseGroup> groups;
    std::vector<std::optional<std::size_t>> group_of_row;  // nothing: a blank row
    int blank_rows = 0;
};

bool row_has_values(const Table& data, std::size_t row, const std::vector<std::string>& columns)
{
    double v = 0;
    for (const auto& c : columns)
        if (read_cell(data.at(row, c), v) != CellValue::Blank)
            return true;
    return false;
}

// Dose labels checked as validate_inputs does; rows without a label and
// without any observation are left out.
RowGroups group_rows(const Table& data, const std::vector<std::string>& observation_columns)
{
    RowGroups out;
    out.group_of_row.resize(data.row_count());
    std::optional<std::size_t> control_group;
    std::map<double, std::size_t> by_dose;
    std::vector<DoseGroup> groups;
    for (std::size_t row = 0; row < data.row_count(); ++row) {
        const std::string label = dose::cell_label(data.at(row, "Dose"));
        if (label.empty()) {
            if (row_has_values(data, row, observation_columns))
                fail("Data Error", "Row " + row_text(row) +
                                       " has data but no dose label.\nPlease enter the dose of every row that holds data.");
            ++out.blank_rows;
            continue;
        }
        const dose::DoseLabel d(label, dose::NumberRule::FirstNumber);
        if (!d.is_control() && !d.number())
            fail("Data Error", "The dose label '" + label + "' in row " + row_text(row) +
                                   " holds no number.\nA dose label must be a number (for example 10 or 10 mg/L) "
                                   "or a control label (for example Control).");
        if (!d.is_control() && *d.number() < 0)
            fail("Data Error", "The dose '" + label + "' in row " + row_text(row) + " is below 0.");
        std::size_t index = 0;
        if (d.is_control()) {
            if (!control_group) {
                control_group = groups.size();
                groups.push_back({label, 0.0, true, 0});
            }
            index = *control_group;
        } else {
            const double dose_value = *d.number();
            auto it = by_dose.find(dose_value);
            if (it == by_dose.end()) {
                it = by_dose.emplace(dose_value, groups.size()).first;
                groups.push_back({label, dose_value, false, 0});
            }
            index = it->second;
        }
        ++groups[index].rows;
        out.group_of_row[row] = index;
    }
    // Dose order: the control first, then the doses ascending.
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (groups[a].control != groups[b].control)
            return groups[a].control;
        return groups[a].dose < groups[b].dose;
    });
    std::vector<std::size_t> position(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        position[order[i]] = i;
        out.groups.push_back(groups[order[i]]);
    }
    for (auto& g : out.group_of_row)
        if (g)
            g = position[*g];
    return out;
}

// Mean per dose group of the rows' values (missing values skipped).
std::vector<std::optional<double>> group_means(const RowGroups& rg, const std::vector<std::optional<double>>& row_values)
{
    std::vector<double> sum(rg.groups.size(), 0.0);
    std::vector<int> count(rg.groups.size(), 0);
    for (std::size_t row = 0; row < row_values.size(); ++row)
        if (rg.group_of_row[row] && row_values[row]) {
            sum[*rg.group_of_row[row]] += *row_values[row];
            ++count[*rg.group_of_row[row]];
        }
    std::vector<std::optional<double>> out(rg.groups.size());
    for (std::size_t g = 0; g < out.size(); ++g)
        if (count[g] > 0)
            out[g] = sum[g] / count[g];
    return out;
}

// count / No. Exposed per row.
std::vector<std::optional<double>> count_proportions(const Table& data, const std::string& column)
{
    std::vector<std::optional<double>> out(data.row_count());
    for (std::size_t row = 0; row < data.row_count(); ++row) {
        const auto count = cell_number(data.at(row, column));
        const auto exposed = cell_number(data.at(row, "No. Exposed"));
        if (count && exposed)
            out[row] = *count / *exposed;
    }
    return out;
}

ResponseColumn make_response_column(const std::string& source, std::optional<double> hours,
                                    std::vector<std::optional<double>> values)
{
    ResponseColumn c;
    c.source = source;
    c.name = response_column_name(source);
    c.display = display_name(c.name);
    c.hours = hours;
    c.values = std::move(values);
    return c;
}

void require_values(const ResponseColumn& c)
{
    if (!c.max_response())
        fail("Data Error", "The column '" + c.source + "' holds no observations.\nPlease enter its data or leave it "
                                                      "out of the selected columns.");
}

void require_positive_dose(const ResponseTable& t)
{
    if (t.highest_dose() <= 0)
        fail("Data Error", "The data hold no dose above 0.\nPlease enter the test concentrations in the 'Dose' column.");
}

double mean_of(const std::vector<double>& v)
{
    if (v.empty())
        return 0.0;
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// ---- proposals ----------------------------------------------------------------

std::vector<double> series(double centre, double factor, int decimals)
{
    std::vector<double> out;
    for (int k = -2; k <= 2; ++k)
        out.push_back(round_concentration(centre * std::pow(factor, k), decimals));
    std::sort(out.begin(), out.end());
    return out;
}

void scale_series(std::vector<double>& v, double by, int decimals)
{
    for (double& c : v)
        c = round_concentration(c * by, decimals);
}

// Concentrations that rounding made equal, or 0, can never be a series.
void require_distinct(const std::vector<double>& v, int decimals)
{
    bool bad = false;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!(v[i] > 0) || (i > 0 && v[i] <= v[i - 1]))
            bad = true;
    if (!bad)
        return;
    std::string list;
    for (std::size_t i = 0; i < v.size(); ++i)
        list += (i ? ", " : "") + concentration_text(v[i], decimals);
    fail("Data Error", "The proposed concentrations (" + list +
                           ") do not differ from each other.\nPlease check the dose data and the maximum factor.");
}

// The limit test: the highest tested dose alone, factor 1.
Proposal as_limit_test(Proposal p, const ResponseTable& table, const RangeSettings& s, std::optional<double> highest)
{
    p.limit_test = true;
    p.factor = 1.0;
    p.concentrations = {table.highest_dose()};
    p.centre = table.highest_dose();
    p.highest_response = highest;
    p.limit_requested = s.limit_test_requested;
    p.low_response = !highest || *highest < 0.5;
    OST_LOG_INFO(log(), "Suggesting Limit Test (requested: {}, highest response: {}).", p.limit_requested,
                 highest ? *highest : 0.0);
    return p;
}

// The record's maximum factor, else `limit`, and never above `limit`.
void set_max_factor(Proposal& p, const RangeSettings& s, double limit, const char* test)
{
    p.max_factor = limit;
    if (!s.max_factor)
        return;
    p.max_factor_from_record = true;
    p.max_factor = *s.max_factor;
    if (p.max_factor > limit) {
        OST_LOG_INFO(log(), "Max Factor {} exceeds limit for {} Test. Adjusted to {}.", p.max_factor, test, limit);
        p.max_factor = limit;
        p.max_factor_capped = true;
    }
}

// The computed factor, or the maximum factor when it is 1 or less (the
// concentrations would not spread); then the series around the centre.
void lay_out_series(Proposal& p)
{
    p.factor = p.computed_factor;
    if (p.factor <= 1.0) {
        OST_LOG_INFO(log(), "Factor {} is not above 1. Using the maximum factor {}.", p.factor, p.max_factor);
        p.factor = p.max_factor;
        p.factor_raised_to_maximum = true;
    }
    p.unadjusted = series(p.centre, p.factor, p.decimals);
    p.concentrations = p.unadjusted;
}

// The manual highest concentration: the whole series is shifted down so
// that its top meets it.
void shift_to_manual_high(Proposal& p, const RangeSettings& s, const char* what)
{
    p.manual_high = s.manual_high_conc;
    if (!s.manual_high_conc || p.concentrations.empty())
        return;
    const double top = p.concentrations.back();
    if (top > *s.manual_high_conc) {
        scale_series(p.concentrations, *s.manual_high_conc / top, p.decimals);
        p.shifted_to_manual_high = true;
        OST_LOG_INFO(log(), "{} Test concentrations shifted down to comply with Manual High Conc: {}", what,
                     *s.manual_high_conc);
    }
}

}  // namespace

// ---- test type -------------------------------------------------------------------

const std::vector<std::string>& valid_test_titles()
{
    static const std::vector<std::string> t = {kAcuteToxicity, kChronicToxicity};
    return t;
}

std::optional<TestType> test_type_of(std::string_view title)
{
    const std::string t = dose::trimmed(title);
    if (t == kAcuteToxicity)
        return TestType::Acute;
    if (t == kChronicToxicity)
        return TestType::Chronic;
    return std::nullopt;
}

const std::string& test_title_of(TestType type) { return type == TestType::Acute ? kAcuteToxicity : kChronicToxicity; }

RangeDataError::RangeDataError(std::string title, const std::string& text)
    : std::runtime_error(text), problem_{std::move(title), text}
{
}

// ---- the record ----------------------------------------------------------------------

std::string record_text(const Table& study_info, const std::string& column)
{
    if (study_info.row_count() == 0 || !study_info.has_column(column))
        return {};
    return study_info.at(0, column).display_text();
}

std::optional<double> record_number(const Table& study_info, const std::string& column)
{
    if (study_info.row_count() == 0 || !study_info.has_column(column))
        return std::nullopt;
    return cell_number(study_info.at(0, column));
}

RangeSettings read_range_settings(const Table& study_info)
{
    if (study_info.row_count() == 0 || !study_info.has_column("test_title"))
        fail("Data Error", "No valid data found to determine test function.");
    RangeSettings s;
    s.test_title = record_text(study_info, "test_title");
    const auto type = test_type_of(s.test_title);
    if (!type)
        fail("Data Error", "Invalid test_title: " + s.test_title + ". Expected one of " + list_text(valid_test_titles()) + ".");
    s.test_type = *type;
    std::vector<std::string> needed = s.test_type == TestType::Acute
                                          ? std::vector<std::string>{"exposure", "max_factor"}
                                          : std::vector<std::string>{"add_endpoint_data", "noel", "max_factor"};
    std::vector<std::string> missing;
    for (const auto& c : needed)
        if (!study_info.has_column(c))
            missing.push_back(c);
    if (!missing.empty())
        fail("Data Error", "study_info missing required columns: " + list_text(missing));

    s.exposure = dose::trimmed(record_text(study_info, "exposure"));
    if (study_info.has_column("endpoint"))
        s.endpoint = dose::trimmed(record_text(study_info, "endpoint"));
    s.unit = record_text(study_info, "conc");
    s.max_factor_text = record_text(study_info, "max_factor");
    s.max_factor = record_number(study_info, "max_factor");
    s.add_endpoint_data = record_number(study_info, "add_endpoint_data");
    s.noel = record_number(study_info, "noel");
    s.manual_high_conc = record_number(study_info, "manual_high_conc");
    const auto limit = record_number(study_info, "is_limit_test");
    s.limit_test_requested = limit && *limit == 1.0;

    if (s.max_factor && *s.max_factor <= 1.0)
        fail("Data Error", "The maximum factor " + number_text(*s.max_factor) +
                               " is not above 1.\nConcentrations one factor apart would not differ.");
    if (s.manual_high_conc && *s.manual_high_conc <= 0)
        fail("Data Error", "The proposed highest dose " + number_text(*s.manual_high_conc) + " is not above 0.");
    if (s.add_endpoint_data && *s.add_endpoint_data <= 0)
        fail("Data Error", "The additional endpoint value " + number_text(*s.add_endpoint_data) + " is not above 0.");
    if (s.noel && *s.noel < 0)
        fail("Data Error", "The NOEL " + number_text(*s.noel) + " is below 0.");
    return s;
}

// ---- names and times ---------------------------------------------------------------

bool is_time_column(std::string_view name)
{
    const std::string l = lowered(name);
    return l.find("hour") != std::string::npos || l.find("day") != std::string::npos;
}

std::optional<double> time_in_hours(std::string_view name)
{
    const std::string l = lowered(name);
    const bool hours = l.find("hour") != std::string::npos;
    const bool days = l.find("day") != std::string::npos;
    if (!hours && !days)
        return std::nullopt;
    const auto n = dose::label_number(name, dose::NumberRule::FirstNumber);
    if (!n)
        return std::nullopt;
    return hours ? *n : *n * 24.0;
}

std::vector<TimeColumn> ordered_time_columns(const Table& data)
{
    std::vector<TimeColumn> out;
    for (const auto& name : time_names_in_table_order(data)) {
        const auto h = time_in_hours(name);
        if (!h)
            fail("Data Error", "The observation column '" + name +
                                   "' names no time.\nName time columns with their time, for example 24-hours or Day-3.");
        if (*h < 0)
            fail("Data Error", "The observation column '" + name + "' names a time below 0.");
        for (const auto& t : out)
            if (t.hours == *h)
                fail("Data Error", "The observation columns '" + t.name + "' and '" + name +
                                       "' name the same time (" + number_text(*h) + " hours).\nPlease keep one of them.");
        out.push_back({name, *h});
    }
    std::stable_sort(out.begin(), out.end(), [](const TimeColumn& a, const TimeColumn& b) { return a.hours < b.hours; });
    return out;
}

std::string response_column_name(const std::string& column) { return column + "_response"; }

std::string display_name(const std::string& response_column)
{
    std::string s = response_column;
    const std::string suffix = "_response";
    if (auto pos = s.find(suffix); pos != std::string::npos)
        s.erase(pos, suffix.size());
    for (std::size_t pos = s.find("hour"); pos != std::string::npos; pos = s.find("hour", pos + 4))
        s.replace(pos, 4, "Hour");
    return s;
}

// ---- response table -----------------------------------------------------------------

std::optional<double> ResponseColumn::max_response() const
{
    std::optional<double> m;
    for (const auto& v : values)
        if (v && (!m || *v > *m))
            m = v;
    return m;
}

const ResponseColumn* ResponseTable::find(const std::string& response_column) const
{
    for (const auto& c : columns)
        if (c.name == response_column)
            return &c;
    return nullptr;
}

double ResponseTable::highest_dose() const
{
    double m = 0;
    for (const auto& g : groups)
        m = std::max(m, g.dose);
    return m;
}

void validate_inputs(const Table& study_info, const Table& data)
{
    if (!study_info.has_column("test_title"))
        fail("Validation Error", "study_info missing required columns: ['test_title']");
    for (const auto& c : kStandardColumns)
        if (!data.has_column(c))
            fail("Validation Error", "data_table missing required columns: " + list_text(kStandardColumns));

    std::vector<std::optional<double>> exposed(data.row_count());
    for (std::size_t row = 0; row < data.row_count(); ++row) {
        double v = 0;
        const CellValue kind = read_cell(data.at(row, "No. Exposed"), v);
        if (kind == CellValue::NotNumber)
            fail("Validation Error", "Non-numeric data in column: No. Exposed");
        if (kind == CellValue::Number) {
            if (v <= 0)
                fail("Validation Error", "Values in 'No. Exposed' must be greater than 0.");
            exposed[row] = v;
        }
    }
    const auto times = time_names_in_table_order(data);
    const auto others = other_names(data);
    std::vector<std::string> observed = times;
    observed.insert(observed.end(), others.begin(), others.end());
    for (const auto& c : observed) {
        double v = 0;
        for (std::size_t row = 0; row < data.row_count(); ++row)
            if (read_cell(data.at(row, c), v) == CellValue::NotNumber)
                fail("Validation Error", "Non-numeric data in column: " + c);
    }
    const RowGroups rg = group_rows(data, observed);
    for (const auto& c : times)
        for (std::size_t row = 0; row < data.row_count(); ++row) {
            const auto count = cell_number(data.at(row, c));
            if (!count || !rg.group_of_row[row])
                continue;
            if (*count < 0)
                fail("Data Error", "The count " + number_text(*count) + " in column '" + c + "', row " + row_text(row) +
                                       ", is below 0.");
            if (exposed[row] && *count > *exposed[row])
                fail("Data Error", "The count " + number_text(*count) + " in column '" + c + "', row " + row_text(row) +
                                       ", is above the " + number_text(*exposed[row]) +
                                       " organisms exposed ('No. Exposed').");
        }
}

namespace {

// What both response tables begin with: the checks, the time columns by
// time, the other columns and the dose groups.
struct ResponseStart {
    std::vector<TimeColumn> times;
    std::vector<std::string> others;
    RowGroups rows;
    ResponseTable table;  // the groups, no columns yet
};

ResponseStart start_responses(const Table& study_info, const Table& data, const std::string& no_time_message)
{
    validate_inputs(study_info, data);
    if (time_names_in_table_order(data).empty())
        fail("Data Error", no_time_message);
    ResponseStart s;
    s.times = ordered_time_columns(data);
    s.others = other_names(data);
    std::vector<std::string> observed;
    for (const auto& t : s.times)
        observed.push_back(t.name);
    observed.insert(observed.end(), s.others.begin(), s.others.end());
    s.rows = group_rows(data, observed);
    s.table.groups = s.rows.groups;
    s.table.blank_rows_ignored = s.rows.blank_rows;
    for (const auto& g : s.table.groups)
        s.table.replicates_averaged = s.table.replicates_averaged || g.rows > 1;
    return s;
}

ResponseColumn time_response(const Table& data, const RowGroups& rows, const TimeColumn& t)
{
    return make_response_column(t.name, t.hours, group_means(rows, count_proportions(data, t.name)));
}

}  // namespace

ResponseTable cal_acute_response(const Table& study_info, const Table& data)
{
    ResponseStart s = start_responses(
        study_info, data, "No time-based columns found. Expected columns containing 'hour', 'hours', 'day', or 'days'.");
    ResponseTable& out = s.table;
    // The start of the exposure tells nothing about its effect.
    for (const auto& t : s.times)
        if (t.hours > 0)
            out.columns.push_back(time_response(data, s.rows, t));
    if (out.columns.empty())
        fail("Data Error", "No valid response columns generated.");
    for (const auto& c : out.columns)
        require_values(c);
    require_positive_dose(out);
    return out;
}

ResponseTable cal_chronic_response(const Table& study_info, const Table& data)
{
    ResponseStart s =
        start_responses(study_info, data, "No time-based columns found. Expected columns containing 'hour' or 'day'.");
    ResponseTable& out = s.table;
    const RowGroups& rg = s.rows;
    const auto& others = s.others;
    for (const auto& t : s.times)
        out.columns.push_back(time_response(data, rg, t));

    const bool has_control = std::any_of(out.groups.begin(), out.groups.end(), [](const DoseGroup& g) { return g.control; });
    if (!others.empty() && !has_control)
        fail("Data Error", "Please enter Control data.");
    for (const auto& c : others) {
        // The reference is the mean of the control replicates.
        double sum = 0;
        int n = 0;
        for (std::size_t row = 0; row < data.row_count(); ++row) {
            const auto g = rg.group_of_row[row];
            const auto v = cell_number(data.at(row, c));
            if (g && out.groups[*g].control && v) {
                sum += *v;
                ++n;
            }
        }
        if (n == 0)
            fail("Data Error", "Please enter Control data.\nThe column '" + c + "' holds no control value.");
        ControlReference ref{c, sum / n, n, sum / n == 0.0};
        std::vector<std::optional<double>> rows(data.row_count());
        for (std::size_t row = 0; row < data.row_count(); ++row) {
            const auto v = cell_number(data.at(row, c));
            if (!v)
                continue;
            rows[row] = ref.zero ? 0.0 : std::max(0.0, (ref.reference - *v) / ref.reference);
        }
        out.references.push_back(ref);
        out.columns.push_back(make_response_column(c, std::nullopt, group_means(rg, rows)));
    }
    for (const auto& c : out.columns)
        require_values(c);
    require_positive_dose(out);
    return out;
}

// ---- model and fit -------------------------------------------------------------------

double logistic_model(double dose, const LogisticParams& p)
{
    if (!(dose > 0))
        return p.bottom;
    return p.bottom + (p.top - p.bottom) / (1.0 + std::pow(p.lc50 / dose, p.hill_slope));
}

std::vector<double> logistic_model(const std::vector<double>& doses, const LogisticParams& p)
{
    std::vector<double> out;
    out.reserve(doses.size());
    for (double d : doses)
        out.push_back(logistic_model(d, p));
    return out;
}

std::vector<double> log_spaced(double from, double to, int count)
{
    std::vector<double> out;
    if (count <= 0 || !(from > 0) || !(to > 0))
        return out;
    if (count == 1)
        return {from};
    const double a = std::log10(from), b = std::log10(to);
    for (int i = 0; i < count; ++i)
        out.push_back(std::pow(10.0, a + (b - a) * i / (count - 1)));
    return out;
}

std::vector<DosePoint> all_points(const ResponseTable& table, const ResponseColumn& column)
{
    std::vector<DosePoint> out;
    for (std::size_t g = 0; g < table.groups.size(); ++g)
        if (column.values[g])
            out.push_back({table.groups[g].dose, *column.values[g]});
    return out;
}

std::vector<DosePoint> fit_pairs(const ResponseTable& table, const ResponseColumn& column)
{
    std::vector<DosePoint> out;
    for (const auto& p : all_points(table, column))
        if (p.response >= 0.0 && p.response <= 1.0)
            out.push_back(p);
    return out;
}

StartValue lc50_start_value(const ResponseTable& table, const ResponseColumn& column, double fallback)
{
    StartValue s;
    bool has_positive = false;
    for (const auto& p : all_points(table, column)) {
        if (!(p.dose > 0))
            continue;
        has_positive = true;
        if (p.response <= 0 && (!s.no_effect_dose || p.dose > *s.no_effect_dose))
            s.no_effect_dose = p.dose;
        if (p.response >= 1 && (!s.full_effect_dose || p.dose < *s.full_effect_dose))
            s.full_effect_dose = p.dose;
    }
    if (s.no_effect_dose && s.full_effect_dose) {
        s.value = std::sqrt(*s.no_effect_dose * *s.full_effect_dose);
        s.source = StartSource::Bracket;
        return s;
    }
    if (!has_positive || !(fallback > 0))
        fail("Data Error", "The column '" + column.source + "' holds no response at a dose above 0.");
    s.value = fallback;
    s.source = StartSource::Fallback;
    return s;
}

FitResult standard_fit(const std::vector<DosePoint>& pairs, double start_lc50)
{
    FitResult r;
    if (pairs.size() < 4) {
        r.failure = "fewer data points (" + std::to_string(pairs.size()) + ") than parameters (4)";
        return r;
    }
    std::vector<double> x, y;
    double lo = 0, hi = 0;
    bool any_positive = false;
    for (const auto& p : pairs) {
        x.push_back(p.dose);
        y.push_back(p.response);
        if (p.dose > 0) {
            lo = any_positive ? std::min(lo, p.dose) : p.dose;
            any_positive = true;
        }
        hi = std::max(hi, p.dose);
    }
    if (!any_positive) {
        r.failure = "no data point at a dose above 0";
        return r;
    }
    const std::vector<double> lower = {0.0, 0.9, lo / 10.0, 0.5};
    const std::vector<double> upper = {0.1, 1.0, hi * 10.0, 5.0};
    if (!(start_lc50 >= lower[2] && start_lc50 <= upper[2])) {
        r.failure = "the start value " + number_text(start_lc50) + " lies outside the bounds of the LC50 (" +
                    number_text(lower[2]) + " to " + number_text(upper[2]) + ")";
        return r;
    }
    const auto model = [](double dose, std::span<const double> p) {
        return logistic_model(dose, LogisticParams{p[0], p[1], p[2], p[3]});
    };
    const fit::CurveFitResult f = fit::curve_fit(model, x, y, {0.0, 1.0, start_lc50, 1.0}, lower, upper);
    r.evaluations = f.evaluations;
    if (!f.ok) {
        r.failure = f.message;
        return r;
    }
    r.converged = true;
    r.params = {f.params[0], f.params[1], f.params[2], f.params[3]};
    return r;
}

// ---- fits per column ----------------------------------------------------------------

namespace {

double mean_group_dose(const ResponseTable& t)
{
    std::vector<double> d;
    for (const auto& g : t.groups)
        d.push_back(g.dose);
    return mean_of(d);
}

// The dose range of a curve over points: from the lowest dose above 0 to
// the highest dose (0.001 for a range without a dose above 0; 0, 0 without
// points). A control at dose 0 does not pull the curve down to 0.001: the
// curve would reach decades below the lowest tested dose.
std::pair<double, double> curve_range(const std::vector<DosePoint>& points)
{
    if (points.empty())
        return {0.0, 0.0};
    std::optional<double> lo;
    double hi = points.front().dose;
    for (const auto& p : points) {
        if (p.dose > 0 && (!lo || p.dose < *lo))
            lo = p.dose;
        hi = std::max(hi, p.dose);
    }
    return {lo.value_or(0.001), hi};
}

ColumnFit column_fit_frame(const ResponseTable& table, const ResponseColumn& column, int index,
                           const std::string& endpoint)
{
    ColumnFit f;
    f.response_col = column.name;
    f.display_col = column.display;
    f.key = column.display + "_" + endpoint + "50";
    f.colour_index = index;
    f.pairs = fit_pairs(table, column);
    f.max_response = column.max_response();
    std::tie(f.curve_from, f.curve_to) = curve_range(f.pairs);
    return f;
}

}  // namespace

TrendJudgement judge_lc50_trend(std::vector<TimedEstimate> estimates, bool identical_responses)
{
    TrendJudgement tr;
    tr.estimates = std::move(estimates);
    if (tr.estimates.size() < 2)
        return tr;
    std::stable_sort(tr.estimates.begin(), tr.estimates.end(),
                     [](const TimedEstimate& a, const TimedEstimate& b) { return a.hours < b.hours; });
    std::vector<double> e;
    for (const auto& t : tr.estimates)
        e.push_back(t.estimate);
    tr.mean = mean_of(e);
    tr.strictly_decreasing = true;
    for (std::size_t i = 0; i + 1 < e.size(); ++i)
        tr.strictly_decreasing = tr.strictly_decreasing && e[i] > e[i + 1];
    tr.within_ten_percent =
        std::all_of(e.begin(), e.end(), [&](double v) { return std::abs(v - tr.mean) < 0.1 * tr.mean; });
    if (identical_responses) {
        tr.basis = TrendBasis::IdenticalResponses;
        tr.constant = true;
        tr.decreasing = false;
    } else {
        tr.basis = TrendBasis::Estimates;
        tr.constant = tr.within_ten_percent;
        tr.decreasing = tr.strictly_decreasing && !tr.constant;
    }
    return tr;
}

AcuteFits acute_dose_response_fits(const ResponseTable& table, const std::string& endpoint)
{
    AcuteFits out;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ResponseColumn& column = table.columns[i];
        ColumnFit f = column_fit_frame(table, column, static_cast<int>(i), endpoint);
        if (column.hours && *column.hours == 24.0) {
            out.column_24h = column.name;
            out.max_response_24h = f.max_response;
            out.conditions.is_24h_response_one = f.max_response && *f.max_response >= 1.0;
            OST_LOG_INFO(log(), "24-hour response check for {}: is_24h_response_one={}, max response={}", column.name,
                         out.conditions.is_24h_response_one, f.max_response ? *f.max_response : 0.0);
        }
        if (!f.max_response || *f.max_response < 0.5) {
            f.skipped = SkipReason::LowResponse;
            OST_LOG_INFO(log(), "Skipping plot for {} due to low response (< 50%).", column.name);
            out.columns.push_back(std::move(f));
            continue;
        }
        f.start = lc50_start_value(table, column, mean_group_dose(table));
        f.fit_attempted = true;
        f.fit = standard_fit(f.pairs, f.start.value);
        if (f.fit.converged) {
            f.estimate = f.fit.params.lc50;
            f.estimate_from_fit = true;
            f.curve = CurveKind::Fitted;
            f.curve_params = f.fit.params;
        } else {
            OST_LOG_WARNING(log(), "Curve fitting failed for {}: {}. Using initial LC50.", column.name, f.fit.failure);
            f.estimate = f.start.value;
            f.curve = CurveKind::Assumed;
            f.curve_params = {0.0, 1.0, f.start.value, 2.0};
        }
        out.columns.push_back(std::move(f));
    }

    // The trend of the LC50 over the observation times.
    std::vector<TimedEstimate> estimates;
    for (std::size_t i = 0; i < out.columns.size(); ++i)
        if (out.columns[i].estimate)
            estimates.push_back({out.columns[i].key, out.columns[i].display_col, *table.columns[i].hours,
                                 *out.columns[i].estimate});
    const ColumnFit& first = out.columns.front();
    bool identical = first.skipped == SkipReason::None;
    if (identical) {
        const auto responses = [](const ColumnFit& f) {
            std::vector<double> r;
            for (const auto& p : f.pairs)
                r.push_back(p.response);
            return r;
        };
        const std::vector<double> first_responses = responses(first);
        for (std::size_t i = 1; i < out.columns.size(); ++i)
            if (out.columns[i].skipped == SkipReason::None)
                identical = identical && responses(out.columns[i]) == first_responses;
    }
    out.trend = judge_lc50_trend(std::move(estimates), identical);
    Lc50Conditions& c = out.conditions;
    c.is_lc50_decreasing = out.trend.decreasing;
    c.is_lc50_constant = out.trend.constant;
    OST_LOG_INFO(log(), "LC50 trend: decreasing={}, constant={}", c.is_lc50_decreasing, c.is_lc50_constant);
    return out;
}

std::vector<ColumnFit> chronic_dose_response_fits(const ResponseTable& table, const std::string& endpoint)
{
    std::vector<ColumnFit> out;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ResponseColumn& column = table.columns[i];
        ColumnFit f = column_fit_frame(table, column, static_cast<int>(i), endpoint);
        double pair_max = 0;
        bool flat = true;
        for (const auto& p : f.pairs) {
            pair_max = std::max(pair_max, p.response);
            flat = flat && p.response == f.pairs.front().response;
        }
        if (!f.max_response || *f.max_response < 0.5)
            f.skipped = SkipReason::LowResponse;
        else if (f.pairs.size() < 2)
            f.skipped = SkipReason::TooFewPairs;
        else if (flat)
            f.skipped = SkipReason::FlatResponse;
        else if (pair_max <= 0.5)
            f.skipped = SkipReason::NoPairAboveHalf;
        if (f.skipped != SkipReason::None) {
            OST_LOG_INFO(log(), "Skipping {}: no usable dose-response.", column.name);
            out.push_back(std::move(f));
            continue;
        }
        f.start = lc50_start_value(table, column, mean_group_dose(table));
        f.fit_attempted = true;
        f.fit = standard_fit(f.pairs, f.start.value);
        if (!f.fit.converged) {
            OST_LOG_WARNING(log(), "Curve fitting failed for {}: {}. Skipping.", column.name, f.fit.failure);
            f.skipped = SkipReason::FitFailed;
        } else {
            f.estimate = f.fit.params.lc50;
            f.estimate_from_fit = true;
            f.curve = CurveKind::Fitted;
            f.curve_params = f.fit.params;
        }
        out.push_back(std::move(f));
    }
    return out;
}

// ---- proposals ------------------------------------------------------------------------

double adjustment_value(TrendAdjustment a)
{
    switch (a) {
    case TrendAdjustment::ConstantAfterFullResponse:
        return 0.9;
    case TrendAdjustment::DecreasingAfterFullResponse:
        return 0.85;
    case TrendAdjustment::DecreasingWithoutFullResponse:
        return 1.2;
    case TrendAdjustment::None:
        break;
    }
    return 1.0;
}

double Proposal::middle() const { return concentrations.empty() ? 0.0 : concentrations[concentrations.size() / 2]; }

namespace {

// Decimals for `value` so that it keeps two significant digits when
// `decimals` would leave fewer.
int decimals_for(double value, int decimals)
{
    const double a = std::abs(value);
    if (!(a > 0) || !std::isfinite(a) || a >= std::pow(10.0, 1 - decimals))
        return decimals;
    return std::max(decimals, 1 - static_cast<int>(std::floor(std::log10(a))));
}

}  // namespace

double round_concentration(double value, int decimals) { return text::round_half_even(value, decimals_for(value, decimals)); }

std::string concentration_text(double value, int decimals) { return text::format_fixed(value, decimals_for(value, decimals)); }

Proposal determine_acute_main_test_concentrations(const RangeSettings& s, const ResponseTable& table,
                                                  const Lc50Conditions& conditions)
{
    // The column: the one of the exposure time, else the last.
    const ResponseColumn* column = nullptr;
    const auto exposure_hours = time_in_hours(s.exposure);
    for (const auto& c : table.columns)
        if ((exposure_hours && c.hours && *c.hours == *exposure_hours) || c.name == response_column_name(s.exposure))
            column = &c;
    const bool by_exposure = column != nullptr;
    if (!column)
        column = &table.columns.back();

    Proposal p;
    p.test_type = TestType::Acute;
    p.decimals = 2;
    p.response_col = column->name;
    p.column_by_exposure = by_exposure;
    set_max_factor(p, s, 2.0, "Acute");

    const auto highest = column->max_response();
    if (s.limit_test_requested || !highest || *highest < 0.5)
        return as_limit_test(p, table, s, highest);
    p.highest_response = highest;

    std::vector<DosePoint> pairs = fit_pairs(table, *column);
    if (pairs.empty())
        pairs = all_points(table, *column);
    const auto points = all_points(table, *column);
    std::optional<double> low, high;
    for (const auto& pt : points) {
        if (pt.response <= 0 && (!low || pt.dose > *low))
            low = pt.dose;
        if (pt.response >= 1 && (!high || pt.dose < *high))
            high = pt.dose;
    }
    double pair_lo = pairs.front().dose, pair_hi = pair_lo;
    std::vector<double> pair_doses;
    bool partial = false;
    for (const auto& pt : pairs) {
        pair_lo = std::min(pair_lo, pt.dose);
        pair_hi = std::max(pair_hi, pt.dose);
        pair_doses.push_back(pt.dose);
        partial = partial || (pt.response > 0 && pt.response < 1);
    }
    p.range_low = low ? *low : pair_lo;
    p.range_high = high ? *high : pair_hi;

    p.start = lc50_start_value(table, *column, mean_of(pair_doses));
    if (partial) {
        p.fit = standard_fit(pairs, p.start->value);
        if (p.fit->converged) {
            p.centre = p.fit->params.lc50;
            p.centre_source = CentreSource::Fit;
        } else {
            OST_LOG_WARNING(log(), "Curve fitting failed for {}: {}. Using initial LC50.", column->name, p.fit->failure);
            p.centre = p.start->value;
            p.centre_source = CentreSource::StartAfterFailedFit;
        }
    } else {
        p.centre = p.start->value;
        p.centre_source = CentreSource::StartValue;
    }

    p.lower_ratio = *p.range_low > 0 ? std::sqrt(p.centre / *p.range_low) : p.max_factor;
    p.upper_ratio = *p.range_high > 0 ? std::sqrt(*p.range_high / p.centre) : p.max_factor;
    p.computed_factor = std::min(p.max_factor, std::max(p.lower_ratio, p.upper_ratio));
    lay_out_series(p);
    if (conditions.is_24h_response_one && conditions.is_lc50_constant)
        p.adjustment = TrendAdjustment::ConstantAfterFullResponse;
    else if (conditions.is_24h_response_one && conditions.is_lc50_decreasing)
        p.adjustment = TrendAdjustment::DecreasingAfterFullResponse;
    else if (!conditions.is_24h_response_one && conditions.is_lc50_decreasing)
        p.adjustment = TrendAdjustment::DecreasingWithoutFullResponse;
    scale_series(p.concentrations, adjustment_value(p.adjustment), p.decimals);
    shift_to_manual_high(p, s, "Acute");
    require_distinct(p.concentrations, p.decimals);
    return p;
}

NeededFactor calculate_needed_factor(const ResponseTable& table, const ResponseColumn& column, double anchor,
                                     double max_factor)
{
    NeededFactor n;
    for (const auto& pt : fit_pairs(table, column)) {
        n.low = n.low ? std::min(*n.low, pt.dose) : pt.dose;
        n.high = n.high ? std::max(*n.high, pt.dose) : pt.dose;
    }
    n.lower = n.low && *n.low > 0 ? std::sqrt(anchor / *n.low) : max_factor;
    n.upper = n.high && *n.high > 0 ? std::sqrt(*n.high / anchor) : max_factor;
    n.factor = std::min(max_factor, std::max(n.lower, n.upper));
    return n;
}

Proposal determine_chronic_main_test_concentrations(const RangeSettings& s, const ResponseTable& table,
                                                    const std::vector<ColumnFit>& fits)
{
    Proposal p;
    p.test_type = TestType::Chronic;
    p.decimals = 3;
    p.response_col = table.columns.back().name;
    set_max_factor(p, s, 3.2, "Chronic");

    std::optional<double> overall;
    for (const auto& c : table.columns)
        if (const auto m = c.max_response(); m && (!overall || *m > *overall))
            overall = m;
    if (s.limit_test_requested || !overall || *overall < 0.5)
        return as_limit_test(p, table, s, overall);
    p.highest_response = overall;

    std::optional<double> smallest_ec50;
    for (const auto& f : fits)
        if (f.estimate && (!smallest_ec50 || *f.estimate < *smallest_ec50))
            smallest_ec50 = f.estimate;
    double lowest_positive = 0;
    for (const auto& g : table.groups)
        if (g.dose > 0 && (lowest_positive == 0 || g.dose < lowest_positive))
            lowest_positive = g.dose;
    if (s.add_endpoint_data) {
        p.centre = *s.add_endpoint_data;
        p.centre_source = CentreSource::AdditionalEndpoint;
    } else if (smallest_ec50) {
        p.centre = *smallest_ec50;
        p.centre_source = CentreSource::SmallestEc50;
    } else if (s.noel && *s.noel > 0) {
        p.centre = 2.0 * *s.noel;
        p.centre_source = CentreSource::TwiceNoel;
    } else if (lowest_positive > 0 && table.highest_dose() > 0) {
        p.centre = std::sqrt(lowest_positive * table.highest_dose());
        p.centre_source = CentreSource::GeometricMidpoint;
    } else {
        p.centre = 10.0;
        p.centre_source = CentreSource::Default;
    }

    const NeededFactor n = calculate_needed_factor(table, table.columns.back(), p.centre, p.max_factor);
    p.range_low = n.low;
    p.range_high = n.high;
    p.lower_ratio = n.lower;
    p.upper_ratio = n.upper;
    p.computed_factor = n.factor;
    lay_out_series(p);
    shift_to_manual_high(p, s, "Chronic");
    require_distinct(p.concentrations, p.decimals);
    return p;
}

FactorTable determine_main_test_concentrations_by_factor(const Proposal& p)
{
    FactorTable t;
    t.centre = p.middle();
    std::vector<double> candidates;
    if (p.limit_test) {
        candidates = {0.9, 1.0, 1.1};
    } else {
        const double f = p.factor;
        const double threshold = p.test_type == TestType::Acute ? 2.0 : 3.2;
        candidates = f >= threshold ? std::vector<double>{f - 0.1, f} : std::vector<double>{f - 0.1, f, f + 0.1};
    }
    for (double f : candidates) {
        if (!p.limit_test && f <= 1.0) {
            t.factors_left_out.push_back(f);
            continue;
        }
        t.factors.push_back(f);
        std::vector<double> column;
        for (int k = -2; k <= 2; ++k)
            column.push_back(round_concentration(t.centre * std::pow(f, k), 3));
        t.concentrations.push_back(std::move(column));
    }
    return t;
}

// ---- figure data ---------------------------------------------------------------------

PredictionCurve acute_prediction_curve(const ResponseTable& table, const Proposal& proposal)
{
    PredictionCurve c;
    const ResponseColumn* column = table.find(proposal.response_col);
    if (!column)
        column = &table.columns.back();
    c.response_col = column->name;
    c.points = fit_pairs(table, *column);
    if (c.points.empty())
        c.points = all_points(table, *column);
    c.start_lc50 = proposal.middle();
    c.fit = standard_fit(c.points, c.start_lc50);
    if (c.fit.converged) {
        c.params = c.fit.params;
    } else {
        OST_LOG_INFO(log(), "Curve fitting failed for plotting: {}. Using initial LC50.", c.fit.failure);
        c.params = {0.0, 1.0, c.start_lc50, 1.0};
    }
    std::tie(c.curve_from, c.curve_to) = curve_range(c.points);
    c.curve_points = 100;
    for (double conc : proposal.concentrations) {
        c.predicted.push_back({conc, logistic_model(conc, c.params)});
        // Every proposed concentration sits on the drawn curve.
        if (conc > 0) {
            c.curve_from = std::min(c.curve_from, conc);
            c.curve_to = std::max(c.curve_to, conc);
        }
    }
    return c;
}

PredictionCurve chronic_prediction_curve(const ResponseTable& table, const Proposal& proposal)
{
    PredictionCurve c;
    const ResponseColumn& column = table.columns.back();
    c.response_col = column.name;
    for (const auto& p : all_points(table, column))
        if (p.dose > 0 && p.response >= 0 && p.response <= 1.2)
            c.points.push_back(p);
    if (c.points.empty())
        for (const auto& p : all_points(table, column))
            if (p.dose > 0)
                c.points.push_back(p);

    std::optional<double> below, above;
    std::vector<double> doses;
    for (const auto& p : c.points) {
        doses.push_back(p.dose);
        if (p.response <= 0.1 && (!below || p.dose > *below))
            below = p.dose;
        if (p.response >= 0.9 && (!above || p.dose < *above))
            above = p.dose;
    }
    if (below && above) {
        c.start_lc50 = std::sqrt(*below * *above);
    } else if (!doses.empty()) {
        std::vector<double> sorted = doses;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t m = sorted.size();
        c.start_lc50 = m % 2 ? sorted[m / 2] : 0.5 * (sorted[m / 2 - 1] + sorted[m / 2]);
    }
    if (c.start_lc50 == 0)
        c.start_lc50 = 10.0;

    if (c.points.size() >= 4) {
        const double lo = *std::min_element(doses.begin(), doses.end());
        const double hi = *std::max_element(doses.begin(), doses.end());
        std::vector<double> y;
        for (const auto& p : c.points)
            y.push_back(p.response);
        const auto model = [](double dose, std::span<const double> p) {
            return logistic_model(dose, LogisticParams{p[0], p[1], p[2], p[3]});
        };
        fit::CurveFitOptions options;
        options.solver.max_evaluations = 10000;
        const auto f = fit::curve_fit(model, doses, y, {0.0, 1.0, c.start_lc50, 1.5}, {0.0, 0.8, lo / 100.0, 0.5},
                                      {0.3, 1.2, hi * 100.0, 8.0}, options);
        c.fit.evaluations = f.evaluations;
        if (f.ok) {
            c.fit.converged = true;
            c.fit.params = {f.params[0], f.params[1], f.params[2], f.params[3]};
        } else {
            c.fit.failure = f.message;
        }
    } else {
        c.fit.failure = "fewer data points (" + std::to_string(c.points.size()) + ") than parameters (4)";
    }
    if (c.fit.converged) {
        c.params = c.fit.params;
    } else {
        OST_LOG_INFO(log(), "Chronic curve fitting failed: {}, using fallback", c.fit.failure);
        c.params = {0.0, 1.0, doses.empty() ? 10.0 : mean_of(doses), 2.0};
    }
    if (!doses.empty()) {
        const double lo = *std::min_element(doses.begin(), doses.end());
        const double hi = *std::max_element(doses.begin(), doses.end());
        c.curve_from = std::max(1e-6, 0.01 * lo);
        c.curve_to = 10.0 * hi;
    }
    c.curve_points = 300;
    for (double conc : proposal.concentrations)
        if (conc > 0)
            c.predicted.push_back({conc, logistic_model(conc, c.params)});
    return c;
}

// ---- the whole analysis -------------------------------------------------------------------

std::vector<std::pair<std::string, double>> RangeFindingResult::estimates() const
{
    std::vector<std::pair<std::string, double>> out;
    for (const auto& f : fits)
        if (f.estimate)
            out.emplace_back(f.key, *f.estimate);
    return out;
}

bool RangeFindingResult::any_column_drawn() const
{
    return std::any_of(fits.begin(), fits.end(), [](const ColumnFit& f) { return f.skipped == SkipReason::None; });
}

RangeFindingResult determine_test_function(const Table& study_info, const Table& data)
{
    RangeFindingResult r;
    r.settings = read_range_settings(study_info);
    if (r.settings.test_type == TestType::Acute) {
        r.responses = cal_acute_response(study_info, data);
        AcuteFits fits = acute_dose_response_fits(r.responses, r.settings.endpoint);
        r.fits = std::move(fits.columns);
        r.lc50_conditions = fits.conditions;
        r.trend = std::move(fits.trend);
        r.column_24h = fits.column_24h;
        r.proposal = determine_acute_main_test_concentrations(r.settings, r.responses, r.lc50_conditions);
        r.prediction = acute_prediction_curve(r.responses, r.proposal);
    } else {
        r.responses = cal_chronic_response(study_info, data);
        r.fits = chronic_dose_response_fits(r.responses, r.settings.endpoint);
        r.proposal = determine_chronic_main_test_concentrations(r.settings, r.responses, r.fits);
        r.prediction = chronic_prediction_curve(r.responses, r.proposal);
    }
    r.by_factor = determine_main_test_concentrations_by_factor(r.proposal);
    return r;
}

RangeComputation compute_range_finding(const Table& study_info, const Table& data)
{
    RangeComputation out;
    try {
        out.result = determine_test_function(study_info, data);
    } catch (const RangeDataError& e) {
        out.problem = e.problem();
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Calculation Error: {}", e.what());
        out.problem = RangeProblem{"Data Error", std::string("The data could not be analysed: ") + e.what()};
    }
    return out;
}

}  // namespace ostrivan::range
