#pragma once
// Where the definitive-concentration dialog finds the range-finding report:
// the entry that builds and saves the PDF. The run hands over the files it
// wrote and, in memory, the record and table it read back from them and
// the result it computed, so the report prints that result without
// computing it again. An entry given only the files reads and computes
// them itself.

#include "range/range_computations.h"
#include "range/range_record.h"

#include <functional>
#include <string>

class QWidget;

namespace ostrivan::range {

struct RangeReportHandOff {
    std::string csv_file_path;    // the analysis table the run wrote
    std::string output_filename;  // the report path
    const RangeInputs* inputs = nullptr;         // the record and table as the run read them back
    const RangeFindingResult* result = nullptr;  // what the run computed from them
    QWidget* window = nullptr;                   // the main window, for the progress bar
};

// True once the report is saved; the entry shows its own messages when it
// fails.
using RangeReportEntry = std::function<bool(const RangeReportHandOff& hand_off)>;

// The range-finding report entry of this build.
RangeReportEntry range_report_entry();

// Replaces the entry (tests); an empty entry brings back the build's own.
void set_range_report_entry_override(RangeReportEntry entry);

}  // namespace ostrivan::range
