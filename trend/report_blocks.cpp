#include "trend/report_blocks.h"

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
    out.page_break(engine::report::new_page_below(new_page_below_mm));
    if (out.is_word() && word_before_pt > 0) out.gap(gap(0.0, word_before_pt));
    out.heading(text);
    if (out.is_pdf()) out.gap(gap(pdf_after_mm, 0.0));
}

}  // namespace ostrivan::trend
