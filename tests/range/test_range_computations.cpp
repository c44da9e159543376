// The range-finding computations on small analysis tables: the worked
// proposals, the trend flags and their adjustment, the limit test, the
// reading of doses, controls and time columns, the factor rules and the
// checks that refuse unusable data with their message.
#include "range/range_computations.h"

#include "tests/range/range_report_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ostrivan::range;
using ostrivan::table::Cell;
using ostrivan::table::Label;
using ostrivan::table::Table;

namespace {

using range_fixture::Rows;
using range_fixture::text_table;

// The record as the dialog writes it, with `changes` applied.
Table record(const std::map<std::string, std::string>& changes = {})
{
    std::map<std::string, std::string> v = {
        {"study", "RF-1"},          {"material", "Substance A"}, {"conc", "mg/L"},
        {"species", "Daphnia magna"}, {"exposure", "96-hours"},  {"media", "Elendt M4"},
        {"analyst", "A. Analyst"},  {"endpoint", "LC"},          {"test_title", "Acute Toxicity"},
        {"max_factor", "2.0"},      {"add_exposure_duration", "Not Applicable"},
        {"add_endpoint", "Not Applicable"}, {"add_endpoint_data", "Not Applicable"},
        {"noel", "Not Applicable"}, {"manual_high_conc", "Not Applicable"}, {"is_limit_test", "0"}};
    for (const auto& [k, x] : changes)
        v[k] = x;
    std::vector<std::string> header, row;
    for (const auto& [k, x] : v) {
        header.push_back(k);
        row.push_back(x);
    }
    return text_table(header, {row});
}

const std::vector<std::string> kHeader96 = {"Dose", "Replicate No.", "No. Exposed", "96-hours"};

// No response up to 2.5, full response from 40: the LC50 is the geometric
// mean 10 and the tested range asks for the factor 2.
Table lc50_ten_table()
{
    return text_table(kHeader96, {{"Control", "1", "10", "0"},
                                  {"2.5", "1", "10", "0"},
                                  {"40", "1", "10", "10"},
                                  {"100", "1", "10", "10"}});
}

RangeProblem problem_of(const Table& study, const Table& data)
{
    const RangeComputation c = compute_range_finding(study, data);
    EXPECT_FALSE(c.result.has_value());
    return c.problem.value_or(RangeProblem{});
}

}  // namespace

// ---- the worked proposals ---------------------------------------------------------

TEST(RangeProposal, LC50TenWithFactorTwoAndTheProposedHighestDose)
{
    struct Case {
        std::string manual_high;
        std::vector<double> expected;
        bool shifted;
    };
    const std::vector<Case> cases = {
        {"Not Applicable", {2.5, 5.0, 10.0, 20.0, 40.0}, false},
        {"20", {1.25, 2.5, 5.0, 10.0, 20.0}, true},
        {"50", {2.5, 5.0, 10.0, 20.0, 40.0}, false},
    };
    for (const auto& c : cases) {
        const RangeFindingResult r = determine_test_function(record({{"manual_high_conc", c.manual_high}}), lc50_ten_table());
        const Proposal& p = r.proposal;
        EXPECT_FALSE(p.limit_test) << c.manual_high;
        EXPECT_DOUBLE_EQ(p.centre, 10.0);
        EXPECT_EQ(p.centre_source, CentreSource::StartValue);  // no partial response: nothing to fit
        EXPECT_DOUBLE_EQ(p.factor, 2.0);
        EXPECT_EQ(p.adjustment, TrendAdjustment::None);
        EXPECT_EQ(p.concentrations, c.expected) << c.manual_high;
        EXPECT_EQ(p.shifted_to_manual_high, c.shifted) << c.manual_high;
        EXPECT_EQ(p.response_col, "96-hours_response");
        EXPECT_TRUE(p.column_by_exposure);
    }
}

TEST(RangeProposal, TrendAdjustsTheSeries)
{
    const RangeSettings s = read_range_settings(record());
    const ResponseTable t = cal_acute_response(record(), lc50_ten_table());
    struct Case {
        Lc50Conditions conditions;
        TrendAdjustment adjustment;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {{true, false, true}, TrendAdjustment::ConstantAfterFullResponse, {2.25, 4.5, 9.0, 18.0, 36.0}},
        // 2.5 * 0.85 = 2.125 exactly: the tie goes to the even 2.12.
        {{true, true, false}, TrendAdjustment::DecreasingAfterFullResponse, {2.12, 4.25, 8.5, 17.0, 34.0}},
        {{false, true, false}, TrendAdjustment::DecreasingWithoutFullResponse, {3.0, 6.0, 12.0, 24.0, 48.0}},
        {{true, false, false}, TrendAdjustment::None, {2.5, 5.0, 10.0, 20.0, 40.0}},
        {{false, false, true}, TrendAdjustment::None, {2.5, 5.0, 10.0, 20.0, 40.0}},
    };
    for (const auto& c : cases) {
        const Proposal p = determine_acute_main_test_concentrations(s, t, c.conditions);
        EXPECT_EQ(p.adjustment, c.adjustment);
        EXPECT_EQ(p.concentrations, c.expected);
        EXPECT_EQ(p.unadjusted, (std::vector<double>{2.5, 5.0, 10.0, 20.0, 40.0}));
    }
}

TEST(RangeProposal, TablesByFactor)
{
    Proposal acute;
    acute.test_type = TestType::Acute;
    acute.concentrations = {2.5, 5.0, 10.0, 20.0, 40.0};
    acute.factor = 2.0;
    FactorTable t = determine_main_test_concentrations_by_factor(acute);
    ASSERT_EQ(t.factors.size(), 2u);
    EXPECT_NEAR(t.factors[0], 1.9, 1e-12);
    EXPECT_DOUBLE_EQ(t.factors[1], 2.0);
    EXPECT_DOUBLE_EQ(t.centre, 10.0);
    EXPECT_EQ(t.concentrations[0], (std::vector<double>{2.77, 5.263, 10.0, 19.0, 36.1}));
    EXPECT_EQ(t.concentrations[1], (std::vector<double>{2.5, 5.0, 10.0, 20.0, 40.0}));

    acute.factor = 1.9;
    t = determine_main_test_concentrations_by_factor(acute);
    ASSERT_EQ(t.factors.size(), 3u);
    EXPECT_NEAR(t.factors[0], 1.8, 1e-12);
    EXPECT_NEAR(t.factors[2], 2.0, 1e-12);

    Proposal chronic = acute;
    chronic.test_type = TestType::Chronic;
    chronic.factor = 3.2;
    t = determine_main_test_concentrations_by_factor(chronic);
    ASSERT_EQ(t.factors.size(), 2u);
    EXPECT_NEAR(t.factors[0], 3.1, 1e-12);
    chronic.factor = 2.5;
    EXPECT_EQ(determine_main_test_concentrations_by_factor(chronic).factors.size(), 3u);

    // A neighbour of 1 or less would give equal or falling concentrations.
    chronic.factor = 1.05;
    t = determine_main_test_concentrations_by_factor(chronic);
    ASSERT_EQ(t.factors.size(), 2u);
    EXPECT_NEAR(t.factors[0], 1.05, 1e-12);
    ASSERT_EQ(t.factors_left_out.size(), 1u);
    EXPECT_NEAR(t.factors_left_out[0], 0.95, 1e-12);

    Proposal limit;
    limit.limit_test = true;
    limit.factor = 1.0;
    limit.concentrations = {100.0};
    t = determine_main_test_concentrations_by_factor(limit);
    EXPECT_EQ(t.factors, (std::vector<double>{0.9, 1.0, 1.1}));
    EXPECT_DOUBLE_EQ(t.centre, 100.0);
    EXPECT_EQ(t.concentrations[1], (std::vector<double>(5, 100.0)));
    EXPECT_EQ(t.concentrations[2], (std::vector<double>{82.645, 90.909, 100.0, 110.0, 121.0}));
}

// ---- the trend of the LC50 ---------------------------------------------------------------

TEST(RangeTrend, FlagsFromTheEstimates)
{
    struct Case {
        std::vector<double> estimates;  // at 24, 48, 72 hours
        bool identical;
        bool decreasing, constant;
    };
    const std::vector<Case> cases = {
        {{20, 15, 10}, false, true, false},
        {{10.0, 9.8, 9.5}, false, false, true},  // falling, but within 10 %: constant
        {{10.0, 10.5, 9.8}, false, false, true},
        {{10, 20, 30}, false, false, false},
        {{20, 15, 10}, true, false, true},  // identical pair responses: constant
    };
    for (const auto& c : cases) {
        // Given out of time order: the judgement orders by time first.
        std::vector<TimedEstimate> e = {{"72-Hours_LC50", "72-Hours", 72, c.estimates[2]},
                                        {"24-Hours_LC50", "24-Hours", 24, c.estimates[0]},
                                        {"48-Hours_LC50", "48-Hours", 48, c.estimates[1]}};
        const TrendJudgement t = judge_lc50_trend(e, c.identical);
        EXPECT_EQ(t.decreasing, c.decreasing) << c.estimates[1];
        EXPECT_EQ(t.constant, c.constant) << c.estimates[1];
        EXPECT_EQ(t.estimates.front().hours, 24);
    }
    const TrendJudgement one = judge_lc50_trend({{"24-Hours_LC50", "24-Hours", 24, 5}}, false);
    EXPECT_EQ(one.basis, TrendBasis::NotJudged);
    EXPECT_FALSE(one.decreasing || one.constant);
}

TEST(RangeTrend, TheTwentyFourHourResponseIsReadFromItsOwnColumn)
{
    // 0-hours, 24-hours, 48-hours: the 24-hour column stays below 100 %,
    // the 48-hour column (the second kept) reaches it.
    const Table data = text_table({"Dose", "Replicate No.", "No. Exposed", "0-hours", "24-hours", "48-hours"},
                                  {{"Control", "1", "10", "0", "0", "0"},
                                   {"10", "1", "10", "0", "2", "5"},
                                   {"20", "1", "10", "0", "5", "8"},
                                   {"40", "1", "10", "0", "8", "10"}});
    const RangeFindingResult r = determine_test_function(record({{"exposure", "48-hours"}}), data);
    ASSERT_EQ(r.responses.columns.size(), 2u);  // 0-hours gives no acute response
    EXPECT_EQ(r.column_24h, std::optional<std::string>("24-hours_response"));
    EXPECT_FALSE(r.lc50_conditions.is_24h_response_one);

    // Day-1 is 24 hours; it comes after Day-2 in the table but before it in time.
    const Table days = text_table({"Dose", "Replicate No.", "No. Exposed", "Day-2", "Day-1"},
                                  {{"Control", "1", "10", "0", "0"},
                                   {"10", "1", "10", "10", "10"},
                                   {"20", "1", "10", "10", "10"}});
    const RangeFindingResult d = determine_test_function(record({{"exposure", "48-hours"}}), days);
    ASSERT_EQ(d.responses.columns.size(), 2u);
    EXPECT_EQ(d.responses.columns[0].name, "Day-1_response");
    EXPECT_EQ(d.responses.columns[1].name, "Day-2_response");
    EXPECT_EQ(d.column_24h, std::optional<std::string>("Day-1_response"));
    EXPECT_TRUE(d.lc50_conditions.is_24h_response_one);
    // The exposure of 48 hours names Day-2 by its time.
    EXPECT_EQ(d.proposal.response_col, "Day-2_response");
    EXPECT_TRUE(d.proposal.column_by_exposure);
    // Identical responses at both times: the LC50 is constant.
    EXPECT_EQ(d.trend.basis, TrendBasis::IdenticalResponses);
    EXPECT_TRUE(d.lc50_conditions.is_lc50_constant);
}

TEST(RangeTrend, TimeColumnsGoByTheirTimeInHours)
{
    EXPECT_EQ(time_in_hours("24-hours"), 24.0);
    EXPECT_EQ(time_in_hours("Day-3"), 72.0);
    EXPECT_EQ(time_in_hours("7-days"), 168.0);
    EXPECT_EQ(time_in_hours("0-hours"), 0.0);
    EXPECT_EQ(time_in_hours("Mortality"), std::nullopt);
    EXPECT_EQ(time_in_hours("Hours"), std::nullopt);
    EXPECT_EQ(display_name("24-hours_response"), "24-Hours");

    const Table data = text_table({"Dose", "Replicate No.", "No. Exposed", "72-hours", "Day-1", "48-hours"},
                                  {{"Control", "1", "10", "0", "0", "0"},
                                   {"5", "1", "10", "6", "1", "3"},
                                   {"10", "1", "10", "9", "3", "6"},
                                   {"20", "1", "10", "10", "6", "9"},
                                   {"40", "1", "10", "10", "9", "10"}});
    // Without a column for the exposure time the latest one is used.
    const RangeFindingResult r = determine_test_function(record({{"exposure", "96-hours"}}), data);
    std::vector<std::string> names;
    for (const auto& c : r.responses.columns)
        names.push_back(c.source);
    EXPECT_EQ(names, (std::vector<std::string>{"Day-1", "48-hours", "72-hours"}));
    EXPECT_EQ(r.proposal.response_col, "72-hours_response");
    EXPECT_FALSE(r.proposal.column_by_exposure);
    // The LC50 falls with time and lies within the tested range at each time.
    ASSERT_EQ(r.trend.estimates.size(), 3u);
    EXPECT_EQ(r.trend.estimates[0].display, "Day-1");
    EXPECT_GT(r.trend.estimates[0].estimate, r.trend.estimates[1].estimate);
    EXPECT_GT(r.trend.estimates[1].estimate, r.trend.estimates[2].estimate);
    EXPECT_TRUE(r.lc50_conditions.is_lc50_decreasing);
    EXPECT_FALSE(r.lc50_conditions.is_24h_response_one);  // Day-1 reaches 90 % only
    EXPECT_EQ(r.proposal.adjustment, TrendAdjustment::DecreasingWithoutFullResponse);

    const auto bad = [](const std::vector<std::string>& times) {
        std::vector<std::string> header = {"Dose", "Replicate No.", "No. Exposed"};
        header.insert(header.end(), times.begin(), times.end());
        std::vector<std::string> row = {"10", "1", "10"};
        row.insert(row.end(), times.size(), "5");
        return problem_of(record(), text_table(header, {row}));
    };
    EXPECT_EQ(bad({"24-hours", "Day-1"}).text,
              "The observation columns '24-hours' and 'Day-1' name the same time (24 hours).\nPlease keep one of them.");
    EXPECT_EQ(bad({"Final day"}).title, "Data Error");
    EXPECT_NE(bad({"Final day"}).text.find("'Final day' names no time"), std::string::npos);
}

// ---- the limit test --------------------------------------------------------------------

TEST(RangeLimitTest, RequestedOrForLowResponse)
{
    const Table low = text_table(kHeader96, {{"Control", "1", "10", "0"}, {"50", "1", "10", "2"}, {"100", "1", "10", "4"}});
    const Table half = text_table(kHeader96, {{"Control", "1", "10", "0"}, {"50", "1", "10", "2"}, {"100", "1", "10", "5"}});
    struct Case {
        const char* name;
        Table data;
        std::string flag;
        std::string test_title;
        bool limit, requested, low_response;
    };
    const std::vector<Case> cases = {
        {"highest response 0.4", low, "0", kAcuteToxicity, true, false, true},
        {"highest response 0.5", half, "0", kAcuteToxicity, false, false, false},
        {"Limit Test Only", lc50_ten_table(), "1", kAcuteToxicity, true, true, false},
        {"chronic low", low, "0", kChronicToxicity, true, false, true},
        {"chronic Limit Test Only", lc50_ten_table(), "1", kChronicToxicity, true, true, false},
    };
    for (const auto& c : cases) {
        const RangeFindingResult r =
            determine_test_function(record({{"is_limit_test", c.flag}, {"test_title", c.test_title}}), c.data);
        const Proposal& p = r.proposal;
        EXPECT_EQ(p.limit_test, c.limit) << c.name;
        EXPECT_EQ(p.limit_requested, c.requested) << c.name;
        EXPECT_EQ(p.low_response, c.low_response) << c.name;
        if (!c.limit)
            continue;
        EXPECT_EQ(p.concentrations, (std::vector<double>{r.responses.highest_dose()})) << c.name;
        EXPECT_DOUBLE_EQ(p.factor, 1.0) << c.name;
        EXPECT_EQ(r.by_factor.factors, (std::vector<double>{0.9, 1.0, 1.1})) << c.name;
    }
}

// ---- doses, controls and replicates -------------------------------------------------------

TEST(RangeData, DoseLabelsControlsAndReplicates)
{
    const Table data = text_table(kHeader96, {{"control ", "1", "10", "0"},
                                              {"VEHICLE", "2", "10", "0"},
                                              {"10 mg/L", "1", "10", "2"},
                                              {"10 mg/L", "2", "10", "4"},
                                              {"20 mg/L", "1", "10", "10"},
                                              {" ", "1", "10", " "}});
    const ResponseTable t = cal_acute_response(record(), data);
    ASSERT_EQ(t.groups.size(), 3u);
    EXPECT_TRUE(t.groups[0].control);
    EXPECT_EQ(t.groups[0].rows, 2);  // both control labels, trimmed and in any case
    EXPECT_DOUBLE_EQ(t.groups[0].dose, 0.0);
    EXPECT_DOUBLE_EQ(t.groups[1].dose, 10.0);  // the number of "10 mg/L"
    EXPECT_TRUE(t.replicates_averaged);
    EXPECT_EQ(t.blank_rows_ignored, 1);  // the template's empty row
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_DOUBLE_EQ(*t.columns[0].values[1], 0.3);  // mean of 0.2 and 0.4
    EXPECT_DOUBLE_EQ(*t.columns[0].values[2], 1.0);
}

TEST(RangeData, ChronicReferenceIsTheMeanOfTheControlReplicates)
{
    const std::vector<std::string> header = {"Dose", "Replicate No.", "No. Exposed", "21-days", "Offspring"};
    const Table data = text_table(header, {{"Control", "1", "10", "0", "10"},
                                           {"solvent control", "2", "10", "0", "12"},
                                           {"5", "1", "10", "1", "5.5"},
                                           {"10", "1", "10", "3", "2.2"},
                                           {"20", "1", "10", "6", "13.2"}});
    const ResponseTable t = cal_chronic_response(record({{"test_title", kChronicToxicity}}), data);
    ASSERT_EQ(t.references.size(), 1u);
    EXPECT_DOUBLE_EQ(t.references[0].reference, 11.0);
    EXPECT_EQ(t.references[0].replicates, 2);
    const ResponseColumn* offspring = t.find("Offspring_response");
    ASSERT_NE(offspring, nullptr);
    EXPECT_DOUBLE_EQ(*offspring->values[1], 0.5);  // (11 - 5.5) / 11
    EXPECT_DOUBLE_EQ(*offspring->values[2], 0.8);
    EXPECT_DOUBLE_EQ(*offspring->values[3], 0.0);  // more than the control: no inhibition
    // Time columns first, then the others.
    EXPECT_EQ(t.columns.front().name, "21-days_response");
    EXPECT_EQ(t.columns.back().name, "Offspring_response");

    // A control of 0 gives no inhibition in that column.
    const Table zero = text_table(header, {{"Control", "1", "10", "0", "0"}, {"5", "1", "10", "6", "3"}});
    const ResponseTable z = cal_chronic_response(record({{"test_title", kChronicToxicity}}), zero);
    EXPECT_TRUE(z.references[0].zero);
    EXPECT_DOUBLE_EQ(*z.find("Offspring_response")->values[1], 0.0);
}

TEST(RangeData, UnusableDataAreRefusedWithTheirMessage)
{
    const std::string acute = kAcuteToxicity;
    struct Case {
        const char* name;
        Table study;
        Table data;
        std::string title, text;
    };
    const std::vector<Case> cases = {
        {"no test type", record({{"test_title", ""}}), lc50_ten_table(), "Data Error",
         "Invalid test_title: . Expected one of ['Acute Toxicity', 'Chronic Toxicity']."},
        {"other test type", record({{"test_title", "Subchronic Toxicity"}}), lc50_ten_table(), "Data Error",
         "Invalid test_title: Subchronic Toxicity. Expected one of ['Acute Toxicity', 'Chronic Toxicity']."},
        {"empty record", text_table({"test_title"}, {}), lc50_ten_table(), "Data Error",
         "No valid data found to determine test function."},
        {"factor 1", record({{"max_factor", "1"}}), lc50_ten_table(), "Data Error",
         "The maximum factor 1 is not above 1.\nConcentrations one factor apart would not differ."},
        {"no No. Exposed", record(), text_table({"Dose", "Replicate No.", "96-hours"}, {{"10", "1", "5"}}),
         "Validation Error", "data_table missing required columns: ['Dose', 'Replicate No.', 'No. Exposed']"},
        {"nobody exposed", record(), text_table(kHeader96, {{"10", "1", "0", "0"}}), "Validation Error",
         "Values in 'No. Exposed' must be greater than 0."},
        {"text count", record(), text_table(kHeader96, {{"10", "1", "10", "five"}}), "Validation Error",
         "Non-numeric data in column: 96-hours"},
        {"no time column", record(), text_table({"Dose", "Replicate No.", "No. Exposed", "Dead"}, {{"10", "1", "10", "5"}}),
         "Data Error", "No time-based columns found. Expected columns containing 'hour', 'hours', 'day', or 'days'."},
        {"only 0 hours", record(), text_table({"Dose", "Replicate No.", "No. Exposed", "0-hours"}, {{"10", "1", "10", "0"}}),
         "Data Error", "No valid response columns generated."},
        {"label without number", record(), text_table(kHeader96, {{"Control", "1", "10", "0"}, {"high", "1", "10", "5"}}),
         "Data Error",
         "The dose label 'high' in row 2 holds no number.\nA dose label must be a number (for example 10 or 10 mg/L) "
         "or a control label (for example Control)."},
        {"data without a dose", record(), text_table(kHeader96, {{"10", "1", "10", "5"}, {"", "2", "10", "4"}}),
         "Data Error", "Row 2 has data but no dose label.\nPlease enter the dose of every row that holds data."},
        {"more dead than exposed", record(), text_table(kHeader96, {{"10", "1", "10", "12"}}), "Data Error",
         "The count 12 in column '96-hours', row 1, is above the 10 organisms exposed ('No. Exposed')."},
        {"chronic without control", record({{"test_title", kChronicToxicity}}),
         text_table({"Dose", "Replicate No.", "No. Exposed", "21-days", "Length"}, {{"10", "1", "10", "5", "3.1"}}),
         "Data Error", "Please enter Control data."},
        {"control only", record(), text_table(kHeader96, {{"Control", "1", "10", "0"}}), "Data Error",
         "The data hold no dose above 0.\nPlease enter the test concentrations in the 'Dose' column."},
    };
    for (const auto& c : cases) {
        const RangeProblem p = problem_of(c.study, c.data);
        EXPECT_EQ(p.title, c.title) << c.name;
        EXPECT_EQ(p.text, c.text) << c.name;
    }
}

// ---- factors -----------------------------------------------------------------------

TEST(RangeFactor, MaximumFactorDefaultsAndLimits)
{
    struct Case {
        std::string typed, test_title;
        double expected;
        bool capped, from_record;
    };
    const std::vector<Case> cases = {
        {"5", kAcuteToxicity, 2.0, true, true},      {"5", kChronicToxicity, 3.2, true, true},
        {"", kAcuteToxicity, 2.0, false, false},     {"'Direct input'", kAcuteToxicity, 2.0, false, false},
        {"", kChronicToxicity, 3.2, false, false},   {"'Direct input'", kChronicToxicity, 3.2, false, false},
        {"1.5", kAcuteToxicity, 1.5, false, true},
    };
    const Table data = text_table({"Dose", "Replicate No.", "No. Exposed", "96-hours"},
                                  {{"Control", "1", "10", "0"},
                                   {"1", "1", "10", "0"},
                                   {"10", "1", "10", "5"},
                                   {"100", "1", "10", "10"}});
    for (const auto& c : cases) {
        const RangeFindingResult r =
            determine_test_function(record({{"max_factor", c.typed}, {"test_title", c.test_title}}), data);
        EXPECT_DOUBLE_EQ(r.proposal.max_factor, c.expected) << c.typed << " " << c.test_title;
        EXPECT_EQ(r.proposal.max_factor_capped, c.capped) << c.typed;
        EXPECT_EQ(r.proposal.max_factor_from_record, c.from_record) << c.typed;
        EXPECT_LE(r.proposal.factor, c.expected);
    }
}

TEST(RangeFactor, AFactorOfOneOrLessIsReplacedByTheMaximum)
{
    // Acute: the response falls with the dose, so the tested range lies on
    // the wrong side of the LC50 (three pairs: the fit fails and the start
    // value 10 stands): lower and upper are both below 1.
    const Table falling = text_table(kHeader96, {{"5", "1", "10", "10"}, {"10", "1", "10", "5"}, {"20", "1", "10", "0"}});
    const RangeFindingResult a = determine_test_function(record({{"max_factor", "1.5"}}), falling);
    EXPECT_EQ(a.proposal.centre_source, CentreSource::StartAfterFailedFit);
    EXPECT_DOUBLE_EQ(a.proposal.centre, 10.0);
    EXPECT_LT(a.proposal.computed_factor, 1.0);
    EXPECT_TRUE(a.proposal.factor_raised_to_maximum);
    EXPECT_DOUBLE_EQ(a.proposal.factor, 1.5);  // the user's maximum, never more
    EXPECT_EQ(a.proposal.concentrations, (std::vector<double>{4.44, 6.67, 10.0, 15.0, 22.5}));

    // Chronic: the last column has its one pair at the anchor.
    const Table narrow = text_table({"Dose", "Replicate No.", "No. Exposed", "24-hours", "96-hours"},
                                    {{"5", "1", "10", "0", " "}, {"10", "1", "10", "6", "5"}, {"20", "1", "10", "10", " "}});
    const RangeFindingResult c = determine_test_function(
        record({{"test_title", kChronicToxicity}, {"add_endpoint_data", "10"}, {"max_factor", "3.2"}}), narrow);
    EXPECT_EQ(c.proposal.centre_source, CentreSource::AdditionalEndpoint);
    EXPECT_DOUBLE_EQ(c.proposal.computed_factor, 1.0);
    EXPECT_TRUE(c.proposal.factor_raised_to_maximum);
    EXPECT_DOUBLE_EQ(c.proposal.factor, 3.2);
    const auto& v = c.proposal.concentrations;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_DOUBLE_EQ(v[2], 10.0);
    for (std::size_t i = 1; i < v.size(); ++i)
        EXPECT_GT(v[i], v[i - 1]);
}

TEST(RangeFactor, SmallConcentrationsKeepTheirSpacing)
{
    EXPECT_DOUBLE_EQ(round_concentration(2.5, 2), 2.5);
    EXPECT_DOUBLE_EQ(round_concentration(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(round_concentration(0.0625, 2), 0.062);
    EXPECT_DOUBLE_EQ(round_concentration(0.003125, 3), 0.0031);
    EXPECT_EQ(concentration_text(0.0031, 3), "0.0031");
    EXPECT_EQ(concentration_text(10, 3), "10.000");
    // An LC50 of 0.01 with factor 2: two decimals alone would give 0.00,
    // 0.01, 0.01, 0.02, 0.04.
    const Table small = text_table(kHeader96, {{"Control", "1", "10", "0"},
                                               {"0.0025", "1", "10", "0"},
                                               {"0.04", "1", "10", "10"}});
    const RangeFindingResult r = determine_test_function(record(), small);
    EXPECT_EQ(r.proposal.concentrations, (std::vector<double>{0.0025, 0.005, 0.01, 0.02, 0.04}));
}

// ---- the fits ---------------------------------------------------------------------------

TEST(RangeFits, StartValueIsNeverZero)
{
    // Only the control shows no effect: the bracket would be sqrt(0 * 40).
    const Table data = text_table(kHeader96, {{"Control", "1", "10", "0"},
                                              {"10", "1", "10", "3"},
                                              {"20", "1", "10", "7"},
                                              {"40", "1", "10", "10"},
                                              {"80", "1", "10", "10"}});
    const RangeFindingResult r = determine_test_function(record(), data);
    ASSERT_EQ(r.fits.size(), 1u);
    const ColumnFit& f = r.fits[0];
    EXPECT_EQ(f.start.source, StartSource::Fallback);
    EXPECT_DOUBLE_EQ(f.start.value, 30.0);  // mean of the doses 0, 10, 20, 40, 80
    ASSERT_TRUE(f.fit.converged) << f.fit.failure;
    EXPECT_GT(f.fit.params.lc50, 10.0);
    EXPECT_LT(f.fit.params.lc50, 20.0);
    EXPECT_EQ(f.key, "96-Hours_LC50");
    EXPECT_EQ(r.estimates(), (std::vector<std::pair<std::string, double>>{{"96-Hours_LC50", f.fit.params.lc50}}));
    // The proposal is centred on the same fitted LC50.
    EXPECT_EQ(r.proposal.centre_source, CentreSource::Fit);
    EXPECT_NEAR(r.proposal.centre, f.fit.params.lc50, 1e-6);
    EXPECT_DOUBLE_EQ(r.by_factor.centre, r.proposal.middle());
    // The figure: the fitted curve over the pair doses, the predicted doses on it.
    EXPECT_EQ(f.curve, CurveKind::Fitted);
    // From the lowest dose above 0: the control does not stretch the curve
    // down to 0.001.
    EXPECT_DOUBLE_EQ(f.curve_from, 10.0);
    EXPECT_DOUBLE_EQ(f.curve_to, 80.0);
    // The predicted-concentration curve reaches every proposed concentration.
    EXPECT_LE(r.prediction.curve_from, r.proposal.concentrations.front());
    EXPECT_GE(r.prediction.curve_to, r.proposal.concentrations.back());
    ASSERT_EQ(r.prediction.predicted.size(), 5u);
    for (const auto& p : r.prediction.predicted)
        EXPECT_DOUBLE_EQ(p.response, logistic_model(p.dose, r.prediction.params));
    EXPECT_TRUE(r.any_column_drawn());
}

TEST(RangeFits, FailedAndSkippedColumns)
{
    // Acute: a column below 50 % is skipped; with three pairs the fit fails
    // and the assumed curve stands on the start value.
    const Table data = text_table({"Dose", "Replicate No.", "No. Exposed", "24-hours", "96-hours"},
                                  {{"Control", "1", "10", "0", "0"}, {"10", "1", "10", "1", "0"}, {"40", "1", "10", "3", "10"}});
    const RangeFindingResult r = determine_test_function(record(), data);
    ASSERT_EQ(r.fits.size(), 2u);
    EXPECT_EQ(r.fits[0].skipped, SkipReason::LowResponse);
    EXPECT_FALSE(r.fits[0].estimate);
    EXPECT_EQ(r.fits[1].skipped, SkipReason::None);
    EXPECT_FALSE(r.fits[1].fit.converged);
    EXPECT_EQ(r.fits[1].curve, CurveKind::Assumed);
    EXPECT_DOUBLE_EQ(r.fits[1].curve_params.hill_slope, 2.0);
    EXPECT_DOUBLE_EQ(*r.fits[1].estimate, 20.0);  // sqrt(10 * 40)
    EXPECT_FALSE(r.fits[1].estimate_from_fit);
    EXPECT_EQ(r.trend.basis, TrendBasis::NotJudged);

    // Chronic: the same columns; a failed fit skips the column.
    const RangeFindingResult c = determine_test_function(record({{"test_title", kChronicToxicity}}), data);
    EXPECT_EQ(c.fits[0].skipped, SkipReason::LowResponse);
    EXPECT_EQ(c.fits[1].skipped, SkipReason::FitFailed);
    EXPECT_FALSE(c.any_column_drawn());
    // No EC50 and no additional endpoint or NOEL: the anchor is the middle of the tested range.
    EXPECT_EQ(c.proposal.centre_source, CentreSource::GeometricMidpoint);
    EXPECT_DOUBLE_EQ(c.proposal.centre, 20.0);
}

// Oracle: tests/range/range_fit_oracle.py, scipy.optimize.curve_fit of scipy
// 1.10.1 (method 'trf', ftol = xtol = gtol = 1e-8) at the same start values
// and bounds.
TEST(RangeFits, LogisticFitsMatchScipyCurveFit)
{
    struct Case {
        const char* name;
        std::vector<double> dose, response;
        double start;
        LogisticParams expected;
    };
    const std::vector<Case> cases = {
        {"acute_typical", {0, 1, 2.2, 4.6, 10, 22}, {0, 0.05, 0.2, 0.55, 0.85, 1.0}, 5.0,
         {0.002568834353720539, 0.9999999999999999, 4.222907686881018, 2.1325078968433}},
        {"acute_bracketed", {0, 6.25, 12.5, 25, 50, 100}, {0, 0, 0.1, 0.4, 0.9, 1.0}, 25.0,
         {0.009797476228871045, 0.9999999999999999, 27.83086230029703, 3.4882611404685107}},
        {"shallow", {0, 10, 32, 100, 320, 1000}, {0.05, 0.1, 0.25, 0.5, 0.7, 0.85}, 100.0,
         {0.04130403256732858, 0.9055935802540173, 94.66855799452185, 1.061881176136615}},
        {"no_control", {1, 2, 4, 8, 16}, {0.1, 0.3, 0.45, 0.7, 0.95}, 4.0,
         {0.06391926505867007, 0.9999999999999999, 4.656485943827708, 1.6783498611222787}},
    };
    for (const auto& c : cases) {
        std::vector<DosePoint> pairs;
        for (std::size_t i = 0; i < c.dose.size(); ++i)
            pairs.push_back({c.dose[i], c.response[i]});
        const FitResult f = standard_fit(pairs, c.start);
        ASSERT_TRUE(f.converged) << c.name << ": " << f.failure;
        EXPECT_NEAR(f.params.bottom, c.expected.bottom, 1e-5) << c.name;
        EXPECT_NEAR(f.params.top, c.expected.top, 1e-5) << c.name;
        EXPECT_NEAR(f.params.lc50, c.expected.lc50, 1e-5 * c.expected.lc50) << c.name;
        EXPECT_NEAR(f.params.hill_slope, c.expected.hill_slope, 1e-4 * c.expected.hill_slope) << c.name;
    }

    // The chronic prediction fit: its own bounds, slope start 1.5, 10000 evaluations.
    const Table data = text_table({"Dose", "Replicate No.", "No. Exposed", "21-days"},
                                  {{"1", "1", "100", "2"},
                                   {"3.2", "1", "100", "15"},
                                   {"10", "1", "100", "45"},
                                   {"32", "1", "100", "80"},
                                   {"100", "1", "100", "100"}});
    const ResponseTable t = cal_chronic_response(record({{"test_title", kChronicToxicity}}), data);
    Proposal p;
    p.test_type = TestType::Chronic;
    p.concentrations = {1, 3.2, 10, 32, 100};
    const PredictionCurve curve = chronic_prediction_curve(t, p);
    EXPECT_DOUBLE_EQ(curve.start_lc50, 10.0);  // sqrt(1 * 100)
    ASSERT_TRUE(curve.fit.converged) << curve.fit.failure;
    EXPECT_NEAR(curve.params.bottom, 2.9261270006213166e-23, 1e-5);
    EXPECT_NEAR(curve.params.top, 1.0689907666355514, 1e-5);
    EXPECT_NEAR(curve.params.lc50, 13.159675863886672, 1e-4);
    EXPECT_NEAR(curve.params.hill_slope, 1.282468085166027, 1e-4);
    EXPECT_EQ(curve.curve_points, 300);
    EXPECT_DOUBLE_EQ(curve.curve_from, 0.01);
    EXPECT_DOUBLE_EQ(curve.curve_to, 1000.0);
}
