#pragma once
// The algae biomass table read into dose groups of replicate cultures: the
// time columns (0, 24, 48, 72 and optionally 96 hours), the dose labels
// through the one dose reading of platform/dose, the control groups pooled,
// and every data error found, each named by its sheet row.

#include "platform/table/table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

struct TimePoint {
    int hours = 0;
    int day = 0;              // hours / 24
    std::string column;       // the sheet's column name
    std::string day_name;     // "0-day" .. "4-day"
};

struct BiomassReplicate {
    std::string replicate;    // the Replicate No. as shown ("1", "2", ...)
    std::size_t sheet_row = 0;  // 1-based data row of the sheet
    std::vector<std::optional<double>> biomass;  // per time point (cells/mL)
};

struct DoseGroup {
    std::string label;                   // as shown; the pooled control keeps its first label
    bool control = false;
    std::optional<double> concentration; // a numeric dose; none for the control and for text labels
    std::vector<std::string> sheet_labels;  // the labels that form the group (several for pooled controls)
    std::vector<BiomassReplicate> replicates;
};

struct BiomassData {
    std::vector<TimePoint> times;  // ascending, from 0 hours to the last day
    int test_days = 3;             // 3 (72 h) or 4 (96 h): the period of every rate, yield and inhibition
    // The control first, then numeric doses ascending, then labels that are
    // no number (kept for the tests, never a concentration).
    std::vector<DoseGroup> groups;
    // What was done to the data: pooled controls, replicates left out for a
    // missing initial or final biomass, ignored rows and columns.
    std::vector<std::string> notes;

    const DoseGroup& control() const { return groups.front(); }
    std::size_t final_time() const { return times.size() - 1; }
};

struct BiomassReading {
    std::optional<BiomassData> data;   // none when `problems` is not empty
    std::vector<std::string> problems; // data errors, one sentence each
};

// The accepted names of the time columns, compared trimmed and without
// regard to case: "{h}-hour", "{h}-hours", "{h} hour", "{h} hours" for
// h = 0, 24, 48, 72, 96.
std::optional<int> time_column_hours(const std::string& column_name);

BiomassReading read_biomass(const table::Table& sheet);

}  // namespace ostrivan::algae
