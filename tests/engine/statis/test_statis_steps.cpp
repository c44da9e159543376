// The report facade's own computations on small tables: number formatting,
// the Spearman-Karber calculation table and estimate, the NOEC/LOEC
// determination and the algae growth rate, yield and inhibition.
//
// Expected values are hand computations from the published formulas; the
// Spearman-Karber figures were checked with /usr/bin/python3 3.11 (math.log10,
// the sums written out term by term), among them Hamilton, Russo and
// Thurston (1977), Table I.
#include "engine/app_stats_v3_steps.h"

#include "shell/app_utils.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Label;
using table::StorageType;
using table::Table;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class LogCapture {
public:
    explicit LogCapture(std::shared_ptr<spdlog::logger> logger) : logger_(std::move(logger))
    {
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);
        sink_->set_pattern("%v");
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture()
    {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    bool contains(const std::string& text) const
    {
        for (const auto& line : sink_->last_formatted())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

class StepsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir dir;
        set_log_folder_override(std::filesystem::path(dir.path().toStdString()));
    }
    static std::shared_ptr<spdlog::logger> stats_log() { return setup_module_logger("app_stats_v3", "app_stats_v3.log"); }
};

std::vector<std::string> texts(const Table& t, const Label& column)
{
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.row_count(); ++r)
        out.push_back(t.at(r, column).display_text());
    return out;
}

std::vector<std::string> labels_of(const Table& t)
{
    std::vector<std::string> out;
    for (const Label& l : t.column_labels())
        out.push_back(l.text());
    return out;
}

double real(const Table& t, std::size_t r, const char* column)
{
    const Cell& c = t.at(r, Label(column));
    return c.is_real() ? c.as_real() : c.to_number().value_or(kNaN);
}

// ================================================================ df_format_decimal

TEST_F(StepsTest, FormatDecimalJudgesEveryCellByItsKind)
{
    table::Column mixed{"Value", {Cell(1.239), Cell(kNaN), Cell(7), Cell("Control"), Cell(true), Cell()},
                        StorageType::General};
    table::Column floats{"Float", {Cell(2.0), Cell(0.125), Cell(kInf), Cell(-kInf), Cell(), Cell(2.675)},
                         StorageType::Float64};
    const Table input = Table::from_columns({mixed, floats});
    const Table before = input;

    const Table two = df_format_decimal(input, 2);
    EXPECT_EQ(texts(two, "Value"), (std::vector<std::string>{"1.24", "nan", "7", "Control", "True", ""}));
    EXPECT_TRUE(two.at(5, Label("Value")).is_missing()) << "a missing text cell stays missing";
    // 0.125 is exact in binary and ties to even; 2.675 is stored just below.
    EXPECT_EQ(texts(two, "Float"), (std::vector<std::string>{"2.00", "0.12", "inf", "-inf", "nan", "2.67"}));

    const Table three = df_format_decimal(input);
    EXPECT_EQ(three.at(0, Label("Float")).as_text(), "2.000") << "whole floats keep their decimals";
    EXPECT_EQ(three.at(0, Label("Value")).as_text(), "1.239");

    const Table kept = df_format_decimal(input, 2, {"Value"});
    EXPECT_EQ(kept.column(Label("Value")).cells, input.column(Label("Value")).cells);
    EXPECT_EQ(kept.at(1, Label("Float")).as_text(), "0.12");

    EXPECT_TRUE(input == before) << "the input is not changed";
    EXPECT_EQ(df_format_decimal(input, 0).at(5, Label("Float")).as_text(), "3");
}

// ================================================================ Spearman-Karber

// A calculation input: Dose (control first as 0), No. Exposed, No. Responding.
Table sk_input(const std::vector<double>& doses, const std::vector<int>& exposed, const std::vector<int>& responding)
{
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < doses.size(); ++i)
        rows.push_back({Cell(doses[i]), Cell(exposed[i]), Cell(responding[i])});
    return Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows);
}

Table sk_proportions(const std::vector<double>& tenths_of_ten)
{
    std::vector<double> doses;
    std::vector<int> exposed;
    std::vector<int> responding;
    for (std::size_t i = 0; i < tenths_of_ten.size(); ++i) {
        doses.push_back(i == 0 ? 0.0 : std::pow(2.0, static_cast<double>(i) - 1));
        exposed.push_back(10);
        responding.push_back(static_cast<int>(std::lround(tenths_of_ten[i] * 10)));
    }
    return sk_input(doses, exposed, responding);
}

TEST_F(StepsTest, LogDoseAndProportionFollowTheDoseText)
{
    const Table input = Table::from_rows({"Dose", "No. Exposed", "No. Responding"},
                                         {{Cell("Control"), Cell(10), Cell(0)},
                                          {Cell("10"), Cell(10), Cell(5)},
                                          {Cell(100.0), Cell(0), Cell(0)},
                                          {Cell(0), Cell(0), Cell(3)},
                                          {Cell(0.00001), Cell(4), Cell(1)},
                                          {Cell("-1"), Cell(4), Cell(2)},
                                          {Cell("1e2"), Cell(4), Cell(4)}});
    const Table t = insert_log10_proportion(input);
    EXPECT_EQ(labels_of(t), (std::vector<std::string>{"Dose", "log10 Dose", "No. Exposed", "No. Responding", "Proportion"}));
    EXPECT_EQ(t.at(0, 1).as_text(), "Control");
    EXPECT_DOUBLE_EQ(t.at(1, 1).as_real(), 1.0);
    EXPECT_DOUBLE_EQ(t.at(2, 1).as_real(), 2.0);
    EXPECT_EQ(t.at(3, 1).as_real(), -kInf);
    // A dose the table prints in exponent form ("1e-05") gets its log10 too.
    EXPECT_DOUBLE_EQ(t.at(4, 1).as_real(), -5.0);
    EXPECT_EQ(t.at(5, 1).as_text(), "-1");
    EXPECT_DOUBLE_EQ(t.at(6, 1).as_real(), 2.0);

    EXPECT_DOUBLE_EQ(real(t, 1, "Proportion"), 0.5);
    EXPECT_TRUE(std::isnan(real(t, 2, "Proportion"))) << "0 of 0";
    EXPECT_EQ(real(t, 3, "Proportion"), kInf) << "3 of 0";
    EXPECT_THROW(insert_log10_proportion(Table::from_rows({"Dose", "No. Exposed"}, {{Cell(1), Cell(2)}})),
                 std::out_of_range);
}

struct SmoothingCase {
    const char* what;
    std::vector<double> proportions;
    std::vector<double> smoothed;
};

TEST_F(StepsTest, SmoothingPoolsDecreasingProportionsUntilNoneFalls)
{
    const std::vector<SmoothingCase> cases = {
        {"already rising", {0, 0, 0, 0.5, 1}, {0, 0, 0, 0.5, 1}},
        {"control with response, rising", {0.1, 0.2, 0.6, 1}, {0.1, 0.2, 0.6, 1}},
        {"one fall", {0, 0.3, 0.2, 0.8}, {0, 0.25, 0.25, 0.8}},
        {"one fall after a control at 0", {0, 0.2, 0.1, 0.6, 1.0}, {0, 0.15, 0.15, 0.6, 1.0}},
        // The control's own response is corrected by the adjustment, not by pooling.
        {"one fall after a responding control", {0.1, 0.2, 0.1, 0.6, 1.0}, {0.1, 0.15, 0.15, 0.6, 1.0}},
        {"two separate falls", {0, 0.4, 0.2, 0.6, 0.5, 1}, {0, 0.3, 0.3, 0.55, 0.55, 1}},
        {"falls from the control on", {0.2, 0.1, 0.5, 0.3, 1}, {0.15, 0.15, 0.4, 0.4, 1}},
        // One pass over rows 2-3 would give 0.35 after 0.5, still falling.
        {"a pooled pair below the row before", {0, 0.5, 0.6, 0.1, 1}, {0, 0.4, 0.4, 0.4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table t = sk_cal_smp(insert_log10_proportion(sk_proportions(c.proportions)));
        ASSERT_EQ(labels_of(t).back(), "Smoothed RP");
        ASSERT_EQ(t.column_label(5).text(), "Monotonic");
        for (std::size_t i = 0; i < c.smoothed.size(); ++i) {
            EXPECT_NEAR(real(t, i, "Smoothed RP"), c.smoothed[i], 1e-12) << "row " << i;
            if (i > 0)
                EXPECT_GE(real(t, i, "Smoothed RP"), real(t, i - 1, "Smoothed RP") - 1e-12) << "row " << i;
        }
    }
}

// Falling proportions of groups of unequal size pool into the total
// responding over the total exposed, not into the mean of the proportions.
TEST_F(StepsTest, PoolingWeighsGroupsByTheirSize)
{
    // 8 of 10 at dose 2, then 6 of 30 at dose 4: pooled 14 / 40 = 0.35 (the
    // plain mean would be 0.5).
    const Table t = sk_cal_smp(insert_log10_proportion(sk_input({0, 1, 2, 4, 8}, {10, 10, 10, 30, 10}, {0, 1, 8, 6, 10})));
    EXPECT_NEAR(real(t, 2, "Smoothed RP"), 14.0 / 40.0, 1e-12);
    EXPECT_NEAR(real(t, 3, "Smoothed RP"), 14.0 / 40.0, 1e-12);
    EXPECT_NEAR(real(t, 1, "Smoothed RP"), 0.1, 1e-12);
    EXPECT_NEAR(real(t, 4, "Smoothed RP"), 1.0, 1e-12);
    // A pooled run that then falls below the group before pools on with it
    // by the totals: (3 + 1 + 2) / (10 + 10 + 20).
    const Table u = sk_cal_smp(insert_log10_proportion(sk_input({0, 1, 2, 4}, {10, 10, 10, 20}, {0, 3, 1, 2})));
    for (std::size_t r = 1; r < 4; ++r)
        EXPECT_NEAR(real(u, r, "Smoothed RP"), 6.0 / 40.0, 1e-12) << "row " << r;
}

TEST_F(StepsTest, MonotonicMarksRowsFallingOrMissing)
{
    Table input = sk_proportions({0.2, 0.1, 0.5, 0.3, 1});
    input.set(2, 1, Cell(0));  // 0 of 0 exposed: no proportion
    input.set(2, 2, Cell(0));
    const Table t = sk_cal_smp(insert_log10_proportion(input));
    EXPECT_EQ(texts(t, "Monotonic"), (std::vector<std::string>{"False", "False", "False", "False", "True"}));
    EXPECT_TRUE(std::isnan(real(t, 2, "Smoothed RP"))) << "a group without organisms stays without proportion";
    EXPECT_NEAR(real(t, 0, "Smoothed RP"), 0.15, 1e-12);
    EXPECT_NEAR(real(t, 3, "Smoothed RP"), 0.3, 1e-12);

    const Table zero_control = sk_cal_smp(insert_log10_proportion(sk_proportions({0, 0.5, 1})));
    EXPECT_EQ(texts(zero_control, "Monotonic"), (std::vector<std::string>{"True", "True", "True"}));
}

TEST_F(StepsTest, AdjustmentScalesAgainstTheControl)
{
    const Table t = sk_cal_samp(sk_cal_smp(insert_log10_proportion(sk_proportions({0.1, 0.2, 0.6, 1}))));
    ASSERT_EQ(t.column_label(7).text(), "Smoothed ARP");
    const std::vector<double> expected{0, 1.0 / 9, 5.0 / 9, 1};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(real(t, i, "Smoothed ARP"), expected[i], 1e-12);

    Table no_control = sk_input({1.5, 3, 6}, {10, 10, 10}, {0, 5, 10});
    const Table none = sk_cal_samp(sk_cal_smp(insert_log10_proportion(no_control)));
    EXPECT_FALSE(none.has_column("Smoothed ARP"));
    EXPECT_THROW(sk_con_to_endpoint(none), std::out_of_range);
    EXPECT_THROW(sk_con_to_var(none), std::out_of_range);
    EXPECT_THROW(sk_calculate(no_control), std::out_of_range);

    const Table full_control = sk_cal_samp(sk_cal_smp(insert_log10_proportion(sk_proportions({1, 1, 1}))));
    EXPECT_FALSE(std::isfinite(real(full_control, 1, "Smoothed ARP")));
}

TEST_F(StepsTest, WorkedExampleGivesFourWithItsLimits)
{
    // Control 0 of 10; doses 1, 2, 4, 8 with 0, 0, 5, 10 of 10.
    const auto calc = sk_calculate(sk_input({0, 1, 2, 4, 8}, {10, 10, 10, 10, 10}, {0, 0, 0, 5, 10}));
    const Table& t = calc.steps;
    EXPECT_EQ(labels_of(t), (std::vector<std::string>{"Dose", "log10 Dose", "No. Exposed", "No. Responding",
                                                      "Proportion", "Monotonic", "Smoothed RP", "Smoothed ARP",
                                                      "Con_to_Endpoint", "con_to_var"}));
    // The control is no dose: neither it nor the lowest dose contributes.
    EXPECT_TRUE(std::isnan(real(t, 0, "Con_to_Endpoint")));
    EXPECT_TRUE(std::isnan(real(t, 1, "Con_to_Endpoint")));
    EXPECT_NEAR(real(t, 2, "Con_to_Endpoint"), 0.0, 1e-15);
    EXPECT_NEAR(real(t, 3, "Con_to_Endpoint"), 0.225772, 1e-6);
    EXPECT_NEAR(real(t, 4, "Con_to_Endpoint"), 0.376287, 1e-6);
    EXPECT_TRUE(std::isnan(real(t, 0, "con_to_var")));
    EXPECT_TRUE(std::isnan(real(t, 1, "con_to_var")));
    EXPECT_TRUE(std::isnan(real(t, 4, "con_to_var")));
    EXPECT_NEAR(real(t, 3, "con_to_var"), 0.0025172, 1e-7);

    const auto& e = calc.estimate;
    EXPECT_EQ(e.note, "");
    ASSERT_TRUE(e.endpoint && e.lower && e.upper);
    EXPECT_NEAR(*e.endpoint, 4.00000, 5e-6);
    EXPECT_NEAR(*e.lower, 3.17480, 5e-6);
    EXPECT_NEAR(*e.upper, 5.03968, 5e-6);

    // A second control group (a vehicle, its label already turned into 0) is
    // no dose either: the estimate stays the same.
    const auto two_controls =
        sk_calculate(sk_input({0, 0, 1, 2, 4, 8}, {10, 10, 10, 10, 10, 10}, {0, 0, 0, 0, 5, 10}));
    EXPECT_TRUE(std::isnan(real(two_controls.steps, 1, "Con_to_Endpoint")));
    ASSERT_TRUE(two_controls.estimate.endpoint && two_controls.estimate.upper);
    EXPECT_NEAR(*two_controls.estimate.endpoint, 4.00000, 5e-6);
    EXPECT_NEAR(*two_controls.estimate.upper, 5.03968, 5e-6);
}

TEST_F(StepsTest, PublishedExampleAndDoseUnitIndependence)
{
    // Hamilton et al. (1977), Table I, with an unresponsive control of 20.
    const std::vector<double> doses{0, 15.54, 20.47, 27.92, 35.98, 55.52};
    const std::vector<int> exposed{20, 20, 20, 20, 19, 20};
    const std::vector<int> responding{0, 0, 0, 0, 1, 20};
    const auto e = sk_calculate(sk_input(doses, exposed, responding)).estimate;
    ASSERT_TRUE(e.endpoint && e.lower && e.upper) << e.note;
    EXPECT_NEAR(*e.endpoint, 43.893393, 1e-5);
    EXPECT_NEAR(*e.lower, 42.333759, 1e-5);
    EXPECT_NEAR(*e.upper, 45.510485, 1e-5);

    // A responding control (1 of 10) adjusts the proportions; the same test
    // in micrograms gives the same estimate times 1000.
    const std::vector<int> ten{10, 10, 10, 10, 10};
    const std::vector<int> hits{1, 1, 1, 5, 10};
    const auto mg = sk_calculate(sk_input({0, 1, 2, 4, 8}, ten, hits)).estimate;
    const auto ug = sk_calculate(sk_input({0, 1000, 2000, 4000, 8000}, ten, hits)).estimate;
    ASSERT_TRUE(mg.endpoint && ug.endpoint && mg.lower && ug.lower) << mg.note << ug.note;
    // m = (4/9)(log 2 + log 4)/2 + (5/9)(log 4 + log 8)/2
    const double m = 4.0 / 9 * (std::log10(2.0) + std::log10(4.0)) / 2 + 5.0 / 9 * (std::log10(4.0) + std::log10(8.0)) / 2;
    EXPECT_NEAR(*mg.endpoint, std::pow(10.0, m), 1e-9);
    EXPECT_NEAR(*ug.endpoint / *mg.endpoint, 1000.0, 1e-6);
    EXPECT_NEAR(*ug.lower / *mg.lower, 1000.0, 1e-6);
    EXPECT_NEAR(*ug.upper / *mg.upper, 1000.0, 1e-6);
}

struct NoEstimateCase {
    const char* what;
    std::vector<double> doses;
    std::vector<int> exposed;
    std::vector<int> responding;
    const char* reason;
};

TEST_F(StepsTest, StepsThatCannotGiveAnEstimateSaySo)
{
    const std::vector<NoEstimateCase> cases = {
        {"no response at all", {0, 1, 2, 4}, {10, 10, 10, 10}, {0, 0, 0, 0}, "no dose reaches"},
        {"highest dose partial", {0, 1, 2, 4}, {10, 10, 10, 10}, {0, 0, 0, 6}, "no dose reaches"},
        {"lowest dose already partial", {0, 1, 2, 4}, {10, 10, 10, 10}, {0, 5, 10, 10}, "lowest dose"},
        {"control fully responding", {0, 1, 2}, {10, 10, 10}, {10, 10, 10}, "control group"},
        {"one treatment dose", {0, 4}, {10, 10}, {0, 10}, "at least two"},
        {"a group without organisms", {0, 1, 2, 4}, {10, 0, 10, 10}, {0, 0, 5, 10}, "no usable response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = sk_calculate(sk_input(c.doses, c.exposed, c.responding)).estimate;
        EXPECT_FALSE(e.endpoint.has_value());
        EXPECT_FALSE(e.lower.has_value());
        EXPECT_FALSE(e.upper.has_value());
        EXPECT_EQ(e.note.rfind(kSkEstimateNotCalculable, 0), 0u) << e.note;
        EXPECT_NE(e.note.find(c.reason), std::string::npos) << e.note;
    }
}

TEST_F(StepsTest, LimitsWithoutPositiveVarianceAreNotCalculable)
{
    // No partial response: the estimate exists, the variance sum is 0.
    const auto e = sk_calculate(sk_input({0, 1, 2, 4}, {10, 10, 10, 10}, {0, 0, 10, 10})).estimate;
    ASSERT_TRUE(e.endpoint);
    EXPECT_NEAR(*e.endpoint, std::pow(10.0, std::log10(2.0) / 2), 1e-12);
    EXPECT_FALSE(e.lower.has_value());
    EXPECT_FALSE(e.upper.has_value());
    EXPECT_EQ(e.note.rfind(kSkLimitsNotCalculable, 0), 0u) << e.note;

    // A negative sum (an adjusted proportion outside 0..1 in a hand-made
    // table) is no variance either.
    auto calc = sk_calculate(sk_input({0, 1, 2, 4}, {10, 10, 10, 10}, {0, 0, 5, 10}));
    calc.steps.set(2, "con_to_var", Cell(-0.5));
    const auto negative = sk_estimate(calc.steps);
    ASSERT_TRUE(negative.endpoint);
    EXPECT_FALSE(negative.lower || negative.upper);
    EXPECT_EQ(negative.note.rfind(kSkLimitsNotCalculable, 0), 0u) << negative.note;
}

// ================================================================ NOEC and LOEC

struct Verdict {
    Cell dose;
    bool significant;
};

Table post_hoc(const std::vector<Verdict>& rows)
{
    std::vector<std::vector<Cell>> cells;
    for (const auto& v : rows)
        cells.push_back({Cell("control"), v.dose, Cell(v.significant ? 0.01 : 0.4),
                         Cell(v.significant ? kSignificantDifference : kNoSignificantDifference)});
    return Table::from_rows({"Control", "Dose", "P-value", "Result"}, cells);
}

NoecDoseGroups groups(const std::vector<std::pair<Label, std::vector<double>>>& g) { return g; }

const NoecDoseGroups kControl124 = {{Label("control"), {1, 1, 1}},
                                    {Label("1"), {1, 1, 1}},
                                    {Label("2"), {1, 1, 1}},
                                    {Label("4"), {1, 1, 1}}};

struct NoecCase {
    const char* what;
    Table result;
    NoecDoseGroups data;
    std::string analysis_type;
    std::optional<std::string> context;
    bool violated;
    std::vector<std::string> doses;    // Dose texts in output order
    std::vector<std::string> results;  // "S" or "N" per output row
    std::string noec;
    std::string loec;
};

TEST_F(StepsTest, NoecLoecRules)
{
    const std::string count = "adverse effect (count)";
    const std::string quantal = "adverse effect (quantal)";
    const std::vector<NoecCase> cases = {
        {"continuous, significant dose below a non-significant one",
         post_hoc({{Cell("1"), false}, {Cell("2"), true}, {Cell("4"), false}}), kControl124, "ttest", std::nullopt,
         true, {"1", "2", "4"}, {"N", "S", "N"}, kNoecNotCalculable, kLoecNotCalculable},
        {"continuous, rising verdicts",
         post_hoc({{Cell("1"), false}, {Cell("2"), true}, {Cell("4"), true}}), kControl124, count, std::nullopt,
         false, {"1", "2", "4"}, {"N", "S", "S"}, "1", "2"},
        // Quantal data are not flagged, and the NOEC still lies below the LOEC.
        {"quantal, significant dose below a non-significant one",
         post_hoc({{Cell("1"), false}, {Cell("2"), true}, {Cell("4"), false}}), kControl124, quantal, std::nullopt,
         false, {"1", "2", "4"}, {"N", "S", "N"}, "1", "2"},
        {"quantal, lowest dose significant", post_hoc({{Cell("1"), true}, {Cell("2"), false}}),
         groups({{Label("control"), {0}}, {Label("1"), {1}}, {Label("2"), {0}}}), quantal, std::nullopt, false,
         {"1", "2"}, {"S", "N"}, "< 1", "1"},
        {"a tested dose missing from the result",
         post_hoc({{Cell("4"), true}, {Cell("2"), true}}), kControl124, count, std::nullopt, false,
         {"1", "2", "4"}, {"N", "S", "S"}, "1", "2"},
        {"the label 1 and the number 1.0 are one dose",
         post_hoc({{Cell(1.0), true}, {Cell(2.0), true}}),
         groups({{Label("Control"), {1}}, {Label("1"), {1}}, {Label("2"), {1}}}), count, std::nullopt, false,
         {"1.0", "2.0"}, {"S", "S"}, "< 1.0", "1.0"},
        {"algae hormesis: growth above the control is no effect",
         post_hoc({{Cell("1"), true}, {Cell("10"), true}}),
         groups({{Label("Control"), {0.8, 0.8}}, {Label("1"), {0.9, 0.9}}, {Label("10"), {0.3, 0.3}}}), "dunnett",
         "algae", false, {"1", "10"}, {"N", "S"}, "1", "10"},
        {"algae, growth equal to the control stays significant",
         post_hoc({{Cell("1"), true}, {Cell("10"), false}}),
         groups({{Label("Control"), {0.8, 0.8}}, {Label("1"), {0.8, 0.8}}, {Label("10"), {0.7, 0.9}}}), "dunnett",
         "algae", false, {"1", "10"}, {"S", "N"}, "< 1", "1"},
        {"no control label: the first group is baseline and a tested dose",
         post_hoc({{Cell("2"), false}, {Cell("4"), true}}),
         groups({{Label("1"), {1}}, {Label("2"), {1}}, {Label("4"), {1}}}), count, std::nullopt, false,
         {"1", "2", "4"}, {"N", "N", "S"}, "2", "4"},
        {"a text dose takes no part in the flag",
         post_hoc({{Cell("1"), false}, {Cell("2"), false}, {Cell("Positive"), true}}),
         groups({{Label("control"), {1}}, {Label("1"), {1}}, {Label("2"), {1}}, {Label("Positive"), {5}}}), count,
         std::nullopt, false, {"1", "2", "Positive"}, {"N", "N", "S"}, "2", "Not Observed"},
        {"a label that is no number is never the NOEC",
         post_hoc({{Cell("1"), true}, {Cell("2"), true}, {Cell("high"), false}}),
         groups({{Label("control"), {1}}, {Label("1"), {1}}, {Label("2"), {1}}, {Label("high"), {1}}}), count,
         std::nullopt, false, {"1", "2", "high"}, {"S", "S", "N"}, "< 1", "1"},
        {"nothing significant", post_hoc({{Cell("5"), false}, {Cell("1"), false}, {Cell("2"), false}}),
         groups({{Label("control"), {1}}}), count, std::nullopt, false, {"1", "2", "5"}, {"N", "N", "N"}, "5",
         "Not Observed"},
        {"no rows", post_hoc({}), groups({{Label("control"), {1}}}), count, std::nullopt, false, {}, {},
         kNoecNotCalculable, kLoecNotCalculable},
        {"no numeric treatment dose", post_hoc({{Cell("Positive"), false}}), groups({{Label("control"), {1}}}),
         count, std::nullopt, false, {"Positive"}, {"N"}, "Not Applicable", "Not Observed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Table before = c.result;
        const NOEC_LOEC_Result r = determine_noec_loec(c.result, c.data, c.analysis_type, c.context);
        EXPECT_TRUE(c.result == before);
        EXPECT_EQ(r.monotonicity_violated, c.violated);
        EXPECT_EQ(texts(r.table, "Dose"), c.doses);
        std::vector<std::string> verdicts;
        for (const auto& v : texts(r.table, "Result"))
            verdicts.push_back(v == kSignificantDifference ? "S" : v == kNoSignificantDifference ? "N" : v);
        EXPECT_EQ(verdicts, c.results);
        ASSERT_TRUE(r.table.has_column("Monotonicity_Violated"));
        for (std::size_t i = 0; i < r.table.row_count(); ++i)
            EXPECT_EQ(r.table.at(i, Label("Monotonicity_Violated")), Cell(c.violated));
        const NoecLoecValues v = decide_noec_loec(r);
        EXPECT_EQ(v.noec, c.noec);
        EXPECT_EQ(v.loec, c.loec);
    }
}

TEST_F(StepsTest, NoecAddedRowsAndFailures)
{
    const auto r = determine_noec_loec(post_hoc({{Cell("2"), true}}), kControl124, "adverse effect (count)");
    ASSERT_EQ(r.table.row_count(), 3u);
    EXPECT_EQ(r.table.at(0, Label("Dose")).display_text(), "1");
    EXPECT_EQ(r.table.at(0, Label("Control")).display_text(), "control");
    EXPECT_TRUE(r.table.at(0, Label("P-value")).is_missing());
    EXPECT_DOUBLE_EQ(*r.table.at(1, Label("P-value")).to_number(), 0.01);
    EXPECT_EQ(labels_of(r.table), (std::vector<std::string>{"Control", "Dose", "P-value", "Result", "Monotonicity_Violated"}));

    // A test that failed is neither verdict: it passes through and is no NOEC.
    Table failed = post_hoc({{Cell("1"), false}, {Cell("2"), false}});
    failed.set(1, "Result", Cell("Error in Calculation"));
    const auto f = determine_noec_loec(failed, groups({{Label("control"), {1}}, {Label("1"), {1}}, {Label("2"), {1}}}));
    EXPECT_EQ(f.table.at(1, Label("Result")).as_text(), "Error in Calculation");
    EXPECT_EQ(decide_noec_loec(f).noec, "1");

    Table all_failed = post_hoc({{Cell("1"), false}});
    all_failed.set(0, "Result", Cell("Test Failed"));
    const auto af = determine_noec_loec(all_failed, groups({{Label("control"), {1}}, {Label("1"), {1}}}));
    EXPECT_EQ(decide_noec_loec(af).noec, kNoecNotCalculable);

    // No post-hoc test ran (the omnibus test found no difference): the empty
    // result adds every tested dose.
    const auto none = determine_noec_loec(Table(), kControl124);
    EXPECT_EQ(texts(none.table, "Dose"), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(texts(none.table, "Control"), (std::vector<std::string>{"control", "control", "control"}));
    EXPECT_EQ(decide_noec_loec(none).noec, "4");
    EXPECT_EQ(decide_noec_loec(none).loec, "Not Observed");
    EXPECT_THROW(determine_noec_loec(Table::from_rows({"Dose"}, {{Cell("1")}}), kControl124), std::out_of_range);

    LogCapture log(stats_log());
    determine_noec_loec(post_hoc({{Cell("1"), true}}),
                        groups({{Label("Control"), {0.8}}, {Label("1"), {0.9}}}), "dunnett", "algae");
    EXPECT_TRUE(log.contains("Algae Hormesis Correction: Overriding Dose '1' to non-significant as growth > control."));
    determine_noec_loec(post_hoc({{Cell("1"), true}, {Cell("2"), false}}), kControl124);
    EXPECT_TRUE(log.contains("Monotonicity violated in Continuous Data. Flag activated."));
}

// The typed twin decides from the post-hoc test's verdicts, not from the
// texts its table prints.
TEST_F(StepsTest, NoecFromTypedVerdicts)
{
    const Statistics s;
    // One value against one: the Bonferroni table prints "No significant
    // difference" for a test that gave no p-value; typed, it is no verdict.
    const NumericDataGroup singles = {{Label("control"), {1}}, {Label("1"), {2}}};
    const ComparisonResult bs = s.ttest_bonferroni_result(singles);
    EXPECT_EQ(decide_noec_loec(determine_noec_loec(bs.table, singles)).noec, "1");
    const NOEC_LOEC_Result typed = determine_noec_loec(bs, singles);
    ASSERT_EQ(typed.verdicts.size(), typed.table.row_count());
    EXPECT_EQ(typed.verdicts[0], Significance::NotComputed);
    EXPECT_EQ(decide_noec_loec(typed).noec, kNoecNotCalculable);

    // A real post-hoc result: the typed and the table form agree.
    const NumericDataGroup data = {{Label("control"), {10, 11, 12, 10.5}},
                                   {Label("1"), {10.2, 11.1, 11.9, 10.6}},
                                   {Label("1e-05"), {10.1, 11.0, 12.1, 10.4}},
                                   {Label("10"), {20, 21, 22, 20.5}}};
    const ComparisonResult d = s.dunnett_result(data);
    const NoecLoecValues from_table = decide_noec_loec(determine_noec_loec(d.table, data));
    const NoecLoecValues from_typed = decide_noec_loec(determine_noec_loec(d, data));
    EXPECT_EQ(from_typed.noec, "1");
    EXPECT_EQ(from_typed.loec, "10");
    EXPECT_EQ(from_table.noec, from_typed.noec);
    EXPECT_EQ(from_table.loec, from_typed.loec);
    // The exponent-form dose sorts by its number, first after the control.
    EXPECT_EQ(determine_noec_loec(d, data).table.at(0, Label("Dose")).display_text(), "1e-05");

    // No post-hoc test because the omnibus test found no difference: every
    // dose is added as not significant. Because the omnibus test could not
    // run: nothing is added and nothing is decided.
    const ComparisonResult no_difference;
    EXPECT_EQ(decide_noec_loec(determine_noec_loec(no_difference, kControl124)).noec, "4");
    ComparisonResult not_run;
    not_run.problem = TestProblem::InsufficientData;
    const NOEC_LOEC_Result nr = determine_noec_loec(not_run, kControl124);
    EXPECT_EQ(nr.table.row_count(), 0u);
    EXPECT_EQ(decide_noec_loec(nr).noec, kNoecNotCalculable);
    EXPECT_EQ(decide_noec_loec(nr).loec, kLoecNotCalculable);
}

// ================================================================ algae

Table biomass(const std::vector<std::vector<Cell>>& rows, std::vector<Label> labels = {"Dose", "Replicate No.", "0-day", "3-day"})
{
    return Table::from_rows(std::move(labels), rows);
}

TEST_F(StepsTest, GrowthRateAndYieldUseTheFinalDayPresent)
{
    const Table three = biomass({{Cell("Control"), Cell(1), Cell(100.0), Cell(800.0)}});
    EXPECT_NEAR(algae_growth_rate(three)[0], std::log(8.0) / 3, 1e-15);
    EXPECT_DOUBLE_EQ(algae_yield(three)[0], 700.0);

    const std::vector<Label> both{"Dose", "Replicate No.", "0-day", "3-day", "4-day"};
    const Table four = biomass({{Cell("Control"), Cell(1), Cell(100.0), Cell(800.0), Cell(1600.0)}}, both);
    EXPECT_NEAR(algae_growth_rate(four)[0], std::log(16.0) / 4, 1e-15);
    EXPECT_DOUBLE_EQ(algae_yield(four)[0], 1500.0);

    // An empty 96-hour column (template left blank) counts as absent.
    const Table empty_four = biomass({{Cell("Control"), Cell(1), Cell(100.0), Cell(800.0), Cell()},
                                      {Cell("1"), Cell(1), Cell(100.0), Cell(400.0), Cell(" ")}},
                                     both);
    EXPECT_NEAR(algae_growth_rate(empty_four)[1], std::log(4.0) / 3, 1e-15);
    EXPECT_DOUBLE_EQ(algae_yield(empty_four)[0], 700.0);

    const Table zero = biomass({{Cell("1"), Cell(1), Cell(0.0), Cell(800.0)}, {Cell("1"), Cell(2), Cell(), Cell(1.0)}});
    EXPECT_EQ(algae_growth_rate(zero)[0], kInf);
    EXPECT_TRUE(std::isnan(algae_growth_rate(zero)[1]));

    EXPECT_THROW(algae_growth_rate(biomass({{Cell("1"), Cell(1), Cell(1.0)}}, {"Dose", "Replicate No.", "0-day"})),
                 std::out_of_range);
    EXPECT_THROW(algae_yield(biomass({{Cell("1"), Cell(1), Cell(1.0)}}, {"Dose", "Replicate No.", "3-day"})),
                 std::out_of_range);
    EXPECT_THROW(algae_yield(biomass({{Cell("1"), Cell(1), Cell(1.0), Cell()}},
                                     {"Dose", "Replicate No.", "0-day", "4-day"})),
                 std::out_of_range);
}

TEST_F(StepsTest, InhibitionTableAgainstTheControlMean)
{
    // Yields: controls 100 and 200 (mean 150), vehicle 150; dose 1 at 75 and
    // 270; dose "High" at 150 alone.
    const Table data = biomass({{Cell("Control"), Cell(1), Cell(10.0), Cell(110.0)},
                                {Cell("1"), Cell(1), Cell(10.0), Cell(85.0)},
                                {Cell("Control"), Cell(2), Cell(10.0), Cell(210.0)},
                                {Cell("1"), Cell(2), Cell(10.0), Cell(280.0)},
                                {Cell("Vehicle Control"), Cell(1), Cell(10.0), Cell(160.0)},
                                {Cell("High"), Cell(1), Cell(10.0), Cell(160.0)}});
    const Table t = cal_yield(data);
    EXPECT_EQ(labels_of(t), (std::vector<std::string>{"Dose", "Replicate No.", "Yield", "Inhibition (%)"}));
    EXPECT_EQ(texts(t, "Dose"), (std::vector<std::string>{"Control", "Control", "", "", "1", "1", "", "",
                                                          "Vehicle Control", "", "", "High", "", ""}));
    EXPECT_EQ(texts(t, "Replicate No."),
              (std::vector<std::string>{"1", "2", "Mean", "SD", "1", "2", "Mean", "SD", "1", "Mean", "SD", "1", "Mean", "SD"}));
    const std::vector<double> inhibition{0, 0, 0, 0, 50, -80, -15, 91.92388, 0, 0, kNaN, 0, 0, kNaN};
    for (std::size_t i = 0; i < inhibition.size(); ++i) {
        if (std::isnan(inhibition[i]))
            EXPECT_TRUE(std::isnan(real(t, i, "Inhibition (%)"))) << "row " << i;
        else
            EXPECT_NEAR(real(t, i, "Inhibition (%)"), inhibition[i], 1e-9) << "row " << i;
    }
    EXPECT_DOUBLE_EQ(real(t, 6, "Yield"), 172.5);
    EXPECT_DOUBLE_EQ(real(t, 7, "Yield"), 137.88582) << "sqrt(19012.5) rounded to 5 decimals";
    EXPECT_DOUBLE_EQ(real(t, 3, "Yield"), 70.71068);

    // Growth rates: control 1.5 per day on average, treated 0.75 and 1.8.
    const double e = std::exp(1.0);
    const Table g = cal_growth_inhibition(biomass({{Cell("control"), Cell(1), Cell(1.0), Cell(std::pow(e, 4.5))},
                                                   {Cell("2"), Cell(1), Cell(1.0), Cell(std::pow(e, 2.25))},
                                                   {Cell("2"), Cell(2), Cell(1.0), Cell(std::pow(e, 5.4))}}));
    EXPECT_EQ(g.column_label(2).text(), "Average Growth Rate");
    EXPECT_NEAR(real(g, 0, "Average Growth Rate"), 1.5, 1e-12);
    EXPECT_NEAR(real(g, 3, "Inhibition (%)"), 50, 1e-9);
    EXPECT_NEAR(real(g, 4, "Inhibition (%)"), -20, 1e-9);
}

TEST_F(StepsTest, InhibitionBaselineEdgeCases)
{
    {
        LogCapture log(stats_log());
        const Table t = cal_yield(biomass({{Cell("1"), Cell(1), Cell(0.0), Cell(100.0)},
                                           {Cell("1"), Cell(2), Cell(0.0), Cell(300.0)},
                                           {Cell("2"), Cell(1), Cell(0.0), Cell(100.0)}}));
        EXPECT_TRUE(log.contains(
            "Control group not identified for inhibition calculation. Using first group as baseline."));
        EXPECT_NEAR(real(t, 0, "Inhibition (%)"), 50, 1e-12) << "the baseline's own rows are not forced to 0";
        EXPECT_NEAR(real(t, 1, "Inhibition (%)"), -50, 1e-12);
        EXPECT_NEAR(real(t, 4, "Inhibition (%)"), 50, 1e-12);
    }
    const Table zero = cal_yield(biomass({{Cell("Control"), Cell(1), Cell(5.0), Cell(5.0)},
                                          {Cell("1"), Cell(1), Cell(5.0), Cell(4.0)}}));
    EXPECT_EQ(real(zero, 3, "Inhibition (%)"), 0.0);

    const Table no_values = cal_yield(biomass({{Cell("Control"), Cell(1), Cell(), Cell(5.0)},
                                               {Cell("1"), Cell(1), Cell(5.0), Cell(4.0)}}));
    EXPECT_EQ(real(no_values, 0, "Inhibition (%)"), 0.0);
    EXPECT_TRUE(std::isnan(real(no_values, 3, "Inhibition (%)")));

    // Further columns are kept and summarised; day columns are removed.
    const Table extra = cal_yield(biomass({{Cell("Control"), Cell(1), Cell(2.0), Cell(1.0), Cell(3.0), Cell(5.0)},
                                           {Cell("Control"), Cell(2), Cell(4.0), Cell(1.0), Cell(3.0), Cell(7.0)}},
                                          {"Dose", "Replicate No.", "pH", "0-day", "1-day", "3-day"}));
    EXPECT_EQ(labels_of(extra), (std::vector<std::string>{"Dose", "Replicate No.", "pH", "Yield", "Inhibition (%)"}));
    EXPECT_DOUBLE_EQ(real(extra, 2, "pH"), 3.0);
    EXPECT_THROW(cal_yield(Table::from_rows({"Replicate No.", "Dose", "0-day", "3-day"}, {})), std::invalid_argument);
}

TEST_F(StepsTest, AnalysisFrameFromTheDisplayTable)
{
    const Table display = cal_growth_inhibition(biomass({{Cell("10"), Cell(2), Cell(1.0), Cell(2.0)},
                                                         {Cell("10"), Cell(1), Cell(1.0), Cell(3.0)},
                                                         {Cell("High "), Cell(1), Cell(1.0), Cell(1.5)},
                                                         {Cell("Control"), Cell(1), Cell(1.0), Cell(8.0)},
                                                         {Cell("2"), Cell(1), Cell(1.0), Cell(6.0)}}));
    const auto frame = algae_make_analysis_dataframe(display, "Inhibition (%)");
    ASSERT_TRUE(frame);
    EXPECT_EQ(labels_of(*frame), (std::vector<std::string>{"Dose", "Replicate No.", "Inhibition (%)"}));
    EXPECT_EQ(texts(*frame, "Dose"), (std::vector<std::string>{"Control", "2", "10", "10", "High"}));
    EXPECT_EQ(texts(*frame, "Replicate No."), (std::vector<std::string>{"1", "1", "1", "2", "1"}));
    EXPECT_TRUE(frame->at(0, 1).is_integer());
    // Inhibition of dose 2: (ln 8 - ln 6) / ln 8 x 100 = 13.83458 (5 decimals).
    EXPECT_DOUBLE_EQ(real(*frame, 1, "Inhibition (%)"), 13.83458);

    const auto rates = algae_make_analysis_dataframe(display, "Average Growth Rate");
    ASSERT_TRUE(rates);
    EXPECT_EQ(labels_of(*rates), (std::vector<std::string>{"Dose", "Replicate No.", "Average Growth Rate"}));
    EXPECT_DOUBLE_EQ(real(*rates, 0, "Average Growth Rate"), 0.69315) << "ln 8 / 3";
    // A target that a column name contains takes that column under its own name.
    const auto partial = algae_make_analysis_dataframe(display, "inhibition");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->column_label(2).text(), "inhibition");
    EXPECT_DOUBLE_EQ(real(*partial, 1, "inhibition"), 13.83458);

    {
        LogCapture log(general_logger());
        EXPECT_FALSE(algae_make_analysis_dataframe(display, "Biomass"));
        EXPECT_TRUE(log.contains("Target column 'Biomass' not found."));
        EXPECT_FALSE(algae_make_analysis_dataframe(std::nullopt, "Yield"));
        EXPECT_FALSE(algae_make_analysis_dataframe(Table::from_rows({"Dose", "Yield"}, {{Cell("1"), Cell(1.0)}}), "Yield"));
        EXPECT_TRUE(log.contains("Error in algae_make_analysis_dataframe"));
    }

    // Without `Replicate No.` the column holding the Mean/SD rows is the
    // replicate column, never the dose column (whose "Control" contains an n).
    const Table other = Table::from_rows({"Dose", "Rep", "Yield"}, {{Cell("Control"), Cell(2), Cell(5.0)},
                                                                    {Cell("Control"), Cell(1), Cell(4.0)},
                                                                    {Cell(""), Cell("Mean"), Cell(4.5)},
                                                                    {Cell("1"), Cell("x"), Cell("bad")}});
    const auto o = algae_make_analysis_dataframe(other, "Yield");
    ASSERT_TRUE(o);
    EXPECT_EQ(texts(*o, "Dose"), (std::vector<std::string>{"Control", "Control", "1"}));
    EXPECT_EQ(texts(*o, "Replicate No."), (std::vector<std::string>{"1", "2", "0"}));
    EXPECT_TRUE(std::isnan(real(*o, 2, "Yield")));

    // A table indexed by its doses (no Dose column) takes them from the index.
    Table indexed = Table::from_rows({"Replicate No.", "Yield"}, {{Cell(1), Cell(3.0)}, {Cell(1), Cell(2.0)}});
    indexed.set_row_labels({Label("5"), Label("Control")});
    const auto i = algae_make_analysis_dataframe(indexed, "Yield");
    ASSERT_TRUE(i);
    EXPECT_EQ(texts(*i, "Dose"), (std::vector<std::string>{"Control", "5"}));
}

}  // namespace
