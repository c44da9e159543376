// The checks of the data templates: for each dialog, the first refusal for
// a set of field texts (in the order the dialog checks them) and the values
// read when the fields pass.

#include "sheet/template_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrivan::templates {
namespace {

// Works for the result of every check here, since each is a variant with Refusal as one
// alternative. The pointer is null for an accepted input; otherwise it points into the argument,
// so the result must be kept in a variable for as long as the refusal is read.
const Refusal* refusal_of(const auto& checked) { return std::get_if<Refusal>(&checked); }

// One case: a change to valid field texts and the refusal it gives (empty
// title: accepted).
template <typename Input> struct Case {
    const char* what;
    // std::function lets one table hold both plain lambdas and lambdas that capture a helper such
    // as with_pc.
    std::function<void(Input&)> change;
    // Writing {} in a table gives a Refusal with an empty title, the mark for an accepted input.
    Refusal expected;
};

// Runs the table for one dialog. The check is a template parameter because each dialog has its own
// input and result types; the loop only needs the result to be readable by refusal_of.
template <typename Input, typename Check>
void run_cases(const Input& valid, const std::vector<Case<Input>>& cases, Check check)
{
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so a change made by one row cannot leak into the
        // next and the order of rows does not matter.
        Input in = valid;
        c.change(in);
        const auto result = check(in);
        const Refusal* r = refusal_of(result);
        if (c.expected.title.empty()) {
            EXPECT_EQ(r, nullptr) << c.what << ": refused with " << (r ? r->text : "");
        } else {
            // A fatal failure returns from run_cases only: the remaining rows are skipped, but the
            // calling test goes on with the checks after its table.
            ASSERT_NE(r, nullptr) << c.what << ": accepted";
            EXPECT_EQ(*r, c.expected) << c.what << ": " << r->title << " / " << r->text;
        }
    }
}

TEST(TemplateReadings, NameCountsAndNames)
{
    // The caller supplies the refusal text, so the same string is passed in and expected back.
    const std::string msg = observations_count_message;
    struct NameCase {
        const char* text;
        // Decides what a blank text means: 0 when true, a refusal when false. It does not soften
        // other texts, as "abc" and "-1" are refused even with true.
        bool empty_is_zero;
        int expected;  // -1: refused with msg
    };
    // Surrounding blanks and a plus sign are accepted, so " 4 " reads as 4 and "+2" as 2. "2.0"
    // and "1e2" are refused although their values are whole, because the text itself must be an
    // integer.
    for (const auto& c : std::vector<NameCase>{{"3", false, 3},
                                               {" 4 ", false, 4},
                                               {"+2", false, 2},
                                               {"0", false, 0},
                                               {"", false, -1},
                                               {"   ", false, -1},
                                               {"", true, 0},
                                               {"  ", true, 0},
                                               {"abc", true, -1},
                                               {"-1", true, -1},
                                               {"2.0", false, -1},
                                               {"1e2", false, -1}}) {
        const auto r = check_name_count(c.text, c.empty_is_zero, msg);
        // -1 can serve as the mark for a refusal because a negative count is itself refused, while
        // 0 is a valid result.
        if (c.expected < 0) {
            ASSERT_NE(refusal_of(r), nullptr) << c.text;
            EXPECT_EQ(*refusal_of(r), (Refusal{"Input Error", msg})) << c.text;
        } else {
            ASSERT_EQ(refusal_of(r), nullptr) << c.text;
            EXPECT_EQ(std::get<int>(r), c.expected) << c.text;
        }
    }
    // A number of fields nobody could fill is refused before any is built.
    const auto big = check_name_count("100000000", false, msg);
    // 100000000 fits in an int, so this refusal comes from the limit on columns and not from a
    // failed reading. It carries its own text instead of msg.
    ASSERT_NE(refusal_of(big), nullptr);
    EXPECT_EQ(refusal_of(big)->text, "Please enter at most 500 columns.");

    // Names are trimmed of blanks and tabs, and fields left empty are dropped, so five fields give
    // three names in their original order. A comma does not split a field: "b,c" stays one name.
    EXPECT_EQ(take_names({"  a ", "", "   ", "b,c", "\tDay-1\t"}),
              (std::vector<std::string>{"a", "b,c", "Day-1"}));

    // Unlike check_name_count, this reading has no way to refuse. Blank, malformed, negative and
    // far too large texts all give 0, which means no fields.
    for (const auto& [text, n] : std::vector<std::pair<std::string, int>>{
             {"3", 3}, {" 2 ", 2}, {"", 0}, {"abc", 0}, {"-2", 0}, {"2.0", 0}, {"99999", 0}})
        EXPECT_EQ(positive_control_field_count(text), n) << text;
}

TEST(RangeChecks, RefusalsInOrder)
{
    // The baseline passes every check, so a refusal in the table comes from the change in its row.
    // expected_names has to agree with the number of name fields.
    RangeInput valid;
    valid.include_control = true;
    valid.doses = "3";
    valid.control_replicates = "2";
    valid.dose_replicates = "2";
    valid.organisms = "10";
    valid.name_fields = {"24-hour", "48-hour"};
    valid.expected_names = 2;
    // Covers text that cannot be read as a count. Here a sign is enough for that: "-2" gets this
    // refusal and never reaches the comparison with 0, and "+3" is refused too.
    const Refusal numbers{"Error", "Please enter valid numbers in all required fields."};
    const Refusal positive{"Error", "Dose, Replicate, and No. Exposed values must be strictly greater than 0."};
    // Zero control replicates have their own message, given only when a control is included and
    // after the zero check on doses, replicates and organisms.
    const Refusal control{"Error", "Control Replicates must be strictly greater than 0."};
    using C = Case<RangeInput>;
    // Names are checked before numbers: an empty name together with doses "x" reports the name.
    // Without a control its replicate text is not read at all, so even "x" passes. The row limit
    // counts the control as one of the doses: 1001 doses with 1000 replicates and 2 control
    // replicates make 2 + 1000 * 1000 = 1000002 rows, which is refused.
    run_cases(valid,
              std::vector<C>{
                  {"valid", [](RangeInput&) {}, {}},
                  {"blank name counts as empty", [](RangeInput& i) { i.name_fields[1] = "   "; },
                   {"Error", "Please fill in all observation column names."}},
                  {"names come first", [](RangeInput& i) { i.name_fields[0] = ""; i.doses = "x"; },
                   {"Error", "Please fill in all observation column names."}},
                  {"empty D", [](RangeInput& i) { i.doses = ""; }, numbers},
                  {"D = 3.5", [](RangeInput& i) { i.doses = "3.5"; }, numbers},
                  {"D = +3", [](RangeInput& i) { i.doses = "+3"; }, numbers},
                  {"D = -2", [](RangeInput& i) { i.doses = "-2"; }, numbers},
                  {"empty R", [](RangeInput& i) { i.dose_replicates = ""; }, numbers},
                  {"empty N", [](RangeInput& i) { i.organisms = ""; }, numbers},
                  {"empty C with a control", [](RangeInput& i) { i.control_replicates = ""; }, numbers},
                  {"C not read without a control",
                   [](RangeInput& i) { i.include_control = false; i.control_replicates = "x"; }, {}},
                  {"blanks around a count", [](RangeInput& i) { i.doses = "  4 "; }, {}},
                  {"count too large for a number", [](RangeInput& i) { i.organisms = "99999999999"; }, numbers},
                  {"D = 0", [](RangeInput& i) { i.doses = "0"; }, positive},
                  {"N = 0", [](RangeInput& i) { i.organisms = "0"; }, positive},
                  {"D = 0 before C = 0", [](RangeInput& i) { i.doses = "0"; i.control_replicates = "0"; }, positive},
                  {"C = 0 with a control", [](RangeInput& i) { i.control_replicates = "0"; }, control},
                  {"C = 0 without a control", [](RangeInput& i) { i.include_control = false; i.control_replicates = "0"; }, {}},
                  {"R above C", [](RangeInput& i) { i.dose_replicates = "5"; }, {}},
                  {"too many rows", [](RangeInput& i) { i.doses = "1001"; i.dose_replicates = "1000"; },
                   too_many_rows(2 + 1000 * 1000)},
              },
              check_range);

    RangeInput in = valid;
    in.doses = " 4 ";
    in.name_fields = {" 24-hour ", "48-hour"};
    // std::get throws if the check refused the input, so a wrong refusal fails the test here. The
    // design holds parsed numbers and trimmed names: " 4 " becomes 4 and " 24-hour " loses its
    // blanks.
    const auto d = std::get<RangeDesign>(check_range(in));
    EXPECT_EQ(d.doses, 4);
    EXPECT_EQ(d.control_replicates, 2);
    EXPECT_EQ(d.organisms, 10);
    EXPECT_EQ(d.names, (std::vector<std::string>{"24-hour", "48-hour"}));
}

TEST(CountChecks, RefusalsInOrder)
{
    // Control replicates must not be below dose replicates in this dialog, so the baseline uses 3
    // and 2; raising the latter to 4 is enough to be refused.
    CountInput valid;
    valid.doses = "3";
    valid.control_replicates = "3";
    valid.dose_replicates = "2";
    valid.name_fields = {"Revertants"};
    valid.expected_names = 1;
    // One message serves all unreadable counts, including the positive-control texts and a list of
    // dose fields that is too short.
    const Refusal integers{"Input Error", "Please enter valid integers for doses and replicates."};
    const Refusal replicates{"Error", "Dose replicates cannot be greater than control replicates."};
    // Sets the flag as well as the texts, so the case for "No" has to turn positive_controls off
    // after calling it. The rows capture this lambda by reference, which holds because run_cases
    // calls them before it returns.
    auto with_pc = [](CountInput& i, std::string p, std::string q, std::vector<std::string> d) {
        i.positive_controls = true;
        i.pc_count = std::move(p);
        i.pc_replicates = std::move(q);
        i.pc_doses = std::move(d);
    };
    using C = Case<CountInput>;
    // Counts are read before they are compared: doses "a" with 4 dose replicates reports the
    // integers, not the replicates. Signs are allowed, and there is no check against 0 for doses
    // or replicates, so "-4" doses pass. The number of positive controls is stricter: "0" passes
    // without dose fields, "-2" is refused, and "2" with a single dose field is refused. The row
    // limit again counts the control as a dose: 100001 + 2 * 2 = 100005 rows.
    run_cases(valid,
              std::vector<C>{
                  {"valid", [](CountInput&) {}, {}},
                  {"missing name", [](CountInput& i) { i.name_fields = {" "}; },
                   {"Error", "Please fill in all column header names."}},
                  {"D = 2.0", [](CountInput& i) { i.doses = "2.0"; }, integers},
                  {"empty D", [](CountInput& i) { i.doses = ""; }, integers},
                  {"sign and blanks", [](CountInput& i) { i.doses = " +3 "; }, {}},
                  {"R above C", [](CountInput& i) { i.dose_replicates = "4"; }, replicates},
                  {"invalid before R above C", [](CountInput& i) { i.dose_replicates = "4"; i.doses = "a"; }, integers},
                  {"R = 0", [](CountInput& i) { i.dose_replicates = "0"; }, {}},
                  {"C = 0 and R = 0", [](CountInput& i) { i.control_replicates = "0"; i.dose_replicates = "0"; }, {}},
                  {"negative D", [](CountInput& i) { i.doses = "-4"; }, {}},
                  {"Yes, P = 0", [&](CountInput& i) { with_pc(i, "0", "2", {}); }, {}},
                  {"Yes, one control", [&](CountInput& i) { with_pc(i, "1", "2", {"1"}); }, {}},
                  {"Yes, empty dose field", [&](CountInput& i) { with_pc(i, "1", "2", {""}); }, integers},
                  {"Yes, P = -2", [&](CountInput& i) { with_pc(i, "-2", "2", {}); }, integers},
                  {"Yes, fewer dose fields than P", [&](CountInput& i) { with_pc(i, "2", "2", {"1"}); }, integers},
                  {"Yes, empty Q", [&](CountInput& i) { with_pc(i, "1", "", {"1"}); }, integers},
                  {"Yes, negative Q accepted", [&](CountInput& i) { with_pc(i, "1", "-1", {"1"}); }, {}},
                  {"No ignores positive-control texts",
                   [&](CountInput& i) { with_pc(i, "x", "y", {"z"}); i.positive_controls = false; }, {}},
                  {"too many rows", [](CountInput& i) { i.control_replicates = "100001"; }, too_many_rows(100001 + 2 * 2)},
              },
              check_count);

    CountInput in = valid;
    with_pc(in, "1", "2", {" 1"});
    const auto d = std::get<CountDesign>(check_count(in));
    EXPECT_TRUE(d.positive_controls);
    EXPECT_EQ(d.pc.count, 1);
    EXPECT_EQ(d.pc.replicates, 2);
    // With int elements the braces make a list holding the single value 1, read from the text "
    // 1", and not a vector of length 1 filled with zeros.
    EXPECT_EQ(d.pc.doses, std::vector<int>{1});
}

TEST(QuantalChecks, EndpointRefusalsInOrder)
{
    QuantalEndpointInput valid;
    valid.doses = "3";
    valid.control_replicates = "2";
    valid.dose_replicates = "2";
    valid.organisms = "10";
    valid.name_fields = {"24h", "48h"};
    valid.expected_names = 2;
    const Refusal integers{"Error", "Inputs must be valid positive integers."};
    // Reached only when all counts can be read. A sign is allowed here, so "-1" control replicates
    // is a number and gets this refusal, whereas the range check treats "-2" as unreadable.
    const Refusal positive{"Error", "Dose, Replicate, and No. Exposed values must be strictly greater than 0."};
    using C = Case<QuantalEndpointInput>;
    // Reading all fields comes before the zero check: organisms "x" with doses "0" reports the
    // integers. The comparison of replicates is strict, so the baseline with 2 and 2 passes and 3
    // against 2 does not.
    run_cases(valid,
              std::vector<C>{
                  {"valid", [](QuantalEndpointInput&) {}, {}},
                  {"missing name", [](QuantalEndpointInput& i) { i.name_fields[0] = ""; },
                   {"Error", "Please fill in all column names."}},
                  {"D = abc", [](QuantalEndpointInput& i) { i.doses = "abc"; }, integers},
                  {"N = 1.5", [](QuantalEndpointInput& i) { i.organisms = "1.5"; }, integers},
                  {"invalid before zero", [](QuantalEndpointInput& i) { i.organisms = "x"; i.doses = "0"; }, integers},
                  {"N = 0", [](QuantalEndpointInput& i) { i.organisms = "0"; }, positive},
                  {"C = -1", [](QuantalEndpointInput& i) { i.control_replicates = "-1"; }, positive},
                  {"R above C", [](QuantalEndpointInput& i) { i.dose_replicates = "3"; },
                   {"Error", "Dose replicates > Control replicates."}},
                  {"sign and blanks", [](QuantalEndpointInput& i) { i.doses = " +3 "; }, {}},
              },
              check_quantal_endpoint);
}

TEST(QuantalChecks, StatisticalRefusalsInOrder)
{
    QuantalStatisticalInput valid;
    valid.doses = "3";
    valid.control_replicates = "2";
    valid.dose_replicates = "2";
    valid.name_fields = {"Aberrant cells"};
    valid.expected_names = 1;
    // Each refusal in this dialog shares a title and a first line, and the reason after the line
    // break names the field at fault.
    auto invalid = [](const std::string& reason) { return Refusal{"Error", "Invalid input:\n" + reason}; };
    // An empty count or replicate text gets this refusal, as if it were 0, while "abc" is reported
    // as not being a whole number.
    const Refusal pc_counts = invalid("Positive Control counts and replicates must be strictly greater than 0.");
    // An empty dose field is treated like "0" in the same way. Text such as "two" gets a message
    // that names the control by its position, counted from 1.
    const Refusal pc_doses = invalid("Number of Doses for each Positive Control must be strictly greater than 0.");
    auto with_pc = [](QuantalStatisticalInput& i, std::string p, std::string q, std::vector<std::string> d) {
        i.positive_controls = true;
        i.pc_count = std::move(p);
        i.pc_replicates = std::move(q);
        i.pc_doses = std::move(d);
    };
    using C = Case<QuantalStatisticalInput>;
    // Fields are read one after another and the first bad one is reported, so with both replicate
    // texts invalid the control replicates are named. Dose replicates may exceed control
    // replicates here: 5 against 2 is accepted, unlike in the endpoint check.
    run_cases(valid,
              std::vector<C>{
                  {"valid", [](QuantalStatisticalInput&) {}, {}},
                  {"missing name", [](QuantalStatisticalInput& i) { i.name_fields = {""}; },
                   {"Error", "Please fill in all column header names."}},
                  {"D = abc", [](QuantalStatisticalInput& i) { i.doses = "abc"; },
                   invalid("Number of Doses must be a whole number.")},
                  {"C and R invalid: C first",
                   [](QuantalStatisticalInput& i) { i.control_replicates = "x"; i.dose_replicates = "y"; },
                   invalid("Number of Control Replicates must be a whole number.")},
                  {"D = 0", [](QuantalStatisticalInput& i) { i.doses = "0"; },
                   invalid("Dose and Replicate values must be strictly greater than 0.")},
                  {"R above C", [](QuantalStatisticalInput& i) { i.dose_replicates = "5"; }, {}},
                  {"Yes, Q empty", [&](QuantalStatisticalInput& i) { with_pc(i, "1", "", {"1"}); }, pc_counts},
                  {"Yes, P empty", [&](QuantalStatisticalInput& i) { with_pc(i, "", "2", {}); }, pc_counts},
                  {"Yes, P = abc", [&](QuantalStatisticalInput& i) { with_pc(i, "abc", "2", {}); },
                   invalid("Number of Positive Controls must be a whole number.")},
                  {"Yes, dose field 0", [&](QuantalStatisticalInput& i) { with_pc(i, "2", "3", {"1", "0"}); }, pc_doses},
                  {"Yes, dose field empty", [&](QuantalStatisticalInput& i) { with_pc(i, "1", "3", {""}); }, pc_doses},
                  {"Yes, dose field text", [&](QuantalStatisticalInput& i) { with_pc(i, "1", "3", {"two"}); },
                   invalid("Number of Doses for Positive Control 1 must be a whole number.")},
                  {"Yes, valid", [&](QuantalStatisticalInput& i) { with_pc(i, "2", "3", {"1", "2"}); }, {}},
              },
              check_quantal_statistical);

    QuantalStatisticalInput in = valid;
    // The header is optional: it is trimmed when given, and an empty one is replaced by a default
    // instead of being refused. The baseline leaves it unset and still passes.
    in.initial_exposed_header = "  Cells scored ";
    EXPECT_EQ(std::get<QuantalStatisticalDesign>(check_quantal_statistical(in)).initial_exposed_header,
              "Cells scored");
    in.initial_exposed_header = "";
    EXPECT_EQ(std::get<QuantalStatisticalDesign>(check_quantal_statistical(in)).initial_exposed_header,
              "Initial Exposed Data");
}

TEST(AlgaeChecks, RefusalsInOrder)
{
    AlgaeInput valid;
    valid.doses = "5";
    valid.control_replicates = "6";
    valid.dose_replicates = "3";
    valid.initial_biomass = "5000";
    // The counts must be digits alone in this dialog. Blanks are not trimmed, so "5 " is refused
    // like "+5", although the other dialogs accept blanks around a count.
    const Refusal integers{"Error", "Please enter valid integers for doses and replicates."};
    const Refusal biomass{"Error", "Initial Biomass must be a valid number."};
    using C = Case<AlgaeInput>;
    // The order is counts, then biomass, then the comparison of replicates: 9 dose replicates
    // against 6 with a biomass of "-1" reports the biomass. The whole biomass text must be a
    // number, so "5,000" is refused and not read as 5, while "5e3" and surrounding blanks pass.
    // "1e999" is beyond the range of a double and is refused like "inf". Zero doses are accepted,
    // as are zero replicates on both sides.
    run_cases(valid,
              std::vector<C>{
                  {"valid", [](AlgaeInput&) {}, {}},
                  {"D with a trailing blank", [](AlgaeInput& i) { i.doses = "5 "; }, integers},
                  {"D with a sign", [](AlgaeInput& i) { i.doses = "+5"; }, integers},
                  {"empty R", [](AlgaeInput& i) { i.dose_replicates = ""; }, integers},
                  {"counts before biomass", [](AlgaeInput& i) { i.doses = "x"; i.initial_biomass = "abc"; }, integers},
                  {"B empty", [](AlgaeInput& i) { i.initial_biomass = ""; }, biomass},
                  {"B abc", [](AlgaeInput& i) { i.initial_biomass = "abc"; }, biomass},
                  {"B 5e3", [](AlgaeInput& i) { i.initial_biomass = "5e3"; }, {}},
                  {"B with blanks", [](AlgaeInput& i) { i.initial_biomass = " 5000 "; }, {}},
                  {"B 0.5", [](AlgaeInput& i) { i.initial_biomass = "0.5"; }, {}},
                  // The growth rates take logarithms of the biomass: only a
                  // finite number above 0 can start a culture.
                  {"B -100", [](AlgaeInput& i) { i.initial_biomass = "-100"; }, biomass},
                  {"B 0", [](AlgaeInput& i) { i.initial_biomass = "0"; }, biomass},
                  {"B inf", [](AlgaeInput& i) { i.initial_biomass = "inf"; }, biomass},
                  {"B nan", [](AlgaeInput& i) { i.initial_biomass = "NaN"; }, biomass},
                  {"B 1e999", [](AlgaeInput& i) { i.initial_biomass = "1e999"; }, biomass},
                  {"B 5,000", [](AlgaeInput& i) { i.initial_biomass = "5,000"; }, biomass},
                  {"biomass before replicates", [](AlgaeInput& i) { i.dose_replicates = "9"; i.initial_biomass = "-1"; }, biomass},
                  {"R above C", [](AlgaeInput& i) { i.dose_replicates = "7"; },
                   {"Error", "Dose replicates cannot be greater than control replicates."}},
                  {"D = 0", [](AlgaeInput& i) { i.doses = "0"; }, {}},
                  {"C = 0 and R = 0", [](AlgaeInput& i) { i.control_replicates = "0"; i.dose_replicates = "0"; }, {}},
              },
              check_algae);

    AlgaeInput in = valid;
    in.initial_biomass = " 5e3 ";
    in.include_96h = true;
    // The biomass is validated as a number but kept as text, so its blanks and exponent survive
    // into the design, unlike the counts, which are stored parsed.
    const auto d = std::get<AlgaeDesign>(check_algae(in));
    EXPECT_EQ(d.initial_biomass, " 5e3 ");  // written exactly as typed
    EXPECT_EQ(d.duration_hours, 96);
    in.include_96h = false;
    // Only the flag differs from the check above, so the change from 96 to 72 hours comes from
    // include_96h alone.
    EXPECT_EQ(std::get<AlgaeDesign>(check_algae(in)).duration_hours, 72);
}

}  // namespace
}  // namespace ostrivan::templates
