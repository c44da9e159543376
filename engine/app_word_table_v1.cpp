#include "engine/app_word_table_v1.h"

#include "platform/text/number_text.h"
#include "platform/log/module_log.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <sstream>

namespace ostrivan::engine {

namespace {

std::shared_ptr<spdlog::logger> log()
{
    static auto logger = setup_module_logger("app_word_table_v1", "app_word_table_v1.log");
    return logger;
}

docx::Alignment alignment_of(const std::string& align, docx::Alignment fallback)
{
    if (align == "C")
        return docx::Alignment::Center;
    if (align == "R")
        return docx::Alignment::Right;
    if (align == "L")
        return docx::Alignment::Left;
    return fallback;
}

void no_spacing(docx::Paragraph& p)
{
    p.format.space_before = docx::pt(0);
    p.format.space_after = docx::pt(0);
    p.format.line_spacing = docx::LineSpacing::single();
}

docx::Font arial(double size, bool bold = false, bool italic = false)
{
    docx::Font f;
    f.name = "Arial";
    f.size = docx::pt(size);
    f.bold = bold;
    f.italic = italic;
    return f;
}

std::string trimmed(const std::string& s)
{
    auto b = std::find_if(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
    auto e = std::find_if(s.rbegin(), s.rend(), [](unsigned char c) { return !std::isspace(c); }).base();
    return b < e ? std::string(b, e) : std::string();
}

}  // namespace

bool word_page_guard(docx::Document& doc, int element_threshold)
{
    if (element_threshold <= 0)
        return false;
    const std::size_t n = doc.paragraphs().size();
    if (n > 0 && n % static_cast<std::size_t>(element_threshold) == 0) {
        doc.add_page_break();
        return true;
    }
    return false;
}

std::string word_cell_text(const table::Cell& cell, bool five_decimals)
{
    return pdf_cell_text(cell, five_decimals);
}

Word_Table_Generator::Word_Table_Generator(docx::Document& d, ReportNumbering* report)
    : doc(d), available_width(docx::inches(6.27)), report_(report), clock_(local_timestamp)
{
    if (!doc.sections().empty()) {
        const docx::Section& s = doc.sections().front();
        docx::Length w = s.page_width - s.left_margin - s.right_margin;
        if (s.page_width.emu() > 0 && w.emu() > 0)
            available_width = w;
        else
            OST_LOG_WARNING(log(), "Could not calculate available width, using default: {}", "page width not positive");
    } else {
        OST_LOG_WARNING(log(), "Could not calculate available width, using default: {}", "the document has no section");
    }
}

std::string Word_Table_Generator::_get_dynamic_table_prefix()
{
    if (!report_)
        return "Table. ";
    return "Table " + std::to_string(report_->get_next_table_num()) + ". ";
}

docx::Paragraph& Word_Table_Generator::_add_table_caption(const std::string& text, const std::string& align)
{
    docx::Paragraph& p = doc.add_paragraph();
    no_spacing(p);
    p.format.keep_with_next = true;
    p.format.alignment = alignment_of(align, docx::Alignment::Left);
    p.add_run(text).font = arial(9, true);
    return p;
}

void Word_Table_Generator::_bind_caption_to_table()
{
    auto paragraphs = doc.paragraphs();
    int seen = 0;
    bool through_unit_line = false;
    for (auto it = paragraphs.rbegin(); it != paragraphs.rend() && seen < 3; ++it, ++seen) {
        docx::Paragraph* p = *it;
        p->format.keep_with_next = true;
        const std::string text = trimmed(p->text());
        if (text.empty())
            continue;
        // A unit line stands between a caption and its table: the caption
        // (with the spacers before the unit line) stays with the table too.
        if (!through_unit_line && text.rfind("(Unit:", 0) == 0) {
            through_unit_line = true;
            seen = -1;
            continue;
        }
        break;
    }
}

docx::Paragraph& Word_Table_Generator::add_spacer(double pt_size)
{
    // A spacer under a paragraph that keeps with what follows (a caption,
    // a heading) keeps with it too, or the chain would break at the spacer.
    bool keep = false;
    if (!doc.blocks().empty())
        if (const auto* last = std::get_if<docx::Paragraph>(&doc.blocks().back()))
            keep = last->format.keep_with_next.value_or(false);
    docx::Paragraph& p = doc.add_paragraph();
    if (keep)
        p.format.keep_with_next = true;
    p.format.space_before = docx::pt(0);
    p.format.space_after = docx::pt(0);
    p.format.line_spacing = docx::LineSpacing::exactly(docx::pt(pt_size));
    docx::Font f;
    f.size = docx::pt(pt_size);
    p.add_run("").font = f;
    return p;
}

void Word_Table_Generator::_set_cell_format(docx::Cell& cell, const std::string& text, bool bold, bool italic,
                                            const std::string& align, double font_size,
                                            std::optional<docx::Color> color)
{
    docx::Paragraph& p = cell.paragraphs().front();
    p.format.alignment = align == "C" ? docx::Alignment::Center : align == "L" ? docx::Alignment::Left
                                                                                : docx::Alignment::Right;
    docx::Font f = arial(font_size, bold, italic);
    f.color = color;
    p.add_run(text).font = f;
}

docx::Paragraph& Word_Table_Generator::_add_paragraph(const std::string& text, bool bold, bool italic,
                                                      const std::string& align, double font_size)
{
    docx::Paragraph& p = doc.add_paragraph();
    no_spacing(p);
    p.format.alignment = alignment_of(align, docx::Alignment::Left);
    p.add_run(text).font = arial(font_size > 0 ? font_size : 9, bold, italic);
    return p;
}

void Word_Table_Generator::_add_field(docx::Paragraph& paragraph, const std::string& field_code)
{
    docx::Font f;
    f.size = docx::pt(8);
    f.italic = true;
    paragraph.add_field(field_code, f);
}

// Rows of one text line a page holds with room to spare. A longer table
// cannot be held together: the word processor would move the whole table
// to the next page and leave its caption alone on a page of its own. Such a
// table keeps only its first rows with the caption and flows on.
constexpr std::size_t rows_kept_together = 35;
constexpr std::size_t rows_kept_with_caption = 3;

void Word_Table_Generator::_prevent_table_split(docx::Table* table)
{
    if (!table)
        return;
    const std::size_t rows = table->row_count();
    const std::size_t kept = rows > rows_kept_together ? rows_kept_with_caption : rows;
    for (std::size_t r = 0; r < rows; ++r) {
        table->row(r).cant_split = true;
        if (r + 1 >= kept)
            continue;
        for (std::size_t c = 0; c < table->column_count(); ++c)
            for (auto& p : table->cell(r, c).paragraphs())
                p.format.keep_with_next = true;
    }
}

void Word_Table_Generator::_keep_last_row_with_next(docx::Table* table)
{
    if (!table || table->row_count() == 0)
        return;
    for (std::size_t c = 0; c < table->column_count(); ++c)
        for (auto& p : table->cell(table->row_count() - 1, c).paragraphs())
            p.format.keep_with_next = true;
}

std::vector<docx::Length> Word_Table_Generator::column_widths(std::size_t n, const std::vector<double>& ratios) const
{
    std::vector<docx::Length> out;
    const auto aw = static_cast<double>(available_width.emu());
    double sum = std::accumulate(ratios.begin(), ratios.end(), 0.0);
    const bool use_ratios = !ratios.empty() && sum > 0 && std::isfinite(sum);
    for (std::size_t c = 0; c < n; ++c) {
        double share = use_ratios ? (c < ratios.size() ? ratios[c] / sum : 0.0) : 1.0 / static_cast<double>(n);
        out.push_back(docx::Length::from_emu(static_cast<std::int64_t>(aw * share)));
    }
    return out;
}

docx::Table& Word_Table_Generator::grid_table(std::size_t rows, std::size_t cols, const std::vector<docx::Length>& widths)
{
    docx::Table& t = doc.add_table(rows, cols);
    t.set_style("Table Grid");
    t.alignment = docx::Alignment::Center;
    t.autofit = false;
    for (std::size_t c = 0; c < cols; ++c) {
        t.set_column_width(c, widths[c]);
        for (std::size_t r = 0; r < rows; ++r)
            t.cell(r, c).width = widths[c];
    }
    return t;
}

docx::Table& Word_Table_Generator::_create_df_table(const table::Table& df)
{
    _bind_caption_to_table();
    const std::size_t n = std::max<std::size_t>(1, df.column_count());
    docx::Table& t = grid_table(df.row_count() + 1, n, column_widths(n, {}));
    for (std::size_t c = 0; c < df.column_count(); ++c)
        _set_cell_format(t.cell(0, c), df.column_label(c).text(), true);
    for (std::size_t r = 0; r < df.row_count(); ++r)
        for (std::size_t c = 0; c < df.column_count(); ++c) {
            const table::Cell& cell = df.at(r, c);
            _set_cell_format(t.cell(r + 1, c), cell.is_missing() ? "nan" : cell.text_form());
        }
    t.row(0).repeat_header = true;  // the column names again on every page the table runs onto
    _prevent_table_split(&t);
    return t;
}

docx::Table& Word_Table_Generator::create_dataframe_table(const table::Table& df, const std::string& title)
{
    if (!title.empty()) {
        _add_table_caption(title);
        add_spacer(5);
    }
    return _create_df_table(df);
}

docx::Table& Word_Table_Generator::_create_note_table(const std::string& left_txt, const std::string& right_txt)
{
    docx::Length half = docx::Length::from_emu(available_width.emu() / 2);
    docx::Table& t = doc.add_table(1, 2);
    t.alignment = docx::Alignment::Center;
    t.autofit = false;
    t.set_column_width(0, half);
    t.set_column_width(1, half);
    t.cell(0, 0).width = half;
    t.cell(0, 1).width = half;
    _set_cell_format(t.cell(0, 0), left_txt, false, true, "L", 8);
    _set_cell_format(t.cell(0, 1), right_txt, false, true, "R", 8);
    return t;
}

void Word_Table_Generator::header(const std::string& report_title)
{
    _add_paragraph(report_title, true, false, "L", 12);
    add_spacer(6);
    docx::Paragraph& p = doc.add_paragraph();
    p.format.alignment = docx::Alignment::Right;
    p.format.space_before = docx::pt(0);
    p.format.space_after = docx::pt(0);
    p.add_run("Report Date:").font = arial(9, true);
    p.add_run(" " + clock_()).font = arial(9);
    add_spacer(8);
}

void Word_Table_Generator::footer(const table::Table* study_info)
{
    docx::Footer& footer = doc.sections().back().footer;
    footer.clear();
    FooterTexts texts = footer_texts(study_info, log());
    const auto aw = static_cast<double>(available_width.emu());
    std::vector<docx::Length> widths = {docx::Length::from_emu(static_cast<std::int64_t>(aw * 0.4)),
                                        docx::Length::from_emu(static_cast<std::int64_t>(aw * 0.2)),
                                        docx::Length::from_emu(static_cast<std::int64_t>(aw * 0.4))};
    docx::Table& t = footer.add_table(1, 3, available_width);
    t.autofit = false;
    for (std::size_t c = 0; c < 3; ++c) {
        t.set_column_width(c, widths[c]);
        t.cell(0, c).width = widths[c];
    }
    _set_cell_format(t.cell(0, 0), texts.left, false, true, "L", 8);
    docx::Paragraph& centre = t.cell(0, 1).paragraphs().front();
    centre.format.alignment = docx::Alignment::Center;
    centre.format.space_before = docx::pt(0);
    centre.format.space_after = docx::pt(0);
    docx::Font small;
    small.size = docx::pt(8);
    small.italic = true;
    centre.add_run("Page ").font = small;
    _add_field(centre, "PAGE");
    centre.add_run(" / ").font = small;
    _add_field(centre, "NUMPAGES");
    _set_cell_format(t.cell(0, 2), texts.right, false, true, "R", 8);
}

docx::Table* Word_Table_Generator::word_draw_table(const table::Table& df, const std::vector<double>& widths,
                                                   const std::vector<std::string>& aligns,
                                                   const std::vector<std::string>& decimals)
{
    if (df.row_count() == 0 || df.column_count() == 0)
        return nullptr;
    _bind_caption_to_table();
    const std::size_t n = df.column_count();
    docx::Table& t = grid_table(df.row_count() + 1, n, column_widths(n, widths));
    std::vector<std::string> a(n, "C");
    for (std::size_t c = 0; c < n && c < aligns.size(); ++c)
        a[c] = aligns[c];
    for (std::size_t c = 0; c < n; ++c)
        _set_cell_format(t.cell(0, c), df.column_label(c).text(), true, false, a[c]);
    for (std::size_t c = 0; c < n; ++c) {
        const bool five = std::find(decimals.begin(), decimals.end(), df.column_label(c).text()) != decimals.end();
        for (std::size_t r = 0; r < df.row_count(); ++r)
            _set_cell_format(t.cell(r + 1, c), word_cell_text(df.at(r, c), five), false, false, a[c]);
    }
    t.row(0).repeat_header = true;  // the column names again on every page the table runs onto
    _prevent_table_split(&t);
    return &t;
}

void Word_Table_Generator::_bullet_list(const std::string& title, const std::vector<std::string>& items)
{
    _add_paragraph(title, true, false, "L", 8);
    for (const auto& item : items) {
        docx::Paragraph& p = doc.add_paragraph({}, "List Bullet");
        p.format.left_indent = docx::pt(20);
        p.format.space_before = docx::pt(0);
        p.format.space_after = docx::pt(2);
        p.add_run(item).font = arial(8);
    }
    add_spacer(2);
}

void Word_Table_Generator::add_analyst_signature(const std::string& analyst_name)
{
    add_spacer(10);
    const docx::Length label = docx::cm(2.5), value = docx::cm(5.5);
    docx::Length first = available_width - label - value - docx::cm(0.5);
    if (first.emu() < 0)
        first = docx::Length::from_emu(0);
    docx::Table& t = doc.add_table(1, 3);
    t.autofit = false;
    const docx::Length widths[3] = {first, label, value};
    for (std::size_t c = 0; c < 3; ++c) {
        t.set_column_width(c, widths[c]);
        t.cell(0, c).width = widths[c];
    }
    _set_cell_format(t.cell(0, 1), "Analyst:", true, false, "R", 9);
    _set_cell_format(t.cell(0, 2), "  " + analyst_name, false, false, "L", 9);
    docx::Border bottom;
    bottom.style = docx::Border::Style::Single;
    bottom.size = 4;
    bottom.space = 0;
    t.cell(0, 2).borders.bottom = bottom;
}

docx::Paragraph& Word_Table_Generator::_add_italic_text(const std::string& text)
{
    return _add_paragraph(text, false, true, "L", 8);
}

docx::Paragraph* Word_Table_Generator::add_picture(std::span<const unsigned char> png, std::optional<double> width_in)
{
    if (png.empty())
        return nullptr;
    docx::Paragraph& p = doc.add_paragraph();
    p.format.alignment = docx::Alignment::Center;
    try {
        std::optional<docx::Length> w;
        if (width_in)
            w = docx::inches(*width_in);
        p.add_run().add_picture(png, w);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Error adding picture to Word: {}", e.what());
        return nullptr;
    }
    return &p;
}

void Word_Table_Generator::_add_standard_note(const std::string& note_text)
{
    if (note_text.empty())
        return;
    add_spacer(6);
    std::istringstream lines(note_text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string t = trimmed(line);
        if (t.empty())
            continue;
        _add_paragraph(t, false, true, "L", 8);
    }
}

void Word_Table_Generator::_add_right_note(const std::string& text)
{
    if (text.empty())
        return;
    add_spacer(6);
    _add_paragraph(text, false, true, "R", 8);
}

docx::Table* Word_Table_Generator::word_draw_info_table(
    const std::vector<std::vector<std::variant<std::string, InfoCell>>>& rows_data, const std::vector<double>& widths_ratios)
{
    if (rows_data.empty() || rows_data.front().empty())
        return nullptr;
    const std::size_t n = rows_data.front().size();
    docx::Table& t = grid_table(rows_data.size(), n, column_widths(n, widths_ratios));
    for (std::size_t r = 0; r < rows_data.size(); ++r)
        for (std::size_t c = 0; c < n && c < rows_data[r].size(); ++c) {
            const auto& v = rows_data[r][c];
            if (const auto* s = std::get_if<std::string>(&v))
                _set_cell_format(t.cell(r, c), *s, false, false, "L", 9);
            else {
                const auto& ic = std::get<InfoCell>(v);
                _set_cell_format(t.cell(r, c), ic.text, ic.bold, false, ic.align, 9);
            }
        }
    _prevent_table_split(&t);
    return &t;
}

}  // namespace ostrivan::engine
