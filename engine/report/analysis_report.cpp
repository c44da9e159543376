/*
 * Turns one report object into a finished PDF or Word document. Both build functions share one
 * template: it makes sure the results exist, restarts the numbering, lets a fresh writer open the
 * document, and then draws the study block, the sections and the analyst line in that order. Study
 * texts come through a lookup that answers with an empty string for whatever cannot be printed, so
 * the code that places them needs no checks.
 */
#include "engine/report/analysis_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ostrivan::engine::report {

namespace {

// Works on a trimmed, lower-case copy. The single quotes belong to the compared text: " 'Direct
// Input' " matches, the same words without quotes do not.
bool is_direct_input_hint(const std::string& v)
{
    std::string t;
    for (char c : v)
        t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    const auto b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return false;
    const auto e = t.find_last_not_of(" \t\r\n");
    return t.substr(b, e - b + 1) == "'direct input'";
}

}  // namespace

std::string StudyRecord::value(const std::string& column) const
{
    if (!record_ || record_->row_count() == 0)
        return {};
    auto pos = record_->find_column(column);
    if (!pos)
        return {};
    // Row 0 exists here because an empty record has already returned above.
    const table::Cell& c = record_->at(0, *pos);
    if (c.is_missing() || (c.is_real() && std::isnan(c.as_real())))
        return {};
    std::string v = c.display_text();
    return is_direct_input_hint(v) ? std::string() : v;
}

bool StudyRecord::has_column(const std::string& column) const
{
    return record_ && record_->find_column(column).has_value();
}

StudyBlock standard_study_block(const StudyRecord& study, const std::string& method_label,
                                const std::string& header_name, bool pdf_title_bold)
{
    StudyBlock b;
    b.title = study.value("species") + " " + study.value("test_title") + " Test";
    b.pdf_title_bold = pdf_title_bold;
    b.method = header_name.empty() ? method_label : method_label + " (" + header_name + ")";
    b.rows = {{{"Study No.:", study.value("study")}, {"Test Material:", study.value("material")}},
              {{"Test Species:", study.value("species")}, {"Test Medium:", study.value("media")}}};
    return b;
}

Analysis_Report::Analysis_Report(StudyRecord study, std::optional<table::Table> data, std::string header_name,
                                 ReportFrame frame)
    : study_(std::move(study)),
      data_(std::move(data)),
      header_name_(std::move(header_name)),
      frame_(std::move(frame)),
      stats_(data_)
{
}

Analysis_Report::~Analysis_Report() = default;

std::optional<StudyBlock> Analysis_Report::study_block() const
{
    if (frame_.method_label.empty())
        return std::nullopt;
    return standard_study_block(study_, frame_.method_label, header_name_, frame_.study_title_bold);
}

void Analysis_Report::ensure_computed(Feedback& feedback)
{
    // The flag is set only after compute() returns. If it throws, the next build computes again
    // instead of drawing half-made results.
    if (!computed_) {
        compute(feedback);
        computed_ = true;
    }
}

void Analysis_Report::write_frame(ReportWriter& out)
{
    if (const auto block = study_block())
        out.study_block(*block);
    write_sections(out);
    if (frame_.analyst_line)
        out.analyst_line(study_.value("analyst"), frame_.analyst_x_mm);
}

template <class Writer>
auto Analysis_Report::build(Feedback& feedback)
{
    ensure_computed(feedback);
    // Reset before any section runs, so a Word build after a PDF build starts again at Table 1 and
    // Figure 1.
    tables_ = 0;
    figures_ = 0;
    Writer out(*this, stats_, feedback);
    const bool word_title = out.is_word() && !frame_.word_report_title.empty();
    out.begin(word_title ? frame_.word_report_title : frame_.report_title, study_.table(), frame_.pdf_header);
    write_frame(out);
    return out.take_document();
}

std::unique_ptr<ReportPdfDocument> Analysis_Report::build_pdf(Feedback& feedback)
{
    return build<PdfReportWriter>(feedback);
}

std::unique_ptr<docx::Document> Analysis_Report::build_word(Feedback& feedback)
{
    return build<WordReportWriter>(feedback);
}

}  // namespace ostrivan::engine::report
