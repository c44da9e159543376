// The graphical method report (Graphical_Report, its Word twin the same
// class) and its PDF entry graphical_create_pdf.
#include "point/sk_report_sections.h"

#include "point/figure_control.h"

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
                               quantal_summary_table(with_whole_counts(data())), {}, 5));
    out.table(sk_summary_block("Graphical Method Calculations on the test data", unit(), smoothing_table(data()),
                               kSmoothingLegend, 10));
    out.table(fifty_block("Point Estimates", unit(), graphical_table(result_, value("endpoint"))));
    // Word turns the tick labels by 45 degrees; the PDF figure stays on the
    // page when it fits.
    if (const auto png = observed_response_figure(*this, groups_, true, out.is_word(), result_.lc50,
                                                  graphical_estimate_label(result_, value("endpoint"))))
        out.figure(sk_figure_block(*png, dose_response_caption("the observed response (%) for " + header_name(), has_control(groups_), ", with the interpolated 50% response"), false));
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
