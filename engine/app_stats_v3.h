#pragma once
// Statis: the one object through which a report reaches the statistics
// engine, the PDF and Word table generators and the graph renderer.
//
// Every report builds one over its data table and keeps it for its life.
// A Word report binds its document right after creating it
// (set_word_document); a PDF report never does, so for it every word_*
// operation (and add_analyst_signature) does nothing and returns nothing.
//
// Operations that serve both kinds of report take the report as a
// ReportTarget and go through dispatch(): the Word generator runs when the
// target carries a Word document and a document is bound, the PDF generator
// otherwise. Engine code written once therefore serves PDF and Word reports.
//
// The facade's own computations (number formatting, Spearman-Karber steps,
// NOEC/LOEC, algae tables) live as plain functions in app_stats_v3_steps.h;
// the members here forward to them.

#include "engine/app_graph_v1.h"
#include "engine/app_pdf_table_v1.h"
#include "engine/app_statistics_v1.h"
#include "engine/app_stats_v3_steps.h"
#include "engine/app_word_table_v1.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrivan::engine {

// What the facade needs to know of a report object: the Word document it
// writes (a Word report) or the PDF document it writes (a PDF report).
class ReportTarget {
public:
    virtual ~ReportTarget() = default;
    // The report's Word document; null for a PDF report.
    virtual docx::Document* word_document() { return nullptr; }
    // The report's PDF writer; null for a Word report.
    virtual pdf::PdfDocument* pdf_document() { return nullptr; }
};

class Statis {
public:
    explicit Statis(std::optional<Table> data = std::nullopt);

    std::optional<Table> data;                   // the report's data table, when given
    Statistics statics;                          // the stateless engine
    PDF_Table_Generater table;                   // the PDF generator
    std::unique_ptr<Word_Table_Generator> word_table;  // the bound Word generator, or none
    Draw_Graph graph;                            // the graph renderer

    // Creates a Word generator on `doc`, numbered by `report` (the report
    // that owns the document), replacing any generator bound before.
    void set_word_document(docx::Document& doc, ReportNumbering* report);
    bool word_bound() const { return word_table != nullptr; }

    // Runs `word_op(Word_Table_Generator&)` when `target` carries a Word
    // document and a generator is bound, else `pdf_op(PDF_Table_Generater&,
    // pdf::PdfDocument&)` on the target's PDF writer. Both must return the
    // same type. Throws std::logic_error when the PDF path is due and the
    // target has no PDF writer, or when the target's Word document is not
    // the bound one (the section would land in another report).
    template <class PdfOp, class WordOp>
    decltype(auto) dispatch(ReportTarget& target, PdfOp&& pdf_op, WordOp&& word_op)
    {
        if (docx::Document* doc = target.word_document(); doc && word_table) {
            if (doc != &word_table->doc)
                throw std::logic_error("The report's Word document is not the one bound to its facade.");
            return word_op(*word_table);
        }
        pdf::PdfDocument* pdf = target.pdf_document();
        if (!pdf)
            throw std::logic_error("The report has no PDF document and no Word document bound to its facade.");
        return pdf_op(table, *pdf);
    }

    // ---- page furniture and the titled plain table (PDF)
    void pdf_header(pdf::PdfDocument& pdf, const std::string& report_title = "Ostrivan Analysis Report");
    void pdf_footer(pdf::PdfDocument& pdf, const Table* study_info = nullptr);
    // The title in Helvetica bold 9 over the usable width (6 mm, left), 6 mm
    // down, then the generic table with every column centred.
    void pdf_table(pdf::PdfDocument& pdf, const Table& df, const std::string& title,
                   const std::optional<std::vector<double>>& widths = std::nullopt);

    // ---- Word operations: nothing (and nullptr) while no document is bound
    void word_header(const std::string& report_title = "Ostrivan Analysis Report");
    void word_footer(const Table* study_info = nullptr);
    void word_add_spacer(double pt_size = 10);
    docx::Paragraph* word_add_paragraph(const std::string& text = {}, bool bold = false, bool italic = false,
                                        const std::string& align = "L", double font_size = 9);
    docx::Paragraph* word_add_picture(std::span<const unsigned char> png, std::optional<double> width_in = std::nullopt);
    // A picture from a PNG file; nullptr when it cannot be read.
    docx::Paragraph* word_add_picture(const std::filesystem::path& image_path,
                                      std::optional<double> width_in = std::nullopt);
    void add_analyst_signature(const std::string& analyst_name);
    void word_add_standard_note(const std::string& note_text);
    void word_add_right_note(const std::string& text);
    docx::Table* word_draw_info_table(const std::vector<std::vector<std::variant<std::string, InfoCell>>>& rows_data,
                                      const std::vector<double>& widths_ratios = {});
    void word_draw_table(const Table& df, const std::vector<double>& widths = {},
                         const std::vector<std::string>& aligns = {}, const std::vector<std::string>& decimals = {});

    // ---- own computations (see app_stats_v3_steps.h)
    Table df_format_decimal(const Table& data, int float_decimal_places = 3,
                            const std::vector<std::string>& preserve_columns = {}) const;

    Table insert_log10_proportion(Table data) const;
    Table sk_cal_smp(Table data) const;
    Table sk_cal_samp(Table data) const;
    Table sk_con_to_endpoint(Table data) const;
    Table sk_con_to_var(Table data) const;
    SpearmanKarberEstimate sk_estimate(const Table& steps) const;

    NOEC_LOEC_Result determine_noec_loec(const Table& result_df, const NoecDoseGroups& numeric_data,
                                         const std::string& analysis_type = "ttest",
                                         const std::optional<std::string>& report_context = std::nullopt) const;
    NoecLoecValues decide_noec_loec(const NOEC_LOEC_Result& determined) const;

    Table cal_growth_inhibition(const Table& data) const;
    Table cal_yield(const Table& data) const;
    Table calculate_growth_inhibition_yield(const Table& data, AlgaeMetric metric) const;
    std::optional<Table> algae_make_analysis_dataframe(const std::optional<Table>& raw_data,
                                                       const std::string& target_col_name) const;
};

}  // namespace ostrivan::engine
