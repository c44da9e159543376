#pragma once
// Makes the four report entries of trend/ (trend and frequency analysis,
// PDF and Word) known to the analysis driver's registry; the sheet calls
// it when it opens one of the two dialogs.

namespace ostrivan::trend {

void register_trend_reports();

}  // namespace ostrivan::trend
