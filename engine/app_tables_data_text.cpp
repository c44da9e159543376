/*
 * Turns statistics tables, model fits, endpoint estimates and control checks into the titles,
 * cells, rows and notes that a report shows. Numbers become fixed-decimal text, and a value that
 * is absent or cannot be computed becomes a short mark. Marks and notes have to agree: the
 * descriptive table and its note share the same row tests, while endpoint_rows sets flags that
 * endpoint_note later reads, so the rows must be built first. The functions work from their
 * arguments and keep no state between calls apart from constant lists built on first use.
 */
#include "engine/app_tables_data_text.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <tuple>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace ostrivan::engine::data_tables {

namespace {

// The string comes in by value and is changed in place, so the caller's text stays as it was. The
// lambda takes unsigned char because std::tolower is undefined for negative char values, which
// non-ASCII bytes can be.
std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string& s)
{
    // For text of blanks alone, b ends at s.end() and e at s.begin(), so the b < e test below
    // yields an empty string instead of building from a reversed range.
    auto b = std::find_if(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
    // base() of the reverse iterator points one past the last non-blank character, which is the
    // end position the string constructor needs.
    auto e = std::find_if(s.rbegin(), s.rend(), [](unsigned char c) { return !std::isspace(c); }).base();
    return b < e ? std::string(b, e) : std::string();
}

// Covers both forms of a gap: a cell with no value and a real cell holding NaN. Infinity does not
// count, and text that spells nan is not looked for here; summary_cell_text handles that itself.
bool is_nan_cell(const table::Cell& c)
{
    return c.is_missing() || (c.is_real() && std::isnan(c.as_real()));
}

// The columns of the descriptive statistics that need two values or more.
bool is_spread_column(const std::string& name) { return name == "SD" || name == "SE" || name == "CV (%)"; }

// A row of the descriptive statistics whose dose has a single value (one
// replicate, or one replicate proportion): a mean, but no spread.
bool has_single_value(const table::Table& stats, std::size_t r, bool quantal)
{
    if (quantal) {
        // The quantal branch does not read a replicate count; it infers a single value from a mean
        // that is present beside an SD that is not. A mean of 20 with a NaN SD qualifies. Without
        // an SD column the answer is false.
        const auto mean = stats.find_column("Mean (%)");
        return mean && !is_nan_cell(stats.at(r, *mean)) && stats.find_column("SD") &&
               is_nan_cell(stats.at(r, *stats.find_column("SD")));
    }
    const auto count = stats.find_column("N");
    // A count that does not convert to a number compares unequal to 1.0, so such a row is not
    // taken for a single value.
    return count && stats.at(r, *count).to_number() == 1.0;
}

// A row of the continuous descriptive statistics whose CV (%) is missing
// although the dose has two values or more and a mean: the mean is 0 and the
// CV is undefined.
bool has_undefined_cv(const table::Table& stats, std::size_t r, bool quantal)
{
    if (quantal)
        return false;
    const auto count = stats.find_column("N");
    const auto mean = stats.find_column("Mean");
    const auto cv = stats.find_column("CV (%)");
    if (!count || !mean || !cv)
        return false;
    const auto n = stats.at(r, *count).to_number();
    // The n >= 2 test keeps this case apart from has_single_value, which needs a count of exactly
    // 1. One row therefore cannot match both in the continuous table.
    return n && *n >= 2.0 && !is_nan_cell(stats.at(r, *mean)) && is_nan_cell(stats.at(r, *cv));
}

// "dose 5" or "doses 5, 10 and 20".
std::string dose_list(const std::vector<std::string>& doses)
{
    // Callers pass a non-empty list; an empty one would give a bare "doses ". The separator
    // depends on position: with three names, index 1 gets ", " and index 2, the last, gets " and
    // ". With two names index 1 is already the last, giving "doses 5 and 10".
    std::string out = doses.size() == 1 ? "dose " : "doses ";
    for (std::size_t i = 0; i < doses.size(); ++i)
        out += (i == 0 ? "" : i + 1 == doses.size() ? " and " : ", ") + doses[i];
    return out;
}

std::string fixed(double v, int decimals)
{
    return text::format_fixed(v, decimals);
}

// A value of the model comparison: missing or zero prints `empty`.
std::string model_value(const std::optional<double>& v, int decimals, const char* empty)
{
    // The empty test must come first, since the other two dereference v. The caller picks the
    // replacement text because a missing R2 and a missing MSE read differently.
    if (!v || *v == 0.0 || std::isnan(*v))
        return empty;
    return fixed(*v, decimals);
}

// Null stands for two cases, no best model named and a name the results do not hold, and callers
// treat both as no model. A non-null result also means best_model has a value, which is why they
// dereference it without another check.
const ModelFitRecord* best_record(const ModelFitResults& results, const std::optional<std::string>& best_model)
{
    return best_model ? results.find(*best_model) : nullptr;
}

}  // namespace

std::string unit_line(const std::string& unit)
{
    return "(Unit: " + unit + ")";
}

std::string continued_label(std::size_t part)
{
    return "(Table continued - Part " + std::to_string(part) + ")";
}

// Splits a wide table into groups of column indexes, at most 9 per group, with Dose leading each
// group once a split is needed. With 20 columns there are 19 besides Dose, taken as 8, 8 and 3, so
// the parts hold 9, 9 and 4 indexes.
std::vector<std::vector<std::size_t>> column_parts(const table::Table& df)
{
    const std::size_t n = df.column_count();
    std::vector<std::vector<std::size_t>> parts;
    // Up to 9 columns fit in one part in their own order, and no Dose column is required. A table
    // with no columns still yields one part, an empty one.
    if (n <= 9) {
        std::vector<std::size_t> all(n);
        for (std::size_t c = 0; c < n; ++c)
            all[c] = c;
        parts.push_back(std::move(all));
        return parts;
    }
    const auto dose = df.find_column("Dose");
    if (!dose)
        throw std::runtime_error("A summary of more than 9 columns needs a 'Dose' column to repeat in every part.");
    // Dose is left out here because it is put back at the front of each part. It may stand
    // anywhere in the table, and the other columns keep their relative order.
    std::vector<std::size_t> others;
    for (std::size_t c = 0; c < n; ++c)
        if (c != *dose)
            others.push_back(c);
    // The step and the inner limit must both be 8: a larger step would drop columns and a smaller
    // one would repeat them. The ninth place belongs to Dose.
    for (std::size_t i = 0; i < others.size(); i += 8) {
        std::vector<std::size_t> part{*dose};
        for (std::size_t j = i; j < others.size() && j < i + 8; ++j)
            part.push_back(others[j]);
        parts.push_back(std::move(part));
    }
    return parts;
}

// With nan_rule on, text such as " NaN " also becomes "nan"; with it off, only a missing cell or a
// real NaN does. Trimming and lowering serve the comparison alone, so other text is returned with
// its blanks and case intact.
std::string summary_cell_text(const table::Cell& cell, bool nan_rule)
{
    if (is_nan_cell(cell))
        return "nan";
    std::string s = cell.display_text();
    if (nan_rule && lowered(trimmed(s)) == "nan")
        return "nan";
    return s;
}

// This is a case-sensitive substring search, so a label such as "Res. SD" counts as well as a
// plain "SD".
bool has_sd_column(const table::Table& df)
{
    for (std::size_t c = 0; c < df.column_count(); ++c)
        if (df.column_label(c).text().find("SD") != std::string::npos)
            return true;
    return false;
}

// first_column lets the caller leave leading columns out of the search. A value at or past the
// column count means nothing is searched and the result is false.
bool has_missing_value(const table::Table& df, std::size_t first_column)
{
    for (std::size_t c = first_column; c < df.column_count(); ++c)
        for (std::size_t r = 0; r < df.row_count(); ++r)
            if (is_nan_cell(df.at(r, c)))
                return true;
    return false;
}

// Reads the unit from the first row of the "conc" column; later rows are ignored. A null table, no
// rows, no such column, a missing cell and a blank cell all end in "N/A", so the result is never
// empty.
std::string study_unit(const table::Table* study_info)
{
    if (!study_info || study_info->row_count() == 0)
        return "N/A";
    auto pos = study_info->find_column("conc");
    if (!pos)
        return "N/A";
    const table::Cell& c = study_info->at(0, *pos);
    if (is_nan_cell(c))
        return "N/A";
    std::string s = trimmed(c.display_text());
    return s.empty() ? "N/A" : s;
}

// Builds a display copy with the same labels, rows and column order. The branches run from
// specific to general: kept columns first, then the two gaps that the note explains, then other
// gaps as "NaN", then numbers as text with 5 decimals. Moving the general gap test up would hide
// the not-available marks.
table::Table descriptive_formatted(const table::Table& stats, bool quantal)
{
    // These columns hold doses and counts, so they skip the 5-decimal formatting and the gap
    // marks. Matching is by exact label text; a renamed column would start to print as 5.00000.
    const std::vector<std::string> kept = quantal ? std::vector<std::string>{"Dose", "Initial (N)", "Affected (X)"}
                                                  : std::vector<std::string>{"Dose", "N"};
    std::vector<table::Label> labels = stats.column_labels();
    std::vector<std::vector<table::Cell>> rows;
    for (std::size_t r = 0; r < stats.row_count(); ++r) {
        std::vector<table::Cell> row;
        for (std::size_t c = 0; c < stats.column_count(); ++c) {
            const table::Cell& cell = stats.at(r, c);
            const bool keep =
                std::find(kept.begin(), kept.end(), stats.column_label(c).text()) != kept.end();
            // A kept 5.0 becomes the integer 5, while 2.5 stays as it is. The finite test keeps
            // NaN and infinity away from the integer cast, and the 9e15 bound stays below 2^53, up
            // to which a double holds each whole number exactly. Kept cells that fail the test are
            // copied unchanged by the next branch.
            if (keep && cell.is_real() && std::isfinite(cell.as_real()) && cell.as_real() == std::floor(cell.as_real()) &&
                std::abs(cell.as_real()) < 9e15)
                row.emplace_back(static_cast<std::int64_t>(cell.as_real()));  // counts show as whole numbers
            else if (keep)
                row.push_back(cell);
            else if (is_nan_cell(cell) && is_spread_column(stats.column_label(c).text()) &&
                     has_single_value(stats, r, quantal))
                row.emplace_back(std::string(kNotAvailable));  // one value has no spread: the note says why
            else if (stats.column_label(c).text() == "CV (%)" && has_undefined_cv(stats, r, quantal))
                row.emplace_back(std::string(kNotAvailable));  // a mean of 0: the note says why
            else if (is_nan_cell(cell))
                row.emplace_back(std::string("NaN"));
            else if (cell.is_number())
                row.emplace_back(fixed(cell.is_integer() ? static_cast<double>(cell.as_integer()) : cell.as_real(), 5));
            else
                row.push_back(cell);
        }
        rows.push_back(std::move(row));
    }
    return table::Table::from_rows(std::move(labels), rows);
}

// Collects the doses behind the not-available marks and explains each reason once. The row tests
// are the ones descriptive_formatted uses, so a change to a rule belongs in the shared helpers. No
// matching row gives nullopt, not an empty note.
std::optional<std::string> descriptive_not_available_note(const table::Table& stats, bool quantal)
{
    const auto dose = stats.find_column("Dose");
    std::vector<std::string> one, zero_mean;
    for (std::size_t r = 0; r < stats.row_count(); ++r) {
        // Without a Dose column the row is named by its position counted from 1, so the first row
        // reads as "dose 1".
        const std::string name = dose ? trimmed(stats.at(r, *dose).display_text()) : std::to_string(r + 1);
        if (has_single_value(stats, r, quantal))
            one.push_back(name);
        else if (has_undefined_cv(stats, r, quantal))
            zero_mean.push_back(name);
    }
    if (one.empty() && zero_mean.empty())
        return std::nullopt;
    std::string note = std::string(kNotAvailable) + ": not available.";
    // For continuous data with single values at 5 and 10 this adds "SD, SE and CV (%) need at
    // least two replicate values; doses 5 and 10 have one each." The quantal wording leaves out CV
    // (%) and speaks of proportions.
    if (!one.empty())
        note += std::string(quantal ? " SD and SE need at least two replicate proportions; "
                                    : " SD, SE and CV (%) need at least two replicate values; ") +
                dose_list(one) + (one.size() == 1 ? " has one." : " have one each.");
    if (!zero_mean.empty())
        note += " CV (%) is undefined where the mean is 0; " + dose_list(zero_mean) +
                (zero_mean.size() == 1 ? " has a mean of 0." : " have a mean of 0.");
    return note;
}

std::string descriptive_title(const std::string& header_name, bool quantal)
{
    return "Descriptive Statistics for " + header_name + (quantal ? " (Calculated Proportion)" : "");
}

// The word flag picks a shorter layout that joins several abbreviations on one line. For
// continuous data that layout has no Median line, so an edit to one branch does not carry over to
// the other.
std::vector<std::string> descriptive_abbreviations(bool quantal, bool word)
{
    std::vector<std::string> lines{"Abbreviations & Explanations:"};
    if (quantal) {
        lines.push_back("- Initial (N) / Affected (X): Total number of exposed and responding organisms per dose group.");
        lines.push_back("- Mean (%): Average percentage (Affected/Initial * 100) across replicates.");
        if (word) {
            lines.push_back("- SD: Standard Deviation, SE: Standard Error.");
        } else {
            lines.push_back("- SD: Standard Deviation.");
            lines.push_back("- SE: Standard Error.");
        }
    } else if (word) {
        lines.push_back("- N: Number of replicates, Mean: Average response value.");
        lines.push_back("- SD: Standard Deviation, SE: Standard Error, CV (%): Coefficient of Variation.");
    } else {
        lines.push_back("- N: Number of replicates.");
        lines.push_back("- Mean: Average response value.");
        lines.push_back("- SD: Standard Deviation of the mean.");
        lines.push_back("- SE: Standard Error of the mean.");
        lines.push_back("- CV (%): Coefficient of Variation.");
        lines.push_back("- Median: 50th percentile of observed values.");
    }
    return lines;
}

// Gives one width per column: three for the t-test and four for other tests. Both sets add up to
// 100 (18+18+64 and 18+18+18+46), so widening one column means narrowing another. The name must
// match exactly, or the four-column set is used.
std::vector<double> limit_test_widths(const std::string& atype)
{
    if (atype == "Student's T-Test")
        return {18, 18, 64};
    return {18, 18, 18, 46};
}

// ---------------------------------------------------------------- model comparison

const std::vector<std::string>& model_comparison_columns()
{
    // The order is shared with model_comparison_rows, which fills its six cells by position; a
    // column added or moved here needs the same change there.
    static const std::vector<std::string> cols{"Model Name", "R2", "MSE", "Res. SD", "AIC", "Norm. P"};
    return cols;
}

std::string model_comparison_title(const std::string& table_title, const std::string& header_name,
                                   const std::string& prefix)
{
    // A title of blanks counts as not given. A given title is returned untrimmed and without the
    // prefix, which goes only into the built title.
    if (!trimmed(table_title).empty())
        return table_title;
    return prefix + "Model Comparison result: Fitted Models to the Dose-" + header_name;
}

std::vector<std::vector<std::string>> model_comparison_rows(const ModelFitResults& results)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, rec] : results.results) {
        // AIC is handled apart from model_value because an infinite value has its own text here,
        // "inf" or "-inf". NaN must be ruled out first, as it would otherwise reach the number
        // format.
        std::string aic;
        if (!rec.aic || *rec.aic == 0.0 || std::isnan(*rec.aic))
            aic = "N/A";
        else if (std::isinf(*rec.aic))
            aic = *rec.aic > 0 ? "inf" : "-inf";
        else
            aic = fixed(*rec.aic, 2);
        // Unlike the other measures, a P-value of zero is a real result and prints as 0.000; just
        // a missing value or NaN becomes "N/A".
        std::string norm = rec.shapiro_p && !std::isnan(*rec.shapiro_p) ? fixed(*rec.shapiro_p, 3) : "N/A";
        // A fit without R2 that did not fail: R2 is not defined for these data.
        const std::string r2 = rec.failed || rec.r2 ? model_value(rec.r2, 4, "Failed") : std::string("N/A");
        rows.push_back({name, r2, model_value(rec.mse, 5, "N/A"),
                        model_value(rec.residual_std, 5, "N/A"), aic, norm});
    }
    return rows;
}

std::string best_model_line(const ModelFitResults& results, const std::optional<std::string>& best_model)
{
    // A best model that the results do not hold takes the same path as no best model. In that path
    // response_constant only decides whether the line also gives the reason R2 is lacking.
    const ModelFitRecord* rec = best_record(results, best_model);
    if (!rec)
        return results.response_constant
                   ? "Best Model: None (R2 not computable: the response does not vary; Linear Interpolation will be "
                     "used)"
                   : "Best Model: None (Linear Interpolation will be used)";
    const double aic = rec->aic.value_or(0.0);
    return "Best Model: " + *best_model + " (AIC = " + fixed(aic, 2) +
           ", R2 = " + (rec->r2 ? fixed(*rec->r2, 4) : std::string("N/A")) + ")";
}

std::vector<std::string> model_comparison_notes()
{
    return {"MSE: Mean Squared Error, Res. SD: Residual Standard Deviation, AIC: Akaike Information Criterion",
            "Norm. P (Normality Test P-value)): Shapiro-Wilk Test P-value (P > 0.05 indicates normal residuals)"};
}

// ---------------------------------------------------------------- endpoint table

const std::vector<std::string>& endpoint_columns()
{
    static const std::vector<std::string> cols{"Level", "Estimates", "95% Lower Confidence Limit",
                                               "95% Upper Confidence Limit"};
    return cols;
}

// Builds one row per entry of effect_levels(), in that order, with four cells matching
// endpoint_columns. The flags record which marks were used so that endpoint_note explains only
// those.
EndpointRows endpoint_rows(const EndpointEstimates& estimates, const std::string& prefix)
{
    EndpointRows out;
    for (int level : effect_levels()) {
        // If a level occurs more than once in the estimates, the first entry wins.
        auto it = std::find_if(estimates.begin(), estimates.end(), [&](const auto& e) { return e.level == level; });
        std::vector<std::string> row{prefix + std::to_string(level)};
        // A level with no estimate still gets a full row, "NC" and two dashes, so the table keeps
        // the same number of rows whatever was computed.
        if (it == estimates.end()) {
            row.insert(row.end(), {"NC", "-", "-"});
            out.any_nc = true;
            out.cells.push_back(std::move(row));
            continue;
        }
        const EndpointEstimate& e = *it;
        // A finite estimate wins over its gap value; the gap is consulted only when there is no
        // usable number. A gap that is neither above nor below the tested range falls through to
        // "NC".
        if (e.estimate && std::isfinite(*e.estimate)) {
            row.push_back(fixed(*e.estimate, 4) + (e.extrapolated ? kExtrapolatedMark : ""));
            // The flag is combined with its old value so that a later row without extrapolation
            // cannot clear it.
            out.any_extrapolated = out.any_extrapolated || e.extrapolated;
        } else if (e.estimate_gap == Gap::AboveTestedRange) {
            row.push_back("> Max");
            out.any_max = true;
        } else if (e.estimate_gap == Gap::BelowTestedRange) {
            row.push_back("< Min");
            out.any_min = true;
        } else {
            row.push_back("NC");
            out.any_nc = true;
        }
        // The lower and upper limits go through the same steps, in column order. They differ from
        // the estimate in the last case: a limit without a known gap prints "-" and leaves any_nc
        // alone, so a missing limit does not by itself bring in the NC note.
        for (const auto& [value, gap, outside] :
             {std::tuple{e.lcl, e.lcl_gap, e.lcl_extrapolated}, std::tuple{e.ucl, e.ucl_gap, e.ucl_extrapolated}}) {
            if (value && std::isfinite(*value)) {
                row.push_back(fixed(*value, 4) + (outside ? kExtrapolatedMark : ""));
                out.any_extrapolated = out.any_extrapolated || outside;
            } else if (gap == Gap::AboveTestedRange) {
                row.push_back("> Max");
                out.any_max = true;
            } else if (gap == Gap::BelowTestedRange) {
                row.push_back("< Min");
                out.any_min = true;
            } else {
                row.push_back("-");
            }
        }
        out.cells.push_back(std::move(row));
    }
    return out;
}

std::string endpoint_note(const std::string& note, const EndpointRows& rows, bool has_max_outlier, bool pdf)
{
    // Starts from the caller's note and appends the explanations in a fixed order. With no note
    // and no flags set the result is empty.
    std::string out = note;
    const std::string lead = pdf ? " " : "";
    // The line break goes in only when there is text before it, so an empty note does not leave a
    // blank first line. The pdf lead of one space applies to each added line, not to the caller's
    // note.
    auto add = [&](const char* line) {
        if (!out.empty())
            out += "\n";
        out += lead + line;
    };
    if (rows.any_extrapolated)
        add(kExtrapolatedNote);
    // has_max_outlier lets the caller ask for the "> Max" explanation even when no row here used
    // that mark.
    if (rows.any_max || has_max_outlier)
        add(kMaxNote);
    if (rows.any_min)
        add(kMinNote);
    if (rows.any_nc)
        add(kNcNote);
    return out;
}

// ---------------------------------------------------------------- QA/QC

std::vector<QaQcRow> qa_qc_rows(const QaQcResult& qa)
{
    std::vector<QaQcRow> rows;
    // An empty result gives no rows at all, not even a Validity Flag; otherwise a check that never
    // ran would read "Pass" below.
    if (qa.empty())
        return rows;
    if (qa.control_n)
        rows.push_back({"Control Replicates (N)", std::to_string(*qa.control_n)});
    if (qa.control_cv) {
        // The limit itself is not high, and the test uses the unrounded value: 30.0 prints as
        // "30.00", while 30.004 prints as "30.00 (High Variability)".
        const bool high = *qa.control_cv > 30.0;
        rows.push_back({"Control CV (%)", fixed(*qa.control_cv, 2) + (high ? " (High Variability)" : ""), high});
    } else if (qa.control_n && *qa.control_n >= 2 && qa.control_mean) {
        rows.push_back({"Control CV (%)", kNotAvailable});  // a control mean of 0: the CV is undefined
    }
    // A non-empty warning takes precedence over an error, and "Pass" is reached only with neither.
    // An empty warning string counts as no warning.
    if (qa.warning && !qa.warning->empty())
        rows.push_back({"Validity Flag", *qa.warning, false, true});
    else if (qa.error)
        // A check that could not run must not read as passed.
        rows.push_back({"Validity Flag", "Not assessed (control check failed: " + *qa.error + ")", false, true});
    else
        rows.push_back({"Validity Flag", "Pass"});
    return rows;
}

// ---------------------------------------------------------------- methodology guide

std::vector<GuideList> interpretation_guide(const ModelFitResults& results, const EndpointDecision& decision)
{
    const std::optional<std::string>& best_model = decision.best_model;
    const ModelFitRecord* rec = best_record(results, best_model);
    // The three figures start as "N/A" and are filled step by step: N alone can be shown, but the
    // degrees of freedom also need the parameter count. They are held at 0 or above, so 3 points
    // with 4 parameters give 0, not -1.
    std::string n = "N/A", p = "N/A", dof = "N/A";
    if (rec && rec->n) {
        n = std::to_string(*rec->n);
        if (rec->num_params) {
            p = std::to_string(*rec->num_params);
            dof = std::to_string(std::max(0, *rec->n - *rec->num_params));
        }
    }
    const std::string aic = rec ? fixed(rec->aic.value_or(0.0), 2) : "N/A";
    const std::string threshold = EndpointPolicy{decision.r2_threshold}.threshold_text();
    // The decision alone is not enough, because the text below dereferences best_model and that
    // needs a record. This value also selects the confidence interval method, so the two
    // statements in the guide cannot disagree.
    const bool uses_model = rec && decision.uses_model;

    // The order of the cases matters. A record with an R2 that was not used reads as failing the
    // threshold; next comes an R2 that cannot be computed, and only what is left reads as no
    // convergence. The asterisks around Linear Interpolation are part of the returned text.
    std::string decision_text;
    if (uses_model)
        decision_text = "Consequently, the selected model '" + *best_model +
                        "' was chosen as it showed the best statistical fit (lowest AIC: " + aic +
                        ") and satisfied accuracy (R2 >= " + threshold + ").";
    else if (rec && rec->r2)
        decision_text = "Although '" + *best_model + "' was the best fit, it failed accuracy (R2 < " + threshold +
                        "). Therefore, **Linear Interpolation** was used.";
    else if (results.response_constant || rec)
        decision_text = "R-squared cannot be computed: the response does not vary over the doses (zero total "
                        "variance), so no model was chosen. **Linear Interpolation** used.";
    else
        decision_text = "No nonlinear model converged. **Linear Interpolation** used.";

    return {
        {"1. Statistical Parameters:",
         {"Sample Size (N): " + n + " (Total number of observed data points).",
          "Degrees of Freedom (DoF): " + dof + " (Calculated as N - Number of Model Parameters [" + p + "]).",
          "Higher DoF generally increases the statistical power."}},
        {"2. Best Model Selection Criteria:",
         {"Best Model selected based on AIC (Akaike Information Criterion).",
          "Lowest AIC indicates best balance between goodness-of-fit and complexity.",
          "Secondary criterion: R-squared (R2) >= " + threshold + ".", decision_text}},
        {"3. 95% Confidence Interval (CI) Calculation:",
         {std::string("Method used: ") +
              (uses_model ? "Delta Method (Jacobian matrix)" : "Bootstrap Method (1000 iterations)") + ".",
          "The 95% CI provides a range likely to contain the true parameter value."}},
    };
}

// For callers that hold only a model name: the point estimation policy makes the decision, and the
// other overload writes the guide from it.
std::vector<GuideList> interpretation_guide(const ModelFitResults& results, const std::optional<std::string>& best_model)
{
    EndpointDecision decision = EndpointPolicy::point_estimation().judge(results, best_model);
    // A best model the results do not hold still reads as "no model".
    if (best_model && !results.find(*best_model))
        decision.best_model.reset();
    return interpretation_guide(results, decision);
}

// ---------------------------------------------------------------- x50 and regression note

std::optional<std::vector<std::string>> x50_row(std::optional<double> lc50, const std::string& endpoint_name,
                                                std::optional<double> lcl, std::optional<double> ucl)
{
    // Without a finite estimate there is no row at all, whereas a missing or infinite limit only
    // turns its own cell into "NC". An endpoint name of "LC" labels the row "LC50".
    if (!lc50 || !std::isfinite(*lc50))
        return std::nullopt;
    auto limit = [](std::optional<double> v) { return v && std::isfinite(*v) ? fixed(*v, 5) : std::string("NC"); };
    return std::vector<std::string>{endpoint_name + "50", fixed(*lc50, 5), limit(lcl), limit(ucl)};
}

// The fixed note covers the whole list of terms whatever the summary shows; the overload taking a
// summary limits it to terms that are present.
std::string regression_note()
{
    return "Abbreviations & Definitions:\n"
           " [Model Fit]\n"
           "  - R-squared: Coefficient of determination (Goodness of fit), Adj. R-squared: Adjusted for predictors\n"
           "  - F-statistic: Test for overall significance, Prob (F): P-value for F-statistic\n"
           "  - AIC: Akaike Information Criterion, BIC: Bayesian Information Criterion (Lower is better)\n"
           "  - Log-Likelihood: Natural logarithm of the Likelihood function\n"
           " [Coefficients]\n"
           "  - Coef: Regression Coefficient, Std err: Standard Error of the coefficient\n"
           "  - t: t-statistic (Coef / Std err), P>|t|: P-value (two-tailed significance test)\n"
           "  - [0.025   0.975]: 95% Confidence Interval for the coefficient\n"
           " [Residual Diagnostics]\n"
           "  - Omnibus / Prob(Omnibus): Test for normality of residuals\n"
           "  - Jarque-Bera (JB) / Prob(JB): Test for normality (based on Skew/Kurtosis)\n"
           "  - Skew: Measure of asymmetry, Kurtosis: Measure of 'tailedness'\n"
           "  - Durbin-Watson: Test for autocorrelation (Value ~ 2.0 indicates no autocorrelation)\n"
           "  - Cond. No.: Condition Number (Measure of multicollinearity)";
}

namespace {

// One explanation, shown under its section heading when a label in keys appears in the summary.
struct NoteLine {
    const char* section;
    std::vector<std::string> keys;  // labels of the summary the line explains
    const char* text;
};

// Lines of one section must stay next to each other, since regression_note prints a heading
// whenever the section changes; a stray line would repeat it. Keys must equal a whole cell,
// including the colon where the summary has one: "Skew:" has it and "Cond. No." does not.
const std::vector<NoteLine>& regression_note_lines()
{
    static const std::vector<NoteLine> lines{
        {"Model Fit", {"R-squared:"}, "R-squared: Coefficient of determination (Goodness of fit), Adj. R-squared: Adjusted for predictors"},
        {"Model Fit", {"F-statistic:"}, "F-statistic: Test for overall significance, Prob (F): P-value for F-statistic"},
        {"Model Fit", {"AIC:"}, "AIC: Akaike Information Criterion, BIC: Bayesian Information Criterion (Lower is better)"},
        {"Model Fit", {"Model Family:"},
         "No. Observations: Dose groups fitted, Df Residuals: Dose groups minus fitted coefficients, Df Model: "
         "Predictors"},
        {"Model Fit", {"Log-Likelihood:"}, "Log-Likelihood: Natural logarithm of the Likelihood function"},
        {"Model Fit", {"Scale:"}, "Scale: Dispersion parameter, fixed at 1 for the binomial model"},
        {"Model Fit", {"Deviance:"}, "Deviance: Twice the log-likelihood ratio against the saturated model"},
        {"Model Fit", {"Pearson chi2:"},
         "Pearson chi2: Sum of squared Pearson residuals (Goodness of fit over the dose groups)"},
        {"Model Fit", {"Pseudo R-squ. (CS):"}, "Pseudo R-squ. (CS): Cox-Snell pseudo coefficient of determination"},
        {"Coefficients", {"coef"}, "Coef: Regression Coefficient, Std err: Standard Error of the coefficient"},
        {"Coefficients", {"P>|t|"}, "t: t-statistic (Coef / Std err), P>|t|: P-value (two-tailed significance test)"},
        {"Coefficients", {"P>|z|"}, "z: z-statistic (Coef / Std err), P>|z|: P-value (two-tailed, normal distribution)"},
        {"Coefficients", {"[0.025"}, "[0.025   0.975]: 95% Confidence Interval for the coefficient"},
        {"Residual Diagnostics", {"Omnibus:"}, "Omnibus / Prob(Omnibus): Test for normality of residuals"},
        {"Residual Diagnostics", {"Jarque-Bera (JB):"}, "Jarque-Bera (JB) / Prob(JB): Test for normality (based on Skew/Kurtosis)"},
        {"Residual Diagnostics", {"Skew:"}, "Skew: Measure of asymmetry, Kurtosis: Measure of 'tailedness'"},
        {"Residual Diagnostics", {"Durbin-Watson:"}, "Durbin-Watson: Test for autocorrelation (Value ~ 2.0 indicates no autocorrelation)"},
        {"Residual Diagnostics", {"Cond. No."}, "Cond. No.: Condition Number (Measure of multicollinearity)"},
    };
    return lines;
}

// Strips spaces only, so a tab or line break stays and would keep a cell from matching a key. Text
// that is empty or all spaces gives an empty string.
std::string trimmed_cell(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string regression_note(const std::vector<std::vector<std::vector<std::string>>>& summary,
                            const std::vector<std::size_t>& parts)
{
    // Gathers the cells of the chosen summary tables into one flat list, as the keys do not depend
    // on row or column. An index past the end of summary is skipped.
    std::vector<std::string> shown;
    for (std::size_t index : parts)
        if (index < summary.size())
            for (const auto& row : summary[index])
                for (const auto& cell : row)
                    shown.push_back(trimmed_cell(cell));
    // Compares whole cells, so "Adj. R-squared:" does not satisfy the key "R-squared:".
    const auto holds = [&](const std::string& key) { return std::find(shown.begin(), shown.end(), key) != shown.end(); };
    std::string out;
    std::string section;
    for (const NoteLine& line : regression_note_lines()) {
        if (std::none_of(line.keys.begin(), line.keys.end(), holds))
            continue;
        // The title is added with the first matching line, so a summary with no known label
        // returns an empty string and not a lone title.
        if (out.empty())
            out = "Abbreviations & Definitions:";
        // section starts empty, so the first line shown brings its heading. A summary with "coef"
        // and "P>|z|" gives the title, one [Coefficients] heading and two lines below it.
        if (section != line.section) {
            section = line.section;
            out += std::string("\n [") + line.section + "]";
        }
        out += std::string("\n  - ") + line.text;
    }
    return out;
}

}  // namespace ostrivan::engine::data_tables
