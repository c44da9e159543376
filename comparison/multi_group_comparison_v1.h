#pragma once
// Multi_Group_Comparison: the statistical analysis dialog of the comparison
// of several treatment groups with the control.
// At least three dose groups.

#include "comparison/statistical_analysis_dialog.h"

namespace ostrivan::comparison {

class Multi_Group_Comparison final : public comparison::Statistical_Analysis_Dialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    Multi_Group_Comparison(SheetModel* model, QWidget* parent);

    static const comparison::DialogSpec& dialog_spec();
};

}  // namespace ostrivan::comparison
