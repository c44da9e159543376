/*
 * Carries a report's drawing and calculation requests to the objects and functions that do the
 * work. PDF calls go to the `table` member and take the writer as an argument each time, so they
 * need no setup. Word calls go through `word_table`, which stays null until set_word_document
 * runs; before that they return without effect. The computations pass their arguments to free
 * functions of the engine namespace and do not touch the facade's own `data`, so the caller hands
 * over the table to work on.
 */
#include "engine/app_stats_v3.h"

#include "platform/log/module_log.h"

#include <fstream>
#include <iterator>

namespace ostrivan::engine {

namespace {

std::shared_ptr<spdlog::logger> facade_logger()
{
    return setup_module_logger("app_stats_v3", "app_stats_v3.log");
}

}  // namespace

Statis::Statis(std::optional<Table> data_table) : data(std::move(data_table))
{
    // The returned logger is dropped; the call is made for its setup, so that logging is prepared
    // when the facade is built and not first when a picture fails to open.
    facade_logger();
}

void Statis::set_word_document(docx::Document& doc, ReportNumbering* report)
{
    // Assigning destroys the previous generator, so a pointer or reference to it must not be kept
    // across this call. dispatch() compares the address of the generator's `doc` with the report's
    // document, so `doc` must be the very object the report returns, not a copy, and must outlive
    // the binding.
    word_table = std::make_unique<Word_Table_Generator>(doc, report);
}

// ---------------------------------------------------------------- PDF

void Statis::pdf_header(pdf::PdfDocument& pdf, const std::string& report_title)
{
    table.header(pdf, report_title);
}

void Statis::pdf_footer(pdf::PdfDocument& pdf, const Table* study_info)
{
    table.footer(pdf, study_info);
}

// The guard adds 6 for the title and 50 for the table: at y = 214 the sum is exactly 270 and the
// title stays, at y = 215 it is 271 and a new page starts.
void Statis::pdf_table(pdf::PdfDocument& pdf, const Table& df, const std::string& title,
                       const std::optional<std::vector<double>>& widths)
{
    const double aw = table._get_aw(pdf);
    // The table's page guard, applied to the title too: a title that the
    // guard would leave at the foot of the page goes with the table.
    if (pdf.get_y() + 6 + 50 > 270)
        pdf.add_page();
    // Set after the possible page break, so the title's font does not depend on what starting a
    // page does to the current font.
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(aw, 6, title, "", 0, "L");
    pdf.ln(6);
    // One "C" per column keeps the alignment list as long as the table is wide; a table without
    // columns gives an empty list.
    table.pdf_draw_table(pdf, df, widths, std::vector<std::string>(df.column_count(), "C"));
}

// ---------------------------------------------------------------- Word

void Statis::word_header(const std::string& report_title)
{
    if (word_table)
        word_table->header(report_title);
}

void Statis::word_footer(const Table* study_info)
{
    if (word_table)
        word_table->footer(study_info);
}

void Statis::word_add_spacer(double pt_size)
{
    if (word_table)
        word_table->add_spacer(pt_size);
}

docx::Paragraph* Statis::word_add_paragraph(const std::string& text, bool bold, bool italic, const std::string& align,
                                            double font_size)
{
    if (!word_table)
        return nullptr;
    // The generator returns a reference, so once a document is bound the result is never null. The
    // caller gets a plain pointer and does not own the paragraph.
    return &word_table->_add_paragraph(text, bold, italic, align, font_size);
}

docx::Paragraph* Statis::word_add_picture(std::span<const unsigned char> png, std::optional<double> width_in)
{
    if (!word_table)
        return nullptr;
    return word_table->add_picture(png, width_in);
}

docx::Paragraph* Statis::word_add_picture(const std::filesystem::path& image_path, std::optional<double> width_in)
{
    // Tested before the file is touched: without a bound document nothing is opened and a missing
    // picture leaves no log entry.
    if (!word_table)
        return nullptr;
    // Binary mode matters because a PNG holds CR LF bytes that text mode would alter on Windows.
    std::ifstream in(image_path, std::ios::binary);
    if (!in) {
        OST_LOG_ERROR(facade_logger(), "Picture file could not be opened: {}", image_path.string());
        // The empty byte span sends a missing file down the same path as an empty picture, so the
        // generator decides what is returned.
        return word_table->add_picture({}, width_in);
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return word_table->add_picture(bytes, width_in);
}

void Statis::add_analyst_signature(const std::string& analyst_name)
{
    if (word_table)
        word_table->add_analyst_signature(analyst_name);
}

void Statis::word_add_standard_note(const std::string& note_text)
{
    if (word_table)
        word_table->_add_standard_note(note_text);
}

void Statis::word_add_right_note(const std::string& text)
{
    if (word_table)
        word_table->_add_right_note(text);
}

docx::Table* Statis::word_draw_info_table(
    const std::vector<std::vector<std::variant<std::string, InfoCell>>>& rows_data,
    const std::vector<double>& widths_ratios)
{
    if (!word_table)
        return nullptr;
    return word_table->word_draw_info_table(rows_data, widths_ratios);
}

void Statis::word_draw_table(const Table& df, const std::vector<double>& widths, const std::vector<std::string>& aligns,
                             const std::vector<std::string>& decimals)
{
    if (word_table)
        word_table->word_draw_table(df, widths, aligns, decimals);
}

// ---------------------------------------------------------------- computations

Table Statis::df_format_decimal(const Table& frame, int float_decimal_places,
                                const std::vector<std::string>& preserve_columns) const
{
    // The `engine::` prefix is required here and in the forwarders below: the bare name would find
    // this member first and call itself without end.
    return engine::df_format_decimal(frame, float_decimal_places, preserve_columns);
}

Table Statis::insert_log10_proportion(Table frame) const
{
    // The table arrived by value, so moving it on saves a second copy and leaves the caller's
    // table as it was.
    return engine::insert_log10_proportion(std::move(frame));
}

Table Statis::sk_cal_smp(Table frame) const
{
    return engine::sk_cal_smp(std::move(frame));
}

Table Statis::sk_cal_samp(Table frame) const
{
    return engine::sk_cal_samp(std::move(frame));
}

Table Statis::sk_con_to_endpoint(Table frame) const
{
    return engine::sk_con_to_endpoint(std::move(frame));
}

Table Statis::sk_con_to_var(Table frame) const
{
    return engine::sk_con_to_var(std::move(frame));
}

SpearmanKarberEstimate Statis::sk_estimate(const Table& steps) const
{
    return engine::sk_estimate(steps);
}

NOEC_LOEC_Result Statis::determine_noec_loec(const Table& result_df, const NoecDoseGroups& numeric_data,
                                             const std::string& analysis_type,
                                             const std::optional<std::string>& report_context) const
{
    return engine::determine_noec_loec(result_df, numeric_data, analysis_type, report_context);
}

NOEC_LOEC_Result Statis::determine_noec_loec(const ComparisonResult& result, const NoecDoseGroups& numeric_data,
                                             const std::string& analysis_type,
                                             const std::optional<std::string>& report_context) const
{
    // The type of the first argument picks the overload. Passing `result.table` would select the
    // one above and lose the typed rows and `problem`.
    return engine::determine_noec_loec(result, numeric_data, analysis_type, report_context);
}

NoecLoecValues Statis::decide_noec_loec(const NOEC_LOEC_Result& determined) const
{
    return engine::decide_noec_loec(determined);
}

Table Statis::cal_growth_inhibition(const Table& frame) const
{
    return engine::cal_growth_inhibition(frame);
}

Table Statis::cal_yield(const Table& frame) const
{
    return engine::cal_yield(frame);
}

Table Statis::calculate_growth_inhibition_yield(const Table& frame, AlgaeMetric metric) const
{
    return engine::calculate_growth_inhibition_yield(frame, metric);
}

std::optional<Table> Statis::algae_make_analysis_dataframe(const std::optional<Table>& raw_data,
                                                           const std::string& target_col_name) const
{
    // An absent table is passed on as it is and not replaced by the facade's `data`; the result
    // may be absent too, so callers must test it.
    return engine::algae_make_analysis_dataframe(raw_data, target_col_name);
}

}  // namespace ostrivan::engine
