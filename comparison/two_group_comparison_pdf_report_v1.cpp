// The two-group comparison report (Two_Group_Comparison_Report, both
// formats), its entry texts and the PDF entry two_group_comparison_create_pdf.
#include "comparison/two_group_comparison_report.h"

#include "engine/report/shared_tables.h"

#include <algorithm>
#include <cctype>

namespace ostrivan::comparison {

using engine::report::ReportWriter;

namespace {

engine::report::ReportFrame two_group_frame()
{
    engine::report::ReportFrame f;
    f.report_title = "Ostrivan Two-Group Comparison Report";
    f.analyst_x_mm = 110;
    return f;
}

std::string lowered(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

Two_Group_Comparison_Report::Two_Group_Comparison_Report(StatisticalReportInputs inputs)
    : ComparisonReport(std::move(inputs), two_group_frame())
{
}

// The choice is returned and not stored in this class, which is why method_name takes it as an
// argument.
engine::TestChoice Two_Group_Comparison_Report::choose(engine::ComparisonReportCallbacks& callbacks)
{
    return stats().two_comparison_choose_test_method(callbacks);
}

engine::TestData Two_Group_Comparison_Report::use_data(engine::ComparisonReportCallbacks& callbacks)
{
    return stats().two_comparison_use_data(callbacks);
}

// The suffix needs all three conditions: Student's test, a choice that uses transformed data, and
// a transformation that exists. The last check also guards the dereference below. With the method
// "boxcox" the name ends in " (boxcox transformation)"; in every other case the plain test name is
// returned.
std::string Two_Group_Comparison_Report::method_name(const engine::TestChoice& choice) const
{
    if (choice.test_name == engine::kTestStudent && choice.use_transformed && transformation())
        return choice.test_name + " (" + lowered(transformation()->method) + " transformation)";
    return choice.test_name;
}

void Two_Group_Comparison_Report::perform(engine::ComparisonReportCallbacks& callbacks)
{
    stats().two_comparison_perform_chosen_test(callbacks);
}

// Draws either the comparison table or, when no row is left to show, a title and a sentence with
// the reason. The branch depends on the row count of the printable result and not on its problem
// code, so a result with a problem but with rows is still drawn as a table.
void Two_Group_Comparison_Report::two_group_result(ReportWriter& out, const std::string& header,
                                                   const std::string& test_method, bool use_transformed,
                                                   const engine::NumericDataGroup& groups,
                                                   const engine::ComparisonResult& result)
{
    const engine::ComparisonResult shown = printed_result(result, true);
    const std::string title = test_method + " on the " + (use_transformed ? "transformed " : "") + header + " data";
    if (shown.table.row_count() == 0) {
        // No dose could be compared: the title and why, never a result.
        engine::report::TextBlock head;
        // This title is a plain text block, so the "Table n. " prefix is put together here; the
        // table branch sets only the bare title.
        head.text = "Table " + std::to_string(out.next_table_number()) + ". " + title;
        head.style = engine::report::TextStyle{true, false, 9};
        head.pdf_line_mm = 6;  // wrapped within the margins
        head.after = engine::report::gap(0.0, 5.0);
        out.text(head);
        engine::report::TextBlock why;
        why.text = "The comparison with the control could not be computed (" +
                   engine::test_problem_text(shown.problem == engine::TestProblem::None
                                                 ? engine::TestProblem::InsufficientData
                                                 : shown.problem) +
                   ").";
        why.style = engine::report::TextStyle{false, true, 8};
        why.after = engine::report::gap(8.0, 12.0);
        out.text(why);
    } else {
        engine::report::TableBlock t;
        t.cells = stats().df_format_decimal(shown.table, 4, {"Control vs Dose", "Result"});
        t.title = title;
        t.page = engine::report::table_guard();
        // One centred entry per column, counted from the formatted cells, so the cells must be
        // assigned first.
        t.aligns.assign(t.cells.column_count(), "C");
        engine::report::Note note;
        note.text = std::string("Note: p<0.05 indicates a statistically significant difference from the control group.");
        note.pdf_wrap = true;
        note.pdf_line_mm = 5;
        note.pdf_after = 8.0;
        // The note is copied into the list, so its fields must be set before this line; later
        // changes would not reach the table.
        t.notes.push_back(note);
        t.after_table = engine::report::gap(1.0, 0.0);
        t.after = engine::report::gap(0.0, 12.0);
        out.table(t);
    }
    // Independent of the branch above: the figure is drawn whenever there are groups, even if the
    // comparison could not be computed.
    if (!groups.empty())
        write_endpoint_figure(out);
}

// ---- the entries ------------------------------------------------------------------------

const StatisticalEntrySpec& two_group_comparison_entry_spec()
{
    // Built on the first call and shared afterwards. The lambda captures nothing and creates a new
    // report per call, taking over the inputs by move, so no report data stays in the static
    // specification.
    static const StatisticalEntrySpec spec = comparison_entry_spec(
        "two_group_comparison", "TWO GROUP COMPARISON", "Two-group Comparison",
        [](StatisticalReportInputs in) -> std::unique_ptr<engine::report::Analysis_Report> {
            return std::make_unique<Two_Group_Comparison_Report>(std::move(in));
        });
    return spec;
}

// Only the format is fixed here. Empty arguments and an absent data type are passed on as they
// are, so the defaults are not settled in this function.
bool two_group_comparison_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                                     const std::string& output_filename, const std::optional<std::string>& data_type)
{
    return create_statistical_report(two_group_comparison_entry_spec(), ReportFormat::Pdf, csv_file_path, header_name,
                                     output_filename, data_type);
}

}  // namespace ostrivan::comparison
