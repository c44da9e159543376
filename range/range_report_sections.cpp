/*
 * Turns a finished range-finding result, its settings and the analysis table into printable text:
 * table cells, titles, notes and sentences. The functions keep no state between calls, so they can
 * be called in whatever order suits the report. Decisions arrive as flags, enums and optionals in
 * the result, and the code here picks the matching wording and a placeholder where a value is
 * absent. Small helpers in the unnamed namespace build sentence parts, which proposal_statement
 * and derivation_steps join together. Numbers pass through a few shared formatters, so a change to
 * one of those alters tables and sentences alike.
 */
#include "range/range_report_sections.h"

#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::range {

namespace {

using table::Cell;
using table::Table;

// Decides what counts as a missing value for both data_summary_cells and data_has_missing_value,
// so the printed table and the check agree. A cell is blank when it is missing, holds a NaN, or
// holds text that trims to nothing.
bool blank(const Cell& c)
{
    if (c.is_missing())
        return true;
    // The type is tested before as_real, because a text or missing cell has no real value to ask
    // for NaN.
    if (c.is_real() && std::isnan(c.as_real()))
        return true;
    return c.is_text() && dose::trimmed(c.as_text()).empty();
}

// "1 mg/L" style: the value and the unit, or the value alone without one.
std::string with_unit(const std::string& value, const std::string& unit)
{
    return unit.empty() ? value : value + " " + unit;
}

// Takes a proportion, not a percentage: 0.456 becomes "45.6 %".
std::string percent_text(double proportion) { return fixed(proportion * 100.0, 1) + " %"; }

// Returns a pointer into r.fits, so it is valid only while the result lives and its fits are not
// changed. A column without a fit gives nullptr, which the caller has to check.
const ColumnFit* fit_of(const RangeFindingResult& r, const std::string& response_col)
{
    for (const auto& f : r.fits)
        if (f.response_col == response_col)
            return &f;
    return nullptr;
}

// Prefers the display name stored with the response column and derives one from the column's key
// when the table has no such column, so a sentence still gets a name.
std::string display_of(const RangeFindingResult& r, const std::string& response_col)
{
    if (const ResponseColumn* c = r.responses.find(response_col))
        return c->display;
    return display_name(response_col);
}

bool is_acute(const RangeFindingResult& r) { return r.settings.test_type == TestType::Acute; }

// Words where a start value came from, as a phrase to be set inside a longer sentence. The bracket
// wording needs both doses, since both are dereferenced; without one of them the text falls back
// to the mean of the partial responses.
std::string start_description(const StartValue& s, const std::string& unit)
{
    if (s.source == StartSource::Bracket && s.no_effect_dose && s.full_effect_dose)
        return "the geometric mean of the highest dose without effect (" + dose_text(*s.no_effect_dose) +
               ") and the lowest dose with full effect (" + with_unit(dose_text(*s.full_effect_dose), unit) + ")";
    return "the mean of the doses with a response from 0 to 1";
}

// Explains the maximum factor in one of three sentences. The limits 2.0 and 3.2 are written out
// here, not read from the proposal, so they must be kept equal to the ones the computations apply.
std::string max_factor_statement(const Proposal& p, const RangeSettings& s)
{
    const bool acute = p.test_type == TestType::Acute;
    const std::string kind = acute ? "acute" : "chronic";
    const std::string limit = acute ? "2.0" : "3.2";
    // Tested before the study's own value, because a capped factor no longer equals what the study
    // gave; the sentence quotes both the original text and the limit.
    if (p.max_factor_capped)
        return "The study's maximum factor, " + s.max_factor_text + ", is above the limit of " + limit + " for " +
               kind + " tests and was reduced to " + limit + ".";
    if (p.max_factor_from_record)
        return "The maximum factor is the study's, " + fixed(p.max_factor, 2) + ".";
    return "The study gives no maximum factor; the " + kind + " default of " + limit + " is used.";
}

// Shows how the spacing factor follows from the two ratios. With a centre of 10, a low of 2.5 and
// a high of 40, both are sqrt(4) = 2.00, so the factor is 2.00 unless the maximum is lower. The
// three names are passed in because acute sentences speak of L and U and chronic ones of lowest
// and highest.
std::string factor_statement(const Proposal& p, const std::string& centre_name, const std::string& low_name,
                             const std::string& high_name)
{
    std::string lower = "lower ratio sqrt(" + centre_name + " / " + low_name + ") = " + fixed(p.lower_ratio, 2);
    // A low dose of 0 would mean dividing by zero, so no square root is shown and the sentence
    // names the maximum factor as the ratio.
    if (!(p.range_low && *p.range_low > 0))
        lower = "lower ratio " + fixed(p.lower_ratio, 2) + " (the maximum factor, as " + low_name + " is 0)";
    std::string upper = "upper ratio sqrt(" + high_name + " / " + centre_name + ") = " + fixed(p.upper_ratio, 2);
    if (!(p.range_high && *p.range_high > 0))
        upper = "upper ratio " + fixed(p.upper_ratio, 2) + " (the maximum factor, as " + high_name + " is 0)";
    std::string out = "Spacing factor " + fixed(p.computed_factor, 2) + ": the larger of the " + lower + " and the " +
                      upper + ", at most the maximum factor " + fixed(p.max_factor, 2) + ".";
    // The sentence above prints computed_factor, while this one prints factor, the value finally
    // used. Both are needed when they differ, or the series would not match the stated spacing.
    if (p.factor_raised_to_maximum)
        out += " A factor of 1 or less would not spread the concentrations, so the maximum factor " +
               fixed(p.factor, 2) + " is used.";
    return out;
}

// Says what became of the proposed highest dose. The result is empty when the study proposes none,
// and derivation_steps relies on that to leave the statement out.
std::string manual_high_statement(const Proposal& p, const RangeSettings& s, const std::string& unit)
{
    if (!s.manual_high_conc)
        return {};
    const std::string m = with_unit(dose_text(*s.manual_high_conc), unit);
    // The limit test is settled first, because it has no series that could be scaled or left
    // unchanged.
    if (p.limit_test)
        return "The proposed highest dose (" + m + ") does not apply to a limit test, which is run at the highest "
                                                   "tested concentration.";
    if (p.shifted_to_manual_high)
        return "The series was scaled down so that its highest concentration equals the proposed highest dose, " + m +
               ".";
    return "The proposed highest dose, " + m + ", is not below the highest concentration; the series is unchanged.";
}

std::string rounding_statement(const Proposal& p)
{
    // The threshold is the smallest value that still shows two significant digits at this number
    // of decimals. With 3 decimals it is 10^-2 = 0.01, printed as 0.010; anything smaller would
    // lose a digit.
    const double small = std::pow(10.0, 1 - p.decimals);
    return "Concentrations are rounded to " + std::to_string(p.decimals) + " decimals at each step; values below " +
           dose_text(small) + " keep two significant digits.";
}

// Needs at least one concentration, since front() on an empty vector is undefined. It is reached
// through proposal_statement, and only for a limit test.
std::string limit_statement(const RangeFindingResult& r, const std::string& unit)
{
    const Proposal& p = r.proposal;
    const std::string conc = with_unit(concentration_text(p.concentrations.front(), p.decimals), unit);
    std::string where;
    // Stays empty when no response was observed, and the wording below adapts to that. An acute
    // test names the observation it rests on, while a chronic one speaks of all observations.
    if (p.highest_response)
        where = is_acute(r) ? percent_text(*p.highest_response) + " at " + display_of(r, p.response_col)
                            : percent_text(*p.highest_response) + " over all observations";
    std::string why;
    // Both reasons can hold at once, so the combined case comes first; otherwise the low response
    // would go unmentioned as a reason of its own.
    if (p.limit_requested && p.low_response)
        why = "'Limit Test Only' was selected, and the highest response (" + where + ") stayed below 50 %";
    else if (p.limit_requested)
        why = "'Limit Test Only' was selected" + (where.empty() ? "" : " (the highest response was " + where + ")");
    else
        why = "the highest response (" + (where.empty() ? std::string("none observed") : where) +
              ") stayed below 50 %";
    return "Limit test at " + conc + ", the highest tested concentration, alone (factor 1.00): " + why + ".";
}

std::string list_of(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out;
}

}  // namespace

// ---- number texts ------------------------------------------------------------------------------

std::string dose_text(double dose)
{
    // The bound keeps the cast to long long within range, and below it a double holds whole
    // numbers exactly. So 10.0 prints as "10", while 2.5 goes on to the shortest form.
    if (text::is_whole(dose) && std::abs(dose) < 1e15)
        return std::to_string(static_cast<long long>(dose));
    return text::shortest_real(dose);
}

std::string fixed(double value, int decimals) { return text::format_fixed(value, decimals); }

std::string value_text(double value)
{
    std::string t = text::format_fixed(value, 4);
    // Zeros are stripped only behind a decimal point, so a whole number cannot lose digits of its
    // own. "12.5000" becomes "12.5", and "3.0000" first becomes "3." and then "3".
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0')
            t.pop_back();
        if (t.back() == '.')
            t.pop_back();
    }
    return t;
}

// Uses concentration_text and not fixed, so small concentrations keep their significant digits
// here as they do in Table 2.
std::string series_text(const std::vector<double>& values, int decimals)
{
    std::vector<std::string> parts;
    for (double v : values)
        parts.push_back(concentration_text(v, decimals));
    return list_of(parts);
}

// ---- the record ----------------------------------------------------------------------------------

std::string endpoint_prefix(const RangeSettings& s)
{
    // The hint is compared with its single quotes, which are part of the stored text, and after
    // trimming, so surrounding blanks do not turn it into an endpoint name.
    const std::string e = dose::trimmed(s.endpoint);
    if (e.empty() || e == "'Direct input'")
        return "LC";
    return e;
}

std::string endpoint_name(const RangeSettings& s) { return endpoint_prefix(s) + "50"; }

// ---- Table 1 ---------------------------------------------------------------------------------------

table::Table data_summary_cells(const Table& data)
{
    // Works on a copy, so the caller's table keeps its typed cells. The kind of a column is
    // settled in a first pass over its cells, because one cell can change how the whole column
    // prints.
    Table out = data;
    for (std::size_t c = 0; c < data.column_count(); ++c) {
        const bool dose_column = data.column_label(c).text() == "Dose";
        // The flags start optimistic and are withdrawn by the cells. A column of nothing but
        // blanks therefore stays numeric and prints "nan" throughout.
        bool numeric = true, whole = true, missing = false;
        for (const Cell& cell : data.cells(c)) {
            if (blank(cell)) {
                missing = true;
                continue;
            }
            // One unreadable cell makes the column text, and the other two flags no longer matter
            // then, so the scan can stop.
            if (!cell.to_number()) {
                numeric = false;
                break;
            }
            // How a number is written counts, not its value: a cell stored as a real ends the
            // whole-number form even if it holds 10.0, and so does text that does not parse as an
            // integer.
            if (cell.is_real() || (cell.is_text() && !text::parse_integer(cell.as_text())))
                whole = false;
        }
        std::vector<Cell> cells;
        for (const Cell& cell : data.cells(c)) {
            if (!numeric) {
                cells.emplace_back(cell.display_text());
                continue;
            }
            // Must come before to_number is dereferenced below, since a blank cell need not yield
            // a number.
            if (blank(cell)) {
                cells.emplace_back("nan");
                continue;
            }
            const double v = *cell.to_number();
            // A missing value also ends the whole-number form: 0, 5 and a blank print as "0.0",
            // "5.0" and "nan" in a response column, but 0, 5 and 7 as "0", "5" and "7".
            if (whole && !missing)
                cells.emplace_back(dose_text(v));
            else if (dose_column)
                cells.emplace_back(text::shortest_real(v));
            else
                cells.emplace_back(fixed(v, 1));
        }
        out.set_column_cells(c, std::move(cells));
        // The cells are now finished text, so the column is given the general type in place of
        // whatever numeric type the copy brought along.
        out.set_storage_type(c, table::StorageType::General);
    }
    return out;
}

// Uses the same test for blanks as data_summary_cells. A blank in a text column counts too,
// although that column prints as typed and shows no "nan".
bool data_has_missing_value(const Table& data)
{
    for (std::size_t c = 0; c < data.column_count(); ++c)
        for (const Cell& cell : data.cells(c))
            if (blank(cell))
                return true;
    return false;
}

// ---- Table 2 ------------------------------------------------------------------------------------------

table::Table factor_table_cells(const FactorTable& t)
{
    // Column labels come from t.factors and cells from t.concentrations, so the two lists must
    // have the same length and order.
    std::vector<table::Label> labels{table::Label("Dose")};
    for (double f : t.factors)
        labels.emplace_back("Factor " + fixed(f, 2));
    std::vector<std::vector<Cell>> rows;
    // The table has five rows whatever the data hold. A shorter series leaves its remaining cells
    // empty, and the bound check keeps the index inside the column.
    for (std::size_t k = 0; k < 5; ++k) {
        std::vector<Cell> row{Cell(std::to_string(k + 1))};
        for (const auto& column : t.concentrations)
            row.emplace_back(k < column.size() ? concentration_text(column[k], 3) : std::string());
        rows.push_back(std::move(row));
    }
    return Table::from_rows(labels, rows);
}

std::string factor_table_title(TestType type)
{
    return type == TestType::Acute ? "The Predicted acute definitive test concentrations according to factor"
                                   : "The Predicted chronic definitive test concentrations according to factor";
}

std::vector<std::string> factor_table_notes(const RangeFindingResult& r, const std::string& unit)
{
    std::vector<std::string> out;
    const FactorTable& t = r.by_factor;
    const std::string centre = with_unit(concentration_text(t.centre, 3), unit);
    // A limit test proposes one concentration, so the columns are worded as reference only;
    // otherwise the reader is pointed to the column whose factor is the proposed one.
    if (r.proposal.limit_test) {
        out.push_back("For the limit test the columns space five concentrations around the limit concentration (" +
                      centre + ") for reference only; the limit test itself uses the limit concentration alone.");
    } else {
        out.push_back("Each column spaces five concentrations around the middle proposed concentration (" + centre +
                      ") by its factor; the column of factor " + fixed(r.proposal.factor, 2) +
                      " is the proposed series, recomputed from that centre.");
    }
    if (!t.factors_left_out.empty()) {
        std::vector<std::string> f;
        for (double v : t.factors_left_out)
            f.push_back(fixed(v, 2));
        out.push_back("Factor " + list_of(f) + " is left out: concentrations would not increase.");
    }
    return out;
}

// ---- estimates ----------------------------------------------------------------------------------------------

std::optional<std::string> estimate_text(const ColumnFit& f)
{
    if (!f.estimate)
        return std::nullopt;
    return fixed(*f.estimate, f.estimate_from_fit ? 3 : 2);
}

table::Table estimate_table_cells(const RangeFindingResult& r, const std::string& unit)
{
    const std::string ep = endpoint_name(r.settings);
    std::vector<table::Label> labels{table::Label("Observation"), table::Label("Highest Response (%)"),
                                     table::Label(unit.empty() ? ep : ep + " (" + unit + ")"),
                                     table::Label("Estimated by")};
    std::vector<std::vector<Cell>> rows;
    for (const ColumnFit& f : r.fits) {
        std::string how;
        // There is no default case, so a new SkipReason needs its own text here or its row is
        // printed with an empty explanation.
        switch (f.skipped) {
        case SkipReason::None:
            // No skip reason still covers two outcomes: an estimate from the curve, or the start
            // value standing in for it.
            how = f.estimate_from_fit ? "Four-parameter logistic fit" : "Start value (the fit did not converge)";
            break;
        case SkipReason::LowResponse:
            how = "Not estimated: highest response below 50 %";
            break;
        case SkipReason::TooFewPairs:
            how = "Not estimated: fewer than two responses from 0 to 1";
            break;
        case SkipReason::FlatResponse:
            how = "Not estimated: all responses equal";
            break;
        case SkipReason::NoPairAboveHalf:
            how = "Not estimated: no response from 0 to 1 above 50 %";
            break;
        case SkipReason::FitFailed:
            how = "Not estimated: the fit did not converge";
            break;
        }
        // The column heading carries the percent sign, so only the number is printed: 0.456
        // becomes "45.6". A dash marks a response or an estimate that does not exist.
        rows.push_back({Cell(f.display_col), Cell(f.max_response ? fixed(*f.max_response * 100.0, 1) : "-"),
                        Cell(estimate_text(f).value_or("-")), Cell(how)});
    }
    return Table::from_rows(labels, rows);
}

std::string estimate_table_title(const RangeFindingResult& r)
{
    return "Estimated " + endpoint_name(r.settings) + " per observation";
}

std::vector<std::string> estimate_table_notes(const RangeFindingResult& r)
{
    std::vector<std::string> out;
    // Formula and bounds are fixed text, so they have to follow a change in the fit. As an
    // example, with bottom 0, top 1, a midpoint of 10 and slope 2, a dose of 20 gives 1 / (1 +
    // 0.5^2) = 0.80.
    out.push_back(std::string("The estimates of the dose-response curves (Fig. 1, left)") +
                  (is_acute(r) ? " and of the trend" : "") + ". Fits: response = bottom + (top - bottom) / (1 + (" +
                  endpoint_name(r.settings) +
                  " / dose)^slope), bounded least squares to the dose groups with a response from 0 to 1 (bottom 0 "
                  "to 0.1, top 0.9 to 1, slope 0.5 to 5).");
    bool fallback = false;
    for (const auto& f : r.fits)
        fallback = fallback || (f.estimate && !f.estimate_from_fit);
    if (fallback)
        out.push_back("Where the fit did not converge, the start value of the fit stands in for the estimate "
                      "(acute tests).");
    return out;
}

// ---- the proposal -----------------------------------------------------------------------------------------------

std::string proposal_statement(const RangeFindingResult& r, const std::string& unit)
{
    const Proposal& p = r.proposal;
    // A limit test leaves here, because it has one concentration and a reason to give instead of a
    // series and its spacing.
    if (p.limit_test)
        return limit_statement(r, unit);
    const std::string u = unit.empty() ? "" : " (" + unit + ")";
    return "Proposed definitive test concentrations" + u + ": " + series_text(p.concentrations, p.decimals) +
           "; spacing factor " + fixed(p.factor, 2) + ".";
}

// Builds the statements in the order the report prints them. Responses come first for both test
// types, then the acute or chronic reasoning up to the unadjusted series, then the steps that
// change or round it. The data table is read only for its column labels.
std::vector<std::string> derivation_steps(const RangeFindingResult& r, const std::string& unit, const Table& data)
{
    std::vector<std::string> out;
    const Proposal& p = r.proposal;
    const RangeSettings& s = r.settings;
    const ResponseTable& t = r.responses;
    const std::string ep = endpoint_name(s);
    const bool acute = is_acute(r);

    // How the responses were formed.
    std::string responses = "Responses: for each observation time the proportion of organisms affected (count / "
                            "No. Exposed) per dose group";
    // A column listed here is judged against its control mean. With a mean of 20, a value of 15
    // gives (20 - 15) / 20 = 0.25, and a value of 22 gives -0.10, which is set to 0. A mean of 0
    // cannot be divided by, hence the separate wording.
    for (const ControlReference& ref : t.references) {
        if (ref.zero)
            responses += "; " + ref.column + ": the control mean is 0, so every response of the column is 0";
        else
            responses += "; " + ref.column + ": the reduction from the control mean of " + value_text(ref.reference) +
                         " (" + std::to_string(ref.replicates) +
                         " control values), (control - value) / control, values below 0 set to 0";
    }
    responses += ".";
    if (t.replicates_averaged)
        responses += " The replicates of each dose group were averaged.";
    if (t.blank_rows_ignored > 0)
        responses += " " + std::to_string(t.blank_rows_ignored) + " empty row" +
                     (t.blank_rows_ignored == 1 ? " was" : "s were") + " ignored.";
    // The start observation is looked up in the analysis table, because the result's acute
    // responses do not include it.
    if (acute) {
        std::vector<std::string> start;
        for (const auto& l : data.column_labels()) {
            const std::string name = l.text();
            // The checks run from left to right: standard columns are ruled out first, and
            // time_in_hours is asked only about names already recognised as times.
            if (std::find(kStandardColumns.begin(), kStandardColumns.end(), name) == kStandardColumns.end() &&
                is_time_column(name) && time_in_hours(name) == 0.0)
                start.push_back(name);
        }
        if (!start.empty())
            responses += " The observation at the start of the exposure (" + list_of(start) +
                         ") takes no part in an acute test.";
    }
    out.push_back(responses);

    const std::string display = display_of(r, p.response_col);
    if (acute) {
        if (p.column_by_exposure)
            out.push_back("The proposal rests on the " + display + " observation, the study's exposure time (" +
                          s.exposure + ").");
        else
            out.push_back("No observation matches the study's exposure time (" + s.exposure +
                          "); the proposal rests on the latest observation, " + display + ".");
    }

    // A limit test ends here. It has no centre, factor, trend or series to explain, so what
    // remains is the remark on a proposed highest dose, if the study gave one.
    if (p.limit_test) {
        if (const std::string m = manual_high_statement(p, s, unit); !m.empty())
            out.push_back(m);
        return out;
    }

    if (acute) {
        const std::string c = with_unit(fixed(p.centre, 3), unit);
        switch (p.centre_source) {
        case CentreSource::Fit:
            out.push_back(ep + " of " + display + " for the proposal: " + c +
                          ", from the four-parameter logistic fit (start value " +
                          fixed(p.start ? p.start->value : p.centre, 3) + ").");
            break;
        case CentreSource::StartValue:
            out.push_back(ep + " of " + display + " for the proposal: " + c + ". No dose gave a partial response, so "
                          "the proposal takes the start value as the " + ep + " instead of a fit: " +
                          (p.start ? start_description(*p.start, unit) : "") + ".");
            break;
        // Takes in whatever source is not named above and words it as a fit that failed. The
        // failure text is added in brackets only when the fit exists and gives one.
        default:
            out.push_back(ep + " of " + display + " for the proposal: " + c + ". The logistic fit did not converge" +
                          (p.fit && !p.fit->failure.empty() ? " (" + p.fit->failure + ")" : std::string()) +
                          ", so its start value is used: " + (p.start ? start_description(*p.start, unit) : "") +
                          ".");
            break;
        }
        // Introduces L and U, the names the next statement uses in its ratios, so this one has to
        // come first. A bound that is absent prints as a dash.
        out.push_back("Tested range: L = " + (p.range_low ? dose_text(*p.range_low) : std::string("-")) +
                      ", U = " + with_unit(p.range_high ? dose_text(*p.range_high) : std::string("-"), unit) +
                      " (the highest dose without effect and the lowest dose with full effect, where the data have "
                      "them; else the lowest and highest dose with a response from 0 to 1).");
        out.push_back(factor_statement(p, ep, "L", "U") + " " + max_factor_statement(p, s));
        // Prints the unadjusted series, with a centre of 10 and a factor of 2 giving 2.5, 5, 10,
        // 20 and 40. The final concentrations are in proposal_statement, and the steps below
        // account for the difference.
        out.push_back("Series: " + ep + " x factor^k for k = -2 to 2: " + series_text(p.unadjusted, p.decimals) + ".");

        // The trend of the LC50 and what it did to the series.
        const TrendJudgement& tr = r.trend;
        std::string trend = "Trend of the " + ep + " over the observation times";
        if (tr.basis == TrendBasis::NotJudged) {
            trend += ": not judged (fewer than two estimates).";
        } else {
            std::vector<std::string> e;
            for (const auto& te : tr.estimates) {
                // Takes the text from estimate_text where a fit with the same key exists, so the
                // trend quotes the estimate with the same decimals as the table. The trend's own
                // number is used only when that gives nothing.
                std::optional<std::string> shown;
                for (const auto& f : r.fits)
                    if (f.key == te.key)
                        shown = estimate_text(f);
                e.push_back(te.display + " " + shown.value_or(fixed(te.estimate, 3)));
            }
            trend += " (" + list_of(e) + "): ";
            // The order decides the wording. Estimates of 10.5, 10.0 and 9.6 fall steadily, yet
            // lie within 10 % of their mean of 10.033, so they count as constant; testing for a
            // decrease first would contradict the adjustment reported below.
            if (tr.basis == TrendBasis::IdenticalResponses)
                trend += "the responses are the same at every observation time, so the " + ep + " counts as constant.";
            else if (tr.constant && tr.strictly_decreasing)
                trend += "falling, but every estimate lies within 10 % of their mean (" + fixed(tr.mean, 3) +
                         "), so it counts as constant, not decreasing.";
            else if (tr.constant)
                trend += "constant (every estimate within 10 % of their mean, " + fixed(tr.mean, 3) + ").";
            else if (tr.decreasing)
                trend += "decreasing (each estimate above the next later one).";
            else
                trend += "neither decreasing nor constant.";
        }
        out.push_back(trend);
        if (r.column_24h) {
            // The fit may be absent, so the pointer is checked before its highest response is
            // read, and "none" is printed instead.
            const ColumnFit* f = fit_of(r, *r.column_24h);
            const std::string highest = f && f->max_response ? percent_text(*f->max_response) : std::string("none");
            // The verdict comes from the condition the computations set, not from the rounded
            // percentage printed beside it.
            out.push_back(std::string("24-hour response: ") +
                          (r.lc50_conditions.is_24h_response_one ? "reached 100 %" : "stayed below 100 %") +
                          " (highest " + highest + " at " + display_of(r, *r.column_24h) + ").");
        } else {
            out.push_back("24-hour response: there is no 24-hour observation, so it counts as below 100 %.");
        }
        // The multipliers are fixed text and must equal those the computations use. A highest
        // concentration of 40 would become 36 with 0.9, 34 with 0.85 and 48 with 1.2.
        switch (p.adjustment) {
        case TrendAdjustment::None:
            out.push_back("No adjustment for the trend (factor 1.0).");
            break;
        case TrendAdjustment::ConstantAfterFullResponse:
            out.push_back("The series was multiplied by 0.9: the 24-hour response reached 100 % and the " + ep +
                          " is constant.");
            break;
        case TrendAdjustment::DecreasingAfterFullResponse:
            out.push_back("The series was multiplied by 0.85: the 24-hour response reached 100 % and the " + ep +
                          " decreases over time.");
            break;
        case TrendAdjustment::DecreasingWithoutFullResponse:
            out.push_back("The series was multiplied by 1.2: the " + ep +
                          " decreases over time without a 100 % response at 24 hours.");
            break;
        }
    } else {
        const std::string c = with_unit(fixed(p.centre, 3), unit);
        switch (p.centre_source) {
        case CentreSource::AdditionalEndpoint:
            out.push_back("Centre of the series: the study's additional endpoint value, " + c + ".");
            break;
        case CentreSource::SmallestEc50: {
            // Finds the observation behind the centre by exact comparison, which works as long as
            // the centre is the very same number as the estimate. When several observations share
            // it, the last one is named; without a match the sentence simply omits the name.
            std::string where;
            for (const auto& f : r.fits)
                if (f.estimate && *f.estimate == p.centre)
                    where = " (" + f.display_col + ")";
            out.push_back("Centre of the series: the smallest " + ep + " estimate, " + c + where + ".");
            break;
        }
        // A NOEL of 5 gives a centre of 10. The fallback of 0 keeps the text from reading an empty
        // optional.
        case CentreSource::TwiceNoel:
            out.push_back("Centre of the series: no " + ep + " could be estimated; twice the study's NOEL (" +
                          dose_text(s.noel.value_or(0)) + "), " + c + ".");
            break;
        // The geometric mean lies midway on a logarithmic scale: for tested doses of 1 and 100 it
        // is 10, not 50.5.
        case CentreSource::GeometricMidpoint:
            out.push_back("Centre of the series: no " + ep +
                          " could be estimated and the study gives no NOEL; the geometric mean of the lowest and "
                          "highest tested dose, " + c + ".");
            break;
        default:
            out.push_back("Centre of the series: " + c + " (no estimate, NOEL or tested range to go by).");
            break;
        }
        // Chronic bounds are described as the partial-response doses alone, without the no-effect
        // and full-effect doses that the acute wording mentions.
        out.push_back("Tested range of " + display + ": " +
                      (p.range_low ? dose_text(*p.range_low) : std::string("-")) + " to " +
                      with_unit(p.range_high ? dose_text(*p.range_high) : std::string("-"), unit) +
                      " (the doses with a response from 0 to 1).");
        out.push_back(factor_statement(p, "centre", "lowest", "highest") + " " + max_factor_statement(p, s));
        out.push_back("Series: centre x factor^k for k = -2 to 2: " + series_text(p.unadjusted, p.decimals) + ".");
        out.push_back("Chronic tests judge no trend of the " + ep + " over the observation times.");
    }
    // Shared by both test types and placed after the trend, since the scaling applies to the
    // series as it stands by then. An empty text means there was no proposed highest dose.
    if (const std::string m = manual_high_statement(p, s, unit); !m.empty())
        out.push_back(m);
    out.push_back(rounding_statement(p));
    return out;
}

std::vector<std::string> figure_notes(const RangeFindingResult& r)
{
    std::vector<std::string> out;
    // Doses of 0 or below are both caught, because neither has a logarithm.
    const bool control = std::any_of(r.responses.groups.begin(), r.responses.groups.end(),
                                     [](const DoseGroup& g) { return g.dose <= 0; });
    if (control)
        out.push_back("Dose groups at dose 0 (controls) cannot be shown on the logarithmic dose axis.");
    bool assumed = false;
    for (const auto& f : r.fits)
        assumed = assumed || f.curve == CurveKind::Assumed;
    if (assumed)
        out.push_back("Dashed: assumed curve where the fit did not converge (bottom 0, top 1, the start value as " +
                      endpoint_name(r.settings) + ", slope 2).");
    // The column is the prediction's own, not the proposal's, since the right-hand image may rest
    // on a different observation.
    const std::string display = display_of(r, r.prediction.response_col);
    // Without a converged fit there is no curve to place the concentrations on, so the note must
    // say that they lie on the dose axis and carry no predicted response.
    if (r.prediction.fit.converged)
        out.push_back("Right: the proposed concentrations on the logistic curve fitted to the " + display +
                      " responses.");
    else
        out.push_back("Right: no logistic fit converged for the " + display +
                      " responses, so no response is predicted; the proposed concentrations are marked on the dose "
                      "axis.");
    return out;
}

}  // namespace ostrivan::range
