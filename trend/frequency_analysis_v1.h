#pragma once
// Frequency_Analysis: the statistical analysis dialog of the per-dose 2x2
// tests of incidences against the control.
// At least two dose groups.

#include "comparison/statistical_analysis_dialog.h"

namespace ostrivan::trend {

class Frequency_Analysis final : public comparison::Statistical_Analysis_Dialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    Frequency_Analysis(SheetModel* model, QWidget* parent);

    static const comparison::DialogSpec& dialog_spec();
};

}  // namespace ostrivan::trend
