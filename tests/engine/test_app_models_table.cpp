/*
 * Checks the quality figures of the control group and the path from a prepared dose table to
 * fitted models and point estimates. The control checks run at two levels: first on bare numbers,
 * where expected values and warning texts are listed by case, then on tables, where the dose label
 * decides whether a row is the control. The last test feeds one table through grouping, fitting
 * and estimation in that order, since the estimates need both the table and the fit results.
 * Inputs without data must give empty results, not exceptions.
 */
#include <gtest/gtest.h>

#include "engine/app_models_table_v1.h"
#include "platform/text/number_text.h"

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

// Joins the two lists by index, so reps needs an entry for each dose, and each entry three cells
// to fill the columns 1, 2 and 3.
Table qa_table(const std::vector<std::string>& doses, const std::vector<std::vector<Cell>>& reps) {
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < doses.size(); ++i) {
        std::vector<Cell> row = {Cell(doses[i])};
        for (const Cell& c : reps[i]) row.push_back(c);
        rows.push_back(row);
    }
    return Table::from_rows({"Dose", "1", "2", "3"}, rows);
}

}  // namespace

TEST(ControlValidity, CoefficientOfVariationAndWarnings) {
    struct Case {
        std::vector<double> values;
        std::optional<double> cv;
        std::optional<std::string> warning;
    };
    // The spread is the sample deviation with N-1: for 10, 20, 30 the mean is 20 and the deviation
    // 10, so the CV is 50. For the negated values the field holds the positive 50, while the
    // warning text keeps the sign of the mean and prints -50.0.
    const std::vector<Case> cases = {
        {{10, 10, 10}, 0.0, std::nullopt},
        {{10, 20, 30}, 50.0, "High Control Variability (CV=50.0%). Results may be unreliable."},
        {{-10, -20, -30}, 50.0, "High Control Variability (CV=-50.0%). Results may be unreliable."},
        // Small values are no zero mean: the CV is relative (Python statistics.stdev / mean).
        {{1e-12, -1e-12, 0.5e-12}, 624.4997998398397, "High Control Variability (CV=624.5%). Results may be unreliable."},
        // A mean of 0 leaves the CV undefined, with spread or without.
        {{-2, 0, 2}, std::nullopt, "Control CV undefined (control mean is 0); control variability not assessed."},
        {{0, 0, 0}, std::nullopt, "Control CV undefined (control mean is 0); control variability not assessed."},
        {{7}, std::nullopt, "Insufficient Control Replicates (N<2)."},
    };
    for (const Case& c : cases) {
        const QaQcResult r = control_validity_of(c.values);
        EXPECT_EQ(*r.control_n, static_cast<int>(c.values.size()));
        EXPECT_EQ(r.control_cv.has_value(), c.cv.has_value());
        // The tolerance is relative for CVs above 1 and absolute below: 624.5 may differ by about
        // 6e-7, and 0 by 1e-9.
        if (c.cv) EXPECT_NEAR(*r.control_cv, *c.cv, 1e-9 * std::max(1.0, *c.cv));
        EXPECT_EQ(r.warning, c.warning);
        // The flag is set even for the steady 10, 10, 10 case, where the warning itself is empty.
        EXPECT_TRUE(r.has_warning_field);
    }
}

TEST(ControlValidity, EveryControlLabelCounts) {
    // The label matches despite its surrounding blanks, and the text cell "30" counts as a number:
    // (10 + 20 + 30) / 3 = 20. The gap in the last row belongs to another dose and leaves the
    // control count at 3.
    const Table t = qa_table({" Control ", "1", "2"}, {{Cell(10.0), Cell(20.0), Cell("30")}, {Cell(5.0), Cell(6.0), Cell(7.0)},
                                                       {Cell(1.0), Cell(2.0), Cell::missing()}});
    const QaQcResult r = check_control_validity(t);
    EXPECT_EQ(*r.control_n, 3);
    EXPECT_NEAR(*r.control_mean, 20.0, 1e-12);
    const Table zero = qa_table({"0", "1", "2"}, {{Cell(10.0), Cell(10.0), Cell(10.0)}, {Cell(5.0), Cell(6.0), Cell(7.0)},
                                                   {Cell(1.0), Cell(2.0), Cell(3.0)}});
    EXPECT_EQ(*check_control_validity(zero).control_n, 3);
    const Table vehicle = qa_table({"Vehicle", "1", "2"}, {{Cell(10.0), Cell(10.0), Cell(10.0)}, {Cell(5.0), Cell(6.0), Cell(7.0)},
                                                           {Cell(1.0), Cell(2.0), Cell(3.0)}});
    const QaQcResult v = check_control_validity(vehicle);
    EXPECT_EQ(*v.control_n, 3);
    EXPECT_NEAR(*v.control_mean, 10.0, 1e-12);
    // Containing the word Control is not enough: a positive control is no reference group, and
    // with no other control row the result is empty.
    const Table positive = qa_table({"Positive Control", "1", "2"}, {{Cell(10.0), Cell(10.0), Cell(10.0)},
                                                                     {Cell(5.0), Cell(6.0), Cell(7.0)},
                                                                     {Cell(1.0), Cell(2.0), Cell(3.0)}});
    EXPECT_TRUE(check_control_validity(positive).empty());
    EXPECT_TRUE(check_control_validity(std::nullopt).empty());
}

TEST(PreparedTable, RowsAndFitFromTheTable) {
    // Prepared analysis data of the algae-volume test: the fit through the
    // table gives the reference Log-Logistic fit.
    std::vector<std::vector<Cell>> rows;
    const std::vector<double> doses = {0, 0.89, 8.94, 40, 78.61, 98.11, 196.22};
    const std::vector<std::pair<double, double>> v = {{100.91, 111.22}, {101.48, 90.78}, {43.72, 35.84}, {3.81, 7.01},
                                                      {3.81, 3.61},     {0.91, 1.54},    {0.65, 0.19}};
    for (std::size_t i = 0; i < doses.size(); ++i) {
        // The numeric dose sits in its own column because the first row's label is a word. The SD
        // of 1.0 is a filler, not computed from the replicates.
        rows.push_back({Cell(i == 0 ? std::string("Control") : text::shortest_real(doses[i])), Cell(v[i].first),
                        Cell(v[i].second), Cell((v[i].first + v[i].second) / 2), Cell(1.0), Cell(i == 0), Cell(doses[i])});
    }
    const Table t = Table::from_rows({"Dose", "1", "2", "Mean", "SD", "Is_Control", "Dose_Numeric"}, rows);
    const auto groups = dose_group_rows(t);
    ASSERT_EQ(groups.size(), 7u);
    EXPECT_EQ(groups[0].dose, "Control");
    EXPECT_EQ(groups[0].values.size(), 2u);  // SD, Is_Control and Dose_Numeric are not replicates
    const ModelFitResults res = fit_and_compare_models(std::optional<Table>(t));
    ASSERT_NE(res.find("Log-Logistic"), nullptr);
    // The tolerance of 5e-5 pins the third parameter to the four decimals given.
    EXPECT_NEAR(res.find("Log-Logistic")->params[2], 6.0404, 5e-5);
    const EndpointEstimates e = calculate_point(t, res);
    EXPECT_TRUE(e[5].estimate.has_value());
    // A table without Mean is the caller's error.
    EXPECT_THROW(dose_group_rows(Table::from_rows({"Dose", "1"}, {{Cell("0"), Cell(1.0)}})), std::invalid_argument);
    EXPECT_TRUE(fit_and_compare_models(std::optional<Table>()).empty());
}
