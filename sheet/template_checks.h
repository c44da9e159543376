#pragma once
// The checks the "Create Data Sheet" dialogs make at Next and at Submit, as
// plain functions: the field texts in, either the first refusal (the title
// and text of its error box) or the values read. The order of the checks is
// the order in which the scientist is told about a fault.

#include "sheet/template_layouts.h"

#include <string>
#include <variant>
#include <vector>

namespace ostrivan::templates {

struct Refusal {
    std::string title;
    std::string text;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

template <typename T> using Checked = std::variant<Refusal, T>;

// -- shared readings

// The text with blanks (any white space) removed from both ends.
std::string trimmed(const std::string& text);
// Non-empty and made only of the digits 0 to 9, as it stands; the value
// when it fits a whole number of the program.
std::optional<int> read_digits(const std::string& text);
// A whole number with blanks around it and a sign allowed ("+3", " -2 ").
std::optional<int> read_whole(const std::string& text);
// The names of the name fields: each trimmed, empty ones skipped, in order.
std::vector<std::string> take_names(const std::vector<std::string>& fields);

// The number of name fields asked for at Next. `empty_is_zero`: an empty
// field means 0 (the quantal layouts); `message`: the text of the "Input
// Error" box for an invalid number.
Checked<int> check_name_count(const std::string& text, bool empty_is_zero, const std::string& message);
inline constexpr const char* observations_count_message =
    "Please enter a valid positive number for observations.";
inline constexpr const char* additional_columns_count_message =
    "Please enter a valid positive number for additional columns.";

// The number of positive-control dose fields to show for the text of the
// number-of-positive-controls field: a whole number from 0 up, else 0.
int positive_control_field_count(const std::string& text);

// -- range finding
struct RangeInput {
    bool include_control = false;
    std::string doses, control_replicates, dose_replicates, organisms;
    std::vector<std::string> name_fields;
    int expected_names = 0;
};
struct RangeDesign {
    bool include_control = false;
    int doses = 0, control_replicates = 0, dose_replicates = 0, organisms = 0;
    std::vector<std::string> names;
};
Checked<RangeDesign> check_range(const RangeInput& in);

// -- count and quantitative data
struct CountInput {
    std::string doses, control_replicates, dose_replicates;
    bool positive_controls = false;
    std::string pc_count, pc_replicates;
    std::vector<std::string> pc_doses;
    std::vector<std::string> name_fields;
    int expected_names = 0;
};
struct CountDesign {
    int doses = 0, control_replicates = 0, dose_replicates = 0;
    bool positive_controls = false;
    PositiveControls pc;  // count 0 and replicates 0 without positive controls
    std::vector<std::string> names;
};
Checked<CountDesign> check_count(const CountInput& in);

// -- quantal data, endpoint layout
struct QuantalEndpointInput {
    std::string doses, control_replicates, dose_replicates, organisms;
    std::vector<std::string> name_fields;
    int expected_names = 0;
};
struct QuantalEndpointDesign {
    int doses = 0, control_replicates = 0, dose_replicates = 0, organisms = 0;
    std::vector<std::string> names;
};
Checked<QuantalEndpointDesign> check_quantal_endpoint(const QuantalEndpointInput& in);

// -- quantal data, statistical layout
struct QuantalStatisticalInput {
    std::string doses, control_replicates, dose_replicates;
    std::string initial_exposed_header;
    bool positive_controls = false;
    std::string pc_count, pc_replicates;
    std::vector<std::string> pc_doses;
    std::vector<std::string> name_fields;
    int expected_names = 0;
};
struct QuantalStatisticalDesign {
    int doses = 0, control_replicates = 0, dose_replicates = 0;
    std::string initial_exposed_header;  // as written (trimmed or the default)
    bool positive_controls = false;
    PositiveControls pc;
    std::vector<std::string> names;
};
Checked<QuantalStatisticalDesign> check_quantal_statistical(const QuantalStatisticalInput& in);

// -- algae
struct AlgaeInput {
    std::string doses, control_replicates, dose_replicates, initial_biomass;
    bool include_96h = false;
};
struct AlgaeDesign {
    int doses = 0, control_replicates = 0, dose_replicates = 0;
    std::string initial_biomass;  // exactly as typed
    int duration_hours = default_test_duration;
};
Checked<AlgaeDesign> check_algae(const AlgaeInput& in);

// The refusal of a design whose layout would exceed max_layout_rows.
Refusal too_many_rows(std::int64_t rows);

}  // namespace ostrivan::templates
