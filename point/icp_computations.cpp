/*
 * Turns a table of responses by dose and replicate into the summary, model fits, estimates and
 * wording that the ICp report prints. icp_compute drives the work: icp_summary brings the table to
 * long form and builds one row per dose, the engine checks the control and fits models to those
 * rows, and the policy decides between the best model and interpolation. It stops early, with a
 * reason, when the summary or the fits cannot be had. The table and title functions only read the
 * finished records. Rows, replicate values and SDs are matched by position, so their orders must
 * stay in step.
 */
#include "point/icp_computations.h"

#include "engine/app_stats_v3_steps.h"
#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"
#include "point/report_endpoint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace ostrivan::point {

using table::Cell;
using table::Table;

namespace {

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    // Text of blanks alone ends here; substr would throw if it were given npos as its start.
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// NaN and infinity count as missing, so one such cell cannot spoil a dose's mean and SD.
std::optional<double> finite(const Cell& c)
{
    auto v = c.to_number();
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

// The replicate number as printed: a whole number without decimals.
std::string replicate_text(const Cell& c)
{
    // A numeric 2.0 gives "2". The text serves as the replicate's key as well as its heading, so
    // two spellings of one number must come out alike.
    if (auto v = c.to_number(); v && text::is_whole(*v))
        return text::format_fixed(*v, 0);
    return trimmed(c.display_text());
}

}  // namespace

Table icp_long_form(const Table& analysis, const std::string& header_name)
{
    const auto dose_col = analysis.find_column("Dose");
    if (!dose_col)
        throw std::invalid_argument("Data must contain a 'Dose' column");
    if (analysis.has_column("Replicate No."))
        return analysis;
    // Every column but the dose is taken for a replicate, so a wide table must not carry columns
    // of another kind.
    std::vector<std::size_t> replicate_cols;
    for (std::size_t c = 0; c < analysis.column_count(); ++c)
        if (c != *dose_col)
            replicate_cols.push_back(c);
    if (replicate_cols.empty())
        throw std::invalid_argument("the table has no replicate column besides 'Dose'.");
    // Two doses with three replicate columns give six rows: the three cells of the first dose,
    // then those of the second.
    std::vector<std::vector<Cell>> rows;
    for (std::size_t r = 0; r < analysis.row_count(); ++r)
        for (std::size_t c : replicate_cols)
            rows.push_back({analysis.at(r, *dose_col), Cell(analysis.column_label(c).text()), analysis.at(r, c)});
    // A response named like one of the two fixed columns would give the long table two columns
    // with the same label, and later look-ups by name could not tell them apart.
    const bool usable_name = !header_name.empty() && header_name != "Dose" && header_name != "Replicate No.";
    const std::string value_name = usable_name ? header_name : std::string("Response");
    return Table::from_rows({"Dose", "Replicate No.", value_name}, rows);
}

IcpSummary icp_summary(const Table& given, const std::string& header_name)
{
    // Tested before the conversion so that a missing dose column is reported in its own words,
    // without the prefix that the catch below adds.
    if (!given.has_column("Dose"))
        throw std::invalid_argument("Data must contain a 'Dose' column");
    // A wide table (no `Replicate No.`) is read in its long form.
    Table analysis;
    try {
        analysis = icp_long_form(given, header_name);
    } catch (const std::exception& e) {
        throw std::invalid_argument(std::string("Error transforming data from Wide to Long format: ") + e.what());
    }
    // Counted on the table as given, since the long form always has the replicate column; the one
    // subtracted is `Dose`.
    const std::size_t wide_columns = given.has_column("Replicate No.") ? 0 : given.column_count() - 1;
    const auto dose_col = analysis.find_column("Dose");

    // (dose, replicate, value) triples in table order.
    struct Entry {
        std::string dose;
        std::string replicate;
        std::optional<double> value;
    };
    std::vector<Entry> entries;
    const std::size_t rep_col = analysis.column_position("Replicate No.");
    std::optional<std::size_t> value_col = analysis.find_column("Response");
    if (!value_col && !header_name.empty())
        value_col = analysis.find_column(header_name);
    if (!value_col) {
        // Walks from the last column to the first. The test comes before the decrement, so the
        // unsigned index reaches 0 without wrapping round.
        for (std::size_t c = analysis.column_count(); c-- > 0;)
            if (c != *dose_col && c != rep_col) {
                value_col = c;
                break;
            }
    }
    if (!value_col)
        throw std::invalid_argument("The analysis table has no response column.");
    // Doses are trimmed because their text is the key: "10" and "10 " must fall into one group.
    for (std::size_t r = 0; r < analysis.row_count(); ++r)
        entries.push_back({trimmed(analysis.at(r, *dose_col).display_text()), replicate_text(analysis.at(r, rep_col)),
                           finite(analysis.at(r, *value_col))});

    std::vector<std::string> doses;
    std::vector<std::string> replicates;
    std::map<std::pair<std::string, std::string>, std::optional<double>> cells;
    for (const Entry& e : entries) {
        if (std::find(doses.begin(), doses.end(), e.dose) == doses.end())
            doses.push_back(e.dose);
        if (std::find(replicates.begin(), replicates.end(), e.replicate) == replicates.end())
            replicates.push_back(e.replicate);
        // emplace refuses a key that is already there. A missing value takes up its key too, so a
        // repeated replicate is an error even when one of its cells is empty.
        if (!cells.emplace(std::make_pair(e.dose, e.replicate), e.value).second)
            throw std::invalid_argument("The dose " + e.dose + " holds the replicate number " + e.replicate +
                                        " twice.");
    }
    // Replicate numbers in numeric order where they are numbers.
    std::stable_sort(replicates.begin(), replicates.end(), [](const std::string& a, const std::string& b) {
        const auto x = dose_number(a);
        const auto y = dose_number(b);
        if (x && y)
            return *x < *y;
        return x.has_value() && !y.has_value();
    });
    // Control labels first, then numeric doses ascending, then other labels.
    doses = dose::ordered_unique(doses);

    IcpSummary out;
    out.wide_columns = wide_columns;
    out.replicate_numbers = replicates;
    for (const std::string& d : doses) {
        engine::DoseGroupRow row;
        row.dose = d;
        row.dose_numeric = dose::DoseLabel(d).number();
        std::vector<double> present;
        // Each row gets one entry per replicate number, in the shared order, even where the dose
        // lacks that replicate. With replicates 1, 2, 3 and only 1 and 3 measured, the values are
        // {v1, none, v3}.
        for (const std::string& rep : replicates) {
            auto it = cells.find({d, rep});
            const std::optional<double> v = it == cells.end() ? std::nullopt : it->second;
            row.values.push_back(v);
            if (v)
                present.push_back(*v);
        }
        std::optional<double> sd;
        if (!present.empty()) {
            // Only the values present count. For 8, 10 and 12 the mean is 10, the squares sum to
            // 8, and the SD is sqrt(8 / 2) = 2; a single value has a mean but no SD, as n - 1
            // would be zero.
            double sum = 0;
            for (double v : present)
                sum += v;
            row.mean = sum / static_cast<double>(present.size());
            if (present.size() > 1) {
                double ss = 0;
                for (double v : present)
                    ss += (v - *row.mean) * (v - *row.mean);
                sd = std::sqrt(ss / static_cast<double>(present.size() - 1));
            }
        }
        // Both lists grow together, one entry per dose, because the tables below look up the SD by
        // row index.
        out.rows.push_back(std::move(row));
        out.sd.push_back(sd);
    }
    return out;
}

Table icp_summary_frame(const IcpSummary& summary)
{
    std::vector<table::Label> labels{table::Label("Dose")};
    for (const std::string& r : summary.replicate_numbers)
        labels.emplace_back(r);
    labels.emplace_back("Mean");
    labels.emplace_back("SD");
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < summary.rows.size(); ++i) {
        const engine::DoseGroupRow& row = summary.rows[i];
        std::vector<Cell> cells{Cell(row.dose)};
        for (const auto& v : row.values)
            cells.push_back(v ? Cell(*v) : Cell::missing());
        // Pads or cuts the row to the dose and replicate columns so that the mean and SD land
        // under their own labels: three replicates make six labels, so four cells must stand
        // before the mean.
        cells.resize(labels.size() - 2);
        cells.push_back(row.mean ? Cell(*row.mean) : Cell::missing());
        const auto& sd = i < summary.sd.size() ? summary.sd[i] : std::optional<double>();
        cells.push_back(sd ? Cell(*sd) : Cell::missing());
        rows.push_back(std::move(cells));
    }
    return Table::from_rows(labels, rows);
}

PrintedTable icp_summary_table(const IcpSummary& summary)
{
    std::vector<table::Label> labels{"Dose"};
    for (const std::string& r : summary.replicate_numbers)
        labels.emplace_back(r);
    PrintedTable out;
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < summary.rows.size(); ++i) {
        const engine::DoseGroupRow& row = summary.rows[i];
        std::vector<Cell> cells{Cell(row.dose)};
        for (const auto& v : row.values) {
            cells.emplace_back(v ? text::format_fixed(*v, 4) : std::string("nan"));
            out.has_nan = out.has_nan || !v;
        }
        // Mean and SD are not columns of this table, yet a gap in either sets the flag, so a dose
        // with one replicate raises it even when no cell reads "nan".
        out.has_nan = out.has_nan || !row.mean || !summary.sd[i];
        rows.push_back(std::move(cells));
    }
    out.table = Table::from_rows(labels, rows);
    return out;
}

IcpComputation icp_compute(const Table& analysis, const std::string& header_name, int n_boot,
                           const engine::EndpointPolicy& policy)
{
    IcpComputation out;
    try {
        out.summary = icp_summary(analysis, header_name);
    } catch (const std::exception& e) {
        // The summary stays empty here, and ICP_Report::compute takes empty rows together with a
        // reason as the sign to end the report with an error.
        out.end_reason = std::string("The data summary cannot be formed: ") + e.what();
        return out;
    }

    // The engine's control check on the replicate summary (its Mean and SD
    // are not pooled). No QA/QC table without control replicates; a check
    // that failed keeps its error for the table to show.
    const engine::QaQcResult qa = engine::check_control_validity(icp_summary_frame(out.summary));
    if (qa.error || qa.control_n.value_or(0) > 0)
        out.qa_qc = qa;

    out.fits = engine::fit_and_compare_models(out.summary.rows);
    // The counts serve the message only. results_section stays false, so the report prints its
    // data summary, then this reason, and stops.
    if (out.fits.empty()) {
        std::size_t values = 0;
        std::size_t with_mean = 0;
        for (const engine::DoseGroupRow& row : out.summary.rows) {
            for (const auto& v : row.values)
                values += v ? 1 : 0;
            with_mean += row.mean ? 1 : 0;
        }
        out.end_reason = "The dose-response models cannot be fitted: they need at least 5 values and at least 3 "
                         "doses with a mean, and the data hold " +
                         std::to_string(values) + " values in " + std::to_string(with_mean) + " doses with a mean.";
        return out;
    }
    // Set before the decision is known: the model comparison is drawn even when no estimates
    // follow.
    out.results_section = true;
    out.decision = policy.decide(out.summary.rows, out.fits, n_boot);
    // Estimates and limits outside the treatment doses are marked as
    // extrapolated.
    if (out.decision.estimates) {
        std::optional<double> lowest, highest;
        // Control groups and doses of 0 or less are left out, since they would pull the lower
        // limit down. Doses 0, 1, 10 and 100 give the range 1 to 100. Both limits are set in the
        // same pass, so testing the lowest covers the highest as well.
        for (const engine::DoseGroupRow& row : out.summary.rows)
            if (row.dose_numeric && *row.dose_numeric > 0 && !engine::is_control_dose_label(row.dose)) {
                lowest = lowest ? std::min(*lowest, *row.dose_numeric) : *row.dose_numeric;
                highest = highest ? std::max(*highest, *row.dose_numeric) : *row.dose_numeric;
            }
        if (lowest)
            engine::mark_extrapolated(*out.decision.estimates, *lowest, *highest);
    }
    const std::string r2 = text::format_fixed(out.decision.best_r2, 4);
    // The best model's name is read here without a test, so a policy that chooses the model must
    // also name it.
    if (out.decision.uses_model) {
        out.estimates_note = "Note: Estimates based on the Best Model (" + *out.decision.best_model + ", R2 = " + r2 + ").";
        out.figure_method = *out.decision.best_model + " Model";
    } else {
        // The order of the cases matters: a model that was found but not used is named with its
        // R2, and only without one does the note tell a constant response from a failed fit.
        const std::string reason =
            out.decision.best_model
                ? "the Best Model (" + *out.decision.best_model + ") failed accuracy (R2 = " + r2 + " < " +
                      policy.threshold_text() + ")"
            : out.fits.response_constant
                ? std::string("the response does not vary over the doses (R2 cannot be computed)")
                : std::string("a suitable nonlinear model could not be fitted");
        out.estimates_note = "Note: Because " + reason + ", estimates are based on Linear Interpolation.";
        out.figure_method = "Linear Interpolation";
    }
    // Here results_section is already true, so the report prints this reason in place of the
    // estimates table and goes on with the later sections.
    if (!out.decision.estimates)
        out.end_reason = "No estimates can be given: linear interpolation needs at least 3 doses with a mean and a "
                         "numeric dose.";
    return out;
}

std::string icp_endpoint_prefix(const std::string& endpoint) { return report_endpoint_prefix(endpoint, "ICp"); }

std::string icp_figure_title(const IcpComputation& computation, const std::string& endpoint)
{
    const std::string prefix = icp_endpoint_prefix(endpoint);
    // The "x" stands in for a percentage only when the record names no endpoint; a blank one
    // counts as none. An endpoint that is given appears without it.
    const std::string label = trimmed(endpoint).empty() ? prefix + "x" : prefix;
    return computation.figure_method + " for estimation of " + label + " values and 95% Confidence Intervals.";
}

std::string icp_figure_caption(const IcpComputation& computation, int figure_number, const std::string& endpoint)
{
    return "Figure " + std::to_string(figure_number) + ". " + icp_figure_title(computation, endpoint);
}

}  // namespace ostrivan::point
