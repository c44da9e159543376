#pragma once
// The two small blocks the trend and the frequency report sections are
// made of, besides tables and figures: a statement (a line or wrapped text
// in the report body) and a step heading that is never left alone at the
// foot of a page.

#include "engine/report/report_writer.h"

#include <string>

namespace ostrivan::trend {

// A statement in `style`: PDF a wrapped text of `pdf_line_mm` lines over the
// usable width, Word one paragraph; `after` follows it.
// `keep_with_next`: Word keeps it on the page of what follows.
void statement(engine::report::ReportWriter& out, const engine::report::PerFormat<std::string>& text,
               engine::report::TextStyle style, engine::report::Gap after, double pdf_line_mm = 5,
               bool keep_with_next = false);

// A step heading. PDF: a new page first when the position lies below
// `new_page_below_mm` (what follows the heading would not fit under it),
// `pdf_after_mm` under the heading. Word: `word_before_pt` above the
// heading and nothing between it and the block it is kept with.
void step_heading(engine::report::ReportWriter& out, const std::string& text, double new_page_below_mm,
                  double pdf_after_mm, double word_before_pt);

// The PDF height of `text` set as statement() sets it (wrapped at blanks
// over the usable width in `style`, `pdf_line_mm` lines); 0 in the Word
// form.
double pdf_text_height(engine::report::ReportWriter& out, const std::string& text, engine::report::TextStyle style,
                       double pdf_line_mm = 5);

}  // namespace ostrivan::trend
