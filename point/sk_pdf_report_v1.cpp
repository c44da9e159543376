// The Spearman-Karber report (SK_Report, its Word twin the same class) and
// its PDF entry sk_create_pdf.
#include "point/sk_report_sections.h"

#include "point/figure_control.h"

namespace ostrivan::point {

SK_Report::SK_Report(PointReportInputs inputs) : PointReport(point_method("Spearman-Karber"), std::move(inputs)) {}

// The steps build on each other: the estimate needs groups_, and the figure needs both groups_ and
// result_. write_method_sections reads all three members, so this has to run first. A table that
// cannot be read throws out of groups_of before an estimate is made.
void SK_Report::compute(Feedback& /*feedback*/)
{
    groups_ = groups_of(*this);
    result_ = spearman_karber(groups_);
    // The figure draws the very calculation table the estimate was summed from.
    figure_ = sk_dose_response_figure(*this, groups_, numeric_tick_labels(groups_), result_.steps);
}

void SK_Report::write_method_sections(ReportWriter& out)
{
    out.table(sk_summary_block("Data Summary for Spearman-Karber Method", unit(),
                               observed_summary(quantal_summary_table(with_whole_counts(data())), treatment()), {}, 10));
    out.table(sk_summary_block("Spearman-Karber Calculations on the test data", unit(), smoothing_table(data()),
                               kSmoothingLegend, 10));
    point_estimates_table(out, unit(), endpoint_prefix(), spearman_karber_table(result_, endpoint_prefix()));
    // figure_ is empty when the steps table lacks a needed column or no point can be plotted; the
    // report then ends with the estimates.
    if (figure_)
        out.figure(sk_figure_block(
            *figure_,
            dose_response_caption("the observed and the smoothed adjusted response (%) for " + header_name(),
                                  has_control(groups_)),
            true));
}

std::unique_ptr<PointReport> make_sk_report(PointReportInputs inputs)
{
    return std::make_unique<SK_Report>(std::move(inputs));
}

// The method key repeats the one in the SK_Report constructor, so the two strings have to change
// together.
bool sk_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                   const std::string& output_filename)
{
    return create_point_pdf(point_method("Spearman-Karber"), make_sk_report, csv_file_path, header_name,
                            output_filename);
}

}  // namespace ostrivan::point
