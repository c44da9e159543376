#pragma once
// Two_Group_Comparison: the statistical analysis dialog of the comparison of
// one treatment group with the control.
// Exactly two dose groups: three or more are refused before any other check.

#include "comparison/statistical_analysis_dialog.h"

namespace ostrivan::comparison {

class Two_Group_Comparison final : public comparison::Statistical_Analysis_Dialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    Two_Group_Comparison(SheetModel* model, QWidget* parent);

    static const comparison::DialogSpec& dialog_spec();
};

}  // namespace ostrivan::comparison
