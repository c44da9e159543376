/*
 * Sets up the shared statistical dialog for a comparison of two groups. A static description is
 * filled once and handed to the base class constructor, and the constructor adds nothing further.
 */
#include "comparison/two_group_comparison_v1.h"

namespace ostrivan::comparison {

const comparison::DialogSpec& Two_Group_Comparison::dialog_spec()
{
    static const comparison::DialogSpec spec = [] {
        comparison::DialogSpec s;
        s.run.analysis = "two_group_comparison";
        s.run.title = "Two-Group Comparison";
        s.run.min_doses = 2;
        s.run.csv_file_name = "two_group_comparison_initial_data.csv";
        s.run.report_suffix = "two_group_comparison_report";
        // Modules and entries are named as text, which the compiler cannot check: renaming an
        // entry function means changing its string here too.
        s.run.pdf_module = "two_group_comparison_pdf_report_v1";
        s.run.pdf_entry = "two_group_comparison_create_pdf";
        s.run.word_module = "two_group_comparison_word_report_v1";
        s.run.word_entry = "two_group_comparison_create_word";
        s.subtitle = "(Student T-test, Mann-Whitney U Test (Wilcoxon Rank-Sum)...)";
        s.form = comparison::StudyForm::Shared;
        s.record_file = comparison::kSharedRecordFile;
        s.log_name = "two_group_comparison_v1";
        s.log_file = "two_group_comparison.log";
        s.refuse_non_numeric_doses = false;
        s.two_groups_only = true;
        return s;
    }();
    return spec;
}

// The call runs before the base class is constructed, so dialog_spec must not rely on any state of
// the object.
Two_Group_Comparison::Two_Group_Comparison(SheetModel* model, QWidget* parent) : Statistical_Analysis_Dialog(dialog_spec(), model, parent) {}

}  // namespace ostrivan::comparison
