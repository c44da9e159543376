// The graphical method report (Graphical_Report, its Word twin the same
// class) and its PDF entry graphical_create_pdf.
#include "point/sk_report_sections.h"

#include "point/figure_control.h"
#include "platform/log/module_log.h"

namespace ostrivan::point {

Graphical_Report::Graphical_Report(PointReportInputs inputs)
    : PointReport(point_method("Graphical Method"), std::move(inputs))
{
}

void Graphical_Report::compute(Feedback& /*feedback*/)
{
    groups_ = groups_of(*this);
    result_ = graphical_lc50(groups_, AbbottChoice::Declined);
}

void Graphical_Report::write_method_sections(ReportWriter& out)
{
    out.table(sk_summary_block("Data Summary for Graphical Method", unit(),
                               observed_summary(quantal_summary_table(with_whole_counts(data())), treatment()), {}, 5));
    out.table(sk_summary_block("Graphical Method Calculations on the test data", unit(), smoothing_table(data()),
                               kSmoothingLegend, 10));
    if (out.is_pdf()) {
        const auto log = this->log(out.format());
        if (result_.corrected)
            OST_LOG_INFO(log, "Control mortality: {:.1f}% \u2192 Applying Abbott's correction",
                         result_.control_mortality);
        else if (result_.control_mortality > 0)
            // The run corrects the counts itself when the user accepts the
            // correction; counts that still show a control response were
            // handed over uncorrected.
            OST_LOG_INFO(log, "Control mortality: {:.1f}% \u2192 Abbott's correction not applied (not accepted for "
                              "this column)",
                         result_.control_mortality);
        if (result_.lc50)
            OST_LOG_INFO(log, "Graphical (Geometric Mean) LC50 = {:.5f}", *result_.lc50);
        if (result_.error)
            OST_LOG_ERROR(log, "Error in Graphical LC50 calculation: {}", *result_.error);
    }
    point_estimates_table(out, unit(), endpoint_prefix(), graphical_table(result_, endpoint_prefix()));
    // Word turns the tick labels by 45 degrees; the PDF figure stays on the
    // page when it fits.
    if (const auto png = observed_response_figure(*this, groups_, true, out.is_word(), result_.lc50,
                                                  graphical_estimate_label(result_, endpoint_prefix())))
        out.figure(sk_figure_block(
            *png,
            dose_response_caption("the observed response (%) for " + header_name(),
                                  has_control(groups_),
                                  ", with the interpolated 50% response"),
            false));
}

std::unique_ptr<PointReport> make_graphical_report(PointReportInputs inputs)
{
    return std::make_unique<Graphical_Report>(std::move(inputs));
}

bool graphical_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                          const std::string& output_filename)
{
    return create_point_pdf(point_method("Graphical Method"), make_graphical_report, csv_file_path, header_name,
                            output_filename);
}

}  // namespace ostrivan::point
