/*
 * Gives the report sections their text and heading blocks, and measures wrapped text with the same
 * font and width so that callers can decide on a page break before printing.
 */
#include "trend/report_blocks.h"

#include "engine/app_pdf_table_v1.h"

#include <sstream>

namespace ostrivan::trend {

using engine::report::gap;

void statement(engine::report::ReportWriter& out, const engine::report::PerFormat<std::string>& text,
               engine::report::TextStyle style, engine::report::Gap after, double pdf_line_mm, bool keep_with_next)
{
    engine::report::TextBlock t;
    t.text = text;
    t.style = style;
    t.pdf_wrap = true;
    t.pdf_line_mm = pdf_line_mm;
    t.after = after;
    t.word_keep_with_next = keep_with_next;
    out.text(t);
}

void step_heading(engine::report::ReportWriter& out, const std::string& text, double new_page_below_mm,
                  double pdf_after_mm, double word_before_pt)
{
    // The page break must come before the heading; after it, the heading would stay behind on the
    // old page.
    out.page_break(engine::report::new_page_below(new_page_below_mm));
    if (out.is_word() && word_before_pt > 0) out.gap(gap(0.0, word_before_pt));
    out.heading(text);
    if (out.is_pdf()) out.gap(gap(pdf_after_mm, 0.0));
}

double pdf_text_height(engine::report::ReportWriter& out, const std::string& text, engine::report::TextStyle style,
                       double pdf_line_mm)
{
    // Without a PDF document, as in the Word form, there is nothing to measure and the height is
    // 0.
    pdf::PdfDocument* d = out.pdf();
    if (!d || text.empty()) return 0.0;
    // Measuring needs the text's own font set on the live document, so the current one is
    // remembered here and put back after the count.
    const std::string family = d->font_family(), old_style = d->font_style();
    const double old_size = d->font_size();
    d->set_font("Helvetica", style.bold ? (style.italic ? "BI" : "B") : (style.italic ? "I" : ""), style.size);
    // The width multi_cell fills: the usable width less its 1 mm margins.
    const double width = d->page_width() - d->left_margin() - d->right_margin() - 2.0;
    std::size_t lines = 0;
    // Line breaks in the text start new paragraphs, each wrapped on its own and added to the
    // count.
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);)
        lines += engine::pdf_wrapped_lines(*d, paragraph, width).size();
    d->set_font(family, old_style, old_size);
    return pdf_line_mm * static_cast<double>(lines);
}

}  // namespace ostrivan::trend
