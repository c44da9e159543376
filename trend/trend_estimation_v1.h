#pragma once
// Trend_Analysis: the statistical analysis dialog of the dose-response trend
// tests.
// At least three dose groups; dose groups whose label is not a number are
// refused, since a trend needs a dose for every group.

#include "comparison/statistical_analysis_dialog.h"

namespace ostrivan::trend {

class Trend_Analysis final : public comparison::Statistical_Analysis_Dialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    Trend_Analysis(SheetModel* model, QWidget* parent);

    static const comparison::DialogSpec& dialog_spec();
};

}  // namespace ostrivan::trend
