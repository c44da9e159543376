/*
 * Turns the text typed for five kinds of table template into checked designs. Each design check
 * reads its fields in a fixed order and returns at the first problem, so the caller gets either a
 * complete design or one Refusal with a title and message. Text passes through the shared readers,
 * which report unreadable input as nullopt; range and cross-field rules follow, and the row total
 * is tested last. No state is kept between calls, and a design filled halfway is a local that is
 * simply dropped on refusal.
 */
#include "sheet/template_checks.h"

#include "platform/text/number_text.h"

#include <climits>
#include <cmath>

namespace ostrivan::templates {

namespace {

Refusal error(std::string text) { return {"Error", std::move(text)}; }
Refusal input_error(std::string text) { return {"Input Error", std::move(text)}; }

// Callers test this before narrowing to int, so the cast that follows cannot change the value.
bool fits_int(long long v) { return v >= INT_MIN && v <= INT_MAX; }

// The cap on the size of the generated table, checked after the dialog's
// own checks have passed.
std::optional<Refusal> check_rows(std::int64_t rows)
{
    // A total equal to max_layout_rows still passes; only a larger one is refused. The parameter
    // is 64-bit so that an oversized total can arrive here intact and be quoted in the message.
    if (rows > max_layout_rows)
        return too_many_rows(rows);
    return std::nullopt;
}

}  // namespace

Refusal too_many_rows(std::int64_t rows)
{
    return error("The layout would have " + std::to_string(rows) + " rows; a template can create at most " +
                 std::to_string(max_layout_rows) + " rows.");
}

// Only the ends are stripped: for "  a b " the first kept index is 2 and the last is 4, giving "a
// b". Text of nothing but whitespace returns early, so the second search is sure to find a
// character.
std::string trimmed(const std::string& text)
{
    const char* ws = " \t\r\n\f\v";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    const auto e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

// Stricter than read_whole: signs, spaces and any other non-digit give nullopt, as does empty
// text. Leading zeros are accepted, so "007" reads as 7. Callers that want to tolerate outer
// spaces must trim first.
std::optional<int> read_digits(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
        // Testing after every digit keeps value at or below INT_MAX before the next
        // multiplication, so the long long cannot overflow however long the text is. "2147483648"
        // is rejected at its last digit.
        if (value > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

// Accepts outer whitespace, and gives nullopt both for a failed parse and for a value outside int.
// The sign is not judged here; callers that need a positive number test for it themselves.
std::optional<int> read_whole(const std::string& text)
{
    auto v = text::parse_integer(trimmed(text), false);
    if (!v || !fits_int(*v))
        return std::nullopt;
    return static_cast<int>(*v);
}

// Blank fields are dropped while order and duplicates are kept. The design checks rely on this:
// "A", " ", "B" yields two names, which falls short of three expected ones.
std::vector<std::string> take_names(const std::vector<std::string>& fields)
{
    std::vector<std::string> names;
    for (const auto& f : fields) {
        std::string t = trimmed(f);
        if (!t.empty())
            names.push_back(std::move(t));
    }
    return names;
}

// Unreadable and negative input share the caller's message, while a count above max_named_columns
// gets its own text naming the limit. Blank text yields 0 only if the caller asks for that.
Checked<int> check_name_count(const std::string& text, bool empty_is_zero, const std::string& message)
{
    const std::string t = trimmed(text);
    if (t.empty() && empty_is_zero)
        return 0;
    auto n = read_whole(t);
    if (!n || *n < 0)
        return input_error(message);
    if (*n > max_named_columns)
        return input_error("Please enter at most " + std::to_string(max_named_columns) + " columns.");
    return *n;
}

// Never refuses: unreadable or negative text just means no dose fields.
int positive_control_field_count(const std::string& text)
{
    auto n = read_whole(text);
    if (!n || *n < 0)
        return 0;
    // More dose fields than this are never built; Submit then finds the
    // fields short of the number typed and refuses it.
    return *n > max_named_columns ? 0 : *n;
}

Checked<RangeDesign> check_range(const RangeInput& in)
{
    RangeDesign d;
    d.include_control = in.include_control;
    d.names = take_names(in.name_fields);
    if (static_cast<int>(d.names.size()) < in.expected_names)
        return error("Please fill in all observation column names.");

    auto D = read_digits(trimmed(in.doses));
    auto R = read_digits(trimmed(in.dose_replicates));
    auto N = read_digits(trimmed(in.organisms));
    // Starting at 0 lets the combined test below pass when no control is wanted. The control field
    // is then not read at all, and the design records 0 control replicates.
    std::optional<int> C = 0;
    if (in.include_control)
        C = read_digits(trimmed(in.control_replicates));
    if (!D || !R || !N || !C)
        return error("Please enter valid numbers in all required fields.");
    if (*D < 1 || *R < 1 || *N < 1)
        return error("Dose, Replicate, and No. Exposed values must be strictly greater than 0.");
    if (in.include_control && *C < 1)
        return error("Control Replicates must be strictly greater than 0.");
    d.doses = *D;
    d.control_replicates = *C;
    d.dose_replicates = *R;
    d.organisms = *N;
    // Widening one factor first makes the product 64-bit: 100000 doses times 100000 replicates is
    // 10000000000, beyond int, and must reach the row cap unwrapped.
    const std::int64_t rows = in.include_control ? rows_of_groups(*C, *D, *R)
                                                 : static_cast<std::int64_t>(*D) * *R;
    if (auto r = check_rows(rows))
        return *r;
    return d;
}

Checked<CountDesign> check_count(const CountInput& in)
{
    CountDesign d;
    d.names = take_names(in.name_fields);
    if (static_cast<int>(d.names.size()) < in.expected_names)
        return error("Please fill in all column header names.");

    const Refusal invalid = input_error("Please enter valid integers for doses and replicates.");
    auto D = read_whole(in.doses);
    auto C = read_whole(in.control_replicates);
    auto R = read_whole(in.dose_replicates);
    if (!D || !C || !R)
        return invalid;
    d.doses = *D;
    d.control_replicates = *C;
    d.dose_replicates = *R;
    d.positive_controls = in.positive_controls;
    if (in.positive_controls) {
        auto P = read_whole(in.pc_count);
        auto Q = read_whole(in.pc_replicates);
        if (!P || !Q)
            return invalid;
        std::vector<int> doses;
        for (const auto& f : in.pc_doses) {
            auto v = read_whole(f);
            if (!v)
                return invalid;
            doses.push_back(*v);
        }
        // The count typed and the number of dose entries must agree, so a count of 3 with two
        // entries is refused with the same message as unreadable text.
        if (static_cast<int>(doses.size()) != *P)
            return invalid;
        d.pc = PositiveControls{*P, *Q, std::move(doses)};
    }
    if (d.dose_replicates > d.control_replicates)
        return error("Dose replicates cannot be greater than control replicates.");
    // rows_of_groups takes control replicates, then doses, then dose replicates. All are plain
    // ints here, so swapped arguments would still compile.
    const std::int64_t rows = rows_of_groups(d.control_replicates, d.doses, d.dose_replicates) +
                              rows_of_positive_controls(d.pc);
    if (auto r = check_rows(rows))
        return *r;
    return d;
}

Checked<QuantalEndpointDesign> check_quantal_endpoint(const QuantalEndpointInput& in)
{
    QuantalEndpointDesign d;
    d.names = take_names(in.name_fields);
    if (static_cast<int>(d.names.size()) < in.expected_names)
        return error("Please fill in all column names.");
    auto D = read_whole(in.doses);
    auto C = read_whole(in.control_replicates);
    auto R = read_whole(in.dose_replicates);
    auto N = read_whole(in.organisms);
    if (!D || !C || !R || !N)
        return error("Inputs must be valid positive integers.");
    // Runs before the replicate comparison, so a zero or negative entry gets this message even
    // when the comparison would fail too.
    if (*D <= 0 || *C <= 0 || *R <= 0 || *N <= 0)
        return error("Dose, Replicate, and No. Exposed values must be strictly greater than 0.");
    if (*R > *C)
        return error("Dose replicates > Control replicates.");
    d.doses = *D;
    d.control_replicates = *C;
    d.dose_replicates = *R;
    d.organisms = *N;
    if (auto r = check_rows(rows_of_groups(*C, *D, *R)))
        return *r;
    return d;
}

Checked<QuantalStatisticalDesign> check_quantal_statistical(const QuantalStatisticalInput& in)
{
    QuantalStatisticalDesign d;
    d.names = take_names(in.name_fields);
    if (static_cast<int>(d.names.size()) < in.expected_names)
        return error("Please fill in all column header names.");

    auto invalid = [](const std::string& reason) { return error("Invalid input:\n" + reason); };
    // Each field is paired with the name used in its message. The order matters twice: it decides
    // which bad field is reported first, and values[0] to values[2] are read back by the same
    // positions.
    const std::pair<const std::string*, const char*> counts[] = {
        {&in.doses, "Number of Doses"},
        {&in.control_replicates, "Number of Control Replicates"},
        {&in.dose_replicates, "Number of Dose Replicates"},
    };
    int values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        auto v = read_whole(*counts[i].first);
        if (!v)
            return invalid(std::string(counts[i].second) + " must be a whole number.");
        values[i] = *v;
    }
    if (values[0] <= 0 || values[1] <= 0 || values[2] <= 0)
        return invalid("Dose and Replicate values must be strictly greater than 0.");
    d.doses = values[0];
    d.control_replicates = values[1];
    d.dose_replicates = values[2];
    d.positive_controls = in.positive_controls;
    if (in.positive_controls) {
        // An empty positive-control field counts as 0 and is then refused.
        auto read_or_zero = [](const std::string& s) -> std::optional<int> {
            return trimmed(s).empty() ? std::optional<int>(0) : read_whole(s);
        };
        auto P = read_or_zero(in.pc_count);
        if (!P)
            return invalid("Number of Positive Controls must be a whole number.");
        auto Q = read_or_zero(in.pc_replicates);
        if (!Q)
            return invalid("Number of Positive Control Replicates must be a whole number.");
        if (*P <= 0 || *Q <= 0)
            return invalid("Positive Control counts and replicates must be strictly greater than 0.");
        std::vector<int> doses;
        for (std::size_t i = 0; i < in.pc_doses.size(); ++i) {
            auto v = read_or_zero(in.pc_doses[i]);
            // The index is shifted by one so the message counts positive controls from 1.
            if (!v)
                return invalid("Number of Doses for Positive Control " + std::to_string(i + 1) +
                               " must be a whole number.");
            if (*v <= 0)
                return invalid("Number of Doses for each Positive Control must be strictly greater than 0.");
            doses.push_back(*v);
        }
        d.pc = PositiveControls{*P, *Q, std::move(doses)};
    }
    d.initial_exposed_header = initial_exposed_header_text(in.initial_exposed_header);
    const std::int64_t rows = rows_of_groups(d.control_replicates, d.doses, d.dose_replicates) +
                              rows_of_positive_controls(d.pc);
    if (auto r = check_rows(rows))
        return *r;
    return d;
}

Checked<AlgaeDesign> check_algae(const AlgaeInput& in)
{
    auto D = read_digits(in.doses);
    auto C = read_digits(in.control_replicates);
    auto R = read_digits(in.dose_replicates);
    if (!D || !C || !R)
        return error("Please enter valid integers for doses and replicates.");
    // The growth rates take logarithms of the biomass, so only a finite
    // number above 0 is a usable initial biomass.
    auto B = text::parse_number(trimmed(in.initial_biomass), {.allow_surrounding_space = false});
    if (!B || !std::isfinite(*B) || !(*B > 0))
        return error("Initial Biomass must be a valid number.");
    if (*R > *C)
        return error("Dose replicates cannot be greater than control replicates.");
    AlgaeDesign d;
    d.doses = *D;
    d.control_replicates = *C;
    d.dose_replicates = *R;
    // The text is stored as typed; the parsed number serves only for the check above.
    d.initial_biomass = in.initial_biomass;
    d.duration_hours = in.include_96h ? extended_test_duration : default_test_duration;
    if (auto r = check_rows(rows_of_groups(*C, *D, *R)))
        return *r;
    return d;
}

}  // namespace ostrivan::templates
