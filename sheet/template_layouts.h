#pragma once
// The empty data layouts the "Create Data Sheet" templates generate, and the
// window sizes their dialogs grow to. Plain functions: counts and names in,
// table out, so that every layout can be checked without a window.
//
// Every cell is text. Rows run: the control replicates (the chosen control
// label in `Dose`), then the treated dose groups, then any positive-control
// groups; `Replicate No.` restarts at 1 in every group and `Dose` is empty
// outside the control rows (the scientist types the dose labels in the
// sheet). Counts of 0 or below give no rows of their kind.

#include "platform/table/table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrivan::templates {

// The control labels offered by the control-label selector, in order.
const std::vector<std::string>& control_labels();

// The support folder's file names of the layouts.
inline constexpr const char* range_file = "range_initial_data.csv";
inline constexpr const char* count_file = "count_initial_data.csv";
inline constexpr const char* quantitative_file = "quantitative_initial_data.csv";
inline constexpr const char* ecotox_quantal_file = "ecotox_quantal_initial_data.csv";
inline constexpr const char* statistic_quantal_file = "statistic_quantal_initial_data.csv";
inline constexpr const char* algae_file = "algae_initial_data.csv";

// Header of the initial-exposed column of the statistical quantal layout
// when the user leaves its name empty.
inline constexpr const char* default_initial_exposed_header = "Initial Exposed Data";

// The largest layout a template creates; larger designs are refused so that
// a mistyped count cannot exhaust memory.
inline constexpr std::int64_t max_layout_rows = 100000;
// The most name fields (and positive-control dose fields) a dialog creates.
inline constexpr int max_named_columns = 500;

// Positive controls: `count` controls, each of doses[i] dose groups (a
// control without an entry counts as one dose) of `replicates` rows.
struct PositiveControls {
    int count = 0;
    int replicates = 0;
    std::vector<int> doses;
};

// -- row counts (without building the table; never overflow)
std::int64_t rows_of_groups(std::int64_t control_replicates, std::int64_t doses_including_control,
                            std::int64_t dose_replicates);
std::int64_t rows_of_positive_controls(const PositiveControls& pc);

// Range finding: `Dose`, `Replicate No.`, `No. Exposed`, the observation
// names. With a control: C rows "Control" and D - 1 dose groups of R rows;
// without: D dose groups of R rows. Every empty cell holds one blank.
table::Table range_layout(bool include_control, int doses, int control_replicates,
                          int dose_replicates, int organisms,
                          const std::vector<std::string>& observation_names);

// Count and quantitative data: `Dose`, `Replicate No.`, the endpoint names;
// positive-control groups after the treated groups.
table::Table count_layout(const std::string& control_label, int doses, int control_replicates,
                          int dose_replicates, const PositiveControls* positive_controls,
                          const std::vector<std::string>& endpoint_names);

// Quantal endpoint layout: `Dose`, `Replicate No.`, `No. Exposed` (N in every
// row), the observation names.
table::Table quantal_endpoint_layout(const std::string& control_label, int doses,
                                     int control_replicates, int dose_replicates, int organisms,
                                     const std::vector<std::string>& observation_names);

// Quantal statistical layout: `Dose`, `Replicate No.`, the initial-exposed
// column (header trimmed; the default header when empty), the names.
table::Table quantal_statistical_layout(const std::string& control_label, int doses,
                                        int control_replicates, int dose_replicates,
                                        const PositiveControls* positive_controls,
                                        const std::string& initial_exposed_header,
                                        const std::vector<std::string>& names);

// The initial-exposed header as it is written.
std::string initial_exposed_header_text(const std::string& typed);

// Algae: `Dose`, `Replicate No.`, `0-hours` .. `72-hours` (and `96-hours`
// when the duration is 96; any other duration gives the 72-hour layout);
// the initial biomass, exactly as typed, in `0-hours` of every row.
inline constexpr int default_test_duration = 72;
inline constexpr int extended_test_duration = 96;
table::Table algae_layout(int doses, int control_replicates, int dose_replicates,
                          const std::string& initial_biomass,
                          const std::string& control_label = "Control",
                          int duration_hours = default_test_duration);

// -- window sizes the dialogs grow to (width x height in pixels)
struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// `positive_controls`: "Yes" chosen; `dose_fields`: the per-positive-control
// dose fields shown; `names`: the name fields shown.
WindowSize count_window_size(bool positive_controls, int dose_fields, int names);
WindowSize quantitative_window_size(bool positive_controls, int dose_fields, int names);
WindowSize quantal_statistical_window_size(bool positive_controls, int dose_fields, int names,
                                           int screen_height);
WindowSize quantal_endpoint_window_size(int names, int screen_height);
WindowSize range_window_size(int names);

}  // namespace ostrivan::templates
