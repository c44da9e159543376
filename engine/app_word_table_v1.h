#pragma once
// Word_Table_Generator: the Word twin of PDF_Table_Generater. It is bound to
// one report's document and appends the title block, captions, spacers,
// notes, grid tables, pictures and the analyst line at the end of the body;
// the page footer goes into the section footer.
//
// Look: Arial throughout; grid tables in the 'Table Grid' style, centred,
// fixed widths, rows that cannot split and kept together; paragraph spacing
// always 0, vertical space only through spacer paragraphs of exact height.

#include "engine/app_pdf_table_v1.h"
#include "platform/docx/docx_document.h"
#include "platform/table/table.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ostrivan::engine {

// One cell of an info table: plain text (left, not bold) or text with its
// bold flag and alignment.
struct InfoCell {
    std::string text;
    bool bold = false;
    std::string align = "L";
};

class Word_Table_Generator {
public:
    // `report` numbers the tables (may be null: captions then read "Table. ").
    Word_Table_Generator(docx::Document& doc, ReportNumbering* report);

    docx::Document& doc;
    docx::Length available_width;

    docx::Length _get_aw() const { return available_width; }
    std::string _get_dynamic_table_prefix();
    docx::Paragraph& _add_table_caption(const std::string& text, const std::string& align = "L");
    void _bind_caption_to_table();
    docx::Paragraph& add_spacer(double pt_size = 10);
    void _set_cell_format(docx::Cell& cell, const std::string& text, bool bold = false, bool italic = false,
                          const std::string& align = "C", double font_size = 9,
                          std::optional<docx::Color> color = std::nullopt);
    docx::Paragraph& _add_paragraph(const std::string& text, bool bold = false, bool italic = false,
                                    const std::string& align = "L", double font_size = 9);
    void _add_field(docx::Paragraph& paragraph, const std::string& field_code);
    void _prevent_table_split(docx::Table* table);
    docx::Table& _create_df_table(const table::Table& df);
    docx::Table& create_dataframe_table(const table::Table& df, const std::string& title = {});
    docx::Table& _create_note_table(const std::string& left_txt, const std::string& right_txt);
    void header(const std::string& report_title = "Ostrivan Analysis Report");
    void footer(const table::Table* study_info);
    // Nothing (nullptr) for a table without rows or columns.
    docx::Table* word_draw_table(const table::Table& df, const std::vector<double>& widths = {},
                                 const std::vector<std::string>& aligns = {},
                                 const std::vector<std::string>& decimals = {});
    void _bullet_list(const std::string& title, const std::vector<std::string>& items);
    void add_analyst_signature(const std::string& analyst_name);
    docx::Paragraph& _add_italic_text(const std::string& text);
    // A centred picture; nullptr when the image is missing or unreadable
    // (the empty centred paragraph then stays, and the failure is logged).
    docx::Paragraph* add_picture(std::span<const unsigned char> png, std::optional<double> width_in = std::nullopt);
    void _add_standard_note(const std::string& note_text);
    void _add_right_note(const std::string& text);
    docx::Table* word_draw_info_table(const std::vector<std::vector<std::variant<std::string, InfoCell>>>& rows_data,
                                      const std::vector<double>& widths_ratios = {});

    // The clock of the title block; tests fix it.
    void set_clock(std::function<std::string()> clock) { clock_ = std::move(clock); }

private:
    docx::Table& grid_table(std::size_t rows, std::size_t cols, const std::vector<docx::Length>& widths);
    std::vector<docx::Length> column_widths(std::size_t n, const std::vector<double>& ratios) const;
    ReportNumbering* report_;
    std::function<std::string()> clock_;
};

// The text of a Word table cell: numbers of a decimals column with five
// decimals, otherwise the cell's text, "NaN" for a missing value.
std::string word_cell_text(const table::Cell& cell, bool five_decimals);

}  // namespace ostrivan::engine
