#include "point/icp_computations.h"
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrivan::point;
using ostrivan::table::Cell;
using ostrivan::table::Table;

namespace {

// The long analysis table from (dose, replicate values) groups.
Table long_table(const std::vector<std::pair<std::string, std::vector<double>>>& groups)
{
    std::vector<std::vector<Cell>> rows;
    for (const auto& [dose, values] : groups)
        for (std::size_t i = 0; i < values.size(); ++i)
            rows.push_back({Cell(dose), Cell(static_cast<int>(i + 1)), Cell(values[i])});
    return Table::from_rows({"Dose", "Replicate No.", "Response"}, rows);
}

const std::vector<std::pair<std::string, std::vector<double>>> kSmooth{
    {"Control", {100, 101, 99}}, {"1", {98, 97, 99}}, {"2", {90, 91, 89}},
    {"4", {60, 62, 58}},         {"8", {20, 21, 19}}, {"16", {5, 6, 4}}};

}  // namespace

TEST(IcpComputation, ModelEstimatesWithTheirNoteAndCaption)
{
    const IcpComputation c = icp_compute(long_table(kSmooth), "Growth", 50);
    ASSERT_TRUE(c.results_section) << c.end_reason;
    ASSERT_TRUE(c.decision.uses_model);
    ASSERT_TRUE(c.decision.best_model);
    EXPECT_GE(c.decision.best_r2, 0.9);
    EXPECT_TRUE(c.end_reason.empty()) << c.end_reason;
    EXPECT_EQ(c.estimates_note, "Note: Estimates based on the Best Model (" + *c.decision.best_model + ", R2 = " +
                                    ostrivan::text::format_fixed(c.decision.best_r2, 4) + ").");
    EXPECT_EQ(icp_figure_caption(c, 1, ""), "Figure 1. " + *c.decision.best_model +
                                                " Model for estimation of ICx values and 95% Confidence Intervals.");
    ASSERT_TRUE(c.decision.estimates);
    ASSERT_TRUE(c.qa_qc);
    EXPECT_EQ(c.qa_qc->control_n, 3);
}

TEST(IcpComputation, InterpolationNoteWhenTheModelsFailAccuracy)
{
    const std::vector<std::pair<std::string, std::vector<double>>> noisy{
        {"Control", {100, 50, 120}}, {"1", {80, 130, 60}}, {"2", {90, 40, 110}}, {"4", {70, 100, 50}}};
    const IcpComputation c = icp_compute(long_table(noisy), "Growth", 50);
    ASSERT_TRUE(c.results_section) << c.end_reason;
    EXPECT_FALSE(c.decision.uses_model);
    const std::string reason = c.decision.best_model
                                   ? "the Best Model (" + *c.decision.best_model + ") failed accuracy (R2 = " +
                                         ostrivan::text::format_fixed(c.decision.best_r2, 4) + " < 0.9)"
                                   : "a suitable nonlinear model could not be fitted";
    EXPECT_EQ(c.estimates_note, "Note: Because " + reason + ", estimates are based on Linear Interpolation.");
    EXPECT_EQ(c.figure_method, "Linear Interpolation");
}

TEST(IcpComputation, AFlatResponseHasNoBestModel)
{
    // Every dose responds alike: R2 is not defined, so no "Linear" model of
    // R2 = 1 is chosen and the note says why interpolation was used.
    const std::vector<std::pair<std::string, std::vector<double>>> flat{
        {"Control", {50, 50, 50}}, {"1", {50, 50, 50}}, {"2", {50, 50, 50}}, {"4", {50, 50, 50}}};
    const IcpComputation c = icp_compute(long_table(flat), "Growth", 50);
    ASSERT_TRUE(c.results_section) << c.end_reason;
    EXPECT_TRUE(c.fits.response_constant);
    EXPECT_FALSE(c.decision.best_model);
    EXPECT_FALSE(c.decision.uses_model);
    EXPECT_EQ(c.estimates_note, "Note: Because the response does not vary over the doses (R2 cannot be computed), "
                                "estimates are based on Linear Interpolation.");
}

TEST(IcpComputation, EndsEarlyWithAReason)
{
    struct Case {
        const char* name;
        Table data;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"four values", long_table({{"Control", {10, 11}}, {"1", {9}}, {"2", {5}}}), "hold 4 values in 3 doses"},
        {"two doses", long_table({{"Control", {10, 11, 12}}, {"1", {9, 8, 7}}}), "hold 6 values in 2 doses"},
        {"repeated replicate",
         Table::from_rows({"Dose", "Replicate No.", "Response"}, {{"Control", 1, 5.0}, {"Control", 1, 6.0}}),
         "replicate number 1 twice"},
        {"no dose", Table::from_rows({"Replicate No.", "Response"}, {{1, 5.0}}), "'Dose'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcpComputation r;
        ASSERT_NO_THROW(r = icp_compute(c.data, "Growth", 20));
        EXPECT_FALSE(r.results_section);
        EXPECT_NE(r.end_reason.find(c.reason), std::string::npos) << r.end_reason;
    }
}

TEST(IcpComputation, AVehicleControlIsTheControl)
{
    auto groups = kSmooth;
    groups[0].first = "Vehicle Control";
    const IcpComputation c = icp_compute(long_table(groups), "Growth", 20);
    ASSERT_FALSE(c.summary.rows.empty());
    EXPECT_EQ(c.summary.rows[0].dose, "Vehicle Control");
    EXPECT_EQ(c.summary.rows[0].dose_numeric, 0.0);
    ASSERT_TRUE(c.qa_qc);
    EXPECT_EQ(c.qa_qc->control_n, 3);
    EXPECT_NEAR(*c.qa_qc->control_mean, 100.0, 1e-12);
}

TEST(IcpComputation, SummaryTableAsPrinted)
{
    // Doses out of order, a dose with fewer replicates, nine replicates.
    std::vector<std::pair<std::string, std::vector<double>>> groups{
        {"4", {1, 2}}, {"Control", {10, 11, 12, 13, 14, 15, 16, 17, 18}}, {"0.5", {7.25}}};
    const IcpSummary s = icp_summary(long_table(groups), "");
    const PrintedTable p = icp_summary_table(s);
    ASSERT_EQ(p.table.column_count(), 10u);
    EXPECT_EQ(p.table.column_label(9).text(), "9");
    EXPECT_EQ(p.table.at(0, "Dose").display_text(), "Control");
    EXPECT_EQ(p.table.at(1, "Dose").display_text(), "0.5");
    EXPECT_EQ(p.table.at(1, "1").display_text(), "7.2500");
    EXPECT_EQ(p.table.at(1, "2").display_text(), "nan");
    EXPECT_EQ(p.table.at(2, "Dose").display_text(), "4");
    EXPECT_TRUE(p.has_nan);

    // Full groups of two or more: no missing value anywhere.
    const PrintedTable full = icp_summary_table(icp_summary(long_table({{"Control", {1, 2}}, {"1", {3, 4}}}), ""));
    EXPECT_FALSE(full.has_nan);
    // A single value per dose leaves SD missing: the note is due although
    // every shown cell holds a number.
    const PrintedTable single = icp_summary_table(icp_summary(long_table({{"Control", {1}}, {"1", {3}}}), ""));
    EXPECT_TRUE(single.has_nan);
}
