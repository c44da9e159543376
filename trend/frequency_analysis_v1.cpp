/*
 * Supplies the settings with which the shared statistical dialog runs the frequency analysis; the
 * behaviour itself comes from the base class.
 */
#include "trend/frequency_analysis_v1.h"

namespace ostrivan::trend {

const comparison::DialogSpec& Frequency_Analysis::dialog_spec()
{
    static const comparison::DialogSpec spec = [] {
        comparison::DialogSpec s;
        s.run.analysis = "frequency_analysis";
        s.run.title = "Frequency Analysis";
        // Two groups allow one control and one treated dose. The count alone is not enough:
        // analyse_frequency still refuses a table whose doses are all controls.
        s.run.min_doses = 2;
        s.run.csv_file_name = "frequency_initial_data.csv";
        s.run.report_suffix = "frequency_analysis_report";
        s.run.pdf_module = "frequency_analysis_pdf_report_v1";
        s.run.pdf_entry = "frequency_analysis_create_pdf";
        s.run.word_module = "frequency_analysis_word_report_v1";
        s.run.word_entry = "frequency_analysis_create_word";
        s.subtitle = "(Fisher's Exact Test, Chi-Square Test)";
        s.form = comparison::StudyForm::Shared;
        s.record_file = comparison::kSharedRecordFile;
        s.log_name = "frequency_analysis_v1";
        s.log_file = "frequency_analysis.log";
        s.refuse_non_numeric_doses = false;
        s.two_groups_only = false;
        return s;
    }();
    return spec;
}

// The base receives the spec while this object is still under construction, which works because
// dialog_spec() is static.
Frequency_Analysis::Frequency_Analysis(SheetModel* model, QWidget* parent) : Statistical_Analysis_Dialog(dialog_spec(), model, parent) {}

}  // namespace ostrivan::trend
