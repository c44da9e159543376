// PDF renderings of the data, assumption, model and point-estimate tables:
// data summaries in column parts, transformed data, grouped biomass means,
// quantal proportions, the outlier screen, descriptive statistics, the
// normality, homogeneity and limit tests, the model comparison, the IC10 to
// IC90 endpoints, the control QA/QC table, the methodology guide, the x50
// table and the regression summary.

#include "engine/app_pdf_table_v1.h"
#include "engine/app_tables_data_text.h"

#include "platform/text/number_text.h"
#include "platform/log/module_log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ostrivan::engine {

namespace {

// Turns computed results into ruled PDF tables drawn at the document's current position. The table
// methods share a pattern: a bold title, often a right-aligned unit line, the rows, then small
// italic notes and a closing feed. Wording and most cell texts come from the data_tables helpers,
// so this code decides mainly widths, rules, fonts and spacing. Rows take one of three routes:
// draw_summary_parts for wide frames, pdf_draw_table for generic ones, or direct cell() calls for
// fixed layouts. The state the methods share is the document itself: position, font, text colour
// and the report's table counter, so calls must come in reading order.
std::shared_ptr<spdlog::logger> log()
{
    // The logger is set up on the first call and reused afterwards; the one call is in the error
    // branch of pdf_statsmodels_summary_table, so a run without such an error does not set it up
    // here.
    static auto logger = setup_module_logger("app_pdf_table_v1", "app_pdf_table_v1.log");
    return logger;
}

// Draws the column parts of a summary frame (continuation labels, ruled
// header and body rows); `nan_rule_everywhere` prints "nan" for every text
// that reads nan, otherwise only in the `Dose` column. A part starts on a
// new page when its label, header and first rows would not fit below the
// position, and a part that runs onto the next page repeats its header row
// there.
void draw_summary_parts(pdf::PdfDocument& pdf, double aw, const table::Table& df, bool nan_rule_everywhere)
{
    const auto parts = data_tables::column_parts(df);
    // Without a `Dose` column this stays empty, and the nan rule then applies to no column unless
    // `nan_rule_everywhere` is set.
    const std::optional<std::size_t> dose = df.find_column("Dose");
    // Cells 5 mm high, centred, ruled above and below; a text wider than
    // its cell is set smaller or over several lines (pdf_fitted_row).
    const auto row_texts = [&](const std::vector<std::size_t>& cols, std::optional<std::size_t> r) {
        // Without a row index the lambda returns the column labels, so header and body rows take
        // their texts from the same column list and cannot get out of step.
        std::vector<std::string> texts;
        for (std::size_t c : cols) {
            const bool nan_rule = nan_rule_everywhere || (dose && c == *dose);
            texts.push_back(r ? data_tables::summary_cell_text(df.at(*r, c), nan_rule) : df.column_label(c).text());
        }
        return texts;
    };
    // Sets its own font because it also runs in the middle of a part, right after a page change.
    const auto header_row = [&](const std::vector<std::size_t>& cols, double w) {
        pdf.set_font("Helvetica", "", 9);
        pdf_fitted_row(pdf, std::vector<double>(cols.size(), w), row_texts(cols, std::nullopt), "TB",
                       std::vector<std::string>(cols.size(), "C"), 5, 1.0);
    };
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const auto& cols = parts[p];
        // Each part fills the whole width, so cells are wider in a part with fewer columns: with
        // 170 mm, 9 columns get about 18.9 mm each and 4 columns get 42.5 mm. Columns of different
        // parts therefore do not line up.
        const double w = aw / static_cast<double>(cols.size());
        // Only continuation parts get a label and a space check. The first part follows the
        // caller's title and relies on the page guard the caller has already applied.
        if (p > 0) {
            pdf.ln(5);
            // The label, the header and three rows (or all) stay together.
            const double keep = 6 + 5 * (1 + static_cast<double>(std::min<std::size_t>(3, df.row_count())));
            // The 6 mm are the label (5) and the feed after it (1), the rest is 5 mm per row. With
            // 10 body rows that is 6 + 5 * (1 + 3) = 26 mm, with a single row 16 mm. Rows that
            // grow over several lines are not counted here; the check inside the row loop deals
            // with them.
            if (pdf.get_y() + keep > pdf.page_break_trigger())
                pdf.add_page();
            pdf.set_font("Helvetica", "I", 9);
            // `p` counts from 0, so the second part is labelled with 2.
            pdf.cell(aw, 5, data_tables::continued_label(p + 1), "", 1, "L");
            pdf.ln(1);
        }
        header_row(cols, w);
        const std::vector<double> widths(cols.size(), w);
        for (std::size_t r = 0; r < df.row_count(); ++r) {
            // Set again for each row, because the height below is measured from the current font
            // and drawing a fitted row may have used a smaller size.
            pdf.set_font("Helvetica", "", 9);
            const std::vector<std::string> texts = row_texts(cols, r);
            // pdf_fitted_row would start a new page by itself, but without a header. Measuring
            // first lets the header be repeated at the top of the new page. The height and the
            // drawing call must get the same widths, texts, row height and 1.0 mm cell margin, or
            // the check no longer predicts what is drawn.
            if (pdf.get_y() + pdf_fitted_row_height(pdf, widths, texts, 5, 1.0) > pdf.page_break_trigger()) {
                pdf.add_page();
                header_row(cols, w);
                // The header row may have left a smaller size behind, so the body row starts from
                // 9 pt again.
                pdf.set_font("Helvetica", "", 9);
            }
            pdf_fitted_row(pdf, widths, texts, "TB", std::vector<std::string>(cols.size(), "C"), 5, 1.0);
        }
        // Together with the feed before the next label this leaves 10 mm between two parts; the
        // last part adds nothing, as the notes bring their own spacing.
        if (p + 1 < parts.size())
            pdf.ln(5);
    }
}

// The SD and nan notes under a summary, when either applies, and the 10 mm feed.
void draw_summary_notes(pdf::PdfDocument& pdf, double aw, const table::Table& df, bool has_nan)
{
    pdf.ln(1);
    pdf.set_font("Helvetica", "I", 8);
    // The SD note depends on the columns of the frame, the nan note only on the caller's flag:
    // `has_nan` describes the data before it was summarised, which cannot be read back from `df`
    // here.
    const std::string sd = data_tables::has_sd_column(df) ? data_tables::kSdNote : "";
    const std::string nan = has_nan ? data_tables::kNanNote : "";
    if (!sd.empty() || !nan.empty()) {
        const double left = pdf.left_margin();
        // The left half is drawn even when its text is empty. The right half is placed explicitly
        // at the middle, so the nan note sits in the same spot with or without an SD note.
        pdf.cell(aw / 2, 5, sd, "", 0, "L");
        pdf.set_x(left + aw / 2);
        pdf.cell(aw / 2, 5, nan, "", 0, "R");
        pdf.ln();
    }
    pdf.ln(10);
}

// Draws a bold title and hands the frame to pdf_draw_table with every column centred. The title
// cell leaves the position on its own line, so the 6 mm feed is what moves the table below it.
// Columns named in `decimals` print their numbers with five decimals.
void titled_generic_table(PDF_Table_Generater& gen, pdf::PdfDocument& pdf, const std::string& title,
                          const table::Table& df, const std::vector<double>& widths,
                          const std::vector<std::string>& decimals = {})
{
    const double aw = gen._get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, title, 0, "L");
    pdf.ln(6);
    gen.pdf_draw_table(pdf, df, widths, std::vector<std::string>(df.column_count(), "C"), decimals);
}

// Converts percentages of the usable width to millimetres: 15 of 170 mm gives 25.5 mm. The values
// are not normalised, so a list has to add up to 100 to fill the width exactly.
std::vector<double> shares(double aw, const std::vector<double>& percents)
{
    std::vector<double> out;
    for (double p : percents)
        out.push_back(aw * p / 100.0);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- data summaries

void PDF_Table_Generater::pdf_transpose_summary_table(pdf::PdfDocument& pdf, const table::Table& summary_df,
                                                      const std::string& header_name, const std::string& unit,
                                                      const std::vector<double>& /*col_widths*/,
                                                      bool has_nan_values_original, const std::string& table_title)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    // The default title carries no number and none is drawn from the report's counter, so a caller
    // that wants a numbered title must pass it complete in `table_title`.
    title_cell(pdf, aw, 6, table_title.empty() ? "Table. Data Summary for " + header_name : table_title, 0, "L");
    pdf.ln(5);
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(page_width, 5, data_tables::unit_line(unit), "", 0, "R");
    pdf.ln(6);
    // With false, a text that reads nan is treated by the nan rule only in the `Dose` column;
    // `col_widths` is ignored, since each part shares its width equally.
    draw_summary_parts(pdf, aw, summary_df, false);
    draw_summary_notes(pdf, aw, summary_df, has_nan_values_original);
}

void PDF_Table_Generater::pdf_transformed_summary_table(pdf::PdfDocument& pdf, const table::Table& summary_df,
                                                        const std::string& /*header_name*/,
                                                        const table::Table* /*study_info_df*/,
                                                        const std::vector<double>& /*col_widths*/,
                                                        bool has_nan_values_original,
                                                        const std::string& /*applied_method*/)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    // Unlike the plain data summary, the nan rule applies to every column here. The header name,
    // study information, widths and method are accepted but not used.
    draw_summary_parts(pdf, aw, summary_df, true);
    draw_summary_notes(pdf, aw, summary_df, has_nan_values_original);
}

// Draws a grouped frame whose row labels form the first column. No header row is drawn from the
// column labels, because the first data row already holds the names.
void PDF_Table_Generater::draw_groupby_mean_sd_table(pdf::PdfDocument& pdf, const std::vector<double>& widths,
                                                     const table::Table& data, const std::string& header,
                                                     const std::string& unit, bool is_algae)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, header, 0, "L");
    pdf.ln(4);
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(page_width, 5, data_tables::unit_line(unit), "", 0, "R");
    pdf.ln(6);

    // One more than the data columns, for the row labels. Given widths are used by position and as
    // they are, not scaled to the page; missing ones get an equal share. With 4 data columns and
    // 170 mm the share is 34 mm, so widths {30, 30} become 30, 30, 34, 34, 34.
    const std::size_t n = data.column_count() + 1;
    std::vector<double> w(n, aw / static_cast<double>(n));
    if (!widths.empty())
        for (std::size_t c = 0; c < n; ++c)
            w[c] = c < widths.size() ? widths[c] : aw / static_cast<double>(n);
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        // `w[0]` belongs to the row label, which is why data column `c` uses `w[c + 1]`.
        pdf.cell(w[0], 5, data.row_label(r).first.text(), "TB", 0, "C");
        for (std::size_t c = 0; c < data.column_count(); ++c)
            pdf.cell(w[c + 1], 5, data_tables::summary_cell_text(data.at(r, c), false), "TB", 0, "C");
        pdf.ln();
    }
    pdf.ln(1);
    pdf.set_font("Helvetica", "I", 8);
    const double left = pdf.left_margin();
    // Here the nan note follows from the frame itself, not from a caller's flag as in
    // draw_summary_notes.
    pdf.cell(aw / 2, 5, data_tables::has_missing_value(data, 0) ? data_tables::kNanNote : "", "", 0, "L");
    if (is_algae) {
        pdf.set_x(left + aw / 2);
        pdf.cell(aw / 2, 5, data_tables::kBiomassNote, "", 0, "R");
        pdf.ln(3);
    }
    // The notes leave the position on their own 5 mm line, so this feed also has to clear them: 8
    // mm in total, or 11 mm when the biomass note was drawn.
    pdf.ln(8);
}

// Takes the next number from the report's counter, so each call uses up one table number and calls
// must follow the order of the tables in the report. The two column names are ignored; the frame
// is drawn as it comes, with equal column widths.
void PDF_Table_Generater::pdf_quantal_proportion_summary_table(pdf::PdfDocument& pdf, const table::Table& percent_df,
                                                               const std::string& header_name,
                                                               const std::string& /*initial_col*/,
                                                               const std::string& /*affected_col*/)
{
    const double aw = _get_aw(pdf);
    const int n = next_table_number(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, "Table " + std::to_string(n) + ". Raw Data and Calculated Proportion for " + header_name, 0,
               "L");
    pdf.ln(6);
    pdf_draw_table(pdf, percent_df, std::nullopt, std::vector<std::string>(percent_df.column_count(), "C"));
    pdf.ln(8);
}

// Title and unit text are printed exactly as passed: no number is added and the unit does not go
// through unit_line. Widths are based on the fixed `page_width`, not on the document's margins.
void PDF_Table_Generater::pdf_point_summary_table(pdf::PdfDocument& pdf, const table::Table& df,
                                                  const std::string& title, const std::string& unit_text)
{
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(page_width, 6, title, "", 0, "L");
    pdf.ln(6);
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(page_width, 5, unit_text, "", 0, "R");
    pdf.ln(6);
    // At least 1, so that a frame without columns does not divide by zero.
    const std::size_t n = std::max<std::size_t>(1, df.column_count());
    pdf_draw_table(pdf, df, std::vector<double>(n, page_width / static_cast<double>(n)),
                   std::vector<std::string>(n, "C"));
}

// ---------------------------------------------------------------- outliers, descriptive statistics, assumptions

void PDF_Table_Generater::pdf_outlier_report(pdf::PdfDocument& pdf, const table::Table& outlier_df,
                                             const std::string& data_type)
{
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 10);
    pdf.cell(aw, 7, data_tables::kOutlierHeading, "", 1, "L");
    pdf.ln(2);
    pdf.set_font("Helvetica", "", 9);
    // Tested before the frame is looked at, so quantal data get the "not applicable" text whatever
    // `outlier_df` holds. The comparison is with this exact text.
    if (data_type == "Quantal Data") {
        pdf.cell(aw, 5, data_tables::kOutlierNotApplicable, "", 1, "L");
        pdf.ln(8);
        return;
    }
    if (outlier_df.row_count() == 0) {
        pdf.cell(aw, 5, data_tables::kNoOutliers, "", 1, "L");
        pdf.set_font("Helvetica", "I", 8);
        pdf.cell(aw, 5, data_tables::kTukeyNote, "", 1, "L");
        pdf.ln(8);
        return;
    }
    // The number is taken only once a table is certain to be drawn; the two text-only outcomes
    // above leave the counter alone, so the numbering has no gaps.
    const int n = next_table_number(pdf);
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(aw, 6, "Table " + std::to_string(n) + ". Identified Statistical Outliers", "", 0, "L");
    pdf.ln(6);
    pdf_draw_table(pdf, outlier_df, std::nullopt, std::vector<std::string>(outlier_df.column_count(), "C"));
    pdf.set_x(pdf.left_margin());
    pdf.set_font("Helvetica", "I", 8);
    pdf.multi_cell(aw, 4, std::string(data_tables::kOutlierNote1) + "\n" + data_tables::kOutlierNote2);
    pdf.ln(8);
}

void PDF_Table_Generater::pdf_descriptive_statistics_table(pdf::PdfDocument& pdf, const table::Table& stats_df,
                                                           const std::string& data_type,
                                                           const std::string& header_name,
                                                           const table::Table* study_info_df)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    const bool quantal = data_type == "Quantal Data";
    pdf.set_font("Helvetica", "B", 10);
    pdf.cell(aw, 7, data_tables::kDescriptiveHeading, "", 1, "L");
    pdf.ln(2);

    // Only this formatted copy is drawn; the original frame is still needed for the note on
    // unavailable values below.
    const table::Table shown = data_tables::descriptive_formatted(stats_df, quantal);
    const int n = next_table_number(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, "Table " + std::to_string(n) + ". " + data_tables::descriptive_title(header_name, quantal), 0,
               "L");
    pdf.ln(6);
    // Quantal statistics are shown without a unit line.
    if (!quantal) {
        pdf.set_font("Helvetica", "", 9);
        pdf.cell(aw, 5, data_tables::unit_line(data_tables::study_unit(study_info_df)), "", 0, "R");
        pdf.ln(6);
    }
    pdf_draw_table(pdf, shown, std::nullopt, std::vector<std::string>(shown.column_count(), "C"));
    pdf.set_x(pdf.left_margin());
    pdf.set_font("Helvetica", "I", 8);
    std::string block;
    // Abbreviations and the optional note are joined into one text with line breaks, without a
    // leading break, so that a single multi_cell call draws them as one block.
    for (const auto& line : data_tables::descriptive_abbreviations(quantal, false))
        block += (block.empty() ? "" : "\n") + line;
    if (const auto note = data_tables::descriptive_not_available_note(stats_df, quantal))
        block += "\n" + *note;
    pdf.multi_cell(aw, 4, block);
    pdf.ln(8);
}

namespace {

// Shared by the normality and homogeneity tables: title, table, then the result sentence in
// italics. The percentages apply only when the frame has exactly `columns` columns; any other
// count falls back to equal shares, with at least 1 as divisor so that an empty frame is no
// division by zero.
void assumption_table(PDF_Table_Generater& gen, pdf::PdfDocument& pdf, const table::Table& df,
                      const std::string& result_text, const std::string& title, std::size_t columns,
                      const std::vector<double>& percents)
{
    const double aw = gen._get_aw(pdf);
    std::vector<double> widths;
    if (df.column_count() == columns)
        widths = shares(aw, percents);
    else
        widths.assign(std::max<std::size_t>(1, df.column_count()), aw / static_cast<double>(std::max<std::size_t>(1, df.column_count())));
    titled_generic_table(gen, pdf, title, df, widths);
    pdf.set_font("Helvetica", "I", 8);
    pdf.multi_cell(0, 5, result_text, "", "L");
    pdf.ln(8);
}

}  // namespace

void PDF_Table_Generater::pdf_draw_normality_table(pdf::PdfDocument& pdf, const table::Table& df,
                                                   const std::string& result_text, const std::string& title)
{
    // For 170 mm the four columns become 25.5, 34, 34 and 76.5 mm, the last one having room for
    // longer text.
    assumption_table(*this, pdf, df, result_text, title, 4, {15, 20, 20, 45});
}

void PDF_Table_Generater::pdf_draw_homogeneity_table(pdf::PdfDocument& pdf, const table::Table& df,
                                                     const std::string& result_text, const std::string& title)
{
    // Three columns of 42.5, 42.5 and 85 mm on a 170 mm width.
    assumption_table(*this, pdf, df, result_text, title, 3, {25, 25, 50});
}

void PDF_Table_Generater::create_pdf_limit_test_table(pdf::PdfDocument& pdf, const table::Table& df,
                                                      const std::string& title, const std::string& atype)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    const auto percents = data_tables::limit_test_widths(atype);
    // The widths follow from `atype`, not from the frame, so the two must agree: three columns for
    // the t-test, four otherwise. Numbers in the two named columns print with five decimals, 0.05
    // as 0.05000, the rest in their shortest form.
    titled_generic_table(*this, pdf, title, df, shares(aw, percents), {"P-value", "U-statistic"});
}

// ---------------------------------------------------------------- model and endpoint tables

void PDF_Table_Generater::pdf_model_comparison_table(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                                     const std::optional<std::string>& best_model,
                                                     const std::string& header_name, const std::string& table_title)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, data_tables::model_comparison_title(table_title, header_name, "Table. "), 0, "L");
    pdf.ln(7);
    const auto& cols = data_tables::model_comparison_columns();
    const double w = aw / static_cast<double>(cols.size());
    pdf.set_font("Helvetica", "", 9);
    // The header has only a top rule; its bottom rule comes from the top border of the next row,
    // which is drawn in both cases, with or without fitted models.
    for (const auto& c : cols)
        pdf.cell(w, 5, c, "T", 0, "C");
    pdf.ln();
    const auto rows = data_tables::model_comparison_rows(results);
    // Without rows a single full-width line says that fitting was skipped. The best-model line and
    // the notes still follow.
    if (rows.empty()) {
        pdf.cell(aw, 5, data_tables::kFittingSkipped, "TB", 0, "C");
        pdf.ln();
    }
    for (const auto& row : rows) {
        for (const auto& text : row)
            pdf.cell(w, 5, text, "TB", 0, "C");
        pdf.ln();
    }
    pdf.ln(1);
    pdf.set_font("Helvetica", "BI", 8);
    pdf.cell(aw, 5, data_tables::best_model_line(results, best_model), "", 1, "L");
    pdf.set_font("Helvetica", "I", 8);
    // Each note ends at the left margin below itself, but no closing feed follows, so the caller
    // adds the space before its next block.
    for (const auto& line : data_tables::model_comparison_notes())
        pdf.cell(aw, 5, line, "", 1, "L");
}

void PDF_Table_Generater::pdf_10_90_endpoint_table(pdf::PdfDocument& pdf, const EndpointEstimates& estimates,
                                                   const std::string& title, const std::string& note,
                                                   const std::string& unit, const std::string& prefix,
                                                   bool has_max_outlier)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.ln();
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, title, 0, "L");
    pdf.ln(7);
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(page_width, 5, data_tables::unit_line(unit), "", 0, "R");
    pdf.ln(6);
    // 25.5, 34, 55.25 and 55.25 mm of 170 mm, the two wider columns last. `w` has four entries and
    // is indexed without a check, so endpoint_columns and each endpoint row must not have more
    // than four cells.
    const auto w = shares(aw, {15, 20, 32.5, 32.5});
    const auto& cols = data_tables::endpoint_columns();
    for (std::size_t c = 0; c < cols.size(); ++c)
        pdf.cell(w[c], 5, cols[c], "TB", 0, "C");
    pdf.ln();
    const data_tables::EndpointRows rows = data_tables::endpoint_rows(estimates, prefix);
    for (const auto& row : rows.cells) {
        for (std::size_t c = 0; c < row.size(); ++c)
            pdf.cell(w[c], 5, row[c], "B", 0, "C");
        pdf.ln();
    }
    pdf.ln(3);
    pdf.set_font("Helvetica", "I", 8);
    // The note is built after the rows because it takes them as input, together with the caller's
    // own text and the outlier flag.
    pdf.multi_cell(aw, 4, data_tables::endpoint_note(note, rows, has_max_outlier, true));
    pdf.ln();
}

void PDF_Table_Generater::pdf_qa_qc_table(pdf::PdfDocument& pdf, const QaQcResult& qa_results,
                                          const std::string& qa_title)
{
    const auto rows = data_tables::qa_qc_rows(qa_results);
    // Returns before the page guard and the title, so a result without rows adds neither an empty
    // page nor a heading.
    if (rows.empty())
        return;
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(aw, 7, qa_title.empty() ? "Table. Quality Assurance (QA/QC) Summary" : qa_title, "", 1, "L");
    const double w0 = aw * 0.35, w1 = aw * 0.65;
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(w0, 5, "Parameter", "TB", 0, "C");
    pdf.cell(w1, 5, "Value / Status", "TB", 0, "C");
    pdf.ln();
    for (const auto& row : rows) {
        // A warning row is printed in red and its value may wrap, which a plain cell cannot do.
        // The start of the row is remembered so that the value begins right of the label at the
        // same height. `bold` has no effect on such a row.
        if (row.warning) {
            pdf.set_text_color(200, 0, 0);
            const double x = pdf.get_x();
            const double y = pdf.get_y();
            pdf.cell(w0, 5, row.label, "B", 0, "C");
            pdf.set_xy(x + w0, y);
            pdf.multi_cell(w1, 5, row.value, "B", "C");
            // Black must be restored before the next row, since the colour stays in the document
            // and would tint everything drawn later.
            pdf.set_text_color(0, 0, 0);
            pdf.set_x(pdf.left_margin());
            continue;
        }
        pdf.cell(w0, 5, row.label, "B", 0, "C");
        // Only the value is set in bold; the regular font is restored after the row so that the
        // next label is not bold as well.
        pdf.set_font("Helvetica", row.bold ? "B" : "", 9);
        pdf.cell(w1, 5, row.value, "B", 0, "C");
        pdf.ln();
        pdf.set_font("Helvetica", "", 9);
    }
    pdf.ln(5);
}

void PDF_Table_Generater::pdf_interpretation_guide(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                                   const std::optional<std::string>& best_model)
{
    // This overload and the one taking an `EndpointDecision` differ only in how the guide text is
    // built; the layout is shared through draw_guide.
    draw_guide(pdf, data_tables::interpretation_guide(results, best_model));
}

void PDF_Table_Generater::pdf_interpretation_guide(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                                   const EndpointDecision& decision)
{
    draw_guide(pdf, data_tables::interpretation_guide(results, decision));
}

void PDF_Table_Generater::draw_guide(pdf::PdfDocument& pdf, const std::vector<data_tables::GuideList>& guide)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(aw, 5, data_tables::kGuideHeading, "", 1, "L");
    pdf.ln(3);
    pdf.set_font("Helvetica", "I", 8);
    for (const auto& list : guide)
        _bullet_list(pdf, list.title, list.items);
    pdf.ln(5);
}

// ---------------------------------------------------------------- x50 and regression summary

void PDF_Table_Generater::pdf_50_endpoint_table(pdf::PdfDocument& pdf, std::optional<double> lc50,
                                                const std::optional<std::string>& note, const std::string& unit,
                                                const std::string& endpoint_name, const std::string& table_title,
                                                std::optional<double> lcl, std::optional<double> ucl)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, table_title.empty() ? "Table. Point Estimates" : table_title, 0, "L");
    pdf.ln(7);
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(aw, 5, data_tables::unit_line(unit), "", 0, "R");
    pdf.ln(6);
    // Empty when there is no row to show. Title and unit line are on the page by then, and the
    // caller's note takes the place of the table; an absent note prints as empty text.
    const auto row = data_tables::x50_row(lc50, endpoint_name, lcl, ucl);
    if (!row) {
        pdf.set_font("Helvetica", "I", 8);
        pdf.multi_cell(aw, 6, note.value_or(""));
        pdf.ln();
        return;
    }
    // The same shares as in pdf_10_90_endpoint_table, so the columns of both tables line up on the
    // page. The limit of four cells per row applies here too.
    const auto w = shares(aw, {15, 20, 32.5, 32.5});
    const auto& cols = data_tables::endpoint_columns();
    pdf.set_font("Helvetica", "B", 9);
    for (std::size_t c = 0; c < cols.size(); ++c)
        pdf.cell(w[c], 5, cols[c], "TB", 0, "C");
    pdf.ln();
    pdf.set_font("Helvetica", "", 9);
    for (std::size_t c = 0; c < row->size(); ++c)
        pdf.cell(w[c], 5, (*row)[c], "B", 0, "C");
    pdf.ln();
    pdf.ln(3);
    pdf.set_font("Helvetica", "I", 8);
    // Under a drawn table an absent note and an empty one are treated alike: both give way to the
    // default explanation.
    pdf.multi_cell(aw, 4, note && !note->empty() ? *note : "NC: Not Calculable", "", "L");
    pdf.ln();
}

// Draws the chosen sub-tables of a regression summary in the order of `table_indices`, then a
// legend for the same choice. An index beyond the summary is skipped, so the default {0, 1} also
// works with a single sub-table.
void PDF_Table_Generater::pdf_statsmodels_summary_table(pdf::PdfDocument& pdf, const RegressionSummary& summary,
                                                        const std::string& title,
                                                        const std::vector<std::size_t>& table_indices)
{
    add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 10, title, 0, "L");
    pdf.ln(9);
    pdf.set_font("Helvetica", "", 9);
    // An exception while rows or legend are drawn does not end the report: what is already on the
    // page stays, the error is logged and a line in the document says so. The title is outside, so
    // a failure there reaches the caller.
    try {
        for (std::size_t index : table_indices) {
            if (index >= summary.size())
                continue;
            for (const auto& row : summary[index]) {
                // An empty row is skipped because the width below divides by its number of cells.
                if (row.empty())
                    continue;
                // Each row is divided by its own cell count, so rows of different length do not
                // line up: 4 cells are 42.5 mm wide on 170 mm, 5 cells 34 mm.
                const double w = aw / static_cast<double>(row.size());
                for (const auto& text : row)
                    pdf.cell(w, 5, text, "TB", 0, "L");
                pdf.ln();
            }
            pdf.ln(1);
        }
        pdf.ln(2);
        pdf.set_font("Helvetica", "I", 8);
        // The legend explains what the drawn parts hold.
        const std::string legend = data_tables::regression_note(summary, table_indices);
        if (!legend.empty())
            pdf.multi_cell(aw, 4, legend);
        pdf.ln(5);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Error rendering statistics table: {}", e.what());
        pdf.cell(aw, 5, "Error rendering statistics table.", "", 1, "L");
    }
}

}  // namespace ostrivan::engine
