// The moving-average angle report (Moving_Report, its Word twin the same
// class) and its PDF entry moving_create_pdf.
#include "point/sk_report_sections.h"

#include "point/figure_control.h"

namespace ostrivan::point {

Moving_Report::Moving_Report(PointReportInputs inputs)
    : PointReport(point_method("Moving-Average Angle"), std::move(inputs))
{
}

void Moving_Report::compute(Feedback& /*feedback*/)
{
    groups_ = groups_of(*this);
    result_ = moving_average_angle(groups_);
}

void Moving_Report::write_method_sections(ReportWriter& out)
{
    out.table(sk_summary_block("Data Summary for Moving Average-Angle Method", unit(),
                               observed_summary(moving_average_summary_table(with_whole_counts(data())), treatment()), {}, 5));
    if (!result_.suitable)
        out.notice(MessageKind::Warning, std::string("Recommendation"),
                   std::string(kMaNotSuitable) + "\n\n" + kMaRetest);
    // The estimate table words its rows for the format (a difference by design).
    point_estimates_table(out, unit(), endpoint_prefix(),
                          moving_average_table(result_, endpoint_prefix(), out.is_word()));
    // The G line needs the two averages that bracket 45 degrees.
    if (result_.lmaa && result_.umaa)
        write_g_line(out, g_value_text(result_), kMaGNote);
    // Word turns the tick labels by 45 degrees.
    if (const auto png = observed_response_figure(*this, groups_, false, out.is_word(), std::nullopt, {}))
        out.figure(sk_figure_block(
            *png,
            dose_response_caption("the observed response (%) for " + header_name(),
                                  has_control(groups_)),
            true));
}

std::unique_ptr<PointReport> make_moving_report(PointReportInputs inputs)
{
    return std::make_unique<Moving_Report>(std::move(inputs));
}

bool moving_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                       const std::string& output_filename)
{
    return create_point_pdf(point_method("Moving-Average Angle"), make_moving_report, csv_file_path, header_name,
                            output_filename);
}

}  // namespace ostrivan::point
