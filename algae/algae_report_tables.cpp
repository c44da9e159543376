/*
 * Turns the results of the algae analysis into tables of text cells ready for the report. One
 * group of builders lays out typed results such as biomass, control cultures and inhibition row by
 * row; the other reworks tables that already exist by rounding, blanking or measuring them.
 * Numbers are rounded here through fixed(), or by the same formatter in printed(), and a value
 * that is absent or not finite becomes kNoValue, the marker that later checks look for. The inputs
 * are taken by const reference and stay unchanged.
 */
#include "algae/algae_report_tables.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ostrivan::algae::report_tables {

using table::Cell;
using table::Label;
using table::Table;

namespace {

using Row = std::vector<Cell>;

// The cell holds the formatted text and not the number, so the chosen decimals survive, trailing
// zeros included.
Cell text_cell(std::optional<double> v, int decimals) { return Cell(fixed(v, decimals)); }

Table make(std::vector<Label> labels, const std::vector<Row>& rows) { return Table::from_rows(std::move(labels), rows); }

}  // namespace

std::string fixed(std::optional<double> value, int decimals)
{
    // The empty test must come before the dereference. NaN and infinities are treated like an
    // absent value.
    if (!value || !std::isfinite(*value))
        return kNoValue;
    return text::format_fixed(*value, decimals);
}

// Each dose group yields its replicate rows followed by a Mean and an SD row, so 6 groups of 3
// replicates make 6 x (3 + 2) = 30 rows. The dose is left blank on the two summary rows.
Table biomass_cells(const BiomassSummary& biomass)
{
    std::vector<Label> labels{"Dose", "Replicate No."};
    for (const TimePoint& t : biomass.times)
        labels.emplace_back(t.column);
    std::vector<Row> rows;
    for (const BiomassGroupSummary& g : biomass.groups) {
        for (const BiomassReplicate& rep : g.replicates) {
            Row row{Cell(g.dose), Cell(rep.replicate)};
            for (const auto& v : rep.biomass)
                row.push_back(text_cell(v, 0));
            rows.push_back(std::move(row));
        }
        Row mean{Cell(""), Cell("Mean")};
        Row sd{Cell(""), Cell("SD")};
        // Mean and SD are indexed by time point, so each group must carry at least as many of both
        // as biomass.times has entries. The replicate values must follow the same order to sit
        // under the right header.
        for (std::size_t t = 0; t < biomass.times.size(); ++t) {
            mean.push_back(text_cell(g.mean[t], 0));
            sd.push_back(text_cell(g.sd[t], 0));
        }
        rows.push_back(std::move(mean));
        rows.push_back(std::move(sd));
    }
    return make(labels, rows);
}

// The time columns come from the times argument while the values come from each replicate's
// biomass, so both must have the same length and order. The last column is the growth factor over
// the whole period.
Table growth_factor_cells(const ControlCultures& control, const std::vector<TimePoint>& times)
{
    std::vector<Label> labels{"Replicate No."};
    for (const TimePoint& t : times)
        labels.emplace_back(t.day_name);
    labels.emplace_back(control.period_name);
    std::vector<Row> rows;
    for (const ControlReplicate& rep : control.replicates) {
        Row row{Cell(rep.replicate)};
        for (const auto& v : rep.biomass)
            row.push_back(text_cell(v, 0));
        row.push_back(text_cell(rep.factor, 1));
        rows.push_back(std::move(row));
    }
    // Made as wide as the header and then filled only at its ends: with 4 time points there are 6
    // columns, of which the middle 4 stay blank.
    Row mean(labels.size(), Cell(""));
    mean.front() = Cell("Mean");
    mean.back() = text_cell(control.mean_factor, 1);
    rows.push_back(std::move(mean));
    return make(labels, rows);
}

Table section_cv_cells(const ControlCultures& control)
{
    std::vector<Label> labels{"Replicate No."};
    for (const auto& s : control.section_names)
        labels.emplace_back(s);
    for (const char* l : {"Mean", "SD", "CV(%)"})
        labels.emplace_back(l);
    std::vector<Row> rows;
    for (const ControlReplicate& rep : control.replicates) {
        Row row{Cell(rep.replicate)};
        for (const auto& v : rep.section_rates)
            row.push_back(text_cell(v, 4));
        row.push_back(text_cell(rep.section_mean, 4));
        row.push_back(text_cell(rep.section_sd, 4));
        row.push_back(text_cell(rep.section_cv, 4));
        rows.push_back(std::move(row));
    }
    // Only the mean of the replicates' CVs is shown, under the last column. With 3 sections the
    // row has 7 cells, 5 of them blank.
    Row mean(labels.size(), Cell(""));
    mean.front() = Cell("Mean");
    mean.back() = text_cell(control.mean_section_cv, 4);
    rows.push_back(std::move(mean));
    return make(labels, rows);
}

Table average_rate_cv_cells(const ControlCultures& control)
{
    std::vector<Label> labels{"Replicate No.", Label(control.period_name)};
    for (const auto& s : control.section_names)
        labels.emplace_back(s);
    std::vector<Row> rows;
    for (const ControlReplicate& rep : control.replicates) {
        Row row{Cell(rep.replicate), text_cell(rep.average_rate, 4)};
        for (const auto& v : rep.section_rates)
            row.push_back(text_cell(v, 4));
        rows.push_back(std::move(row));
    }
    // The whole-period rate comes first and the sections after it, matching the header.
    // control.sections must therefore be in the order of control.section_names. The pointers
    // borrow from control, which outlives this call's use of them.
    std::vector<const RateColumn*> columns{&control.average_rate};
    for (const auto& s : control.sections)
        columns.push_back(&s);
    for (const char* what : {"Mean", "SD", "CV(%)"}) {
        Row row{Cell(what)};
        for (const RateColumn* c : columns) {
            // Copied into a std::string so that the comparisons below compare text; comparing the
            // char pointers would compare addresses.
            const std::string w = what;
            row.push_back(text_cell(w == "Mean" ? c->mean : w == "SD" ? c->sd : c->cv, 4));
        }
        rows.push_back(std::move(row));
    }
    return make(labels, rows);
}

Table metric_cells(const MetricTable& metric)
{
    // Growth rates get 4 decimals and any other metric is printed as a whole number. The
    // inhibition columns use 4 decimals in both cases.
    const int decimals = metric.metric == Metric::GrowthRate ? 4 : 0;
    std::vector<Label> labels{"Dose", "Replicate No.", Label(metric.name), "Inhibition (%)"};
    std::vector<Row> rows;
    for (const MetricGroup& g : metric.groups) {
        for (const ReplicateValue& r : g.replicates)
            rows.push_back({Cell(g.dose), Cell(r.replicate), text_cell(r.value, decimals), text_cell(r.inhibition, 4)});
        rows.push_back({Cell(""), Cell("Mean"), text_cell(g.mean, decimals), text_cell(g.mean_inhibition, 4)});
        rows.push_back({Cell(""), Cell("SD"), text_cell(g.sd, decimals), text_cell(g.sd_inhibition, 4)});
    }
    return make(labels, rows);
}

namespace {

// A text cell that stands for a value that does not exist ("NaN" from the
// engine's text columns, "inf").
bool no_value_text(const std::string& text)
{
    // Blanks are dropped and letters lowered first, so " NaN" and "INF" are both recognised.
    std::string t;
    for (char c : text)
        if (c != ' ')
            t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return t == "nan" || t == "inf" || t == "-inf" || t == "+inf";
}

}  // namespace

Table printed(const Table& t, int decimals, const std::vector<std::string>& keep)
{
    Table out = t;
    for (std::size_t c = 0; c < out.column_count(); ++c) {
        // A column named in keep is spared the rounding only; its missing and non-finite cells
        // still become kNoValue, because that test comes first.
        const bool kept = std::find(keep.begin(), keep.end(), out.column_label(c).text()) != keep.end();
        std::vector<Cell> cells;
        for (const Cell& cell : out.cells(c)) {
            if (cell.is_missing() || (cell.is_real() && !std::isfinite(cell.as_real())) ||
                (cell.is_text() && no_value_text(cell.as_text())))
                cells.emplace_back(kNoValue);
            else if (kept || !cell.is_number())
                cells.emplace_back(cell.display_text());
            else
                cells.emplace_back(text::format_fixed(cell.is_integer() ? static_cast<double>(cell.as_integer())
                                                                        : cell.as_real(),
                                                      decimals));
        }
        // The new cells are collected separately and swapped in after the loop, since the loop is
        // still reading the column. All of them are text by now, so the storage type is set anew
        // as well.
        out.set_column_cells(c, std::move(cells));
        out.set_storage_type(c, table::StorageType::General);
    }
    return out;
}

// Accepts raw and printed tables alike: missing and non-finite cells count, and so does the
// kNoValue text that printed() puts in their place. The Dose column is ignored.
bool has_no_value(const Table& t)
{
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        if (t.column_label(c).text() == "Dose")
            continue;
        for (const Cell& cell : t.cells(c))
            if (cell.is_missing() || (cell.is_real() && !std::isfinite(cell.as_real())) ||
                (cell.is_text() && cell.as_text() == kNoValue))
                return true;
    }
    return false;
}

Table summary_cells(const Table& summary, int decimals)
{
    // Rounding has to come first, because the loop below finds the cells to blank by their
    // kNoValue text. Dose, Mean and SD keep the marker; in the other columns an absent value is
    // shown as an empty cell.
    Table out = printed(summary, decimals);
    for (std::size_t c = 0; c < out.column_count(); ++c) {
        const std::string name = out.column_label(c).text();
        if (name == "Dose" || name == "Mean" || name == "SD")
            continue;
        for (std::size_t r = 0; r < out.row_count(); ++r)
            if (out.at(r, c).display_text() == kNoValue)
                out.set(r, c, Cell(""));
    }
    return out;
}

bool summary_has_no_value(const Table& summary)
{
    // A summary without a Mean or SD column is not reported for that reason; only a cell that
    // gives no number counts.
    for (const char* name : {"Mean", "SD"})
        if (const auto c = summary.find_column(name))
            for (const Cell& cell : summary.cells(*c))
                if (!cell.to_number())
                    return true;
    return false;
}

std::vector<double> result_widths(const Table& result)
{
    std::vector<double> w;
    double total = 0;
    for (std::size_t c = 0; c < result.column_count(); ++c) {
        const std::string name = result.column_label(c).text();
        double width = 22;
        if (name == "Result")
            width = 62;
        else if (name == "Control vs Dose")
            width = 40;
        else if (name == "Control")
            width = 24;
        else if (name == "Dose")
            width = 18;
        else if (name == "Adjusted P-value")
            width = 28;
        w.push_back(width);
        total += width;
    }
    // Scales the relative widths so that they add up to 170 whatever columns are present. "Control
    // vs Dose", "Adjusted P-value" and "Result" start as 40, 28 and 62, total 130, and become
    // about 52.3, 36.6 and 81.1. Without columns the loop does not run, so the zero total is never
    // divided by.
    for (double& x : w)
        x *= 170.0 / total;
    return w;
}

Table noec_loec_cells(const NoecLoec& n)
{
    return make({"Endpoint", "Value"}, {{Cell("NOEC"), Cell(n.noec)}, {Cell("LOEC"), Cell(n.loec)}});
}

// Capitalises the first character and lowers all others, so "WELCH TEST" becomes "Welch test". An
// empty name stays empty.
std::string method_title(const std::string& method)
{
    std::string out = method;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(out[i]))
                                          : std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

}  // namespace ostrivan::algae::report_tables
