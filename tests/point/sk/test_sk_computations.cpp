#include "point/sk_computations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ostrivan::point;
using ostrivan::table::Table;

namespace {

// A control group (label, exposed, responding) and treatment groups.
std::vector<QuantalGroup> groups(const std::string& control, double control_n, double control_r,
                                 const std::vector<double>& doses, const std::vector<double>& exposed,
                                 const std::vector<double>& responding)
{
    std::vector<QuantalGroup> g{{control, control_n, control_r}};
    for (std::size_t i = 0; i < doses.size(); ++i) {
        std::ostringstream os;
        os << doses[i];
        g.push_back({os.str(), exposed[i], responding[i]});
    }
    return g;
}

std::string cell(const Table& t, std::size_t r, const std::string& col) { return t.at(r, col).display_text(); }

// Hamilton, Russo and Thurston (1977), Table I, with an unresponsive control.
const std::vector<double> kTableIDoses{15.54, 20.47, 27.92, 35.98, 55.52};
const std::vector<double> kTableIExposed{20, 20, 20, 19, 20};
const std::vector<double> kTableIResponding{0, 0, 0, 1, 20};

}  // namespace

// ---- Spearman-Karber -------------------------------------------------------------------

struct SkCase {
    const char* name;
    std::vector<QuantalGroup> data;
    double estimate, lower, upper;
};

TEST(SpearmanKarber, PublishedAndWorkedExamples)
{
    const std::vector<SkCase> cases{
        // Worked example: V = 0.0025 from the dose-4 row alone, 2 standard errors.
        {"worked", groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {0, 0, 5, 10}), 4.0, 3.174802,
         5.039684},
        // Hamilton et al. (1977) Table I: LC50 43.89; limits with the variance
        // over n - 1 (the published program, over n, prints 42.37 to 45.47).
        {"Hamilton Table I", groups("Control", 20, 0, kTableIDoses, kTableIExposed, kTableIResponding), 43.893393,
         42.333759, 45.510485},
        // A control written "0" is the same control.
        {"control 0", groups("0", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {0, 0, 5, 10}), 4.0, 3.174802, 5.039684},
    };
    for (const SkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SpearmanKarberResult r = spearman_karber(c.data);
        ASSERT_TRUE(r.endpoint) << r.note;
        EXPECT_TRUE(r.note.empty()) << r.note;
        EXPECT_NEAR(*r.endpoint, c.estimate, 5e-6);
        ASSERT_TRUE(r.lower && r.upper);
        EXPECT_NEAR(*r.lower, c.lower, 5e-6);
        EXPECT_NEAR(*r.upper, c.upper, 5e-6);
    }
    const FiftyPercentTable t =
        spearman_karber_table(spearman_karber(cases[0].data), "EC");
    ASSERT_TRUE(t.row);
    EXPECT_EQ(t.row->level, "EC50");
    EXPECT_EQ(t.row->estimate, "4.00000");
    EXPECT_EQ(t.row->lcl, "3.17480");
    EXPECT_EQ(t.row->ucl, "5.03968");
    // The limits' convention stands under the method's note.
    EXPECT_EQ(t.note, std::string(kSkLimitsNote) + "\n" + kSkConventionNote);
}

TEST(SpearmanKarber, EstimateFollowsTheDoseUnit)
{
    // The control is no dose at log dose 0: the same test in ug/L instead of
    // mg/L gives the same estimate times 1000.
    const auto mg = spearman_karber(groups("Control", 20, 0, kTableIDoses, kTableIExposed, kTableIResponding));
    std::vector<double> ug;
    for (double d : kTableIDoses)
        ug.push_back(d * 1000);
    const auto in_ug = spearman_karber(groups("Control", 20, 0, ug, kTableIExposed, kTableIResponding));
    ASSERT_TRUE(mg.endpoint && in_ug.endpoint);
    EXPECT_NEAR(*in_ug.endpoint / *mg.endpoint, 1000.0, 1e-7);
    EXPECT_NEAR(*in_ug.lower / *mg.lower, 1000.0, 1e-7);
    EXPECT_NEAR(*in_ug.upper / *mg.upper, 1000.0, 1e-7);
}

TEST(SpearmanKarber, DataThatDoNotSuitGiveReasonsNotExceptions)
{
    struct Case {
        const char* name;
        std::vector<QuantalGroup> data;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"no control first", groups("1.5", 10, 0, {2, 4, 8}, {10, 10, 10}, {0, 5, 10}),
         "no control group (the first row, '1.5', is a dose)"},
        {"lowest dose responds", groups("Control", 10, 0, {1, 2, 4}, {10, 10, 10}, {2, 5, 10}), "does not start at 0%"},
        {"no complete response", groups("Control", 10, 0, {1, 2, 4}, {10, 10, 10}, {0, 5, 8}), "100%"},
        {"text dose", {{"Control", 10, 0}, {"abc", 10, 0}, {"4", 10, 10}}, "'abc' is not a positive number"},
        {"empty", {}, "no dose group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpearmanKarberResult r;
        ASSERT_NO_THROW(r = spearman_karber(c.data));
        EXPECT_FALSE(r.endpoint);
        EXPECT_NE(r.note.find(c.reason), std::string::npos) << r.note;
        const FiftyPercentTable t = spearman_karber_table(r, "");
        EXPECT_FALSE(t.row);
        EXPECT_NE(t.note.find(c.reason), std::string::npos) << t.note;
    }
}

// A limit beyond the treatment doses keeps its value; the note says which
// one lies outside, in both estimate tables.
TEST(SpearmanKarber, LimitsBeyondTheDosesAreSaidToBeExtrapolated)
{
    SpearmanKarberResult sk;
    using ostrivan::table::Cell;
    sk.steps = Table::from_rows({"Dose"}, {{Cell(0.0)}, {Cell(1.0)}, {Cell(2.0)}, {Cell(4.0)}});
    sk.endpoint = 3.0;
    sk.lower = 1.5;
    sk.upper = 5.0;
    const FiftyPercentTable t = spearman_karber_table(sk, "LC");
    ASSERT_TRUE(t.row);
    EXPECT_EQ(t.row->ucl, "5.00000");
    EXPECT_NE(t.note.find("Extrapolated: the upper confidence limit lies above the highest tested concentration (4)"),
              std::string::npos)
        << t.note;
    EXPECT_EQ(t.note.find("lower confidence limit"), std::string::npos);

    TrimmedSkResult tsk;
    tsk.doses = {1, 2, 4};
    tsk.reliable = true;
    tsk.trim_level = 0.1;
    tsk.endpoint = 2.0;
    tsk.lower = 0.8;
    tsk.upper = 3.5;
    const FiftyPercentTable tt = trimmed_spearman_karber_table(tsk, "LC");
    ASSERT_TRUE(tt.row);
    EXPECT_NE(tt.note.find("Extrapolated: the lower confidence limit lies below the lowest tested concentration (1)"),
              std::string::npos)
        << tt.note;

    tsk.lower = 1.2;  // within the doses: no such line
    EXPECT_EQ(trimmed_spearman_karber_table(tsk, "LC").note.find("Extrapolated"), std::string::npos);
}

TEST(SpearmanKarber, ZeroVarianceGivesNoLimitsRatherThanTheEstimate)
{
    // A jump from 0 % to 100 %: the variance sum is 0, so no interval exists;
    // the limits are not calculable and never equal to the estimate.
    const auto r = spearman_karber(groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {0, 0, 10, 10}));
    ASSERT_TRUE(r.endpoint);
    EXPECT_NEAR(*r.endpoint, std::sqrt(8.0), 1e-12);
    EXPECT_FALSE(r.lower);
    EXPECT_FALSE(r.upper);
    const FiftyPercentTable t = spearman_karber_table(r, "LC");
    ASSERT_TRUE(t.row);
    EXPECT_EQ(t.row->estimate, "2.82843");
    EXPECT_EQ(t.row->lcl, "NC");
    EXPECT_EQ(t.row->ucl, "NC");
    EXPECT_NE(t.note.find("The 95% confidence limits are not calculable"), std::string::npos) << t.note;
    EXPECT_NE(t.note.find("NC: Not Calculable"), std::string::npos);

    // Half an organism exposed (counts held as decimals): the variance sum
    // turns negative. The limits are then not calculable either, for both
    // methods, and the estimates stay.
    const std::vector<QuantalGroup> odd{{"Control", 10, 0}, {"1", 10, 0}, {"2", 0.5, 0.25}, {"4", 10, 10}};
    const auto negative = spearman_karber(odd);
    ASSERT_TRUE(negative.endpoint && negative.variance);
    EXPECT_LT(*negative.variance, 0.0);
    EXPECT_FALSE(negative.lower);
    EXPECT_FALSE(negative.upper);
    EXPECT_NE(negative.note.find("The 95% confidence limits are not calculable"), std::string::npos);
    const auto trimmed = trimmed_spearman_karber(odd);
    ASSERT_TRUE(trimmed.reliable);
    EXPECT_NEAR(*trimmed.endpoint, *negative.endpoint, 1e-12);
    EXPECT_FALSE(trimmed.lower);
    EXPECT_FALSE(trimmed.upper);
    EXPECT_NE(trimmed.note.find("The 95% confidence limits are not calculable"), std::string::npos);
}

// ---- trimmed Spearman-Karber ---------------------------------------------------------------

struct TskCase {
    const char* name;
    std::vector<QuantalGroup> data;
    TrimmedSkOptions options;
    double trim, estimate, lower, upper;
};

TEST(TrimmedSpearmanKarber, EstimatesAndDeltaMethodLimits)
{
    // Expected limits from tests/point/sk/oracle/tsk_oracle.py (scipy 1.10
    // quad integration with finite-difference derivatives); the estimates
    // of the worked examples (3.66802, 3.26312) and of Hamilton et al.
    // (1977), Table I (43.89, 42.37 to 45.47 over n) are published figures.
    const TrimmedSkOptions over_n{BinomialDenominator::Exposed, 2.0, std::nullopt};
    const std::vector<TskCase> cases{
        {"worked 10%", groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {1, 2, 5, 9}), {}, 0.1, 3.668016,
         2.484380, 5.415573},
        {"worked 10% over n", groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {1, 2, 5, 9}), over_n, 0.1,
         3.668016, 2.534554, 5.308367},
        {"pooled 25%", groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {3, 2, 6, 10}), {}, 0.25, 3.263115,
         2.153340, 4.944841},
        {"control responds", groups("Control", 10, 1, {1, 2, 4, 8, 16}, {10, 10, 10, 10, 10}, {2, 3, 6, 8, 10}), {},
         1.0 / 9.0, 3.713700, 2.365088, 5.831311},
        {"Table I over n", groups("Control", 20, 0, kTableIDoses, kTableIExposed, kTableIResponding), over_n, 0.0,
         43.893393, 42.374628, 45.466591},
        {"Table I 5% trim", groups("Control", 20, 0, kTableIDoses, kTableIExposed, kTableIResponding),
         {BinomialDenominator::ExposedMinusOne, 2.0, 0.05}, 0.05, 44.158571, 42.993304, 45.355422},
        {"Table I 10% trim over n", groups("Control", 20, 0, kTableIDoses, kTableIExposed, kTableIResponding),
         {BinomialDenominator::Exposed, 2.0, 0.10}, 0.10, 44.159312, 43.079385, 45.266312},
        {"Table I 20% trim over n", groups("Control", 20, 0, kTableIDoses, kTableIExposed, kTableIResponding),
         {BinomialDenominator::Exposed, 2.0, 0.20}, 0.20, 44.159312, 43.079385, 45.266312},
    };
    for (const TskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TrimmedSkResult r = trimmed_spearman_karber(c.data, c.options);
        ASSERT_TRUE(r.trim_level);
        EXPECT_NEAR(*r.trim_level, c.trim, 1e-12);
        ASSERT_TRUE(r.reliable) << r.note;
        EXPECT_TRUE(r.note.empty()) << r.note;
        EXPECT_NEAR(*r.endpoint, c.estimate, 5e-6);
        ASSERT_TRUE(r.lower && r.upper);
        EXPECT_NEAR(*r.lower, c.lower, 5e-6);
        EXPECT_NEAR(*r.upper, c.upper, 5e-6);
    }
}

TEST(TrimmedSpearmanKarber, AgreesWithTheUntrimmedMethodAtZeroTrim)
{
    const std::vector<std::vector<QuantalGroup>> data{
        groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {0, 0, 5, 10}),
        groups("Control", 20, 0, kTableIDoses, kTableIExposed, kTableIResponding),
        groups("Control", 12, 0, {0.5, 1, 2, 4, 8, 16}, {12, 11, 12, 10, 12, 12}, {0, 1, 4, 6, 11, 12}),
        groups("Vehicle", 10, 2, {1, 2, 4, 8}, {10, 10, 10, 10}, {2, 4, 7, 10}),
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        SCOPED_TRACE(i);
        const auto sk = spearman_karber(data[i]);
        const auto tsk = trimmed_spearman_karber(data[i]);
        ASSERT_TRUE(sk.endpoint && sk.lower) << sk.note;
        ASSERT_TRUE(tsk.reliable && tsk.lower) << tsk.note;
        EXPECT_DOUBLE_EQ(*tsk.trim_level, 0.0);
        EXPECT_NEAR(*tsk.endpoint, *sk.endpoint, 1e-9);
        EXPECT_NEAR(*tsk.variance, *sk.variance, 1e-12);
        EXPECT_NEAR(*tsk.lower, *sk.lower, 1e-9);
        EXPECT_NEAR(*tsk.upper, *sk.upper, 1e-9);
    }
}

TEST(TrimmedSpearmanKarber, TrimOfHalfOrMoreGivesNoEstimateAndTheWarning)
{
    const auto r = trimmed_spearman_karber(groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {0, 1, 4, 5}));
    ASSERT_TRUE(r.trim_level);
    EXPECT_DOUBLE_EQ(*r.trim_level, 0.5);
    EXPECT_FALSE(r.reliable);
    EXPECT_FALSE(r.endpoint);
    EXPECT_TRUE(trim_level_needs_warning(r.trim_level));
    EXPECT_EQ(trim_level_text(r.trim_level), "Auto Trimmed Level: 50.000%");
    const std::string w = trim_warning_text(*r.trim_level, false);
    EXPECT_EQ(w.substr(0, 52), "Warning: Calculated Trim Level is 50.00% (>= 50%).\n\n");
    EXPECT_NE(trim_warning_text(*r.trim_level, true).find("(\u2265 50%)"), std::string::npos);
    const FiftyPercentTable t = trimmed_spearman_karber_table(r, "");
    EXPECT_FALSE(t.row);
    EXPECT_EQ(t.note, std::string(kTskLimitsNote) + "\n" + kTskClnrNote);

    const auto ok = trimmed_spearman_karber(groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {1, 2, 5, 9}));
    EXPECT_FALSE(trim_level_needs_warning(ok.trim_level));
    EXPECT_EQ(trim_level_text(ok.trim_level), "Auto Trimmed Level: 10.000%");
    const FiftyPercentTable ok_table = trimmed_spearman_karber_table(ok, "LC");
    ASSERT_TRUE(ok_table.row);
    EXPECT_EQ(ok_table.row->estimate, "3.66802");
    EXPECT_EQ(ok_table.note, std::string(kTskLimitsNote) + "\n" + kSkConventionNote);
}

TEST(TrimmedSpearmanKarber, UnsuitableDataAndChoicesGiveReasons)
{
    struct Case {
        const char* name;
        std::vector<QuantalGroup> data;
        TrimmedSkOptions options;
        const char* reason;
    };
    const auto base = groups("Control", 10, 0, {1, 2, 4, 8}, {10, 10, 10, 10}, {1, 2, 5, 9});
    const std::vector<Case> cases{
        {"no control first", groups("1", 10, 1, {2, 4, 8}, {10, 10, 10}, {2, 5, 9}), {},
         "no control group (the first row, '1', is a dose)"},
        {"one treatment", groups("Control", 10, 0, {1}, {10}, {5}), {}, "at least two treatment doses"},
        {"trim below automatic", base, {BinomialDenominator::ExposedMinusOne, 2.0, 0.05},
         "below the 10.000% that the responses"},
        {"no organisms", {{"Control", 10, 0}, {"1", 0, 0}, {"2", 10, 10}}, {}, "no usable response proportion"},
        {"control all responding", groups("Control", 10, 10, {1, 2}, {10, 10}, {10, 10}), {}, "below 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrimmedSkResult r;
        ASSERT_NO_THROW(r = trimmed_spearman_karber(c.data, c.options));
        EXPECT_FALSE(r.reliable);
        EXPECT_NE(r.note.find(c.reason), std::string::npos) << r.note;
    }
}

// ---- printed tables --------------------------------------------------------------------------

TEST(QuantalTables, SummaryTableAsPrinted)
{
    const Table analysis = Table::from_rows(
        {"Dose", "No. Exposed", "No. Responding"},
        {{"Control", 10, 0}, {"1", 10, 0}, {"4", 10, 5}, {"8", 0, 0}, {"16", 10.5, "-"}});
    const PrintedTable p = quantal_summary_table(analysis);
    ASSERT_EQ(p.table.row_count(), 5u);
    EXPECT_EQ(cell(p.table, 0, "Dose"), "Control");
    EXPECT_EQ(cell(p.table, 0, "log10 Dose"), "Control");
    EXPECT_EQ(cell(p.table, 1, "log10 Dose"), "0.0000");
    EXPECT_EQ(cell(p.table, 2, "log10 Dose"), "0.6021");
    EXPECT_EQ(cell(p.table, 2, "Proportion"), "0.5000");
    EXPECT_EQ(cell(p.table, 3, "Proportion"), "nan");  // 0 of 0
    EXPECT_EQ(cell(p.table, 4, "No. Exposed"), "10.5000");
    EXPECT_EQ(cell(p.table, 4, "No. Responding"), "nan");
    EXPECT_TRUE(p.has_nan);

    const PrintedTable clean = quantal_summary_table(
        Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, {{"0", 10, 0}, {"2", 10, 10}}));
    EXPECT_EQ(cell(clean.table, 0, "log10 Dose"), "-inf");
    EXPECT_EQ(cell(clean.table, 1, "No. Exposed"), "10");
    EXPECT_FALSE(clean.has_nan);
}

TEST(QuantalTables, SmoothingTableAsPrinted)
{
    // Control 10 %, a fall from 20 % to 10 %: the two doses are pooled to
    // 15 %, which lies above the control, so the control keeps its value.
    const Table analysis =
        Table::from_rows({"Dose", "No. Exposed", "No. Responding"},
                         {{"Vehicle Control", 10, 1}, {"1", 10, 2}, {"2", 10, 1}, {"4", 10, 6}, {"8", 10, 10}});
    const PrintedTable p = smoothing_table(analysis);
    ASSERT_EQ(p.table.column_count(), 4u);
    EXPECT_EQ(cell(p.table, 0, "Dose"), "Vehicle Control");
    EXPECT_EQ(cell(p.table, 1, "Dose"), "1.0");
    EXPECT_EQ(cell(p.table, 1, "Smoothed RP"), "0.1500");
    EXPECT_EQ(cell(p.table, 2, "Smoothed RP"), "0.1500");
    EXPECT_EQ(cell(p.table, 2, "Smoothed ARP"), "0.0556");
    EXPECT_EQ(cell(p.table, 4, "Smoothed ARP"), "1.0000");
    EXPECT_FALSE(p.has_nan);

    // Without a control first there is no adjusted column, and no dose is
    // shown as the control: the first row keeps its dose.
    const PrintedTable none = smoothing_table(
        Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, {{"1", 10, 0}, {"2", 10, 10}}));
    EXPECT_EQ(none.table.column_count(), 3u);
    EXPECT_EQ(cell(none.table, 0, "Dose"), "1.0");
    EXPECT_EQ(cell(none.table, 1, "Dose"), "2.0");
}

TEST(NoEffect, HighestDoseAndTexts)
{
    struct Case {
        std::vector<QuantalGroup> data;
        const char* highest;
    };
    const std::vector<Case> cases{
        {{{"Control", 10, 0}, {"10", 10, 0}, {"100.0", 10, 1}}, "100"},
        {{{"Control", 10, 0}, {"12.5", 10, 1}, {"6.25", 10, 0}}, "12.5"},
        {{{"Control", 10, 0}, {"Vehicle", 10, 0}}, "Highest Tested Concentration"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highest_dose_text(c.data), c.highest);
    const NoEffectTable t = no_effect_table(cases[1].data, "");
    EXPECT_EQ(t.level, "LC50");
    EXPECT_EQ(t.estimate, "> 12.5");
    EXPECT_EQ(t.note,
              "Note: Since response at the highest tested concentration was less than 50%, the LC50 could not be "
              "calculated. Therefore, LC50 is reported as greater than the highest tested concentration.");
    EXPECT_EQ(no_effect_table(cases[0].data, "EC").level, "EC50");
}
