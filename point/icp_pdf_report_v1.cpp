// The ICp report (ICP_Report), and its PDF entry icp_create_pdf (in
// point_report.cpp with the other entries).
#include "point/icp_report.h"

#include "engine/report/shared_tables.h"
#include "platform/log/module_log.h"

#include <stdexcept>

namespace ostrivan::point {

namespace {

using engine::report::FigureBlock;
using engine::report::TextBlock;
namespace tables = engine::report::tables;

// A plain note in the report body (why the report ends early, why a table
// is not there): italic 9 pt.
void body_note(ReportWriter& out, const std::string& text)
{
    if (text.empty())
        return;
    TextBlock t;
    t.text = text;
    t.style = engine::report::TextStyle{false, true, 9};
    t.after = engine::report::gap(5.0, 10.0);
    out.text(t);
}

std::string numbered(ReportWriter& out, const std::string& title)
{
    return "Table " + std::to_string(out.next_table_number()) + ". " + title;
}

}  // namespace

ICP_Report::ICP_Report(PointReportInputs inputs) : PointReport(*find_point_method("ICp"), std::move(inputs)) {}

std::string ICP_Report::icp_unit() const
{
    if (!study_info().has_column("conc"))
        return "mg/L";
    return value("conc");
}

void ICP_Report::compute(Feedback& /*feedback*/)
{
    c_ = icp_compute(data(), header_name(), 1000, policy_);
    // A table whose summary cannot be formed (no `Dose`, a replicate given
    // twice) ends the report with the entry's error message and its reason.
    if (c_.summary.rows.empty() && !c_.end_reason.empty())
        throw engine::report::ReportError(c_.end_reason);
    if (!c_.results_section)
        return;
    // The curve is drawn only when the estimates come from the model, by the
    // decision the estimates were chosen by.
    try {
        figure_ = stats().nonlinear_model_picture(icp_summary_frame(c_.summary), c_.fits, c_.decision, icp_unit(),
                                                  header_name());
    } catch (const std::exception&) {
        figure_.reset();  // no figure, no caption, no figure number
    }
}

void ICP_Report::write_method_sections(ReportWriter& out)
{
    const std::string unit = icp_unit();
    const std::string& header = header_name();
    if (c_.summary.wide_columns > 0)
        OST_LOG_INFO(log(out.format()),
                     "Analysis data transformed from Wide to Long format: {} replicate columns into Dose, "
                     "Replicate No. and the response.",
                     c_.summary.wide_columns);
    const PrintedTable summary = icp_summary_table(c_.summary);
    tables::transpose_summary(out, summary.table, header, unit, {}, summary.has_nan,
                              numbered(out, "Data Summary for " + header));

    if (!c_.results_section) {
        // Nothing could be fitted: the report says so instead of ending
        // silently after the data summary.
        body_note(out, c_.end_reason);
        return;
    }

    tables::model_comparison(out, c_.fits, c_.fits.best_model, header,
                             numbered(out, "Model Comparison result: Fitted Models to the Dose-" + header));

    const std::string estimates_title = numbered(out, "Point Estimates");
    if (c_.decision.estimates)
        tables::endpoints_10_90(out, *c_.decision.estimates, estimates_title, c_.estimates_note, unit,
                                endpoint_prefix());
    else
        body_note(out, c_.end_reason);

    if (figure_ && !figure_->isEmpty()) {
        FigureBlock f;
        f.png = *figure_;
        f.caption = icp_figure_title(c_, value("endpoint"));
        f.pdf_caption_line_mm = 5;
        f.after = engine::report::gap(8.0, 10.0);
        out.figure(f);
    }

    const std::string qa_title = numbered(out, header + ": Quality Assurance (QA/QC) Summary");
    if (c_.qa_qc)
        tables::qa_qc(out, *c_.qa_qc, qa_title);

    tables::interpretation_guide(out, c_.fits, c_.decision);
}

}  // namespace ostrivan::point

namespace ostrivan::point {

std::unique_ptr<PointReport> make_icp_report(PointReportInputs inputs)
{
    return std::make_unique<ICP_Report>(std::move(inputs));
}

bool icp_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                    const std::string& output_filename)
{
    return create_point_pdf(point_method("ICp"), make_icp_report, csv_file_path, header_name, output_filename);
}

}  // namespace ostrivan::point
