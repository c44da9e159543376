// The no-effect report (No_Effect_Report, its Word twin the same class) and
// its PDF entry no_effect_create_pdf.
#include "point/sk_report_sections.h"

#include "platform/log/module_log.h"

namespace ostrivan::point {

// Binds the report to the "No-Effect" entry of the method table; point_method throws if that name
// is not registered.
No_Effect_Report::No_Effect_Report(PointReportInputs inputs)
    : PointReport(point_method("No-Effect"), std::move(inputs))
{
}

// Fills groups_, which write_method_sections reads, so it has to run before the sections are
// written.
void No_Effect_Report::compute(Feedback& /*feedback*/) { groups_ = groups_of(*this); }

void No_Effect_Report::write_method_sections(ReportWriter& out)
{
    // The PDF caption keeps two blanks after the number.
    out.table(sk_summary_block("Data Summary for Point Estimation", unit(),
                               observed_summary(quantal_summary_table(with_whole_counts(data())), treatment()), {}, 5,
                               engine::report::PerFormat<std::string>(".  ", ". ")));
    // Without a numeric treatment dose the report is still written. Only the PDF form logs this,
    // and the estimates table follows either way.
    if (out.is_pdf() && !highest_treatment_dose(groups_))
        OST_LOG_WARNING(log(out.format()), "Failed to calculate the highest concentration (using fallback): {}",
                        "no treatment dose reads as a number");
    out.table(no_effect_block("Point Estimates", unit(), no_effect_table(groups_, endpoint_prefix())));
}

// Has the factory form that the PDF and Word entries pass on, so both formats build the same
// class.
std::unique_ptr<PointReport> make_no_effect_report(PointReportInputs inputs)
{
    return std::make_unique<No_Effect_Report>(std::move(inputs));
}

bool no_effect_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                          const std::string& output_filename)
{
    // Loading, deletion of an earlier file and error messages are handled in create_point_pdf.
    return create_point_pdf(point_method("No-Effect"), make_no_effect_report, csv_file_path, header_name,
                            output_filename);
}

}  // namespace ostrivan::point
