/*
 * Turns the analysis table and the study record into the content of a statistical report: checked
 * data first, then the tables, captions and notes printed through a ReportWriter.
 * prepare_statistical_data runs first and fills the StatisticalData that most of the other
 * functions read, so a change to its cleaning steps reaches the printed tables and the tests
 * alike. The statistics themselves are computed by engine::Statis; the code here validates input,
 * blanks values that have no meaning, restores labels and settles wording. Functions that compute
 * return plain tables or results, and the write_ functions print them, so a result can be examined
 * before anything reaches the report. Input that cannot be analysed ends in a ReportError instead
 * of a partial result.
 */
#include "comparison/statistical_sections.h"

#include "comparison/statistical_study_record.h"
#include "engine/app_stats_v3_steps.h"
#include "engine/report/shared_tables.h"
#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace ostrivan::comparison {

namespace tables = engine::report::tables;
using engine::Cell;
using engine::Label;
using engine::Table;
using engine::report::ReportError;
using engine::report::ReportWriter;
using Record = engine::report::StudyRecord;

namespace {

std::string lowered(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A NaN held as a real number counts as missing just like an empty cell, so a failed calculation
// and a blank entry are handled the same way.
bool is_missing(const Cell& c) { return c.is_missing() || (c.is_real() && std::isnan(c.as_real())); }

std::string caption(ReportWriter& out, const std::string& title)
{
    // The number comes from the writer and not from the caller, so a section need not know which
    // tables were printed before it.
    return "Table " + std::to_string(out.next_table_number()) + ". " + title;
}

// The replicate number of a cell as it is printed in a message.
std::string replicate_text(const Cell& c)
{
    // Whole numbers lose their decimals, so a cell holding 2.0 gives "2" while 1.5 stays "1.5".
    // repeated_replicates_error uses this text as part of its key, which makes 2 and 2.0 the same
    // replicate.
    if (const auto v = c.to_number())
        return text::is_whole(*v) ? std::to_string(static_cast<long long>(*v)) : text::shortest_real(*v);
    return dose::trimmed(c.display_text());
}

// The rows whose initial count gives no proportion: no organism exposed,
// or a count that is missing.
bool no_exposed(const Cell& initial) { return !initial.to_number() || !(*initial.to_number() > 0.0); }

}  // namespace

// A repeated (dose, replicate) pair is a data error: the tables have one
// cell per pair, and which of two values belongs there cannot be guessed.
std::optional<std::string> repeated_replicates_error(const Table& t)
{
    // Without both columns there are no pairs to compare, so the table passes. A table that has no
    // replicate numbers is therefore accepted here.
    const auto dose = t.find_column("Dose");
    const auto rep = t.find_column("Replicate No.");
    if (!dose || !rep)
        return std::nullopt;
    // The map collects the row numbers of each pair, but it iterates in sorted text order, where
    // "10" comes before "2". The separate order list keeps the pairs as they first appear in the
    // table, so the message follows the sheet.
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> rows;
    std::vector<std::pair<std::string, std::string>> order;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const Cell& rc = t.at(r, *rep);
        // A row without a replicate number identifies no replicate. If such rows were kept, two
        // blanks in one dose group would be reported as a repeat.
        if (is_missing(rc) || dose::trimmed(rc.display_text()).empty())
            continue;
        // Both halves of the key are trimmed text, so stray spaces around a dose or a replicate
        // number cannot hide a repeat.
        const std::pair<std::string, std::string> key{dose::trimmed(dose::cell_label(t.at(r, *dose))),
                                                      replicate_text(rc)};
        auto& list = rows[key];
        if (list.empty())
            order.push_back(key);
        // Rows are counted from 1 for the reader of the message; the header is not counted.
        list.push_back(r + 1);
    }
    std::vector<std::string> repeated;
    for (const auto& key : order) {
        const auto& list = rows[key];
        if (list.size() < 2)
            continue;
        std::string where;
        // Joins the row numbers as a phrase: rows 2, 5 and 9 give "2, 5 and 9", and rows 2 and 5
        // give "2 and 5". The list holds at least two entries here, since shorter ones were
        // skipped above.
        for (std::size_t i = 0; i < list.size(); ++i)
            where += (i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + std::to_string(list[i]);
        repeated.push_back("Dose '" + key.first + "', Replicate No. " + key.second + " (rows " + where +
                           " of the analysis table)");
    }
    if (repeated.empty())
        return std::nullopt;
    std::string list;
    for (const auto& r : repeated)
        list += "\n- " + r;
    return "Data Error: a replicate appears more than once in a dose group:" + list +
           "\n\nEach replicate number may occur only once per dose group. Please correct the data sheet and run "
           "the analysis again.";
}

// ---- the study block ---------------------------------------------------------------------------

std::string record_text(const Record& study, const std::string& column)
{
    // A study without a record table, or with an empty value in this column, yields an empty
    // string and no error. Callers test for that to choose their own fallback, as dose_unit does.
    if (!study.table() || study.value(column).empty())
        return {};
    return dose::trimmed(study_record_value(*study.table(), column));
}

std::string dose_unit(const Record& study)
{
    const std::string unit = record_text(study, "conc");
    return unit.empty() ? "N/A" : unit;
}

engine::report::StudyBlock statistical_study_block(const Record& study, const std::string& method,
                                                   const std::string& column)
{
    engine::report::StudyBlock b;
    b.title = record_text(study, "test_title") + " Test";
    b.pdf_title_bold = false;  // values are regular, as in the Word form
    const std::string sex = record_text(study, "sex");
    // An empty sex and "not applicable" in any letter case add nothing to the method line.
    // Otherwise "Male" adds " (Sex: Male)", placed after the name of the analysed column.
    const std::string sex_part = sex.empty() || lowered(sex) == "not applicable" ? "" : " (Sex: " + sex + ")";
    b.method = method + " for " + column + sex_part;
    b.rows = {{{"Study No.:", record_text(study, "study")}, {"Test Material:", record_text(study, "material")}},
              {{"Exposure Time:", record_text(study, "exposure")}, {"Test Medium:", record_text(study, "media")}}};
    b.method_label = {"Analysis Method:", "Analysis Method: "};
    b.word_title_shares = {18, 82};
    // The shares of each Word row add up to 100 (18 + 82, and 18 + 32 + 18 + 32). The first label
    // column is 18 in all of them, so the labels line up from row to row; change them together.
    b.word_method_shares = {18, 82};
    b.word_row_shares = {18, 32, 18, 32};
    b.pdf_after_mm = 10;
    return b;
}

// ---- data preparation ----------------------------------------------------------------------------

StatisticalData prepare_statistical_data(const engine::Statis& stats, const Table& analysis,
                                         const std::string& data_type, const std::string& header_name)
{
    if (!analysis.has_column("Dose"))
        throw ReportError("Data must contain a 'Dose' column");
    // At least one row and one column besides Dose are required. The code below takes the last
    // column as the analysed one, and with a single column that would be Dose itself.
    if (analysis.row_count() == 0 || analysis.column_count() < 2)
        throw ReportError("The analysis table holds no data.");
    const bool quantal = data_type == engine::kDataTypeQuantal;
    if (quantal && analysis.column_count() < 3)
        throw ReportError("Quantal data must have at least Dose, Initial, and Affected columns.");
    // The control split comes first: without a control nothing is compared.
    stats.get_control_group(analysis);
    if (const auto error = repeated_replicates_error(analysis))
        throw ReportError(*error);

    StatisticalData d;
    d.data_type = data_type;
    // The last column is the analysed one whatever header_name says: in a table of Dose, Replicate
    // No. and Weight it is "Weight". header_name supplies the wording shown in the report, and
    // when it is empty the column's own label is used.
    d.column = analysis.column_label(analysis.column_count() - 1).text();
    d.header = header_name.empty() ? d.column : header_name;

    engine::PretreatedStatisticalData pre = stats.statistical_pretreat_data(analysis, data_type, d.header);
    d.control_label = pre.control_label;
    d.initial_column = pre.initial_column;
    d.affected_column = pre.affected_column;
    d.pretreated = std::move(pre.table);

    if (quantal) {
        // A replicate without exposed organisms (or with a count missing) has
        // no proportion: it is missing data, never "no response".
        const std::size_t ini = d.pretreated.column_position(d.initial_column);
        const std::size_t aff = d.pretreated.column_position(d.affected_column);
        const std::size_t prop = d.pretreated.column_position("Proportion");
        const auto rep = d.pretreated.find_column("Replicate No.");
        for (std::size_t r = 0; r < d.pretreated.row_count(); ++r) {
            // True for a missing, zero or negative exposed count, none of which can serve as the
            // divisor of a proportion.
            const bool none = no_exposed(d.pretreated.at(r, ini));
            const bool affected_missing = !d.pretreated.at(r, aff).to_number();
            if (!none && !affected_missing)
                continue;
            // The cell is blanked before the groups, the summary and the wide table are built from
            // d.pretreated further down. Moving this loop below those calls would let the
            // meaningless proportions into the tests.
            d.pretreated.set(r, prop, Cell());
            std::string what = d.pretreated.at(r, 0).display_text();
            if (rep && !is_missing(d.pretreated.at(r, *rep)))
                what += " (replicate " + replicate_text(d.pretreated.at(r, *rep)) + ")";
            // The exposed count is named first when both counts are missing, so a replicate gets
            // one reason. An entry reads like "10 (replicate 3): the affected count is missing",
            // and write_data_notes prints these entries as a list.
            d.excluded_replicates.push_back(what + (none ? ": no organisms exposed or the exposed count is missing"
                                                         : ": the affected count is missing"));
        }
        // The percentages are calculated from the analysis table as handed in, sorted by dose, and
        // not from d.pretreated. The blanking done above does not carry over, which is why the
        // loop below repeats the exposed-count check on this table.
        engine::QuantalPercentData pct = stats.calculate_quantal_percentage(dose::sorted_by_dose(analysis, "Dose"));
        const std::size_t pini = pct.table.column_position(pct.initial_column);
        // The percentage is addressed by position, as the last column of the returned table, so
        // this depends on the engine's column order.
        const std::size_t pcol = pct.table.column_count() - 1;
        const std::size_t pdose = pct.table.column_position("Dose");
        for (std::size_t r = 0; r < pct.table.row_count(); ++r) {
            // Dose is stored back as trimmed text, whatever type the cell had, so it is handled as
            // a label from here on.
            pct.table.set(r, pdose, Cell(dose::trimmed(pct.table.at(r, pdose).display_text())));
            if (no_exposed(pct.table.at(r, pini)))
                pct.table.set(r, pcol, Cell());
        }
        d.quantal_percent = std::move(pct.table);
    }

    engine::AnalysisGroups groups =
        stats.statistical_prepare_analysis_groups(d.pretreated, data_type, d.initial_column, d.affected_column);
    d.doses = std::move(groups.doses);
    d.groups = std::move(groups.groups);
    // For quantal data these two vectors are replaced just below by sums that leave out incomplete
    // replicates.
    d.initials = std::move(groups.quantal_initials);
    d.affecteds = std::move(groups.quantal_affecteds);
    if (quantal) {
        // The summed counts take only the replicates that hold both counts,
        // as the proportions do: organisms of a replicate whose affected
        // count is missing have no known outcome and are not counted as
        // unaffected (nor affected organisms without an exposed count).
        const std::size_t dose = d.pretreated.column_position("Dose");
        const std::size_t ini = d.pretreated.column_position(d.initial_column);
        const std::size_t aff = d.pretreated.column_position(d.affected_column);
        // Both vectors run parallel to d.doses: entry i holds the totals of dose i. A dose whose
        // replicates are all incomplete keeps 0 in both and still has its place, so the indexes
        // stay aligned.
        d.initials.assign(d.doses.size(), 0.0);
        d.affecteds.assign(d.doses.size(), 0.0);
        for (std::size_t r = 0; r < d.pretreated.row_count(); ++r) {
            // Counts of 10 exposed and 2 affected, 10 exposed with the affected count missing, and
            // 8 exposed and 1 affected add up to 18 exposed and 3 affected. Adding the incomplete
            // replicate would give 28 exposed and lower the rate.
            const auto n = d.pretreated.at(r, ini).to_number(), x = d.pretreated.at(r, aff).to_number();
            // The dose is matched by its exact display text, so d.doses must hold the labels as
            // they stand in the pretreated table. A row whose label is not found is left out of
            // the sums.
            const auto it = std::find(d.doses.begin(), d.doses.end(), d.pretreated.at(r, dose).display_text());
            if (!n || !x || it == d.doses.end())
                continue;
            d.initials[static_cast<std::size_t>(it - d.doses.begin())] += *n;
            d.affecteds[static_cast<std::size_t>(it - d.doses.begin())] += *x;
        }
    }

    // Each of these tables is built from the one before it, starting from the cleaned
    // d.pretreated, so the order is fixed. d.wide is the replicate layout meant for the assumption
    // tests.
    d.summary = stats.transpose_statistical_data(d.pretreated, data_type, d.column);
    d.analysis = stats.prepare_analysis_data(d.summary);
    d.wide = stats.extract_replicate_data(d.analysis);
    return d;
}

// ---- data tables -------------------------------------------------------------------------------------

RawDataSummary raw_data_summary(const engine::Statis& stats, const StatisticalData& data)
{
    // The engine's summary also carries Mean and SD. They are dropped by name below, so this table
    // shows the individual values alone.
    Table t = dose::sorted_by_dose(stats.quantitative_transpose_summary_data(data.pretreated), "Dose");
    std::vector<std::size_t> keep;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        const std::string name = t.column_label(c).text();
        if (name != "Mean" && name != "SD")
            keep.push_back(c);
    }
    t = t.select_columns(keep);
    RawDataSummary out;
    const auto dose = t.find_column("Dose");
    // The loop condition ends at once for the Dose column, so a blank dose label does not count as
    // missing data. One missing value in another column is enough to set the flag, which
    // write_raw_data_summary passes on to the table writer.
    for (std::size_t c = 0; c < t.column_count(); ++c)
        for (std::size_t r = 0; r < t.row_count() && !(dose && c == *dose); ++r)
            out.has_missing = out.has_missing || is_missing(t.at(r, c));
    t.renumber_rows();
    // Counts are whole numbers and print as such.
    if (data.data_type == engine::kDataTypeCount)
        for (std::size_t c = 0; c < t.column_count(); ++c)
            if (!(dose && c == *dose))
                engine::as_whole_numbers(t, c);
    // Dose is exempt from the decimal format so that its labels are not rewritten as numbers with
    // 4 decimals.
    out.table = stats.df_format_decimal(t, 4, {"Dose"});
    return out;
}

void write_raw_data_summary(ReportWriter& out, const RawDataSummary& summary, const std::string& header,
                            const std::string& unit)
{
    tables::transpose_summary(out, summary.table, header, unit, {}, summary.has_missing,
                              caption(out, "Raw Data Summary for " + header));
}

void write_quantal_proportion_table(ReportWriter& out, const StatisticalData& data)
{
    // quantal_percent is filled for quantal data only, so for the other data types this writes
    // nothing and a caller need not check the type first.
    if (!data.quantal_percent)
        return;
    keep_title_with_table(out, 6);
    // The exposed and affected counts print as the whole numbers they are,
    // however the sheet stored them.
    Table counts = *data.quantal_percent;
    for (const std::string& c : {std::string("Replicate No."), data.initial_column, data.affected_column})
        engine::as_whole_numbers(counts, c);
    const Table shown = out.stats().df_format_decimal(counts, 4, {"Dose"});
    tables::quantal_proportion_summary(out, shown, data.header, data.initial_column, data.affected_column);
}

Table outlier_table(const engine::Statis& stats, const StatisticalData& data)
{
    return stats.detect_outliers(data.pretreated, data.data_type, data.column, data.doses);
}

// An empty outlier table reserves no space: a height of 0 makes keep_title_with_table do nothing.
void write_outliers(ReportWriter& out, const Table& outliers, const std::string& data_type)
{
    // Heading (9 mm) and the caption (6 mm) stay with the table.
    keep_title_with_table(out, outliers.row_count() > 0 ? 15 : 0);
    tables::outliers(out, outliers, data_type);
}

Table descriptive_statistics(const engine::Statis& stats, const StatisticalData& data)
{
    // For quantal data the initials and affecteds are the sums rebuilt in
    // prepare_statistical_data, so these statistics rest on the same replicates as the
    // proportions.
    return stats.calculate_descriptive_statistics(data.data_type, data.doses, data.groups, data.initials,
                                                  data.affecteds, data.quantal_percent);
}

void write_descriptive_statistics(ReportWriter& out, const Table& descriptive, const StatisticalData& data,
                                  const Record& study)
{
    write_descriptive_statistics(out, descriptive, data.data_type, data.header, study);
}

// Takes the data type and the header directly, for callers that hold a descriptive table but no
// StatisticalData. The overload above forwards to this one, so both print alike.
void write_descriptive_statistics(ReportWriter& out, const Table& descriptive, const std::string& data_type,
                                  const std::string& header, const Record& study)
{
    // Heading, caption and unit line stay with the table.
    keep_title_with_table(out, 21);
    tables::descriptive_statistics(out, descriptive, data_type, header, study.table());
}

void write_data_notes(ReportWriter& out, const StatisticalData& data)
{
    // Entries are added for quantal data alone, so reports on other data types print no note.
    if (data.excluded_replicates.empty())
        return;
    std::string text = "Note: the following replicate(s) hold no proportion and were left out of the proportions "
                       "and of every test:";
    for (const auto& e : data.excluded_replicates)
        text += "\n- " + e;
    engine::report::TextBlock note;
    note.text = text;
    note.style = engine::report::TextStyle{false, true, 8};
    note.pdf_line_mm = 4;
    note.after = engine::report::gap(4.0, 8.0);
    out.text(note);
}

// ---- assumption tests -------------------------------------------------------------------------------------

namespace {

std::string replaced_subject(std::string text, const std::string& subject)
{
    const std::string from = "The data ";
    // Replaces "The data" but leaves the space after it: with the subject "The Weight data", "The
    // data are normal" becomes "The Weight data are normal". The search resumes behind the
    // inserted subject and that space. Starting again at the same place would loop forever when
    // the subject is itself "The data".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + subject.size() + 1))
        text.replace(at, from.size() - 1, subject);
    return text;
}

}  // namespace

// With relabel false the tables and sentences stay as the engine returns them. transform_and_test
// uses that form and restores only the control's label itself.
AssumptionTests assumption_tests(const engine::Statis& stats, const Table& wide, const StatisticalData& data,
                                 bool relabel)
{
    AssumptionTests t{stats.normality_test(wide), stats.homogeneity_test(wide)};
    if (!relabel)
        return t;
    if (const auto dose = t.normality.table.find_column("Dose"))
        for (std::size_t r = 0; r < t.normality.table.row_count(); ++r) {
            const Cell& c = t.normality.table.at(r, *dose);
            // Only a text cell that reads exactly "Control" is changed; it gets the label of the
            // control group found during pretreatment, so this table names the control as the
            // others do.
            if (c.is_text() && c.as_text() == "Control")
                t.normality.table.set(r, *dose, Cell(data.control_label));
        }
    // A header of "Weight" gives "The Weight data", and an empty header gives "The data", which
    // leaves the sentences unchanged. Quantal data are described as per-animal proportions because
    // those are what was tested.
    const std::string subject = data.data_type == engine::kDataTypeQuantal
                                    ? "The per-animal proportion data of " + data.header
                                    : (data.header.empty() ? std::string("The data") : "The " + data.header + " data");
    t.normality.text = replaced_subject(t.normality.text, subject);
    t.homogeneity.text = replaced_subject(t.homogeneity.text, subject);
    return t;
}

void write_normality_table(ReportWriter& out, const engine::NormalityResult& result, const std::string& header,
                           bool transformed)
{
    keep_title_with_table(out, 6);
    // Transformed data are shown with 5 decimals and untransformed data with 4. Only the printed
    // copy is rounded; result keeps its full values.
    const Table shown = out.stats().df_format_decimal(result.table, transformed ? 5 : 4, {"Dose"});
    const std::string title = transformed ? "Shapiro-Wilk's test for normality on the transformed " + header + "."
                                          : "Shapiro-Wilk's test for normality on the " + header;
    tables::normality(out, shown, result.text, caption(out, title));
}

void write_homogeneity_table(ReportWriter& out, const engine::HomogeneityResult& result, const std::string& header,
                             bool transformed)
{
    keep_title_with_table(out, 6);
    const std::string title = transformed ? "Levene's test for homogeneity on the transformed " + header + "."
                                          : "Levene's test for homogeneity on the " + header;
    // The table is passed on as the engine returned it, without the decimal formatting that the
    // normality table gets here.
    tables::homogeneity(out, result.table, result.text, caption(out, title));
}

// ---- transformation ------------------------------------------------------------------------------------------

std::string TransformationTests::title() const
{
    // The whole name is lowered before its first letter is raised, so "SQUARE ROOT" becomes
    // "Square root". An empty method stays empty; the check keeps t[0] from being written in an
    // empty string.
    std::string t = lowered(method);
    if (!t.empty())
        t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    return t;
}

std::optional<TransformationTests> transform_and_test(const engine::Statis& stats, const StatisticalData& data,
                                                      const Record& study)
{
    // The values as entered: rounding them first (to the 4 decimals the
    // tables print) would merge or shift values of data in a small unit.
    const Table& frame = data.analysis;
    TransformationTests t;
    t.result = stats.transformation_data(frame, study.table());
    // No transformation means there is nothing to test again. The caller gets an empty optional
    // and must check it before using the result.
    if (t.result.kind == engine::TransformationMethod::None)
        return std::nullopt;
    t.method = t.result.method;
    // The transformed table goes through the same two preparation steps as the original data, so
    // the tests receive it in the same layout as data.wide.
    t.wide = stats.extract_replicate_data(stats.prepare_analysis_data(t.result.table));
    t.tests = assumption_tests(stats, t.wide, data, false);
    // The control keeps its label in the transformed normality table.
    if (const auto d = t.tests.normality.table.find_column("Dose"))
        for (std::size_t r = 0; r < t.tests.normality.table.row_count(); ++r) {
            const Cell& c = t.tests.normality.table.at(r, *d);
            if (c.is_text() && c.as_text() == "Control")
                t.tests.normality.table.set(r, *d, Cell(data.control_label));
        }
    return t;
}

void write_transformation_tables(ReportWriter& out, const TransformationTests& transformation,
                                 const std::string& header, const Record& study)
{
    // Caption, unit line and the first rows stay together.
    keep_title_with_table(out, 20);
    const Table shown = out.stats().df_format_decimal(transformation.result.table, 4, {"Dose"});
    // The caption is made once, ahead of the split by format, and shared by both branches.
    const std::string title =
        caption(out, "Transformed Data Summary for " + header + " (" + transformation.title() + " transformation)");
    // In a PDF the caption and the unit line are written here as separate text blocks. In Word the
    // caption is handed to transformed_summary below, which gets an empty one for a PDF so that it
    // is not printed twice.
    if (out.is_pdf()) {
        engine::report::TextBlock head;
        head.text = title;
        head.style = engine::report::TextStyle{true, false, 9};
        // A long column name wraps the caption within the margins.
        head.pdf_line_mm = 6;
        head.after = engine::report::gap(0.0, 0.0);
        out.text(head);
        engine::report::TextBlock unit;
        unit.text = "(Unit: " + dose_unit(study) + ")";
        unit.align = "R";
        unit.pdf_wrap = false;
        unit.after = engine::report::gap(6.0, 0.0);
        out.text(unit);
    }
    tables::transformed_summary(out, shown, header, study.table(), {}, false, transformation.method,
                                out.is_word() ? title : std::string());
    // When the transformation did not reach every column, the note tells the reader that the
    // values above are the entered data, which the caption alone would not reveal.
    if (!transformation.result.applied_to_every_column) {
        engine::report::TextBlock note;
        note.text = "Note: the " + transformation.title() +
                    " transformation could not be computed for these data; the values above are the data as "
                    "entered.";
        note.style = engine::report::TextStyle{false, true, 8};
        note.pdf_line_mm = 4;
        note.after = engine::report::gap(4.0, 8.0);
        out.text(note);
    }
    write_normality_table(out, transformation.tests.normality, header, true);
    write_homogeneity_table(out, transformation.tests.homogeneity, header, true);
}

// ---- page rules ------------------------------------------------------------------------------------------------

void keep_title_with_table(ReportWriter& out, double title_mm)
{
    // The limit drops as the title gets taller: 6 mm gives 214 and 21 mm gives 199, so a taller
    // block moves to a new page sooner. Call this before writing the title, since a break made
    // afterwards would separate it from its table. Zero or a negative height requests no break.
    if (title_mm > 0)
        out.page_break(engine::report::new_page_below(270.0 - 50.0 - title_mm));
}

}  // namespace ostrivan::comparison
