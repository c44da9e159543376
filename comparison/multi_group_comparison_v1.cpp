/*
 * Supplies the settings that turn the common statistical dialog into the multi-group comparison;
 * the class adds no behaviour here, and its constructor just hands the spec to the base.
 */
#include "comparison/multi_group_comparison_v1.h"

namespace ostrivan::comparison {

const comparison::DialogSpec& Multi_Group_Comparison::dialog_spec()
{
    // The lambda fills the spec once, on first use; later dialogs get the same constant object.
    static const comparison::DialogSpec spec = [] {
        comparison::DialogSpec s;
        s.run.analysis = "multi_group_comparison";
        s.run.title = "Multi-Group Comparison";
        s.run.min_doses = 3;
        s.run.csv_file_name = "multi_group_comparison_initial_data.csv";
        s.run.report_suffix = "multi_group_comparison_report";
        // Module and entry are plain strings the compiler cannot check: renaming the function
        // multi_group_comparison_create_pdf means changing the entry text too.
        s.run.pdf_module = "multi_group_comparison_pdf_report_v1";
        s.run.pdf_entry = "multi_group_comparison_create_pdf";
        s.run.word_module = "multi_group_comparison_word_report_v1";
        s.run.word_entry = "multi_group_comparison_create_word";
        s.subtitle = "(ANOVA, Kruskal-Wallis, Post-hoc Analysis...)";
        s.form = comparison::StudyForm::Shared;
        s.record_file = comparison::kSharedRecordFile;
        s.log_name = "multi_group_comparison_v1";
        s.log_file = "multi_group_comparison.log";
        s.refuse_non_numeric_doses = false;
        s.two_groups_only = false;
        return s;
    }();
    return spec;
}

Multi_Group_Comparison::Multi_Group_Comparison(SheetModel* model, QWidget* parent) : Statistical_Analysis_Dialog(dialog_spec(), model, parent) {}

}  // namespace ostrivan::comparison
