// The trimmed Spearman-Karber report (TSK_Report, its Word twin the same
// class) and its PDF entry tsk_create_pdf.
#include "point/sk_report_sections.h"

#include "point/figure_control.h"

namespace ostrivan::point {

TSK_Report::TSK_Report(PointReportInputs inputs)
    : PointReport(point_method("Trimmed Spearman-Karber"), std::move(inputs))
{
}

void TSK_Report::compute(Feedback& /*feedback*/)
{
    groups_ = groups_of(*this);
    // One computation feeds the warning, the trim line and Table 3, so they
    // always agree.
    result_ = trimmed_spearman_karber(groups_);
    figure_ = sk_dose_response_figure(*this, groups_, dose_labels(groups_), spearman_karber(groups_).steps);
}

void TSK_Report::write_method_sections(ReportWriter& out)
{
    out.table(sk_summary_block("Data Summary for Trimmed Spearman-Karber Method", unit(),
                               observed_summary(quantal_summary_table(with_whole_counts(data())), treatment()), {}, 5));
    out.table(sk_summary_block("Spearman-Karber Calculations on the test data", unit(),
                               with_doses_as_read(smoothing_table(data()), groups_), kSmoothingLegend, 10));
    if (result_.trim_level && trim_level_needs_warning(result_.trim_level))
        out.notice(MessageKind::Warning,
                   {"Data Reliability Warning (Re-test Recommended)", "Data Reliability Warning"},
                   {trim_warning_text(*result_.trim_level, true), trim_warning_text(*result_.trim_level, false)});
    out.text(bold_line(trim_level_text(result_.trim_level)));
    point_estimates_table(out, unit(), endpoint_prefix(), trimmed_spearman_karber_table(result_, endpoint_prefix()));
    if (figure_)
        out.figure(sk_figure_block(
            *figure_,
            dose_response_caption("the observed and the smoothed adjusted response (%) for " + header_name(),
                                  has_control(groups_)),
            true));
}

std::unique_ptr<PointReport> make_tsk_report(PointReportInputs inputs)
{
    return std::make_unique<TSK_Report>(std::move(inputs));
}

bool tsk_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                    const std::string& output_filename)
{
    return create_point_pdf(point_method("Trimmed Spearman-Karber"), make_tsk_report, csv_file_path, header_name,
                            output_filename);
}

}  // namespace ostrivan::point
