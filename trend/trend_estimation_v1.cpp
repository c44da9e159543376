/*
 * Describes the trend analysis to the shared statistical dialog as data: a single specification is
 * filled in here and the constructor hands it to the base class, adding no behaviour of its own.
 */
#include "trend/trend_estimation_v1.h"

namespace ostrivan::trend {

const comparison::DialogSpec& Trend_Analysis::dialog_spec()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; being static, the function can run before the base class is constructed.
    static const comparison::DialogSpec spec = [] {
        comparison::DialogSpec s;
        s.run.analysis = "trend_analysis";
        s.run.title = "Trend Analysis";
        s.run.min_doses = 3;
        s.run.csv_file_name = "trend_analysis_initial_data.csv";
        s.run.report_suffix = "trend_analysis_report";
        s.run.pdf_module = "trend_analysis_pdf_report_v1";
        s.run.pdf_entry = "trend_analysis_create_pdf";
        s.run.word_module = "trend_analysis_word_report_v1";
        s.run.word_entry = "trend_analysis_create_word";
        s.subtitle = "(Cochran-Armitage (CA), Jonckheere-Terpstra (JT), Linear Contrast F-test)";
        s.form = comparison::StudyForm::Shared;
        s.record_file = comparison::kSharedRecordFile;
        s.log_name = "trend_estimation_v1";
        s.log_file = "trend_estimation.log";
        s.refuse_non_numeric_doses = true;
        s.two_groups_only = false;
        return s;
    }();
    return spec;
}

Trend_Analysis::Trend_Analysis(SheetModel* model, QWidget* parent) : Statistical_Analysis_Dialog(dialog_spec(), model, parent) {}

}  // namespace ostrivan::trend
