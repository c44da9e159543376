/*
 * Turns an analysis table and a study record into the numbers and texts of a hypothesis report,
 * without drawing. analyse_hypothesis() drives the work: it settles the data kind, has the table
 * checked and grouped by dose, and passes the resulting PreparedData to the statistics. Quantal
 * data go through pairwise tests on counts summed per dose; other data go through assumption
 * tests, a possible transformation, an omnibus test and a post hoc test. Both branches end in
 * noec_loec(), which needs their verdicts. Unusable input is refused by an exception during
 * preparation, while values, replicates and doses that are merely left out are described in
 * data_notes.
 */
#include "comparison/hypothesis_computations.h"

#include "comparison/hypothesis_engine_outcomes.h"
#include "comparison/statistical_sections.h"
#include "engine/app_stats_v3.h"
#include "engine/app_test_choice_v1.h"
#include "engine/report/analysis_report.h"
#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace ostrivan::comparison {

using table::Cell;
using table::Label;
using table::Table;

namespace {

std::shared_ptr<spdlog::logger> log()
{
    // The logger is set up on the first call and then shared, so loading the program does not open
    // the log file.
    static auto logger = setup_module_logger("hypothesis_computations", "hypothesis_computations.log");
    return logger;
}

std::string lowered(std::string s)
{
    // The cast to unsigned char is needed because tolower() is undefined for negative char values,
    // which bytes outside ASCII can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator = ", ")
{
    std::string s;
    // The separator goes in front of each item but the first, so {"1", "5"} becomes "1, 5" and an
    // empty list becomes an empty text.
    for (std::size_t i = 0; i < items.size(); ++i) s += (i ? separator : std::string()) + items[i];
    return s;
}

using engine::read_count;

std::string number_text(double v) { return engine::count_text(v); }

std::string row_text(std::size_t row) { return "row " + std::to_string(row); }

double mean_of(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v) s += x;
    // An empty group gives NaN instead of a division by zero. Comparisons with NaN are false, so
    // such a mean leads to neither an increase nor a decrease in run_group_test().
    return v.empty() ? std::nan("") : s / static_cast<double>(v.size());
}

// The study record's text of `column` as every statistical report prints
// it (trimmed; empty for a missing value, "nan" and the form's
// placeholders).
std::string record_text(const std::optional<Table>& record, const std::string& column)
{
    // The qualified name finds the function declared directly in the namespace; the unqualified
    // one would also consider this helper of the same name.
    return comparison::record_text(engine::report::StudyRecord(record), column);
}

// ---- reading the analysis table ----------------------------------------------------

// A measured value: nothing for a missing cell, empty text, "-" and text
// that is no number (the engine's pre-treatment reads them so).
std::optional<double> read_value(const Cell& cell)
{
    // A truth value is refused before conversion, so it cannot pass as a measurement.
    if (cell.is_bool()) return std::nullopt;
    const auto v = cell.to_number();
    // NaN and infinity count as missing too, since one of them would spoil a mean or a variance.
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// Text in a value cell that is neither a number nor one of the marks of a
// missing value ("", "-", "nan", "None").
bool is_unreadable_value(const Cell& cell)
{
    // Cells that hold no text are not reported as unreadable, even when read_value() rejects them.
    if (!cell.is_text()) return false;
    const std::string t = dose::trimmed(cell.as_text());
    // "nan" matches in any letter case but "None" just as written: " NaN " is a mark of a missing
    // value, while "none" is reported as unreadable text.
    return !(t.empty() || t == "-" || lowered(t) == "nan" || t == "None");
}

// Column positions in the table as read. `initial` is set for quantal data alone, and `replicate`
// can be absent for quantal data alone.
struct Layout {
    std::size_t dose = 0;
    std::optional<std::size_t> replicate;
    std::size_t value = 0;
    std::optional<std::size_t> initial;
};

// Finds Dose and Replicate No. by name and the data by position from the right. The columns Dose,
// Replicate No., Initial, Affected give dose 0, replicate 1, initial 2 and value 3, so a further
// column at the end would be taken for the value.
Layout table_layout(const Table& t, HypothesisDataKind kind)
{
    Layout l;
    const auto dose = t.find_column(Label("Dose"));
    if (!dose) throw HypothesisDataError("Data must contain a 'Dose' column");
    l.dose = *dose;
    l.replicate = t.find_column(Label("Replicate No."));
    auto is_data_column = [&](std::size_t c) { return c != l.dose && (!l.replicate || c != *l.replicate); };
    // The count is tested first because subtracting 1 from an unsigned 0 would wrap round.
    if (t.column_count() == 0 || !is_data_column(t.column_count() - 1))
        throw HypothesisDataError("The analysis table has no data column after 'Dose' and 'Replicate No.'.");
    l.value = t.column_count() - 1;
    if (kind == HypothesisDataKind::Quantal) {
        // Three columns are not enough by themselves: with Dose, Replicate No. and Affected the
        // last but one is the replicate number, not an initial count, and the table is refused.
        if (t.column_count() < 3 || !is_data_column(t.column_count() - 2))
            throw HypothesisDataError("Quantal data must have at least Dose, Initial, and Affected columns.");
        l.initial = t.column_count() - 2;
    } else if (!l.replicate) {
        throw HypothesisDataError("The analysis table has no 'Replicate No.' column: the replicate values of each "
                                  "dose cannot be told apart.");
    }
    // An empty table has to stop here, because the preparation later relies on at least one row.
    if (t.row_count() == 0) throw HypothesisDataError("The analysis table holds no rows.");
    return l;
}

// Every dose label: a control label or a number above 0, one label per
// number.
void check_dose_labels(const Table& t, std::size_t dose_col)
{
    // Keyed by number and not by text, so that two spellings of one dose meet: if "1" and "1.0"
    // both read as 1, the second finds the label of the first and is refused. Otherwise they would
    // form two groups.
    std::map<double, std::string> label_of_number;
    bool control = false;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const std::string label = dose::cell_label(t.at(r, dose_col));
        if (auto problem = dose::label_problem(label))
            throw HypothesisDataError("Row " + std::to_string(r + 1) + " of the analysis table has " + *problem + ".");
        const dose::DoseLabel d(label);
        if (d.is_control()) {
            // Control labels skip the number checks, so a label such as "0" that counts as a
            // control does not fail the test for doses of 0 or below.
            control = true;
            continue;
        }
        if (!d.numeric_dose())
            throw HypothesisDataError("The dose group '" + label +
                                      "' is neither a control label nor a number: the NOEC and LOEC can only be "
                                      "determined for numeric doses against the control.");
        const double n = *d.numeric_dose();
        if (n <= 0.0)
            throw HypothesisDataError("The dose group '" + label +
                                      "' is a dose of 0 or below but not a control label: label the control group "
                                      "as a control (for example Control or 0).");
        // emplace() keeps an existing entry, so `it` points to the first label seen for this
        // number. The same label in later rows passes.
        auto [it, fresh] = label_of_number.emplace(n, label);
        if (!fresh && it->second != label)
            throw HypothesisDataError("The dose groups '" + it->second + "' and '" + label +
                                      "' name the same dose: write each dose the same way in every row.");
    }
    // From here on at least one control label is certain; prepare_hypothesis_data() takes the
    // first one without a further check.
    if (!control) throw HypothesisDataError("Control group could not be identified in the data. Please check Dose labels.");
}

// Replicate numbers: a number beside every value, each (dose, replicate)
// pair once (the message of every statistical report).
void check_replicates(const Table& t, const Layout& l, HypothesisDataKind kind)
{
    // table_layout() lets a table without this column through for quantal data only, where the
    // tests work on sums per dose.
    if (!l.replicate) return;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const std::string dose = dose::cell_label(t.at(r, l.dose));
        const Cell& rc = t.at(r, *l.replicate);
        // Only a missing cell or an empty text counts as no data here. A "-" is something entered,
        // so count or continuous data need a replicate number beside it.
        const bool has_data = (!t.at(r, l.value).is_missing() && !t.at(r, l.value).is_empty_text()) ||
                              (l.initial && !t.at(r, *l.initial).is_missing() && !t.at(r, *l.initial).is_empty_text());
        const bool blank = rc.is_missing() || (rc.is_text() && dose::trimmed(rc.as_text()).empty());
        // A row without a replicate number is accepted when it holds no value or when the data are
        // quantal; it then skips the number check.
        if (blank) {
            if (has_data && kind != HypothesisDataKind::Quantal)
                throw HypothesisDataError("Dose " + dose + ": " + row_text(r + 1) +
                                          " of the analysis table holds a value but no replicate number.");
            continue;
        }
        const auto number = rc.is_bool() ? std::nullopt : rc.to_number();
        if (!number)
            throw HypothesisDataError("Dose " + dose + ": the replicate number '" + rc.display_text() + "' (" +
                                      row_text(r + 1) + ") is not a number.");
    }
    // Duplicates are looked for last, once the replicate entries that are present are known to be
    // numbers.
    if (const auto error = repeated_replicates_error(t)) throw HypothesisDataError(*error);
}

// Builds, for instance, "Replicate 2 of dose 10 (row 5) is left out: ..."; without a replicate
// text it begins with "The row". The row is already counted from 1 when it is stored.
std::string exclusion_sentence(const ExcludedReplicate& e, const PreparedData& d)
{
    const std::string who = (e.replicate.empty() ? "The row " : "Replicate " + e.replicate + " ") + "of dose " +
                            e.dose + " (" + row_text(e.row) + ")";
    switch (e.reason) {
    case ExclusionReason::InitialMissing:
        return who + " is left out: its initial count ('" + d.initial_column + "') is missing.";
    case ExclusionReason::InitialZero:
        return who + " is left out: its initial count ('" + d.initial_column +
               "') is 0, so no organism was exposed and its response is missing data.";
    // This case leaves the switch for the return at the end, which also gives the function a
    // result on every path.
    case ExclusionReason::AffectedMissing: break;
    }
    return who + " is left out: its affected count ('" + d.value_column + "') is missing.";
}

// The engine's facade; it keeps no state between calls.
const engine::Statis& engine_facade()
{
    static const engine::Statis statis;
    return statis;
}

// The table with its rows in dose order (stable).
Table in_dose_order(const Table& t) { return dose::sorted_by_dose(t, "Dose"); }

}  // namespace

// ==================================================================== data type

const char* data_type_text(HypothesisDataKind kind)
{
    switch (kind) {
    case HypothesisDataKind::Count: return engine::kDataTypeCount;
    case HypothesisDataKind::Quantal: return engine::kDataTypeQuantal;
    case HypothesisDataKind::Continuous: break;
    }
    return engine::kDataTypeContinuous;
}

HypothesisDataKind resolve_data_kind(const std::optional<std::string>& given, const std::optional<Table>& study_record)
{
    // A given type wins over the study record even when it is blank: an empty text means
    // continuous data and the record is not consulted.
    std::string text = given ? dose::trimmed(*given) : record_text(study_record, "data_type");
    if (lowered(text) == "nan") text.clear();
    // The comparison is exact, including letter case. Text that matches none of the three names is
    // refused instead of being taken for continuous data.
    if (text.empty() || text == engine::kDataTypeContinuous) return HypothesisDataKind::Continuous;
    if (text == engine::kDataTypeCount) return HypothesisDataKind::Count;
    if (text == engine::kDataTypeQuantal) return HypothesisDataKind::Quantal;
    throw HypothesisDataError("Unknown data type '" + text + "': choose Count Data, Quantal Data or "
                              "Quantitative/Continuous Data.");
}

// ==================================================================== data preparation

PreparedData prepare_hypothesis_data(const Table& input, HypothesisDataKind kind, const std::string& header)
{
    // The checks run in this order because the later ones need the column positions, and they come
    // before the computations so that those can rely on valid labels and replicates.
    const Layout l = table_layout(input, kind);
    check_dose_labels(input, l.dose);
    check_replicates(input, l, kind);
    const bool quantal = kind == HypothesisDataKind::Quantal;

    PreparedData d;
    d.kind = kind;
    d.header = header;
    d.value_column = input.column_label(l.value).text();
    if (l.initial) d.initial_column = input.column_label(*l.initial).text();

    // Per row of the table as read: kept (its value or counts) or why not.
    const std::size_t n = input.row_count();
    // The three vectors are indexed by the row of the table as read. An empty `value` means that
    // the row takes no part in the tests; for quantal data it holds the proportion.
    std::vector<std::optional<double>> value(n), initial(n), affected(n);
    for (std::size_t r = 0; r < n; ++r) {
        const std::string dose = dose::cell_label(input.at(r, l.dose));
        // The labels are kept in the order in which they first appear, without repeats; the first
        // one later names the pooled control.
        if (dose::is_control_label(dose) &&
            std::find(d.control_labels.begin(), d.control_labels.end(), dose) == d.control_labels.end())
            d.control_labels.push_back(dose);
        if (!quantal) {
            const Cell& cell = input.at(r, l.value);
            value[r] = read_value(cell);
            // A note is written just for text that should have been a number. Blank cells and the
            // usual marks of a missing value pass without one.
            if (!value[r] && is_unreadable_value(cell)) {
                const std::string rep = l.replicate ? dose::trimmed(input.at(r, *l.replicate).display_text()) : "";
                d.data_notes.push_back("The value '" + dose::trimmed(cell.display_text()) + "' of dose " + dose +
                                       (rep.empty() ? "" : ", replicate " + rep) + " (" + row_text(r + 1) +
                                       ") is not a number and is treated as missing.");
            }
            continue;
        }
        initial[r] = read_count(input.at(r, *l.initial), dose, d.initial_column, r + 1);
        affected[r] = read_count(input.at(r, l.value), dose, d.value_column, r + 1);
        // Compared only when both counts are known: 12 affected of 10 is refused, whereas a
        // missing count is dealt with below.
        if (initial[r] && affected[r] && *affected[r] > *initial[r])
            throw HypothesisDataError("Dose " + dose + ": the affected count " + number_text(*affected[r]) + " ('" +
                                      d.value_column + "') exceeds the initial count " + number_text(*initial[r]) +
                                      " ('" + d.initial_column + "') in " + row_text(r + 1) +
                                      ", which would make the unaffected count negative.");
        std::optional<ExclusionReason> why;
        // The order decides which reason is printed: a row with an initial count of 0 and no
        // affected count is reported for the 0. Testing for 0 here also keeps it out of the
        // division below.
        if (!initial[r]) why = ExclusionReason::InitialMissing;
        else if (*initial[r] == 0.0) why = ExclusionReason::InitialZero;
        else if (!affected[r]) why = ExclusionReason::AffectedMissing;
        if (why) {
            const std::string rep = l.replicate ? dose::trimmed(input.at(r, *l.replicate).display_text()) : "";
            d.excluded_replicates.push_back({dose, rep, r + 1, *why});
        } else {
            // 3 affected of 20 gives 0.15; the factor of 100 is applied later, where percentages
            // are printed or drawn.
            value[r] = *affected[r] / *initial[r];
        }
    }
    d.control_label = d.control_labels.front();

    // The engine's pre-treatment, rows in dose order; the row labels tell
    // each row's place in the table as read.
    Table numbered = input;
    // The numbers serve as row labels that travel with their rows through pre-treatment and
    // sorting. They are used below as indexes from 0 into value, initial and affected.
    numbered.renumber_rows();
    Table pre = engine_facade().statistical_pretreat_data(numbered, data_type_text(kind), header).table;
    pre = in_dose_order(pre);
    // Maps a row of the sorted table to its row in the input. It has to be read before the second
    // renumber_rows(), which overwrites these labels.
    std::vector<std::size_t> source(pre.row_count());
    for (std::size_t r = 0; r < pre.row_count(); ++r)
        source[r] = static_cast<std::size_t>(pre.row_label(r).first.as_integer());
    if (quantal) {
        std::vector<Cell> proportion;
        // Goes through `source` because the proportions are stored in input order while the table
        // is now in dose order. Rows left out get a missing cell.
        for (std::size_t r : source) proportion.push_back(value[r] ? Cell(*value[r]) : Cell());
        pre.put_column(Label("Proportion"), proportion);
    }
    pre.renumber_rows();

    // Groups in dose order.
    const std::size_t pre_dose = pre.column_position(Label("Dose"));
    // Four lists that run in parallel with one group index. The search by label keeps the groups
    // in the order of the sorted rows, which a map keyed by text would lose.
    std::vector<std::string> labels;
    std::vector<std::vector<double>> values;
    std::vector<double> initials, affecteds;
    for (std::size_t r = 0; r < pre.row_count(); ++r) {
        const std::string label = pre.at(r, pre_dose).display_text();
        auto it = std::find(labels.begin(), labels.end(), label);
        const std::size_t g = static_cast<std::size_t>(it - labels.begin());
        if (it == labels.end()) {
            labels.push_back(label);
            // The group is created before its value is checked, so a dose without a single usable
            // row is still known and can be listed as left out.
            values.emplace_back();
            initials.push_back(0.0);
            affecteds.push_back(0.0);
        }
        const std::size_t s = source[r];
        if (!value[s]) continue;
        values[g].push_back(*value[s]);
        if (quantal) {
            // Counts are summed while proportions stay separate: 2 of 10 and 3 of 20 give 5 of 30
            // for the test, and 0.2 and 0.15 in `values`.
            initials[g] += *initial[s];
            affecteds[g] += *affected[s];
        }
    }
    // Empty groups are removed here, so the lists of doses and values stay in step and hold at
    // least one value per dose. The count lists stay empty for data that are not quantal.
    for (std::size_t g = 0; g < labels.size(); ++g) {
        if (values[g].empty()) {
            d.doses_left_out.push_back(labels[g]);
            continue;
        }
        d.doses.push_back(labels[g]);
        d.values.push_back(values[g]);
        if (quantal) {
            d.initials.push_back(initials[g]);
            d.affecteds.push_back(affecteds[g]);
        }
    }
    // One control group with data is enough, because the control groups are pooled later. Control
    // groups without data appear among the doses left out.
    const bool control_data = std::any_of(d.doses.begin(), d.doses.end(),
                                          [](const std::string& s) { return dose::is_control_label(s); });
    const std::string what = quantal ? "usable replicate (both counts, an initial count above 0)"
                                     : "value in '" + d.value_column + "'";
    if (!control_data)
        throw HypothesisDataError("The control (" + joined(d.control_labels) + ") has no " + what +
                                  ": there is nothing to compare the doses with.");
    // The list cannot be empty here, as the check above needs a control in it; what this catches
    // is a table in which nothing but controls has data.
    if (std::all_of(d.doses.begin(), d.doses.end(), [](const std::string& s) { return dose::is_control_label(s); }))
        throw HypothesisDataError("No treated dose has a " + what + ": there is nothing to compare with the control.");
    d.pretreated = std::move(pre);

    // Sentences about unreadable values are already in the list, so the notes run from single
    // values through replicates and doses to the pooling.
    for (const auto& e : d.excluded_replicates) d.data_notes.push_back(exclusion_sentence(e, d));
    for (const auto& dose : d.doses_left_out)
        d.data_notes.push_back("Dose " + dose + " is left out of the analysis: it has no " + what + ".");
    // Control groups without data are not named. This just writes the note; the pooling is done by
    // the functions that feed the tests.
    std::vector<std::string> pooled;
    for (const auto& c : d.control_labels)
        if (std::find(d.doses.begin(), d.doses.end(), c) != d.doses.end()) pooled.push_back(c);
    if (pooled.size() > 1)
        d.data_notes.push_back("The control groups " + joined(pooled) + " were pooled as one control (" +
                               d.control_label + ") for the tests.");
    return d;
}

// ==================================================================== group tests

const char* group_test_name(GroupTest test)
{
    switch (test) {
    case GroupTest::Dunnett: return "Dunnett's Multiple Comparison Test";
    case GroupTest::BonferroniT: return "T-Test with Bonferroni Adjustment";
    case GroupTest::Steel: return "Steel's Many-One Rank Test";
    case GroupTest::Wilcoxon: break;
    }
    return "Wilcoxon Rank Sum Test";
}

// The answer also selects the omnibus test, so a new test added to GroupTest has to be classified
// here.
bool is_parametric(GroupTest test) { return test == GroupTest::Dunnett || test == GroupTest::BonferroniT; }

const char* omnibus_name(GroupTest test) { return is_parametric(test) ? "One-Way ANOVA" : "Kruskal-Wallis Test"; }

// Tests `grouped`, but takes the direction of effects from `measured` when it is given. The post
// hoc test runs whatever the omnibus test says, so its significance does not decide whether doses
// are compared.
GroupTestRun run_group_test(GroupTest test, const engine::NumericDataGroup& grouped,
                            const engine::NumericDataGroup* measured)
{
    const engine::Statis& s = engine_facade();
    GroupTestRun run;
    run.omnibus = detail::read_omnibus(omnibus_name(test), is_parametric(test) ? s.one_way_anova_result(grouped)
                                                                               : s.kruskal_wallis_result(grouped));
    engine::ComparisonResult result;
    switch (test) {
    case GroupTest::Dunnett: result = s.dunnett_result(grouped); break;
    case GroupTest::BonferroniT: result = s.ttest_bonferroni_result(grouped); break;
    case GroupTest::Steel: result = s.steel_result(grouped); break;
    case GroupTest::Wilcoxon: result = s.wilcoxon_result(grouped); break;
    }
    run.post_hoc.test = test;
    // The verdicts have to be read before the next line moves the result away.
    run.post_hoc.doses = detail::read_post_hoc(result);
    run.post_hoc.result = std::move(result);

    // Directions from the means of the values as entered.
    const engine::NumericDataGroup& means_of = measured ? *measured : grouped;
    // Remains empty when no control group is found, and the doses then keep the direction they
    // came with.
    std::optional<double> control_mean;
    for (const auto& [label, values] : means_of)
        if (dose::is_control_label(label.text())) {
            control_mean = mean_of(values);
            break;
        }
    for (DoseVerdict& v : run.post_hoc.doses) {
        for (const auto& [label, values] : means_of)
            if (dose::trimmed(label.text()) == v.dose && control_mean) {
                // Transformed values can order the means differently. A control of 4 and 4 has the
                // mean 4 and a dose of 1 and 9 has 5, an increase; their square roots both average
                // 2 and would show no change.
                const double m = mean_of(values);
                v.direction = m > *control_mean ? EffectDirection::Increase
                                                : (m < *control_mean ? EffectDirection::Decrease : EffectDirection::NoChange);
            }
    }
    // A test that could not run at all leaves every dose without a verdict.
    if (run.post_hoc.doses.empty())
        for (const auto& [label, values] : grouped)
            if (!dose::is_control_label(label.text()))
                run.post_hoc.doses.push_back({dose::trimmed(label.text()), Verdict::NotComputed, std::nullopt,
                                              detail::problem_reason(run.post_hoc.result.problem),
                                              EffectDirection::NoChange});
    return run;
}

namespace {

// Prints c.reason when nothing could be tested, so explain() has to fill it first.
std::string normality_decision(const NormalityCheck& c, const std::string& subject)
{
    std::string s = "P>0.05 indicates Normal Distribution.\nFinal decision: ";
    switch (c.outcome) {
    case AssumptionOutcome::Met: return s + subject + " follows a normal distribution.";
    case AssumptionOutcome::NotMet: return s + subject + " does not follow a normal distribution.";
    case AssumptionOutcome::NotTested: break;
    }
    // The subject moves into the middle of a sentence, so its first letter is lowered: "The weight
    // data" becomes "the weight data". An empty subject would make substr(1) throw.
    return s + "The normality of " + lowered(subject.substr(0, 1)) + subject.substr(1) +
           " could not be verified (" + c.reason + "), so it is treated as not met.";
}

std::string homogeneity_decision(const HomogeneityCheck& c, const std::string& subject)
{
    std::string s = "P>0.05 indicates Equal Variances.\nFinal decision: ";
    switch (c.outcome) {
    case AssumptionOutcome::Met: return s + subject + " shows equal variances.";
    case AssumptionOutcome::NotMet: return s + subject + " shows unequal variances.";
    case AssumptionOutcome::NotTested: break;
    }
    return s + "The homogeneity of variances could not be calculated (" + c.reason +
           "), so it is treated as not met.";
}

// Derives the reason from the single groups. When the outcome is a rejection, just the rejected
// doses are named, even if others could not be tested.
void explain(NormalityCheck& c)
{
    std::vector<std::string> rejected, untested;
    for (const auto& g : c.groups) {
        if (g.outcome == AssumptionOutcome::NotMet) rejected.push_back(g.dose);
        if (g.outcome == AssumptionOutcome::NotTested) untested.push_back(g.dose + ": " + g.problem);
    }
    // Plain doses are joined by commas; untested ones carry their own explanation and are
    // separated by semicolons.
    if (c.outcome == AssumptionOutcome::NotMet)
        c.reason = "normality rejected for dose " + joined(rejected);
    else if (c.outcome == AssumptionOutcome::NotTested)
        c.reason = untested.empty() ? std::string("no group could be tested") : "not tested for dose " + joined(untested, "; ");
}

void explain(HomogeneityCheck& c)
{
    // For a test that was not run, the reason already read from the engine's result is left as it
    // is.
    if (c.outcome == AssumptionOutcome::NotMet) c.reason = "unequal variances";
}

NormalityCheck normality_of(const Table& wide, const std::string& control, const std::string& subject)
{
    // The steps depend on one another: the outcome is read, the reason is formed from it, and the
    // decision text uses both.
    NormalityCheck c = detail::read_normality(engine_facade().normality_test(wide), control);
    explain(c);
    c.decision_text = normality_decision(c, subject);
    return c;
}

HomogeneityCheck homogeneity_of(const Table& wide, const std::string& subject)
{
    HomogeneityCheck c = detail::read_homogeneity(engine_facade().homogeneity_test(wide));
    explain(c);
    c.decision_text = homogeneity_decision(c, subject);
    return c;
}

// `Dose` and the replicate columns of a summary frame, rows in dose order.
Table wide_frame(const Table& summary)
{
    const engine::Statis& s = engine_facade();
    // Rows are sorted before the replicates are extracted. analyse_group_tests() writes out the
    // same steps for the raw data because it also needs the table in between as input for the
    // transformation.
    return s.extract_replicate_data(in_dose_order(s.prepare_analysis_data(summary)));
}

std::string capitalised(const std::string& method)
{
    // An empty text has no first character to raise, so it is returned at once.
    if (method.empty()) return method;
    std::string out = lowered(method);
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// The long table the tests use: `Dose`, `Replicate No.` and the value,
// every control row under the first control label, the replicates of later
// control groups numbered on after those of the earlier ones.
Table pooled_long_table(const PreparedData& d)
{
    const Table& p = d.pretreated;
    const std::size_t dose = p.column_position(Label("Dose"));
    const std::size_t rep = p.column_position(Label("Replicate No."));
    const std::size_t value = p.column_position(Label(d.value_column));
    // Holds how far the replicate numbers of a control group are shifted. With replicates 1 to 3
    // in each of two control groups, the first keeps its numbers and the second becomes 4 to 6;
    // unshifted, two rows would claim the same dose and replicate.
    std::map<std::string, double> offset;
    double next = 0.0;
    for (const auto& c : d.control_labels) {
        // The offset is stored before this group's highest number is added, so it counts just the
        // groups in front. A control group that is later left out still uses up its numbers.
        offset[c] = next;
        double highest = 0.0;
        for (std::size_t r = 0; r < p.row_count(); ++r)
            if (p.at(r, dose).display_text() == c)
                if (auto v = p.at(r, rep).to_number()) highest = std::max(highest, *v);
        next += highest;
    }
    std::vector<std::vector<Cell>> rows;
    for (std::size_t r = 0; r < p.row_count(); ++r) {
        const std::string label = p.at(r, dose).display_text();
        if (std::find(d.doses.begin(), d.doses.end(), label) == d.doses.end()) continue;  // left out
        Cell replicate = p.at(r, rep);
        if (auto it = offset.find(label); it != offset.end()) {
            // The sum is rounded to an integer cell: replicate 2 with an offset of 3 becomes 5. A
            // replicate that is no number stays unchanged.
            if (auto v = replicate.to_number()) replicate = Cell(static_cast<std::int64_t>(std::llround(*v + it->second)));
            rows.push_back({Cell(d.control_label), replicate, p.at(r, value)});
        } else {
            rows.push_back({Cell(label), replicate, p.at(r, value)});
        }
    }
    return Table::from_rows({Label("Dose"), Label("Replicate No."), Label(d.value_column)}, rows);
}

// Decides the test in stages: raw assumptions first, a transformation if they fail, then balance.
// The flow record and the notes are filled from these decisions before the chosen test runs at the
// end.
GroupTestAnalysis analyse_group_tests(const PreparedData& d)
{
    const engine::Statis& s = engine_facade();
    const std::string subject = "The " + d.header + " data";
    GroupTestAnalysis g;
    // The controls are pooled before the table is transposed, so the assumption tests see one
    // control group, as do the comparisons later.
    const Table summary = s.quantitative_transpose_summary_data(pooled_long_table(d));
    const Table frame = in_dose_order(s.prepare_analysis_data(summary));
    g.wide = s.extract_replicate_data(frame);
    g.normality = normality_of(g.wide, d.control_label, subject);
    g.homogeneity = homogeneity_of(g.wide, subject);

    if (!g.raw_passed()) {
        const engine::TransformationResult tr = s.transformation_data(frame);
        // The engine reports "none" when it applied no transformation. g.transformation then stays
        // empty and the raw values go to a rank test.
        if (lowered(tr.method) != "none") {
            TransformationStep t;
            // The engine's spelling goes into the flow record; the title is the form used in the
            // printed method name.
            t.method = tr.method;
            t.title = capitalised(tr.method);
            t.applied_to_every_column = tr.applied_to_every_column;
            t.frame = in_dose_order(tr.table);
            // The transformed table is extracted anew because the tests read the wide form, not
            // the engine's frame.
            t.wide = wide_frame(t.frame);
            t.normality = normality_of(t.wide, d.control_label, "The data");
            t.homogeneity = homogeneity_of(t.wide, "The data");
            g.transformation = std::move(t);
        }
    }
    const bool transformed_pass = g.transformation && g.transformation->passed();
    // Needs a failed raw test and a passed transformed one. If the transformed data fail too, the
    // rank tests work on the values as entered.
    g.use_transformed = !g.raw_passed() && transformed_pass;
    // Balance is judged on the raw values, whichever values are tested afterwards.
    g.balanced = engine::replicates_balanced(g.wide);
    const bool parametric = g.raw_passed() || transformed_pass;
    // If the raw data fail, the transformed data pass and the replicate numbers are unequal, this
    // gives the Bonferroni t-test; with a method called "log", the next lines print it as "T-Test
    // with Bonferroni Adjustment (via Log Transformation)".
    g.test = parametric ? (g.balanced ? GroupTest::Dunnett : GroupTest::BonferroniT)
                        : (g.balanced ? GroupTest::Steel : GroupTest::Wilcoxon);
    g.analysis_method = group_test_name(g.test);
    if (g.use_transformed) g.analysis_method += " (via " + g.transformation->title + " Transformation)";
    OST_LOG_INFO(log(), "Decision: {}, Transformed={}", g.analysis_method, g.use_transformed);

    g.flow.normality_pass = g.normality.met();
    g.flow.homogeneity_pass = g.homogeneity.met();
    // Means that a transformation was tried, even when its tests failed afterwards;
    // g.use_transformed tells whether its values were tested.
    g.flow.transformation_used = !g.raw_passed() && g.transformation.has_value();
    if (g.flow.transformation_used) g.flow.transformation_method = g.transformation->method;
    g.flow.transformation_pass = transformed_pass;
    g.flow.final_test = group_test_name(g.test);

    // The same finding is kept in two forms: short clauses joined for the flow record, and full
    // sentences for the notes.
    std::vector<std::string> untested;
    auto note_untested = [&](const std::string& what, const std::string& reason, bool transformed) {
        const std::string clause = what + " could not be tested (" + reason + ")";
        untested.push_back((transformed ? "on the transformed data, " : std::string()) + clause);
        g.assumption_notes.push_back((transformed ? "On the transformed data, " : std::string()) + clause +
                                     "; it is treated as not met.");
    };
    if (g.normality.outcome == AssumptionOutcome::NotTested) note_untested("normality", g.normality.reason, false);
    if (g.homogeneity.outcome == AssumptionOutcome::NotTested)
        note_untested("homogeneity of variances", g.homogeneity.reason, false);
    if (g.transformation) {
        if (g.transformation->normality.outcome == AssumptionOutcome::NotTested)
            note_untested("normality", g.transformation->normality.reason, true);
        if (g.transformation->homogeneity.outcome == AssumptionOutcome::NotTested)
            note_untested("homogeneity of variances", g.transformation->homogeneity.reason, true);
    }
    if (!untested.empty()) g.flow.untested_reason = joined(untested, "; ");

    g.grouped = s.multi_comparison_create_numeric_data_group(g.use_transformed ? g.transformation->wide : g.wide);
    // Built from the raw table even when the transformed one is tested, because run_group_test()
    // takes the directions from these values.
    const engine::NumericDataGroup entered = s.multi_comparison_create_numeric_data_group(g.wide);
    GroupTestRun run = run_group_test(g.test, g.grouped, &entered);
    g.omnibus = std::move(run.omnibus);
    g.post_hoc = std::move(run.post_hoc);
    return g;
}

// ==================================================================== quantal pairwise

PairwiseAnalysis analyse_pairwise(const PreparedData& d)
{
    PairwiseAnalysis a;
    a.control_name = d.control_label;
    // The control sums have to be complete before the first dose is tested, hence two loops. Two
    // control groups with 1 of 20 and 2 of 20 affected enter each test as 3 of 40.
    for (std::size_t i = 0; i < d.doses.size(); ++i)
        if (dose::is_control_label(d.doses[i])) {
            a.control_labels.push_back(d.doses[i]);
            a.control_initial += d.initials[i];
            a.control_affected += d.affecteds[i];
        }
    for (std::size_t i = 0; i < d.doses.size(); ++i)
        if (!dose::is_control_label(d.doses[i]))
            a.doses.push_back(engine::test_dose(d.doses[i], a.control_initial, a.control_affected, d.initials[i],
                                                d.affecteds[i]));
    a.tests_used = engine::tests_used_text(a.doses);
    return a;
}

// ==================================================================== NOEC and LOEC

// Quantal NOEC and LOEC follow the rule of count and continuous data
// (monotonicity check included): an analysis type that names neither
// quantal nor algae data selects it in the engine.
constexpr const char* kCountNoecType = "adverse effect (count)";
constexpr const char* kQuantalNoecType = "adverse effect (incidence)";

NoecLoecOutcome noec_loec(const std::string& header, const engine::ComparisonResult& verdicts,
                          const std::vector<DoseVerdict>& doses, engine::NoecDoseGroups values,
                          const char* analysis_type)
{
    // Keeps the verdicts, values and analysis type beside the answer, so a reader of the outcome
    // has what it was determined from. The determination and the decision drawn from it are stored
    // separately.
    NoecLoecOutcome o;
    o.title = "NOEC (NOAEL) and LOEC (LOAEL) Estimates (" + header + ").";
    // The quantal branch passes an empty list, which yields no notes: its verdicts are made from a
    // p-value for each dose.
    for (const DoseVerdict& v : doses)
        if (v.verdict == Verdict::NotComputed)
            o.notes.push_back("Dose " + v.dose + " has no test verdict (" + v.reason +
                              "); the NOEC and LOEC rest on the doses with a verdict.");
    o.verdicts = verdicts;
    o.values = std::move(values);
    o.analysis_type = analysis_type;
    const engine::Statis& s = engine_facade();
    o.determined = s.determine_noec_loec(o.verdicts, o.values, o.analysis_type);
    o.result = s.decide_noec_loec(o.determined);
    return o;
}

// The pairwise verdicts as a test result: Control, Dose, P-value, Result
// and one typed row per dose.
engine::ComparisonResult pairwise_result(const PairwiseAnalysis& a)
{
    engine::ComparisonResult r;
    std::vector<std::vector<Cell>> rows;
    // The table and the typed rows grow together, so both have one row per dose in the same order,
    // and both take the verdict from the same significant().
    for (const auto& d : a.doses) {
        const bool significant = d.significant();
        rows.push_back({Cell(a.control_name), Cell(d.dose), Cell(d.p_value),
                        Cell(significant ? engine::kSignificantDifference : engine::kNoSignificantDifference)});
        r.rows.push_back({Label(a.control_name), Label(d.dose),
                          significant ? Verdict::Significant : Verdict::NotSignificant, engine::TestProblem::None,
                          d.p_value});
    }
    r.table = Table::from_rows({Label("Control"), Label("Dose"), Label("P-value"), Label("Result")}, rows);
    return r;
}

engine::NoecDoseGroups noec_values(const PreparedData& d)
{
    // The control values are gathered under one label and placed first; the doses follow in their
    // existing order. For quantal data these values are proportions, not counts.
    engine::NoecDoseGroups out;
    std::vector<double> control;
    for (std::size_t i = 0; i < d.doses.size(); ++i)
        if (dose::is_control_label(d.doses[i])) control.insert(control.end(), d.values[i].begin(), d.values[i].end());
    out.push_back({Label(d.control_label), control});
    for (std::size_t i = 0; i < d.doses.size(); ++i)
        if (!dose::is_control_label(d.doses[i])) out.push_back({Label(d.doses[i]), d.values[i]});
    return out;
}

// ==================================================================== sections

RawDataSection raw_data_section(const PreparedData& d)
{
    RawDataSection s;
    const Table& p = d.pretreated;
    if (d.kind == HypothesisDataKind::Quantal) {
        s.title = "Raw Data and Calculated Proportion for " + d.header;
        std::vector<std::size_t> cols = {p.column_position(Label("Dose"))};
        if (auto r = p.find_column(Label("Replicate No."))) cols.push_back(*r);
        // Proportion has to stay last, because the search for missing values looks at the last
        // column.
        for (const auto& name : {d.initial_column, d.value_column, std::string("Proportion")})
            cols.push_back(p.column_position(Label(name)));
        s.table = p.select_columns(cols);
        // A row left out has a missing proportion, so the first such row settles the answer and
        // ends the loop.
        for (std::size_t r = 0; r < s.table.row_count() && !s.has_missing; ++r)
            s.has_missing = s.table.at(r, s.table.column_count() - 1).is_missing();
        return s;
    }
    s.title = "Raw Data Summary for " + d.header;
    const std::vector<std::size_t> cols = {p.column_position(Label("Dose")), p.column_position(Label("Replicate No.")),
                                           p.column_position(Label(d.value_column))};
    // Uses the table before pooling, so several control groups show up under their own labels
    // here, unlike in the tests.
    Table summary = in_dose_order(engine_facade().quantitative_transpose_summary_data(p.select_columns(cols)));
    // The raw table shows single values, so the summary columns are removed. The position is
    // looked up anew for each name because a deletion shifts the columns behind it.
    for (const char* name : {"SD", "Mean"})
        if (auto c = summary.find_column(Label(name))) summary.delete_column(*c);
    summary.renumber_rows();
    // Starts at column 1 because column 0 holds the dose.
    for (std::size_t r = 0; r < summary.row_count(); ++r)
        for (std::size_t c = 1; c < summary.column_count(); ++c)
            if (!read_value(summary.at(r, c))) s.has_missing = true;
    s.table = std::move(summary);
    return s;
}

Table descriptive_statistics(const PreparedData& d)
{
    // Filled for quantal data alone and handed to the engine empty otherwise.
    std::optional<Table> percent;
    if (d.kind == HypothesisDataKind::Quantal) {
        // The per-replicate percentage last, missing for a row left out.
        Table t = d.pretreated;
        const std::size_t prop = t.column_position(Label("Proportion"));
        std::vector<Cell> pct;
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            const auto v = t.at(r, prop).to_number();
            // A proportion of 0.15 becomes 15; a missing one stays missing instead of turning into
            // 0.
            pct.push_back(v ? Cell(*v * 100.0) : Cell());
        }
        t.append_column(Label("% of " + d.value_column), pct);
        percent = std::move(t);
    }
    return engine_facade().calculate_descriptive_statistics(data_type_text(d.kind), d.doses, d.values, d.initials,
                                                            d.affecteds, percent);
}

FigureData figure_data(const PreparedData& d, const UnitTexts& units)
{
    FigureData f;
    const bool quantal = d.kind == HypothesisDataKind::Quantal;
    // The column keeps the name "Proportion" although its values are multiplied by 100 below; the
    // percent sign appears in the axis label.
    f.value_column = quantal ? "Proportion" : d.value_column;
    f.y_label = quantal ? d.header + " (%)" : d.header;
    f.unit = units.graph;
    f.caption = "Dose-response trend for " + d.header + ". Bars represent the mean and Standard Deviation (SD).";
    const Table& p = d.pretreated;
    const std::size_t dose = p.column_position(Label("Dose"));
    const std::size_t value = p.column_position(Label(f.value_column));
    std::vector<std::vector<Cell>> rows;
    for (std::size_t r = 0; r < p.row_count(); ++r) {
        const std::string label = p.at(r, dose).display_text();
        const auto v = read_value(p.at(r, value));
        // Rows without a value, or of a dose left out, give no point. Control groups keep their
        // own labels here and are not pooled.
        if (!v || std::find(d.doses.begin(), d.doses.end(), label) == d.doses.end()) continue;
        rows.push_back({Cell(label), Cell(quantal ? *v * 100.0 : *v)});
    }
    f.data = Table::from_rows({Label("Dose"), Label(f.value_column)}, rows);
    return f;
}

engine::report::StudyBlock study_block(const std::optional<Table>& record, const std::string& method,
                                       const std::string& header)
{
    engine::report::StudyBlock b;
    const std::string species = record_text(record, "species");
    const std::string title = record_text(record, "test_title");
    // With the species "Daphnia" and the title "Acute" this reads "Daphnia Acute Test"; an empty
    // or "Not Applicable" species leaves "Acute Test".
    b.title = !species.empty() && lowered(species) != "not applicable" ? species + " " + title + " Test"
                                                                        : title + " Test";
    b.pdf_title_bold = false;
    const std::string sex = record_text(record, "sex");
    b.method = method + " for " + header +
               (!sex.empty() && lowered(sex) != "not applicable" ? " (Sex: " + sex + ")" : std::string());
    const std::string exposure = record_text(record, "exposure");
    // The exposure time takes the place of the species in the second row when the record has one,
    // so the block keeps two rows of two pairs.
    b.rows = {{{"Study No.:", record_text(record, "study")}, {"Test Material:", record_text(record, "material")}},
              {exposure.empty() ? engine::report::StudyBlock::Pair{"Test Species:", species}
                                : engine::report::StudyBlock::Pair{"Exposure Time:", exposure},
               {"Test Medium:", record_text(record, "media")}}};
    return b;
}

}  // namespace

// ==================================================================== pairwise texts

PairwiseLines pairwise_lines(const PreparedData& d, const engine::FrequencyDoseResult& r, ReportForm form)
{
    // The form changes just the wording; both forms print the same test, statistic and p-value.
    PairwiseLines l;
    const std::string& ini = d.initial_column;
    const std::string& aff = d.value_column;
    l.note = "Note: 'Affected' corresponds to the count of '" + aff + "'" + (form == ReportForm::Pdf ? "; " : ",") +
             "'Unaffected' is calculated as ('" + ini + "' - '" + aff + "').";
    l.method = std::string("Selected Method: ") + engine::test_name(r.test);
    l.rationale = "Rationale: " + engine::justification(r);
    // The line is left unset when the result carries no test statistic.
    if (r.statistic) {
        std::string s = engine::statistic_name(r) + ": " + text::format_fixed(*r.statistic, 4);
        // The explanation is added for Fisher's test in the PDF form, where an odds ratio of 0 or
        // infinity could otherwise look like an error.
        if (form == ReportForm::Pdf && r.test == engine::FrequencyTest::FisherExact &&
            (*r.statistic == 0.0 || std::isinf(*r.statistic)))
            s += " (Note: An odds ratio of 0 or infinity occurs when there is a zero count in one of the cells.)";
        l.statistic = s;
    }
    const std::string verdict = r.significant() ? "Statistically Significant" : "Not Statistically Significant";
    l.p_value = "Two-sided P-value: " + engine::p_value_text(r.p_value) +
                (form == ReportForm::Pdf ? " (The result is considered " + verdict + " at alpha=0.05)."
                                         : " (Result is " + verdict + " at alpha=0.05).");
    return l;
}

table::Table contingency_cells(const PairwiseAnalysis& a, const engine::FrequencyDoseResult& r, ReportForm form)
{
    const auto& t = r.table;
    // The first column's heading differs in its capital letter between the two forms. The control
    // row holds the pooled counts, so it is the same for the doses of one analysis.
    return Table::from_rows({Label(form == ReportForm::Pdf ? "Index" : "index"), Label("Affected"), Label("Unaffected")},
                            {{Cell(a.control_name), Cell(t.control_affected), Cell(t.control_unaffected)},
                             {Cell(r.dose), Cell(t.treated_affected), Cell(t.treated_unaffected)}});
}

std::vector<PairwiseSummaryRow> pairwise_summary(const PairwiseAnalysis& a)
{
    std::vector<PairwiseSummaryRow> rows;
    // Uses the same significant() as pairwise_result(), so the printed summary and the NOEC rest
    // on equal verdicts.
    for (const auto& d : a.doses)
        rows.push_back({a.control_name, d.dose, engine::test_name(d.test), engine::p_value_text(d.p_value),
                        (d.significant() ? "Significant difference from " : "No significant difference from ") +
                            a.control_name});
    return rows;
}

std::string pairwise_conclusion(const PairwiseAnalysis& a, const std::string& header)
{
    std::vector<std::string> up, down;
    for (const auto& d : a.doses) {
        // Doses without significance are skipped whatever their direction; a significant dose
        // whose change is neither an increase nor a decrease enters neither list.
        if (!d.significant()) continue;
        if (d.change == engine::IncidenceChange::Increase) up.push_back(d.dose);
        if (d.change == engine::IncidenceChange::Decrease) down.push_back(d.dose);
    }
    if (up.empty() && down.empty()) return "No significant increase or decrease in '" + header + "' incidence was observed.";
    std::vector<std::string> parts;
    if (!up.empty())
        parts.push_back("Significant increase in '" + header + "' incidence observed in: " + joined(up) + " (p < 0.05).");
    if (!down.empty())
        parts.push_back("Significant decrease in '" + header + "' incidence observed in: " + joined(down) +
                        " (p < 0.05).");
    // Up to two sentences, the increase first, joined by a space into one paragraph.
    return joined(parts, " ");
}

// ==================================================================== the whole analysis

HypothesisAnalysis analyse_hypothesis(const HypothesisInput& in)
{
    HypothesisAnalysis a;
    // The kind comes first because it decides how the table's columns are read and which branch
    // follows.
    a.kind = resolve_data_kind(in.data_type, in.study_record);
    a.header = in.header;
    a.data = prepare_hypothesis_data(in.analysis, a.kind, in.header);
    OST_LOG_INFO(log(), "Hypothesis analysis of '{}' ({}): {} dose groups", in.header, data_type_text(a.kind),
                 a.data.doses.size());

    const std::string conc = record_text(in.study_record, "conc");
    // A missing unit is shown differently by place: "N/A" in tables, "-" beside the NOEC and
    // nothing on the graph.
    a.units.tables = conc.empty() ? "N/A" : conc;
    a.units.noec = conc.empty() ? "-" : conc;
    a.units.graph = conc;

    a.raw_data = raw_data_section(a.data);
    // Outliers are searched in the pre-treated values before pooling and transformation, and just
    // in the doses that kept data.
    a.outliers = engine_facade().detect_outliers(a.data.pretreated, data_type_text(a.kind), a.data.value_column,
                                                 a.data.doses);
    a.descriptive = descriptive_statistics(a.data);

    // Exactly one of a.pairwise and a.group is filled, so readers have to test which one is
    // present.
    if (a.kind == HypothesisDataKind::Quantal) {
        a.pairwise = analyse_pairwise(a.data);
        a.analysis_method = a.pairwise->tests_used;
        a.noec = noec_loec(in.header, pairwise_result(*a.pairwise), {}, noec_values(a.data), kQuantalNoecType);
    } else {
        a.group = analyse_group_tests(a.data);
        a.analysis_method = a.group->analysis_method;
        // The values passed are those the test used, transformed ones included, so the NOEC and
        // its verdicts rest on the same data.
        a.noec = noec_loec(in.header, a.group->post_hoc.result, a.group->post_hoc.doses, a.group->grouped,
                           kCountNoecType);
    }
    // Has to follow the branch above, since the block prints the method chosen there.
    a.study_block = study_block(in.study_record, a.analysis_method, in.header);
    a.figure = figure_data(a.data, a.units);
    return a;
}

}  // namespace ostrivan::comparison
