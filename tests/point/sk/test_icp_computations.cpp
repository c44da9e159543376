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

// An analysis table in wide form (one column per replicate) is turned long,
// one row per cell, and gives the summary and the estimates of its long form.
TEST(IcpComputation, WideTableIsTurnedLong)
{
    std::vector<std::vector<Cell>> wide_rows;
    for (const auto& [dose, values] : kSmooth)
        wide_rows.push_back({Cell(dose), Cell(values[0]), Cell(values[1]), Cell(values[2])});
    // A missing cell stays a missing replicate.
    wide_rows[1][2] = Cell::missing();
    const Table wide = Table::from_rows({"Dose", "1", "2", "3"}, wide_rows);

    const Table long_form = icp_long_form(wide, "Growth");
    ASSERT_EQ(long_form.row_count(), 18u);
    ASSERT_EQ(long_form.column_count(), 3u);
    EXPECT_EQ(long_form.column_label(1).text(), "Replicate No.");
    EXPECT_EQ(long_form.column_label(2).text(), "Growth");
    EXPECT_EQ(long_form.at(4, 0).display_text(), "1");
    EXPECT_EQ(long_form.at(4, 1).display_text(), "2");
    EXPECT_TRUE(long_form.at(4, 2).is_missing());
    EXPECT_EQ(long_form.at(5, 2).to_number(), 99.0);
    // A long table comes back as it is; an empty header name gives "Response".
    EXPECT_EQ(icp_long_form(long_table(kSmooth), "Growth").column_count(), 3u);
    EXPECT_EQ(icp_long_form(wide, "").column_label(2).text(), "Response");

    const IcpSummary from_wide = icp_summary(wide, "Growth");
    std::vector<std::pair<std::string, std::vector<double>>> with_gap = kSmooth;
    Table long_with_gap = long_table(with_gap);
    long_with_gap.set(4, 2, Cell::missing());
    const IcpSummary from_long = icp_summary(long_with_gap, "Growth");
    EXPECT_EQ(from_wide.wide_columns, 3u);
    EXPECT_EQ(from_long.wide_columns, 0u);
    ASSERT_EQ(from_wide.rows.size(), from_long.rows.size());
    EXPECT_EQ(from_wide.replicate_numbers, from_long.replicate_numbers);
    for (std::size_t i = 0; i < from_wide.rows.size(); ++i) {
        EXPECT_EQ(from_wide.rows[i].dose, from_long.rows[i].dose);
        EXPECT_EQ(from_wide.rows[i].values, from_long.rows[i].values);
        EXPECT_EQ(from_wide.sd[i], from_long.sd[i]);
    }

    // Nothing to turn long: the reason names the conversion.
    const Table dose_only = Table::from_rows({"Dose"}, {{Cell("Control")}, {Cell("1")}});
    try {
        icp_summary(dose_only, "Growth");
        ADD_FAILURE() << "a table with nothing but Dose gave a summary";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error transforming data from Wide to Long format: the table has no replicate column besides "
                  "'Dose'.");
    }
}

// The QA/QC record is the engine's control check of the replicate summary.
TEST(IcpComputation, QaQcIsTheEnginesControlCheck)
{
    const IcpComputation c = icp_compute(long_table(kSmooth), "Growth", 50);
    ASSERT_TRUE(c.qa_qc);
    const ostrivan::engine::QaQcResult direct =
        ostrivan::engine::check_control_validity(icp_summary_frame(c.summary));
    EXPECT_EQ(c.qa_qc->control_n, direct.control_n);
    EXPECT_EQ(c.qa_qc->control_mean, direct.control_mean);
    EXPECT_EQ(c.qa_qc->control_cv, direct.control_cv);
    EXPECT_EQ(c.qa_qc->warning, direct.warning);
    EXPECT_NEAR(*c.qa_qc->control_mean, 100.0, 1e-12);
    EXPECT_NEAR(*c.qa_qc->control_cv, 1.0, 1e-12);  // SD 1 of mean 100
    // Without a control group there is no QA/QC record.
    const std::vector<std::pair<std::string, std::vector<double>>> no_control(kSmooth.begin() + 1, kSmooth.end());
    EXPECT_FALSE(icp_compute(long_table(no_control), "Growth", 50).qa_qc);
}
