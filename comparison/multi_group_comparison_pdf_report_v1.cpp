// The multi-group comparison report (Multi_Group_Comparison_Report, both
// formats), its entry texts, the PDF entry multi_group_comparison_create_pdf
// and the registration of both comparison analyses with the driver.
#include "comparison/multi_group_comparison_report.h"

#include "comparison/two_group_comparison_report.h"
#include "engine/report/shared_tables.h"

namespace ostrivan::comparison {

using engine::report::ReportWriter;
namespace tables = engine::report::tables;

namespace {

// Only the title and the analyst line's x position are set here; the other frame fields keep the
// defaults of ReportFrame.
engine::report::ReportFrame multi_group_frame()
{
    engine::report::ReportFrame f;
    f.report_title = "Ostrivan Multi-Group Comparison Report";
    f.analyst_x_mm = 110;
    return f;
}

}  // namespace

// The inputs are moved on to the base class, so the caller's object must not be read afterwards.
Multi_Group_Comparison_Report::Multi_Group_Comparison_Report(StatisticalReportInputs inputs)
    : ComparisonReport(std::move(inputs), multi_group_frame())
{
}

engine::TestChoice Multi_Group_Comparison_Report::choose(engine::ComparisonReportCallbacks& callbacks)
{
    return stats().multi_comparison_choose_test_method(callbacks);
}

engine::TestData Multi_Group_Comparison_Report::use_data(engine::ComparisonReportCallbacks& callbacks)
{
    return stats().multi_comparison_use_data(callbacks);
}

// The transformation is named only when the choice asks for transformed data and a transformation
// is present; the second test also guards the title() call. With a title of "X", the name becomes
// the test title followed by " (via X transformation)"; otherwise the title stands alone.
std::string Multi_Group_Comparison_Report::method_name(const engine::TestChoice& choice) const
{
    std::string name = engine::multi_comparison_test_title(choice.test_name);
    if (choice.use_transformed && transformation())
        name += " (via " + transformation()->title() + " transformation)";
    return name;
}

void Multi_Group_Comparison_Report::perform(engine::ComparisonReportCallbacks& callbacks)
{
    stats().multi_comparison_perform_chosen_test(callbacks);
}

void Multi_Group_Comparison_Report::omnibus_result(ReportWriter& out, const std::string& header, bool use_transformed,
                                                   const engine::OmnibusResult& result, const std::string& test_name)
{
    // Must come before the table is drawn, since it decides whether caption and table start
    // together on a new page. The 6 mm allow for one caption line.
    keep_title_with_table(out, 6);
    tables::omnibus(out, header, use_transformed, result.table, test_name);
}

void Multi_Group_Comparison_Report::endpoint_result(ReportWriter& out, const std::string& header,
                                                    const std::string& test_method, bool use_transformed,
                                                    const engine::NumericDataGroup& groups,
                                                    const engine::ComparisonResult& result, bool omnibus_significant)
{
    // One printed copy feeds the post-hoc table, the empty-table check and the NOEC/LOEC table, so
    // all three rest on the same verdicts. Passing `result` to one of them instead could let the
    // tables disagree.
    const engine::ComparisonResult shown = printed_result(result, false);
    // Twice the omnibus allowance, room for a caption that wraps to two lines, as the longer
    // post-hoc method names can make it.
    keep_title_with_table(out, 12);
    tables::multi_comparison_endpoint(out, header, test_method, use_transformed, shown, data().control_label,
                                      omnibus_significant);
    if (shown.table.row_count() == 0)
        // Room between "No post-hoc test results available." and the next caption.
        out.gap(engine::report::gap(4.0, 0.0));
    // The NOEC and LOEC follow from the post-hoc verdicts (every dose not
    // significant when the omnibus test found no difference; not
    // calculable when it could not be computed).
    tables::noec_loec(out, shown, groups, study_info().table(), test_method,
                      "Table " + std::to_string(out.next_table_number()) + ". NOEC (NOAEL) and LOEC (LOAEL) for " +
                          header);
    // Comes last, so the figure follows the NOEC/LOEC table.
    write_endpoint_figure(out);
}

// ---- the entries ------------------------------------------------------------------------

const StatisticalEntrySpec& multi_group_comparison_entry_spec()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for the PDF entry and the registration alike.
    static const StatisticalEntrySpec spec = comparison_entry_spec(
        "multi_group_comparison", "MULTI GROUP COMPARISON", "Multi-group Comparison",
        [](StatisticalReportInputs in) -> std::unique_ptr<engine::report::Analysis_Report> {
            // The inputs are moved into the new report, and the caller owns it through the
            // base-class pointer. The same class is made whichever format is asked for.
            return std::make_unique<Multi_Group_Comparison_Report>(std::move(in));
        });
    return spec;
}

bool multi_group_comparison_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                                       const std::string& output_filename,
                                       const std::optional<std::string>& data_type)
{
    // Differs from a Word call only in the format value; the spec supplies the texts and the
    // report class.
    return create_statistical_report(multi_group_comparison_entry_spec(), ReportFormat::Pdf, csv_file_path, header_name,
                                     output_filename, data_type);
}

void register_comparison_reports()
{
    // Both comparisons are registered here, so one call covers the two-group and the multi-group
    // entries.
    register_statistical_entries(two_group_comparison_entry_spec());
    register_statistical_entries(multi_group_comparison_entry_spec());
}

}  // namespace ostrivan::comparison
