#pragma once
// Hypothesis_Estimation: the statistical analysis dialog of the hypothesis
// tests for the NOEC and LOEC of count, quantal and continuous data.
// At least three dose groups; dose groups whose label is not a number (a
// positive control, "10 mg/L") are refused before anything is written.

#include "comparison/statistical_analysis_dialog.h"

namespace ostrivan::comparison {

class Hypothesis_Estimation final : public comparison::Statistical_Analysis_Dialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    Hypothesis_Estimation(SheetModel* model, QWidget* parent);

    static const comparison::DialogSpec& dialog_spec();
};

}  // namespace ostrivan::comparison
