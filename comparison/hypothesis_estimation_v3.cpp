/*
 * Supplies the shared statistical dialog with the settings of a hypothesis run; the constructor
 * hands them to the base class and adds no behaviour of its own.
 */
#include "comparison/hypothesis_estimation_v3.h"

namespace ostrivan::comparison {

const comparison::DialogSpec& Hypothesis_Estimation::dialog_spec()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Being static, the function can be called before the base class is constructed.
    static const comparison::DialogSpec spec = [] {
        comparison::DialogSpec s;
        s.run.analysis = "hypothesis";
        s.run.title = "Hypothesis Tests";
        s.run.min_doses = 3;
        // The CSV name, both module names and the record file appear again in
        // hypothesis_entry_spec; change them together.
        s.run.csv_file_name = "hypothesis_initial_data.csv";
        s.run.report_suffix = "hypothesis_report";
        s.run.pdf_module = "hypothesis_pdf_report_v2";
        s.run.pdf_entry = "hypothesis_create_pdf";
        s.run.word_module = "hypothesis_word_report_v1";
        s.run.word_entry = "hypothesis_create_word";
        s.subtitle = "(Estimation of NOEC/L and LOEC/L for Quantitative/Continuous Data)";
        s.form = comparison::StudyForm::Hypothesis;
        s.record_file = comparison::kHypothesisRecordFile;
        s.log_name = "hypothesis_estimation_v3";
        s.log_file = "hypothesis_estimation.log";
        s.refuse_non_numeric_doses = true;
        s.two_groups_only = false;
        return s;
    }();
    return spec;
}

Hypothesis_Estimation::Hypothesis_Estimation(SheetModel* model, QWidget* parent) : Statistical_Analysis_Dialog(dialog_spec(), model, parent) {}

}  // namespace ostrivan::comparison
