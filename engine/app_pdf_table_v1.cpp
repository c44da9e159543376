/*
 * Sets report titles, headers, footers, bullet lists and tables into a PDF document, fitting each
 * text to the room it has. A table goes from pdf_draw_table row by row to pdf_fitted_row, which
 * has fitted_text choose between the current size, a smaller size and several lines before
 * anything is drawn. Titles take a separate path through fitting_end, which breaks lines but keeps
 * the font size. The document's current font, position and left margin are shared state: widths
 * are measured in whatever font is set, so a caller must set the font before measuring or drawing
 * a row.
 */
#include "engine/app_pdf_table_v1.h"

#include "platform/log/module_log.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <numeric>
#include <stdexcept>
#include <string_view>

namespace ostrivan::engine {

namespace {

// The unsigned char parameter matters: std::isspace is undefined for negative values, which the
// bytes of UTF-8 text can be where char is signed. A text of blanks only is emptied by the first
// erase, and the second then has nothing to remove.
std::string trimmed(std::string s)
{
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return s;
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The trimmed text of the first row's cell in `column`, when present and
// not blank.
std::optional<std::string> first_row_text(const table::Table& t, const char* column)
{
    auto pos = t.find_column(column);
    if (!pos || t.row_count() == 0)
        return std::nullopt;
    // Only row 0 is read, so a value further down the column does not stand in for a blank first
    // cell.
    const table::Cell& c = t.at(0, *pos);
    if (c.is_missing() || (c.is_real() && std::isnan(c.as_real())))
        return std::nullopt;
    std::string s = trimmed(c.display_text());
    if (s.empty())
        return std::nullopt;
    return s;
}

// The UTF-8 text of `text` that fits in `room` mm from `from` on, cut at
// the last blank that allows it (at a character when a single word is too
// long); returns the end of the piece.
std::size_t fitting_end(const pdf::PdfDocument& pdf, const std::string& text, std::size_t from, double room)
{
    std::size_t best_blank = std::string::npos;
    std::size_t last_fit = from;
    for (std::size_t i = from; i <= text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut in front of one would
        // split that character.
        const bool boundary = i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (!boundary)
            continue;
        if (pdf.get_string_width(std::string_view(text).substr(from, i - from)) > room)
            break;
        last_fit = i;
        // The piece measured here ends before the blank, so the returned end leaves the blank out
        // and the callers skip it when they start the next line.
        if (i < text.size() && text[i] == ' ')
            best_blank = i;
    }
    if (last_fit == text.size())
        return last_fit;
    // A blank at `from` itself does not count, because returning it would give an empty piece and
    // no progress.
    if (best_blank != std::string::npos && best_blank > from)
        return best_blank;
    // One word wider than the line: cut it, at least one character.
    if (last_fit == from) {
        // Going at least one whole character forward, even when it is wider than the room, is what
        // lets the loops in title_line_count and title_cell end.
        std::size_t i = from + 1;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        return i;
    }
    return last_fit;
}

// The smallest size to which a table cell's text is reduced to fit.
constexpr double min_fitted_font_size = 6.0;

// A cell text as pdf_fitted_row sets it: its lines and their size.
struct FittedText {
    std::vector<std::string> lines;
    double size = 9;
};

// Larger than min_fitted_font_size on purpose of the order of choices: one line may shrink down to
// 6 points, but text that would need less is broken into lines at 7 points.
constexpr double wrapped_font_size = 7.0;

// Tries three ways in turn: the text as it is, one line at a reduced size, then several lines at
// wrapped_font_size. The caller's font size is the starting point and is back in place on return;
// the size to draw with is only reported in the result. With no room at all the text stays on one
// line unchanged, which also avoids wrapping to a width of zero or less.
FittedText fitted_text(pdf::PdfDocument& pdf, const std::string& text, double room)
{
    FittedText f;
    f.size = pdf.font_size();
    const double width = text.empty() ? 0.0 : pdf.get_string_width(text);
    if (room <= 0 || width <= room) {
        f.lines = {text};
        return f;
    }
    // Rounded down to a tenth of a point so that the reduced text cannot come out wider than the
    // room. At 9 points, a 40 mm text in 30 mm of room gives 6.75, so 6.7 is used; a 50 mm text
    // would give 5.4 and is wrapped instead.
    const double smaller = std::floor(f.size * room / width * 10) / 10;
    if (smaller >= min_fitted_font_size) {
        f.size = smaller;
        f.lines = {text};
        return f;
    }
    // get_string_width scales with the size: measure at the wrapped size.
    const double base = pdf.font_size();
    pdf.set_font_size(wrapped_font_size);
    f.lines = pdf_wrapped_lines(pdf, text, room);
    pdf.set_font_size(base);
    f.size = wrapped_font_size;
    return f;
}

// Millimetres of line height for a font size in points: 7 points give 3.15 mm.
double line_height(double points) { return points * 0.45; }

// The height `h` is a minimum that only cells of several lines can raise. Three lines at 7 points
// need 3 x 3.15 + 1.5 = 10.95 mm, the 1.5 mm being spare space shared above and below the lines.
double row_height(const std::vector<FittedText>& cells, double h)
{
    double out = h;
    for (const FittedText& c : cells)
        if (c.lines.size() > 1)
            out = std::max(out, line_height(c.size) * static_cast<double>(c.lines.size()) + 1.5);
    return out;
}

// A text without a matching width gets width 0, so its room is not positive (for a margin of zero
// or more) and fitted_text leaves it on one line.
std::vector<FittedText> fitted_texts(pdf::PdfDocument& pdf, const std::vector<double>& widths,
                                     const std::vector<std::string>& texts, double cell_margin)
{
    std::vector<FittedText> out;
    for (std::size_t c = 0; c < texts.size(); ++c)
        out.push_back(fitted_text(pdf, texts[c], (c < widths.size() ? widths[c] : 0.0) - cell_margin));
    return out;
}

}  // namespace

// Has to break lines exactly as title_cell does, with the same room, the same fitting_end and the
// same skipping of blanks; a change to one belongs in the other, or the count no longer matches
// what is drawn. An empty text counts as one line.
int title_line_count(const pdf::PdfDocument& pdf, double w, const std::string& text)
{
    const double width = w > 0 ? w : pdf.page_width() - pdf.right_margin() - pdf.get_x();
    const double room = width - 2.0;
    if (room <= 0 || text.empty() || pdf.get_string_width(text) <= room)
        return 1;
    int lines = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        ++lines;
        std::size_t next = fitting_end(pdf, text, from, room);
        while (next < text.size() && text[next] == ' ')
            ++next;
        from = next;
    }
    return lines;
}

// Each line but the last is drawn with ln 0 and the position is then set by hand to the starting
// x, one `h` lower. The caller's `ln` is applied to the last line alone, so the position
// afterwards follows from it as it would for a single cell.
void title_cell(pdf::PdfDocument& pdf, double w, double h, const std::string& text, int ln, std::string_view align)
{
    const double width = w > 0 ? w : pdf.page_width() - pdf.right_margin() - pdf.get_x();
    const double room = width - 2.0;  // the writer keeps 1 mm free on either side of a cell's text
    if (room <= 0 || text.empty() || pdf.get_string_width(text) <= room) {
        pdf.cell(w, h, text, "", ln, align);
        return;
    }
    const double x = pdf.get_x();
    std::size_t from = 0;
    while (true) {
        const std::size_t end = fitting_end(pdf, text, from, room);
        std::size_t next = end;
        while (next < text.size() && text[next] == ' ')
            ++next;
        // Blanks at the end of the text are skipped before this test, so they do not produce an
        // extra empty line.
        if (next >= text.size()) {
            pdf.cell(width, h, text.substr(from, end - from), "", ln, align);
            return;
        }
        const double y = pdf.get_y();
        pdf.cell(width, h, text.substr(from, end - from), "", 0, align);
        pdf.set_xy(x, y + h);
        from = next;
    }
}

// Fills lines greedily, word by word, measured in the current font. Runs of blanks become one
// blank because empty words are skipped, and a text that is empty or all blanks still gives one
// empty line, so the result has at least one entry.
std::vector<std::string> pdf_wrapped_lines(const pdf::PdfDocument& d, const std::string& text, double width)
{
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& s) { return d.get_string_width(s) <= width; };
    auto push_word = [&](std::string word) {
        const std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined)) {
            line = joined;
            return;
        }
        if (!line.empty())
            lines.push_back(line);
        line.clear();
        // A word too long for a line of its own is cut (at UTF-8 character starts).
        while (!fits(word)) {
            std::size_t cut = word.size();
            // When `cut` equals the word's length, word[cut] reads the terminating null character,
            // which std::string allows and which is not a continuation byte.
            while (cut > 1 && (!fits(word.substr(0, cut)) || (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80))
                --cut;
            lines.push_back(word.substr(0, cut));
            word = word.substr(cut);
        }
        // The rest of a cut word stays open as the current line, so the next word can still join
        // it.
        line = word;
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t blank = text.find(' ', start);
        const std::string word = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!word.empty())
            push_word(word);
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// Measures without drawing, through the same steps as pdf_fitted_row. The result holds for the row
// only if the font, widths and cell margin are the same when it is drawn.
double pdf_fitted_row_height(pdf::PdfDocument& pdf, const std::vector<double>& widths,
                             const std::vector<std::string>& texts, double h, double cell_margin)
{
    return row_height(fitted_texts(pdf, widths, texts, cell_margin), h);
}

void pdf_fitted_row(pdf::PdfDocument& pdf, const std::vector<double>& widths, const std::vector<std::string>& texts,
                    std::string_view border, const std::vector<std::string>& aligns, double h, double cell_margin)
{
    const std::vector<FittedText> cells = fitted_texts(pdf, widths, texts, cell_margin);
    const double row_h = row_height(cells, h);
    // The break is decided for the whole row before its first cell, so that cells of one row do
    // not end up on different pages.
    if (pdf.get_y() + row_h > pdf.page_break_trigger())
        pdf.add_page();
    const double base = pdf.font_size();
    const double y = pdf.get_y();
    double x = pdf.get_x();
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const double w = c < widths.size() ? widths[c] : 0.0;
        const std::string align = c < aligns.size() ? aligns[c] : "C";
        pdf.set_xy(x, y);
        pdf.set_font_size(cells[c].size);
        if (cells[c].lines.size() == 1) {
            pdf.cell(w, row_h, cells[c].lines.front(), border, 0, align);
        } else {
            // The border is drawn once around an empty cell of the full row height; the lines are
            // then written over it without borders, which would otherwise separate them.
            pdf.cell(w, row_h, "", border, 0, align);
            const double step = line_height(cells[c].size);
            // Centres the block of lines in the row. In a row of 10.95 mm, three lines of 3.15 mm
            // start 0.75 mm below its top.
            double line_y = y + (row_h - step * static_cast<double>(cells[c].lines.size())) / 2.0;
            for (const std::string& line : cells[c].lines) {
                pdf.set_xy(x, line_y);
                pdf.cell(w, step, line, "", 0, align);
                line_y += step;
            }
        }
        x += w;
    }
    // The next row is measured from the current font size, so a reduced size left behind here
    // would carry over into it.
    pdf.set_font_size(base);
    pdf.set_xy(pdf.left_margin(), y + row_h);
}

ReportPdfDocument::ReportPdfDocument() : pdf::PdfDocument("P", "mm", "A4")
{
    set_margins(20, 20, 20);
    // The same token is written by PDF_Table_Generater::footer after the page number and stands
    // for the total number of pages, so the two must stay equal.
    alias_nb_pages("{nb}");
    set_auto_page_break(true, 20);
}

// A document that does not also derive from ReportNumbering makes the cast give a null pointer,
// and every table in it is then numbered 1.
int next_table_number(pdf::PdfDocument& pdf)
{
    if (auto* numbering = dynamic_cast<ReportNumbering*>(&pdf))
        return numbering->get_next_table_num();
    return 1;
}

void add_new_page_if_needed(pdf::PdfDocument& pdf)
{
    // Asks for 50 mm of free space above the 270 mm mark, so a page is added once y is beyond 220.
    // Before the first page there is no position to judge and nothing happens.
    if (pdf.page_no() > 0 && pdf.get_y() + 5 * 10 > 270)
        pdf.add_page();
}

std::string local_timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Missing cells and real NaN values both print as "NaN", whatever the column's format. With
// `five_decimals`, an integer 3 becomes "3.00000", while a text cell falls through to its normal
// display text.
std::string pdf_cell_text(const table::Cell& cell, bool five_decimals)
{
    if (cell.is_missing() || (cell.is_real() && std::isnan(cell.as_real())))
        return "NaN";
    if (five_decimals && cell.is_number())
        return text::format_fixed(cell.is_integer() ? static_cast<double>(cell.as_integer()) : cell.as_real(), 5);
    return cell.display_text();
}

// The study is read before the guideline, so an exception on the guideline still leaves the study
// number in the footer. A null table or logger is accepted.
FooterTexts footer_texts(const table::Table* study_info, const std::shared_ptr<spdlog::logger>& log)
{
    std::string study;
    std::string guideline_part;
    try {
        if (study_info && !study_info->empty()) {
            if (auto s = first_row_text(*study_info, "study"))
                study = *s;
            // The comparison ignores case, but the single quotes are part of the text that has to
            // match.
            if (auto g = first_row_text(*study_info, "guideline"); g && lowered(*g) != "'direct input'")
                guideline_part = "TG No.: " + *g;
        }
    } catch (const std::exception& e) {
        // The footer is still drawn, with what could be read.
        if (log)
            OST_LOG_WARNING(log, "Footer data access error: {}", e.what());
    }
    FooterTexts out;
    out.left = "Study No.: " + study;
    out.right = guideline_part.empty() ? "Ostrivan Version 1.1.0" : guideline_part + "     Ostrivan Version 1.1.0";
    return out;
}

// Both header forms take their date from clock_, which starts out as the local time.
PDF_Table_Generater::PDF_Table_Generater() : clock_(local_timestamp) {}

// Falls back to the fixed page_width when the margins leave no usable width, since the callers
// divide this value into cells and columns.
double PDF_Table_Generater::_get_aw(const pdf::PdfDocument& pdf) const
{
    double w = pdf.page_width() - pdf.left_margin() - pdf.right_margin();
    if (!std::isfinite(w) || w <= 0)
        return page_width;
    return w;
}

void PDF_Table_Generater::header(pdf::PdfDocument& pdf, const std::string& report_title)
{
    const double aw = _get_aw(pdf);
    pdf.set_font("Helvetica", "B", 12);
    pdf.cell(aw, 7, report_title, "", 0, "L");
    pdf.ln(6);

    const std::string label = "Report Date:";
    const std::string date = " " + clock_();
    pdf.set_font("Helvetica", "B", 9);
    // The label is measured in bold and the date in regular type, each in the font it is drawn
    // with; measuring both in one font would shift the right edge.
    const double label_w = pdf.get_string_width(label);
    pdf.set_font("Helvetica", "", 9);
    const double date_w = pdf.get_string_width(date);
    // Pushes label and date to the right margin with 1 mm to spare. With 170 mm usable, a 20 mm
    // label and a 32 mm date leave a spacer of 117 mm.
    const double spacer = std::max(0.0, aw - label_w - date_w - 1);
    pdf.cell(spacer, 7, "", "", 0, "L");
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(label_w, 7, label, "", 0, "L");
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(date_w, 7, date, "", 0, "L");
    pdf.ln(8);
}

void PDF_Table_Generater::header_one_line(pdf::PdfDocument& pdf, const std::string& report_title)
{
    const double left = pdf.left_margin();
    const std::string label = "Report Date:";
    pdf.set_font("Helvetica", "B", 9);
    // The label is right-aligned in the cell that ends 140 mm from the left margin (70 + 60 + 10),
    // so its text ends 1 mm before that and extends to the left from there.
    const double label_start = left + 140 - 1 - pdf.get_string_width(label);
    pdf.set_font("Helvetica", "B", 12);
    // The title may run past its 70 mm cell, never into the date.
    const double room = label_start - 3 - (left + 1);
    const double title_w = pdf.get_string_width(report_title);
    // Shrinks the title in proportion, rounded down to a tenth and not below 6 points: a 132 mm
    // title with 110 mm of room goes from 12 to 10 points.
    if (title_w > room && room > 0)
        pdf.set_font_size(std::max(6.0, std::floor(12 * room / title_w * 10) / 10));
    pdf.cell(70, 7, report_title, "", 0, "L");
    pdf.cell(60, 7, "", "", 0, "L");
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(10, 7, label, "", 0, "R");
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(40, 7, clock_(), "", 0, "L");
    pdf.ln(10);
}

void PDF_Table_Generater::footer(pdf::PdfDocument& pdf, const table::Table* study_info)
{
    const double aw = _get_aw(pdf);
    pdf.set_y(-15);
    pdf.set_font("Helvetica", "I", 8);
    FooterTexts t = footer_texts(study_info, setup_module_logger("app_pdf_table_v1", "app_pdf_table_v1.log"));
    pdf.cell(aw * 0.4, 10, t.left, "", 0, "L");
    pdf.cell(aw * 0.2, 10, "Page " + std::to_string(pdf.page_no()) + "/{nb}", "", 0, "C");
    pdf.cell(aw * 0.4, 10, t.right, "", 0, "R");
}

// Settles the column widths first, then draws the label row and one row per record through
// pdf_fitted_row. `decimals` holds column labels, matched exactly, whose numbers print with five
// decimals. Missing alignments default to centred, and a table without rows still gets its label
// row.
void PDF_Table_Generater::pdf_draw_table(pdf::PdfDocument& pdf, const table::Table& df,
                                         const std::optional<std::vector<double>>& widths,
                                         const std::vector<std::string>& aligns,
                                         const std::vector<std::string>& decimals, bool bold_header, bool guard)
{
    if (guard)
        add_new_page_if_needed(pdf);
    const double aw = _get_aw(pdf);
    const std::size_t n = df.column_count();
    if (n == 0)
        return;

    std::vector<double> w(n, aw / static_cast<double>(n));
    if (widths && !widths->empty()) {
        std::vector<double> given = *widths;
        bool finite = std::all_of(given.begin(), given.end(), [](double x) { return std::isfinite(x); });
        // One width that is not finite discards the whole list, and the columns keep their equal
        // shares.
        if (finite) {
            const double sum = std::accumulate(given.begin(), given.end(), 0.0);
            if (sum > aw)
                for (double& x : given)
                    x *= aw / sum;
            // Given widths that sum to less than the usable width are not stretched. For 170 mm,
            // three columns and widths 100 and 50, the third gets 56.7; the total of 206.7 is then
            // scaled to about 82.3, 41.1 and 46.6.
            for (std::size_t c = 0; c < n; ++c)
                w[c] = c < given.size() ? given[c] : aw / static_cast<double>(n);
            // Columns added for missing widths must not push the table past
            // the right margin (or off the page): the whole row then shrinks
            // to the usable width.
            const double total = std::accumulate(w.begin(), w.end(), 0.0);
            if (total > aw)
                for (double& x : w)
                    x *= aw / total;
        }
    }
    std::vector<std::string> a(n, "C");
    for (std::size_t c = 0; c < n && c < aligns.size(); ++c)
        a[c] = aligns[c];
    std::vector<bool> five(n, false);
    for (std::size_t c = 0; c < n; ++c) {
        std::string name = df.column_label(c).text();
        five[c] = std::find(decimals.begin(), decimals.end(), name) != decimals.end();
    }

    // Rows are fitted starting from the current size, so 9 points is set before the label row, and
    // the weight is set back to regular before the data rows.
    pdf.set_font("Helvetica", bold_header ? "B" : "", 9);
    std::vector<std::string> texts;
    for (std::size_t c = 0; c < n; ++c)
        texts.push_back(df.column_label(c).text());
    pdf_fitted_row(pdf, w, texts, "TB", a);
    pdf.set_font("Helvetica", "", 9);
    for (std::size_t r = 0; r < df.row_count(); ++r) {
        texts.clear();
        for (std::size_t c = 0; c < n; ++c)
            texts.push_back(pdf_cell_text(df.at(r, c), five[c]));
        pdf_fitted_row(pdf, w, texts, "B", a);
    }
    pdf.ln(1);
}

void PDF_Table_Generater::_bullet_list(pdf::PdfDocument& pdf, const std::string& title,
                                       const std::vector<std::string>& items)
{
    pdf.cell(0, 4, title, "", 1);
    const double left = pdf.left_margin();
    for (const auto& item : items) {
        pdf.set_x(left);
        pdf.cell(5, 4, "-", "", 0, "R");
        // Moving the left margin makes the wrapped lines of an item start under its text rather
        // than under the dash. It is put back after each item, so the next dash and whatever
        // follows the list start at the original margin.
        pdf.set_left_margin(left + 5);
        pdf.multi_cell(0, 4, item);
        pdf.set_left_margin(left);
    }
    pdf.set_x(left);
    pdf.ln(2);
}

}  // namespace ostrivan::engine
