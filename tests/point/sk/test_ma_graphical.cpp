#include "point/graphical_computations.h"
#include "point/ma_angle_computations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrivan::point;
using ostrivan::table::Table;

namespace {

std::vector<QuantalGroup> groups(const std::string& control, double control_n, double control_r,
                                 const std::vector<double>& doses, double exposed,
                                 const std::vector<double>& responding)
{
    std::vector<QuantalGroup> g{{control, control_n, control_r}};
    for (std::size_t i = 0; i < doses.size(); ++i) {
        std::ostringstream os;
        os << doses[i];
        g.push_back({os.str(), exposed, responding[i]});
    }
    return g;
}

const std::vector<double> kDoses5{1, 2, 4, 8, 16};

}  // namespace

// ---- moving-average angle --------------------------------------------------------------

TEST(MovingAverageAngle, WorkedExamples)
{
    struct Case {
        const char* name;
        std::vector<QuantalGroup> data;
        std::vector<double> averages;  // at doses 2, 4, 8
        double lc50, lcl, ucl, g;
    };
    const std::vector<Case> cases{
        {"all or none", groups("Control", 10, 0, kDoses5, 10, {0, 0, 0, 10, 10}), {9.0974, 33.0325, 56.9675},
         5.65685, 4.23588, 7.55451, 0.12230},
        {"partial", groups("Control", 10, 0, kDoses5, 10, {0, 2, 6, 9, 10}), {28.8103, 49.6329, 67.7454}, 3.42833,
         2.50089, 5.06142, 0.16159},
        // A control that responds shows its angle but enters no average.
        {"responding control", groups("Control", 10, 3, kDoses5, 10, {0, 0, 0, 10, 10}),
         {9.0974, 33.0325, 56.9675}, 5.65685, 4.23588, 7.55451, 0.12230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MovingAngleResult r = moving_average_angle(c.data);
        ASSERT_TRUE(r.lc50) << r.note;
        EXPECT_TRUE(r.note.empty()) << r.note;
        for (std::size_t j = 0; j < 3; ++j) {
            ASSERT_TRUE(r.rows[2 + j].average);
            EXPECT_NEAR(*r.rows[2 + j].average, c.averages[j], 5e-5);
        }
        EXPECT_FALSE(r.rows[0].average);
        EXPECT_FALSE(r.rows[1].average);
        EXPECT_FALSE(r.rows[5].average);
        EXPECT_NEAR(*r.lc50, c.lc50, 5e-6);
        EXPECT_NEAR(*r.lcl, c.lcl, 5e-6);
        EXPECT_NEAR(*r.ucl, c.ucl, 5e-6);
        EXPECT_NEAR(*r.g, c.g, 5e-6);
    }
    const MovingAngleResult r = moving_average_angle(cases[0].data);
    EXPECT_NEAR(*r.rows[1].angle, 9.0974, 5e-5);
    EXPECT_NEAR(*r.rows[4].angle, 80.9026, 5e-5);
    const FiftyPercentTable t = moving_average_table(r, "", false);
    ASSERT_TRUE(t.row);
    EXPECT_EQ(t.row->level, "LC50");
    EXPECT_EQ(t.row->estimate, "5.65685");
    EXPECT_EQ(t.row->lcl, "4.23588");
    EXPECT_EQ(t.row->ucl, "7.55451");
    EXPECT_EQ(t.note, kMaPdfLimitsNote);
    EXPECT_EQ(moving_average_table(r, "EC", true).note, kMaWordLimitsNote);
    EXPECT_EQ(g_value_text(r), "G = 0.12230*");
}

TEST(MovingAverageAngle, GOfOneOrMoreLeavesTheLimitsNotCalculable)
{
    // One organism per group: theta0 = 30, bracketing averages 40 and 50.
    const MovingAngleResult r = moving_average_angle(groups("Control", 1, 0, {1, 2, 4, 8}, 1, {0, 0, 1, 1}));
    ASSERT_TRUE(r.lc50) << r.note;
    EXPECT_NEAR(*r.lc50, std::sqrt(8.0), 1e-9);
    EXPECT_NEAR(*r.g, 7.00622, 5e-6);
    EXPECT_FALSE(r.lcl);
    EXPECT_FALSE(r.ucl);
    const FiftyPercentTable t = moving_average_table(r, "LC", false);
    ASSERT_TRUE(t.row);
    EXPECT_EQ(t.row->lcl, "NC");
    EXPECT_EQ(t.row->ucl, "NC");
    EXPECT_NE(t.note.find("G is 7.00622 (1 or more)"), std::string::npos) << t.note;
    EXPECT_EQ(g_value_text(r), "G = 7.00622*");
}

TEST(MovingAverageAngle, UnsuitableDataGiveReasonsNotExceptions)
{
    struct Case {
        const char* name;
        std::vector<QuantalGroup> data;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"fewer than two angles above 45", groups("Control", 10, 0, {1, 2, 4}, 10, {0, 0, 10}), kMaNotSuitable},
        {"two treatment groups", groups("Control", 10, 0, {1, 2}, 10, {10, 10}), "at least three treatment doses"},
        {"no average below 45", groups("Control", 10, 0, {1, 2, 4}, 10, {0, 10, 10}), "brackets 45 degrees"},
        {"more responding than exposed", groups("Control", 10, 11, {1, 2, 4}, 10, {0, 10, 10}),
         "more organisms responding than exposed"},
        {"control without organisms", groups("Control", 0, 0, {1, 2, 4, 8}, 10, {0, 0, 10, 10}),
         "no organisms exposed"},
        {"no control first", groups("1", 10, 0, {2, 4, 8}, 10, {0, 10, 10}), "not the control group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovingAngleResult r;
        ASSERT_NO_THROW(r = moving_average_angle(c.data));
        EXPECT_FALSE(r.lc50);
        EXPECT_NE(r.note.find(c.reason), std::string::npos) << r.note;
        const FiftyPercentTable t = moving_average_table(r, "", true);
        EXPECT_FALSE(t.row);
        EXPECT_NE(t.note.find(c.reason), std::string::npos);
    }
    const MovingAngleResult r = moving_average_angle(groups("Control", 10, 0, {1, 2, 4}, 10, {0, 0, 10}));
    EXPECT_FALSE(r.suitable);
    EXPECT_NE(r.note.find(kMaRetest), std::string::npos);
}

TEST(MovingAverageAngle, InterpolatesBetweenTheDosesOfTheBracketingAverages)
{
    // A 100 % group followed by two 0 % groups: the averages cross 45
    // degrees between their middle doses 8 and 16 (averages 33.03 and
    // 56.97), so the estimate is sqrt(8 x 16). The doses whose responses
    // straddle one half (the highest below it, 8, and the lowest above it,
    // 2) would put it at 4, where the averages are far below 45.
    const MovingAngleResult r =
        moving_average_angle(groups("Control", 10, 0, {1, 2, 4, 8, 16, 32}, 10, {0, 10, 0, 0, 10, 10}));
    ASSERT_TRUE(r.lc50) << r.note;
    EXPECT_NEAR(*r.lc50, std::sqrt(128.0), 1e-9);
    ASSERT_TRUE(r.lcl && r.ucl);
    EXPECT_LT(*r.lcl, *r.lc50);
    EXPECT_GT(*r.ucl, *r.lc50);
}

TEST(MovingAverageAngle, SummaryTableAsPrinted)
{
    const Table analysis = Table::from_rows({"Dose", "No. Exposed", "No. Responding"},
                                            {{"Control", 10, 0}, {"1", 10, 0}, {"2", 10, 0}, {"4", 10, 0},
                                             {"8", 10, 10}, {"16", 10, 10}});
    const PrintedTable p = moving_average_summary_table(analysis);
    ASSERT_EQ(p.table.column_count(), 7u);
    EXPECT_EQ(p.table.at(0, "Angle").display_text(), "9.0974");
    EXPECT_EQ(p.table.at(0, "Average Angle").display_text(), "nan");
    EXPECT_EQ(p.table.at(3, "Average Angle").display_text(), "33.0325");
    EXPECT_EQ(p.table.at(5, "Angle").display_text(), "80.9026");
    EXPECT_TRUE(p.has_nan);
}

// ---- graphical method ---------------------------------------------------------------------

TEST(GraphicalMethod, PairSearch)
{
    struct Case {
        const char* name;
        std::vector<QuantalGroup> data;
        std::optional<double> lc50;
        const char* note;
    };
    const std::vector<Case> cases{
        {"jump between 4 and 8", groups("Control", 10, 0, {1, 2, 4, 8}, 10, {0, 0, 0, 10}), std::sqrt(32.0),
         "NC: Not Calculable"},
        {"first pair from below", groups("Control", 10, 0, {1, 2, 4, 8}, 10, {0, 10, 0, 10}), std::sqrt(2.0),
         "NC: Not Calculable"},
        {"pair 2 and 4", groups("Control", 10, 0, {1, 2, 4, 8}, 10, {0, 0, 10, 10}), std::sqrt(8.0),
         "NC: Not Calculable"},
        {"half percents round to even", groups("Control", 200, 0, {1, 2}, 200, {1, 199}), std::sqrt(2.0),
         "NC: Not Calculable"},
        {"1.5 percent is partial", groups("Control", 200, 0, {1, 2}, 200, {3, 200}), std::nullopt,
         kGraphicalPartialNote},
        {"all at 100", groups("Control", 10, 0, {1, 2}, 10, {10, 10}), std::nullopt, kGraphicalNoSpanNote},
        {"100 below 0", groups("Control", 10, 0, {1, 2}, 10, {10, 0}), std::nullopt, kGraphicalNoPairNote},
        {"no treatments", {{"Control", 10, 0}}, std::nullopt, kGraphicalNoTreatmentNote},
        {"no counts", {{"Control", 10, 0}, {"1", 0, 0}, {"2", 10, 10}}, std::nullopt, "no usable response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicalResult r;
        ASSERT_NO_THROW(r = graphical_lc50(c.data, AbbottChoice::Declined));
        EXPECT_EQ(r.lc50.has_value(), c.lc50.has_value());
        if (c.lc50 && r.lc50) {
            EXPECT_NEAR(*r.lc50, *c.lc50, 1e-12);
        }
        EXPECT_NE(r.note.find(c.note), std::string::npos) << r.note;
    }
    const FiftyPercentTable t = graphical_table(graphical_lc50(cases[0].data, AbbottChoice::Declined), "");
    ASSERT_TRUE(t.row);
    EXPECT_EQ(t.row->level, "LC50");
    EXPECT_EQ(t.row->estimate, "5.65685");
    EXPECT_EQ(t.row->lcl, "NC");
    EXPECT_EQ(t.row->ucl, "NC");
    EXPECT_EQ(t.note, "NC: Not Calculable");
    EXPECT_EQ(graphical_estimate_label(graphical_lc50(cases[0].data, AbbottChoice::Declined), ""), "LC50 = 5.65685");
    EXPECT_EQ(graphical_estimate_label(graphical_lc50(cases[5].data, AbbottChoice::Declined), "LC"), "");
    EXPECT_FALSE(graphical_table(graphical_lc50(cases[5].data, AbbottChoice::Declined), "").row);
}

TEST(GraphicalMethod, AbbottCorrectionOnlyWhenAccepted)
{
    // A control at 10 % and a group at 10 %: corrected it is 0 %, observed it
    // is a partial response.
    const auto data = groups("Vehicle", 10, 1, {1, 2, 4}, 10, {1, 1, 10});
    const GraphicalResult declined = graphical_lc50(data, AbbottChoice::Declined);
    EXPECT_FALSE(declined.corrected);
    EXPECT_FALSE(declined.lc50);
    EXPECT_EQ(declined.note, kGraphicalPartialNote);
    EXPECT_DOUBLE_EQ(declined.control_mortality, 10.0);

    const GraphicalResult accepted = graphical_lc50(data, AbbottChoice::Accepted);
    EXPECT_TRUE(accepted.corrected);
    ASSERT_TRUE(accepted.lc50) << accepted.note;
    EXPECT_NEAR(*accepted.lc50, std::sqrt(8.0), 1e-12);

    // Counts at 0 % and 100 % are the same either way.
    const auto plain = groups("Control", 10, 1, {1, 2, 4, 8}, 10, {0, 0, 0, 10});
    EXPECT_NEAR(*graphical_lc50(plain, AbbottChoice::Declined).lc50, std::sqrt(32.0), 1e-12);
    EXPECT_NEAR(*graphical_lc50(plain, AbbottChoice::Accepted).lc50, std::sqrt(32.0), 1e-12);

    const GraphicalResult dead = graphical_lc50(groups("Control", 10, 10, {1, 2}, 10, {0, 10}), AbbottChoice::Accepted);
    EXPECT_FALSE(dead.lc50);
    EXPECT_NE(dead.note.find("Abbott's correction is not defined"), std::string::npos);
}

TEST(QuantalFigures, LogAxisPositions)
{
    const auto x = log_axis_positions({"Control", "0.5", "2", "abc"});
    ASSERT_EQ(x.size(), 4u);
    EXPECT_DOUBLE_EQ(*x[0], 0.05);
    EXPECT_DOUBLE_EQ(*x[1], 0.5);
    EXPECT_DOUBLE_EQ(*x[2], 2.0);
    EXPECT_FALSE(x[3]);
    EXPECT_DOUBLE_EQ(*log_axis_positions({"0"})[0], 0.1);
}
