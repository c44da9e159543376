// Word renderings of the data, assumption, model and point-estimate
// tables; the texts come from the same helpers as the PDF twins.

#include "engine/app_word_table_v1.h"
#include "engine/app_tables_data_text.h"

#include "platform/text/number_text.h"
#include "platform/log/module_log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ostrivan::engine {

namespace {

// The function-local static sets the logger up on the first call, and later calls share it. It is
// used where a regression summary fails to render.
std::shared_ptr<spdlog::logger> log()
{
    static auto logger = setup_module_logger("app_word_table_v1", "app_word_table_v1.log");
    return logger;
}

// Drops the result, since the callers here lay out the same way whether or not a break was added.
// They call it before the first caption or spacer, so a break lands above the whole block and not
// between a caption and its table. With a threshold of 20, a body of 40 paragraphs gets a break
// and one of 41 does not. Spacers count as paragraphs, so adding or removing one shifts later
// breaks.
void page_guard(docx::Document& doc, int threshold)
{
    word_page_guard(doc, threshold);
}

// Works on its own copy, so the caller's text keeps its case. The parameter is unsigned char
// because std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
// bytes.
std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string& s)
{
    auto b = std::find_if(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
    // The reverse search finds the last non-space character, and base() turns it into the position
    // just after it, which is the end the range constructor needs.
    auto e = std::find_if(s.rbegin(), s.rend(), [](unsigned char c) { return !std::isspace(c); }).base();
    // For "  ab " b is at 2 and e at 4, giving "ab". For blank text b is the end and e the
    // beginning, so the test fails and the result is empty instead of a reversed range.
    return b < e ? std::string(b, e) : std::string();
}

// A table of plain texts under the given names (the shared generic table
// then lays it out).
table::Table text_table(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<table::Label> labels(names.begin(), names.end());
    // The values go in as texts, so figures must already be formatted by the caller.
    std::vector<std::vector<table::Cell>> cells;
    for (const auto& row : rows) {
        std::vector<table::Cell> r;
        for (const auto& t : row)
            r.emplace_back(t);
        cells.push_back(std::move(r));
    }
    return table::Table::from_rows(std::move(labels), cells);
}

}  // namespace

// ---------------------------------------------------------------- data summaries

void Word_Table_Generator::word_transpose_summary_table(const table::Table& summary_df, const std::string& header_name,
                                                        const std::string& unit,
                                                        const std::vector<double>& /*col_widths*/,
                                                        bool has_nan_values_original, const std::string& table_title)
{
    // A caller's title is used as it stands. The conditional evaluates just the chosen branch, so
    // a table number is requested only when the default caption is built.
    _add_table_caption(table_title.empty() ? _get_dynamic_table_prefix() + "Data Summary for " + header_name
                                           : table_title);
    _add_paragraph(data_tables::unit_line(unit), false, false, "R", 8);
    add_spacer(1);
    // Each part is a list of column positions in summary_df and becomes one table. Without parts
    // no table is drawn, though the caption, unit line and closing spacers still appear.
    const auto parts = data_tables::column_parts(summary_df);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (p > 0) {
            add_spacer(10);
            // p counts from 0, so the second table is labelled with 2. The first has no label
            // because the caption stands above it.
            _add_paragraph(data_tables::continued_label(p + 1), false, true, "L", 9);
            add_spacer(2);
        }
        _create_df_table(summary_df.select_columns(parts[p]));
    }
    add_spacer(5);
    // The two notes are decided separately and take the left and right side of one note table. An
    // absent note leaves its side empty, and with neither the note table is left out.
    const std::string sd = data_tables::has_sd_column(summary_df) ? data_tables::kSdNote : "";
    const std::string nan = has_nan_values_original ? data_tables::kNanNote : "";
    if (!sd.empty() || !nan.empty())
        _create_note_table(sd, nan);
    add_spacer(12);
}

// Returns the first table drawn, even when the frame was split into several, so changes a caller
// makes through the reference do not reach the later parts.
docx::Table& Word_Table_Generator::word_transformed_summary_table(const table::Table& summary_df,
                                                                  const std::string& /*header_name*/,
                                                                  const table::Table* /*study_info_df*/,
                                                                  const std::vector<double>& col_widths,
                                                                  bool /*has_nan_values_original*/,
                                                                  const std::string& applied_method,
                                                                  const std::string& table_title)
{
    if (!table_title.empty()) {
        _add_table_caption(table_title);
        add_spacer(5);
    }
    // A wide frame is drawn in the parts of the data summary (Dose and at
    // most eight further columns each), as the PDF twin draws it: one table
    // of every column would be too narrow to read.
    auto parts = data_tables::column_parts(summary_df);
    // One empty part makes the loop run once, so there is a table to return even for a frame
    // without columns.
    if (parts.empty())
        parts.emplace_back();
    // The pointer is held while further tables are appended, so it relies on the document keeping
    // existing tables at a fixed address.
    docx::Table* first = nullptr;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (p > 0) {
            add_spacer(10);
            _add_paragraph(data_tables::continued_label(p + 1), false, true, "L", 9);
            add_spacer(2);
        }
        const std::vector<std::size_t>& cols = parts[p];
        // An empty part still asks for a grid of one column.
        const std::size_t n = std::max<std::size_t>(1, cols.size());
        _bind_caption_to_table();  // the caption (or the part's label) stays with its rows
        // The extra row holds the column names. The caller's ratios describe the whole frame, so
        // they apply only when it fits one part; split parts pass no ratios.
        docx::Table& t =
            grid_table(summary_df.row_count() + 1, n, column_widths(n, parts.size() == 1 ? col_widths : std::vector<double>{}));
        t.autofit = true;
        if (!first)
            first = &t;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            // i is the place within this part and c the column in the full frame. They differ from
            // the second part on, so reads from summary_df use c and writes to the table use i.
            const std::size_t c = cols[i];
            _set_cell_format(t.cell(0, i), summary_df.column_label(c).text(), true);
            const auto type = summary_df.storage_type(c);
            // The column's storage type settles how a missing cell looks: "N/A" among floats,
            // blank in other columns.
            const bool float_column = type == table::StorageType::Float64 || type == table::StorageType::Float32;
            for (std::size_t r = 0; r < summary_df.row_count(); ++r) {
                const table::Cell& cell = summary_df.at(r, c);
                std::string text;
                // A real cell may itself hold NaN, which is caught before formatting so that it
                // reads "N/A". Otherwise 1.5 becomes "1.5000". Values not held as reals, such as
                // labels, keep their own text.
                if (cell.is_real())
                    text = std::isnan(cell.as_real()) ? "N/A" : text::format_fixed(cell.as_real(), 4);
                else if (cell.is_missing())
                    text = float_column ? "N/A" : "";
                else
                    text = cell.display_text();
                _set_cell_format(t.cell(r + 1, i), text);
            }
        }
        // A part is kept on one page, its column names repeated should it
        // run onto the next.
        t.row(0).repeat_header = true;
        _prevent_table_split(&t);
    }
    docx::Table& t = *first;
    // The comparison ignores case, so "None" and "NONE" suppress the note as well. The note prints
    // the method as the caller spelled it.
    if (!applied_method.empty() && lowered(applied_method) != "none")
        _add_standard_note("Note: Data were transformed using the " + applied_method +
                           " method prior to statistical analysis.");
    add_spacer(12);
    return t;
}

// Row labels become a first column of their own, so the drawn table is one column wider than data.
// The header is taken from the first row's values and not from the column labels.
void Word_Table_Generator::word_draw_groupby_mean_sd_table(const std::vector<double>& /*widths*/,
                                                           const table::Table& data, const std::string& header,
                                                           const std::string& unit, bool is_algae)
{
    page_guard(doc, 20);
    _add_table_caption(header);
    add_spacer(2);
    _add_paragraph(data_tables::unit_line(unit), false, false, "R", 9);
    add_spacer(1);
    // The header is read from row 0, so a frame without rows must skip this block. The caption,
    // unit line and closing spacers still appear.
    if (data.row_count() > 0) {
        // The first row repeats the column names: it becomes the header,
        // with the row labels' name over the first column.
        std::vector<table::Label> names{data.row_label(0).first.text()};
        // A blank in the header row falls back to the column's own label, so no heading is left
        // showing a missing value.
        for (std::size_t c = 0; c < data.column_count(); ++c)
            names.emplace_back(data.at(0, c).is_missing() ? data.column_label(c).text() : data.at(0, c).display_text());
        std::vector<std::vector<table::Cell>> rows;
        // Starts at 1 because row 0 has become the header: a frame of four rows gives three body
        // rows.
        for (std::size_t r = 1; r < data.row_count(); ++r) {
            // The row label goes first, so each row has column_count() + 1 cells and lines up with
            // names.
            std::vector<table::Cell> row{table::Cell(data.row_label(r).first.text())};
            for (std::size_t c = 0; c < data.column_count(); ++c)
                row.push_back(data.at(r, c));
            rows.push_back(std::move(row));
        }
        _create_df_table(table::Table::from_rows(std::move(names), rows));
    }
    add_spacer(1);
    const bool missing = data_tables::has_missing_value(data, 0);
    // The missing-value note goes on the left and the biomass note on the right, each independent
    // of the other.
    if (missing || is_algae)
        _create_note_table(missing ? data_tables::kNanNote : "", is_algae ? data_tables::kBiomassNote : "");
    add_spacer(8);
}

void Word_Table_Generator::word_quantal_proportion_summary_table(const table::Table& percent_df,
                                                                 const std::string& header_name,
                                                                 const std::string& /*initial_col*/,
                                                                 const std::string& /*affected_col*/)
{
    _add_table_caption(_get_dynamic_table_prefix() + "Raw Data and Calculated Proportion for " + header_name);
    add_spacer(6);
    // No width ratios are given, and the alignment list holds one "C" per column, so it follows
    // the frame's width. An empty frame yields no table, leaving the caption with its spacers.
    word_draw_table(percent_df, {}, std::vector<std::string>(percent_df.column_count(), "C"));
    add_spacer(8);
}

// ---------------------------------------------------------------- outliers, descriptive statistics, assumptions

void Word_Table_Generator::word_outlier_report(const table::Table& outlier_df, const std::string& data_type)
{
    // The heading is drawn in each of the three outcomes: not applicable, no outliers, or a table.
    // A table number is requested only in the last, so the other two leave no gap in the
    // numbering.
    _add_table_caption(data_tables::kOutlierHeading);
    add_spacer(2);
    // This test comes before the row count, so quantal data never reports "no outliers" merely
    // because its frame is empty. The match is exact, including case.
    if (data_type == "Quantal Data") {
        _add_paragraph(data_tables::kOutlierNotApplicable, false, false, "L", 9);
        add_spacer(8);
        return;
    }
    if (outlier_df.row_count() == 0) {
        _add_paragraph(data_tables::kNoOutliers, false, false, "L", 9);
        _add_standard_note(data_tables::kTukeyNote);
        add_spacer(8);
        return;
    }
    _add_table_caption(_get_dynamic_table_prefix() + "Identified Statistical Outliers");
    add_spacer(5);
    word_draw_table(outlier_df, {}, std::vector<std::string>(outlier_df.column_count(), "C"));
    _add_standard_note(std::string(data_tables::kOutlierNote1) + "\n" + data_tables::kOutlierNote2);
    add_spacer(12);
}

void Word_Table_Generator::word_descriptive_statistics_table(const table::Table& stats_df,
                                                             const std::string& data_type,
                                                             const std::string& header_name,
                                                             const table::Table* study_info_df)
{
    page_guard(doc, 20);
    // The match is exact, and this one flag selects the formatting, title, unit line and
    // abbreviations together. Any other text is treated as not quantal.
    const bool quantal = data_type == "Quantal Data";
    _add_table_caption(data_tables::kDescriptiveHeading);
    add_spacer(2);
    // The formatted copy is what gets drawn. The check for unavailable values further down reads
    // stats_df itself, so both are needed.
    const table::Table shown = data_tables::descriptive_formatted(stats_df, quantal);
    _add_table_caption(_get_dynamic_table_prefix() + data_tables::descriptive_title(header_name, quantal));
    // Quantal tables carry no unit line; a taller spacer separates the caption from the table
    // instead.
    if (quantal) {
        add_spacer(5);
    } else {
        _add_paragraph(data_tables::unit_line(data_tables::study_unit(study_info_df)), false, false, "R", 9);
        add_spacer(1);
    }
    word_draw_table(shown, {}, std::vector<std::string>(shown.column_count(), "C"));
    // The abbreviations and the optional note are gathered into one text with line breaks between
    // them, so they are added as a single note. The first line gets no break before it: "A" and
    // "B" give "A\nB".
    std::string block;
    for (const auto& line : data_tables::descriptive_abbreviations(quantal, true))
        block += (block.empty() ? "" : "\n") + line;
    if (const auto note = data_tables::descriptive_not_available_note(stats_df, quantal))
        block += "\n" + *note;
    _add_standard_note(block);
    add_spacer(12);
}

namespace {

// Ratios are kept only when the table has the column count they were written for. With 4 expected,
// a table of 4 columns gets 15, 20, 20, 45, while one of 5 gets an empty list, meaning no ratios
// of its own.
std::vector<double> assumption_ratios(std::size_t columns, std::size_t expected, std::vector<double> ratios)
{
    return columns == expected ? ratios : std::vector<double>{};
}

}  // namespace

void Word_Table_Generator::word_draw_normality_table(const table::Table& df, const std::string& result_text,
                                                     const std::string& title)
{
    page_guard(doc, 15);
    _add_table_caption(title);
    add_spacer(5);
    // The decision note stays with its table.
    _keep_last_row_with_next(word_draw_table(df, assumption_ratios(df.column_count(), 4, {15, 20, 20, 45}),
                                             std::vector<std::string>(df.column_count(), "C")));
    // The spacer is a paragraph too, so it has to pass the binding on: last row to spacer, spacer
    // to note. Without this flag a page could end between the spacer and the note.
    add_spacer(5).format.keep_with_next = true;
    // Keeps the lines of a long note on one page. The flag before it binds the spacer to the note
    // but does not stop the note itself from splitting.
    _add_paragraph(result_text, false, true, "L", 8).format.keep_together = true;
    doc.add_paragraph();
}

// Follows the same chain as the normality table, from last row through spacer to note, but expects
// three columns, with half the width going to the last. A change to the page-break handling of one
// belongs in the other too.
void Word_Table_Generator::word_draw_homogeneity_table(const table::Table& df, const std::string& result_text,
                                                       const std::string& title)
{
    page_guard(doc, 15);
    _add_table_caption(title);
    add_spacer(5);
    // The decision note stays with its table.
    _keep_last_row_with_next(word_draw_table(df, assumption_ratios(df.column_count(), 3, {25, 25, 50}),
                                             std::vector<std::string>(df.column_count(), "C")));
    add_spacer(5).format.keep_with_next = true;
    _add_paragraph(result_text, false, true, "L", 8).format.keep_together = true;
    doc.add_paragraph();
}

void Word_Table_Generator::word_create_limit_test_table(const table::Table& df, const std::string& title,
                                                        const std::string& atype)
{
    page_guard(doc, 20);
    _add_table_caption(title);
    add_spacer(5);
    // The widths depend on the kind of test, while the final list names columns by heading.
    // Numbers in those columns show five decimals, so 0.05 reads 0.05000; renaming a heading in df
    // would lose that.
    word_draw_table(df, data_tables::limit_test_widths(atype), std::vector<std::string>(df.column_count(), "C"),
                    {"P-value", "U-statistic"});
}

// ---------------------------------------------------------------- model and endpoint tables

void Word_Table_Generator::word_model_comparison_table(const ModelFitResults& results,
                                                       const std::optional<std::string>& best_model,
                                                       const std::string& header_name, const std::string& table_title)
{
    page_guard(doc, 20);
    // A title of nothing but blanks counts as no title. A table number is requested only in that
    // case, so a caller's own title does not use one up.
    const bool own_title = !trimmed(table_title).empty();
    _add_table_caption(data_tables::model_comparison_title(table_title, header_name,
                                                           own_title ? std::string() : _get_dynamic_table_prefix()));
    add_spacer(7);
    const auto& cols = data_tables::model_comparison_columns();
    const auto rows = data_tables::model_comparison_rows(results);
    _bind_caption_to_table();
    // There is at least one body row, so an empty result still has room for its message. Three
    // models give four rows, and no models give two.
    docx::Table& t = grid_table(std::max<std::size_t>(1, rows.size()) + 1, cols.size(), column_widths(cols.size(), {}));
    for (std::size_t c = 0; c < cols.size(); ++c)
        _set_cell_format(t.cell(0, c), cols[c], true);
    if (rows.empty()) {
        // Joins the whole body row into one cell, so the message spans the table. The fill loop
        // below does not run in this case and cannot overwrite it.
        docx::Cell& merged = t.merge(1, 0, 1, cols.size() - 1);
        _set_cell_format(merged, data_tables::kFittingSkipped);
    }
    // Cells are read without a bounds check, so each row from model_comparison_rows must have at
    // least as many entries as there are headings.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c)
            _set_cell_format(t.cell(r + 1, c), rows[r][c]);
    _prevent_table_split(&t);
    add_spacer(3);
    _add_paragraph(data_tables::best_model_line(results, best_model), true, true, "L", 8);
    const auto notes = data_tables::model_comparison_notes();
    _add_standard_note(notes[0] + "\n" + notes[1]);
    add_spacer(12);
}

void Word_Table_Generator::word_10_90_endpoint_table(const EndpointEstimates& estimates, const std::string& title,
                                                     const std::string& note, const std::string& unit,
                                                     const std::string& prefix, bool has_max_outlier)
{
    page_guard(doc, 20);
    add_spacer(1);
    _add_table_caption(title);
    add_spacer(2);
    _add_paragraph(data_tables::unit_line(unit), false, false, "R", 9);
    add_spacer(1);
    // The same rows feed both the table and the note below it, so the note is worded from what the
    // table shows. Build them once and pass them on.
    const data_tables::EndpointRows rows = data_tables::endpoint_rows(estimates, prefix);
    _bind_caption_to_table();
    const auto& cols = data_tables::endpoint_columns();
    // The ratios are written for four columns and add up to 100, with the two last columns equally
    // wide. They must be changed together with endpoint_columns().
    docx::Table& t = grid_table(rows.cells.size() + 1, cols.size(), column_widths(cols.size(), {15, 20, 32.5, 32.5}));
    for (std::size_t c = 0; c < cols.size(); ++c)
        _set_cell_format(t.cell(0, c), cols[c], true);
    for (std::size_t r = 0; r < rows.cells.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c)
            _set_cell_format(t.cell(r + 1, c), rows.cells[r][c]);
    _prevent_table_split(&t);
    add_spacer(6);
    _add_paragraph(data_tables::endpoint_note(note, rows, has_max_outlier, false), false, true, "L", 8);
    add_spacer(12);
}

void Word_Table_Generator::word_qa_qc_table(const QaQcResult& qa_results, const std::string& qa_title)
{
    // The rows are built before anything is added, so an empty result leaves the document
    // untouched: no page break, no caption and no table number requested.
    const auto rows = data_tables::qa_qc_rows(qa_results);
    if (rows.empty())
        return;
    page_guard(doc, 20);
    _add_table_caption(qa_title.empty() ? _get_dynamic_table_prefix() + "Quality Assurance (QA/QC) Summary" : qa_title);
    add_spacer(5);
    _bind_caption_to_table();
    docx::Table& t = grid_table(rows.size() + 1, 2, column_widths(2, {35, 65}));
    _set_cell_format(t.cell(0, 0), "Parameter", true);
    _set_cell_format(t.cell(0, 1), "Value / Status", true);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        _set_cell_format(t.cell(r + 1, 0), row.label);
        // Left unset, the colour argument is the same as the default of _set_cell_format. A
        // warning colours the value cell and not its label, and bold is a separate flag, so a row
        // may have either without the other.
        std::optional<docx::Color> red;
        if (row.warning)
            red = docx::Color{200, 0, 0};
        _set_cell_format(t.cell(r + 1, 1), row.value, row.bold, false, "C", 9, red);
    }
    _prevent_table_split(&t);
    add_spacer(12);
}

// The two overloads differ only in what the guide is built from, a best model or the endpoint
// decision. Both pass the finished lists to draw_guide, so layout changes belong there.
void Word_Table_Generator::word_interpretation_guide(const ModelFitResults& results,
                                                     const std::optional<std::string>& best_model)
{
    draw_guide(data_tables::interpretation_guide(results, best_model));
}

void Word_Table_Generator::word_interpretation_guide(const ModelFitResults& results, const EndpointDecision& decision)
{
    draw_guide(data_tables::interpretation_guide(results, decision));
}

// Each list brings its own title and items and is drawn in the order given. An empty guide still
// gets the heading and spacers.
void Word_Table_Generator::draw_guide(const std::vector<data_tables::GuideList>& guide)
{
    page_guard(doc, 20);
    _add_paragraph(data_tables::kGuideHeading, true, false, "L", 9);
    add_spacer(3);
    for (const auto& list : guide)
        _bullet_list(list.title, list.items);
    add_spacer(12);
}

// ---------------------------------------------------------------- x50 and regression summary

void Word_Table_Generator::word_50_endpoint_table(std::optional<double> lc50, const std::optional<std::string>& note,
                                                  const std::string& unit, const std::string& endpoint_name,
                                                  const std::string& table_title, std::optional<double> lcl,
                                                  std::optional<double> ucl)
{
    page_guard(doc, 20);
    _add_table_caption(table_title.empty() ? _get_dynamic_table_prefix() + "Point Estimates" : table_title);
    add_spacer(2);
    _add_paragraph(data_tables::unit_line(unit), false, false, "R", 9);
    add_spacer(1);
    const auto row = data_tables::x50_row(lc50, endpoint_name, lcl, ucl);
    // Without a row there is no table, and the note stands alone under the caption and unit line.
    // A missing note leaves an empty paragraph here, whereas the branch with a table falls back to
    // the "NC" legend.
    if (!row) {
        _add_paragraph(note.value_or(""), false, true, "L", 8);
        add_spacer(1);
        return;
    }
    // The single row is already text, so it is wrapped as a table and drawn by the generic routine
    // with the same ratios as the 10/90 table.
    word_draw_table(text_table(data_tables::endpoint_columns(), {*row}), {15, 20, 32.5, 32.5});
    add_spacer(6);
    _add_paragraph(note && !note->empty() ? *note : "NC: Not Calculable", false, true, "L", 8);
    add_spacer(12);
}

void Word_Table_Generator::word_statsmodels_summary_table(const PDF_Table_Generater::RegressionSummary& summary,
                                                          const std::string& title,
                                                          const std::vector<std::size_t>& table_indices)
{
    page_guard(doc, 20);
    // A standard exception raised while drawing is logged and replaced by one line of text, so the
    // report can go on. Whatever was added before the failure stays in the document above that
    // line.
    try {
        _add_table_caption(title);
        add_spacer(5);
        for (std::size_t index : table_indices) {
            // Indices come from the caller and are drawn in the caller's order. One beyond the
            // summary, or pointing to an empty part, is skipped; the range test must come first
            // because the second test reads summary[index].
            if (index >= summary.size() || summary[index].empty())
                continue;
            const auto& sub = summary[index];
            // Rows may differ in length, so the longest sets the column count. Rows of 4 and 2
            // cells give a grid of 4 columns, and the shorter row ends in two blank cells.
            std::size_t cols = 0;
            for (const auto& row : sub)
                cols = std::max(cols, row.size());
            // A part may have rows that are all empty; a grid without columns is not requested for
            // it.
            if (cols == 0)
                continue;
            docx::Table& t = grid_table(sub.size(), cols, column_widths(cols, {}));
            t.autofit = false;
            for (std::size_t r = 0; r < sub.size(); ++r)
                for (std::size_t c = 0; c < cols; ++c)
                    _set_cell_format(t.cell(r, c), c < sub[r].size() ? trimmed(sub[r][c]) : std::string(), false,
                                     false, "L", 9);
            _prevent_table_split(&t);
            add_spacer(1);
        }
        add_spacer(2);
        // The legend explains what the drawn parts hold.
        const std::string legend = data_tables::regression_note(summary, table_indices);
        if (!legend.empty())
            _add_paragraph(legend + "\n", false, true, "L", 8);
        add_spacer(6);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Error rendering statistics table: {}", e.what());
        _add_paragraph("Error rendering statistics table.", false, false, "L", 9);
    }
}

}  // namespace ostrivan::engine
