/*
 * Exercises dose-response, bar and growth charts at three depths: the calculations in the graph
 * namespace, the figure descriptions that Draw_Graph returns, and the PNG bytes it renders. Small
 * in-memory tables feed the helpers, the resulting series, ticks and titles are compared with
 * hand-worked or SciPy numbers, and a few images are decoded and searched for pixels of expected
 * colours. The logistic parameters, kCov, logistic_table and logistic_rows describe one data set,
 * so a change to one of them calls for new expected numbers in several tests. The tests pass
 * nothing to each other and can run in any order once the suite setup has redirected the log.
 */
#include "engine/app_graph_v1.h"

#include "platform/text/number_text.h"
#include "shell/app_utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Label;
using table::Table;

namespace {

// The module logger writes its file into a temporary folder, never the
// working tree.
class GraphTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, so the override is in place
    // before a test can log anything.
    static void SetUpTestSuite()
    {
        // Static storage keeps the folder until the process ends. A plain local would delete its
        // directory as soon as this function returned, while the override still pointed at it.
        static QTemporaryDir logs;
        set_log_folder_override(std::filesystem::path(logs.path().toStdString()));
    }
};

// Default-constructed, and used in the rows below wherever a replicate, mean or SD is absent. It
// differs from an empty string or a text cell, which the tests cover separately.
const Cell M;  // a missing cell

// A dose summary table: Dose, replicates "1".."3", Mean, SD.
Table summary(const std::vector<std::vector<Cell>>& rows)
{
    // Rows must hold six cells in this order. The replicates therefore sit at column indices 1 to
    // 3, which logistic_rows relies on.
    return Table::from_rows({"Dose", "1", "2", "3", "Mean", "SD"}, rows);
}

// Three replicates scattered +-2 around each mean.
Table summary_of_means(const std::vector<std::string>& doses, const std::vector<double>& means)
{
    std::vector<std::vector<Cell>> rows;
    // The loop runs over the doses and reads means at the same index, so means must be at least as
    // long. A mean of 20 gives the cells 18, 20 and 22, whose sample SD is sqrt((4 + 0 + 4) / 2) =
    // 2, matching the last column.
    for (std::size_t i = 0; i < doses.size(); ++i)
        rows.push_back({doses[i], means[i] - 2, means[i], means[i] + 2, means[i], 2.0});
    return summary(rows);
}

// Builds a result with a single record, without any fitting. R² is set independently of the
// parameters, so a test can move it across a threshold while the curve stays the same. An empty
// covariance yields a curve without a band.
ModelFitResults logistic_results(double r2, std::vector<double> covariance)
{
    ModelFitRecord rec;
    rec.r2 = r2;
    // These are a, b and c of a / (1 + exp(-b (x - c))). The negative b makes the curve fall, and
    // at x = 2 it is at half height, 50.
    rec.params = {100.0, -1.2, 2.0};
    rec.covariance = std::move(covariance);
    rec.num_params = 3;
    ModelFitResults res;
    res.results.push_back({"Logistic", rec});
    res.best_model = "Logistic";
    return res;
}

// A symmetric 3 x 3 matrix stored flat, with the variances 4, 0.04 and 0.09 at indices 0, 4 and 8.
// The expected band limits in the delta method test depend on these values.
const std::vector<double> kCov = {4.0, 0.1, 0.3, 0.1, 0.04, 0.01, 0.3, 0.01, 0.09};

// Twelve points on doses 0, 1, 2, 4 that follow the logistic curve above.
Table logistic_table()
{
    // The means 91.7, 77.0, 50.3 and 8.3 lie close to the curve's 91.68, 76.85, 50 and 8.32.
    return summary({{"Control", 93.0, 91.0, 91.0, 91.7, 1.2},
                    {"1", 78.0, 76.0, 77.0, 77.0, 1.0},
                    {"2", 52.0, 49.0, 50.0, 50.3, 1.5},
                    {"4", 9.0, 8.0, 8.0, 8.3, 0.6}});
}

// The same data as the rows the estimates are computed from.
std::vector<DoseGroupRow> logistic_rows()
{
    Table t = logistic_table();
    std::vector<DoseGroupRow> rows;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::string dose = t.at(r, 0).display_text();
        // The exact label "Control" becomes dose 0. Other labels go through std::stod, which
        // throws on text that is no number, so a new row in logistic_table needs a numeric dose.
        rows.push_back({dose, dose == "Control" ? 0.0 : std::stod(dose), t.at(r, "Mean").to_number(),
                        {t.at(r, 1).to_number(), t.at(r, 2).to_number(), t.at(r, 3).to_number()}});
    }
    return rows;
}

// Looks at every second pixel in both directions, about a quarter of the image: 1050 x 750 samples
// for a 2100 x 1500 figure. The limits in the tests are counts of these samples, so changing the
// step means changing the limits too.
int count_pixels(const QImage& img, const std::function<bool(QColor)>& pred)
{
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (pred(img.pixelColor(x, y)))
                ++n;
    return n;
}

// Accepts strong red only. A half-blended edge pixel such as (255, 128, 128) fails the green and
// blue limits, so soft line edges do not add to the count.
bool red(QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
// Blue must stand out from both other channels by more than 25. A pale tint such as (200, 200,
// 255) passes, while white and grey fail because their channels are equal.
bool blue_fill(QColor c) { return c.blue() > 200 && c.blue() - c.red() > 25 && c.blue() - c.green() > 25; }

// Decodes the PNG and checks it is a 2100 x 1500 RGB image (colour type 2,
// no alpha channel).
QImage checked_png(const QByteArray& png)
{
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and checksum 4.
    // Together they make the 33 bytes that the header checks read from.
    EXPECT_GE(png.size(), 33);
    EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    // The IHDR data starts at byte 16 with width and height of 4 bytes each, then the bit depth at
    // 24 and the colour type at 25.
    EXPECT_EQ(static_cast<unsigned char>(png[25]), 2u) << "colour type must be RGB";
    QImage img;
    // Decoding the whole image catches damaged pixel data, which the header checks above would let
    // through.
    EXPECT_TRUE(img.loadFromData(png, "PNG"));
    EXPECT_EQ(img.width(), 2100);
    EXPECT_EQ(img.height(), 1500);
    EXPECT_FALSE(img.hasAlphaChannel());
    return img;
}

// Set OSTRIVAN_GRAPH_DUMP to a folder to keep the rendered figures for a look.
void dump(const QByteArray& png, const std::string& name)
{
    // With the variable unset nothing is written, so ordinary runs leave no files behind. The
    // folder must already exist, since opening a stream does not create directories.
    const char* folder = std::getenv("OSTRIVAN_GRAPH_DUMP");
    if (!folder)
        return;
    // Binary mode matters on Windows, where text mode would turn each newline byte of the PNG into
    // two bytes.
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
    out.write(png.constData(), png.size());
}

// ---- position of the control on the log axis and ticks ----------------------------

TEST_F(GraphTest, LogZeroFollowsTheSpacingOfTheLowestDoses)
{
    struct Case {
        std::vector<double> doses;
        double expected;
    };
    // The expected position is the lowest positive dose divided by the ratio of the two lowest
    // distinct positive doses. For 0, 1, 2, 4 that is 1 / (2 / 1) = 0.5, and for -1, 0, 3, 30 it
    // is 3 / 10 = 0.3. The control thus keeps the same distance on a log axis as the next gap
    // between doses.
    const Case cases[] = {
        {{0, 1, 2, 4}, 0.5},        // ratio 2
        {{0, 10, 11}, 5.0},         // ratio 1.1 is not above 1.1: halve
        {{0, 5}, 0.5},              // one positive dose: ratio 10
        {{0, 0, 0}, 0.1},           // no positive dose
        {{}, 0.1},
        {{4, 0, 1, 1, 2, 2}, 0.5},  // unsorted with repeats
        {{0, 10, 12}, 10.0 / 1.2},  // ratio just above 1.1
        {{-1, 0, 3, 30}, 0.3},      // negative doses do not count
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(graph::log_zero(c.doses), c.expected) << ::testing::PrintToString(c.doses);
}

TEST_F(GraphTest, DoseTicksLabelTheControlAndRotateBeyondEightDoses)
{
    // The repeated 0 and 2 must collapse, leaving ticks for 0, 1, 2 and 4 in rising order. The
    // given label replaces the text of the zero tick, which is placed at 0.5 because a log axis
    // has no zero.
    auto axis = graph::dose_axis({0, 0, 1, 2, 4, 2}, 0.5, "Control");
    ASSERT_EQ(axis.ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(axis.ticks[0].position, 0.5);
    EXPECT_EQ(axis.ticks[0].label, "Control");
    EXPECT_EQ(axis.ticks[1].label, "1");
    EXPECT_EQ(axis.ticks[3].label, "4");
    // The axis starts at 0.9 x 0.5, a little left of the control, so its points are not cut by the
    // frame.
    EXPECT_DOUBLE_EQ(*axis.lower, 0.45);
    EXPECT_EQ(axis.rotation, 0.0);

    // Eight positive doses plus the zero make nine entries, which still have level labels. Adding
    // dose 9 brings the ticks to ten and turns the labels by 45 degrees, so this pair pins the
    // exact changeover.
    std::vector<double> eight = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(graph::dose_axis(eight, 0.5, "0").rotation, 0.0);
    std::vector<double> nine = eight;
    nine.push_back(9);
    auto rotated = graph::dose_axis(nine, 0.5, "0");
    EXPECT_EQ(rotated.rotation, 45.0);
    EXPECT_EQ(rotated.ticks.size(), 10u);

    // With nothing but controls there is a single tick and no lower limit, so callers must check
    // the optional before they read it.
    auto none = graph::dose_axis({0, 0}, 0.1, "vehicle");
    ASSERT_EQ(none.ticks.size(), 1u);
    EXPECT_DOUBLE_EQ(none.ticks[0].position, 0.1);
    EXPECT_EQ(none.ticks[0].label, "vehicle");
    EXPECT_FALSE(none.lower.has_value());

    EXPECT_EQ(graph::dose_text(10.0), "10");
    EXPECT_EQ(graph::dose_text(2.5), "2.5");
    EXPECT_EQ(graph::dose_text(0.001), "0.001");
}

// ---- points and control label -------------------------------------------------------

TEST_F(GraphTest, EveryControlLabelNamesTheTickAndSitsAtDoseZero)
{
    Table t = summary({{"vehicle", 99.0, 101.0, M, 100.0, 1.4},
                       {"Negative Control", 97.0, M, M, 97.0, M},
                       {"1.5", 80.0, "81", "n/a", 80.5, 0.7},
                       {"abc", 5.0, 5.0, 5.0, 5.0, 0.0},
                       {3.0, 50.0, 52.0, 54.0, 52.0, 2.0}});
    // Two rows count as controls here, and the label of the first one in table order names the
    // tick.
    EXPECT_EQ(graph::control_axis_label(t), "vehicle");

    auto p = graph::observed_points(t);
    // "vehicle" and "Negative Control" are controls: dose 0; "abc" is
    // skipped; "81" reads as a number, "n/a" does not.
    EXPECT_THAT(p.dose, ::testing::ElementsAre(0.0, 0.0, 0.0, 1.5, 1.5, 3.0, 3.0, 3.0));
    // Values run row by row and, inside a row, column by column, parallel to the doses. Missing
    // and unreadable cells leave no gap: the four rows used give 2, 1, 2 and 3 points, eight in
    // all.
    EXPECT_THAT(p.value, ::testing::ElementsAre(99.0, 101.0, 97.0, 80.0, 81.0, 50.0, 52.0, 54.0));
    // "Positive Control" is no control label and no dose: no point.
    EXPECT_TRUE(graph::observed_points(summary({{"Positive Control", 5.0, 5.0, 5.0, 5.0, 0.0}})).dose.empty());

    // A table without a control row falls back to the fixed word "Control". The next check shows
    // that a control is found below other rows and that its label keeps the leading space.
    EXPECT_EQ(graph::control_axis_label(summary({{"1", 1.0, 1.0, 1.0, 1.0, 0.0}})), "Control");
    EXPECT_EQ(graph::control_axis_label(summary({{"2", 1.0, M, M, 1.0, M}, {" Solvent Control", 1.0, M, M, 1.0, M}})),
              " Solvent Control");
}

TEST_F(GraphTest, ReplicateColumnsLeaveOutTheSummaryColumns)
{
    // Column "3" stands behind the summary columns on purpose: the result holds indices 1, 2 and
    // 6, so callers must not assume that replicates are adjacent.
    Table t = Table::from_rows({"Dose", "1", "2", "Mean", "SD", "Dose_Sort", "3"}, {{"0", 1.0, 2.0, 1.5, 0.7, 0, 3.0}});
    EXPECT_THAT(graph::replicate_columns(t), ::testing::ElementsAre(1u, 2u, 6u));
}

// ---- model curve or interpolation line ----------------------------------------------

TEST_F(GraphTest, BestR2ComesFromTheBestModelsRecord)
{
    auto res = logistic_results(0.85, kCov);
    EXPECT_DOUBLE_EQ(graph::best_r2(&res, std::string("Logistic")), 0.85);
    // The value -1 lies below the thresholds used in these tests, so an unknown model, a missing
    // name, a null result or a failed fit all lead to interpolation without a separate check.
    EXPECT_EQ(graph::best_r2(&res, std::string("Weibull")), -1.0);  // not in the results
    EXPECT_EQ(graph::best_r2(&res, std::nullopt), -1.0);
    EXPECT_EQ(graph::best_r2(nullptr, std::string("Logistic")), -1.0);
    ModelFitResults failed;
    ModelFitRecord rec;
    rec.failed = true;
    failed.results.push_back({"Logistic", rec});
    EXPECT_EQ(graph::best_r2(&failed, std::string("Logistic")), -1.0);
}

TEST_F(GraphTest, ThresholdDecidesBetweenModelCurveAndInterpolation)
{
    struct Case {
        std::optional<double> r2;  // none: no model results at all
        double threshold;
        bool model;
    };
    // The threshold is inclusive: 0.80 at 0.8 and 0.90 at 0.9 take the model, while 0.79 at 0.8
    // does not. The same 0.85 switches sides when the threshold moves from 0.8 to 0.9.
    const Case cases[] = {
        {0.85, 0.8, true},  {0.80, 0.8, true},  {0.79, 0.8, false}, {std::nullopt, 0.8, false},
        {0.85, 0.9, false}, {0.90, 0.9, true},  {0.95, 0.9, true},
    };
    Table t = logistic_table();
    for (const auto& c : cases) {
        auto res = logistic_results(c.r2.value_or(0), kCov);
        // A row without R² passes a null pointer, so the 0 put into res above is never used. The
        // model name is still given, which shows that a name alone does not bring up a curve.
        const ModelFitResults* results = c.r2 ? &res : nullptr;
        auto f = Draw_Graph::dose_response_figure(t, results, std::string("Logistic"), "mg/L", "Response",
                                                  c.threshold);
        ASSERT_TRUE(f.has_value());
        SCOPED_TRACE(::testing::PrintToString(c.r2) + " vs " + std::to_string(c.threshold));
        if (c.model)
            EXPECT_EQ(f->title.toStdString(), "Logistic Model (R² = " + text::format_fixed(*c.r2, 3) + ")");
        else
            EXPECT_EQ(f->title, "Linear Interpolation");
        // Band, points, the control apart, line in that order; the line
        // leaves out the control (dose 0), which no line joins to the doses.
        ASSERT_EQ(f->series.size(), 4u);
        EXPECT_EQ(f->series[0].kind, plot::Series::Kind::Band);
        EXPECT_EQ(f->series[0].label, "95% Confidence Intervals");
        EXPECT_EQ(f->series[1].label, "Observed");
        EXPECT_EQ(f->series[2].label, "Control");
        EXPECT_EQ(f->series[3].label, "Fit");
        EXPECT_EQ(f->series[3].color, QColor(255, 0, 0));
        // The interpolation line carries circles at its smoothed means, while a model curve must
        // not have them. Comparing two conditions checks both directions at once.
        EXPECT_EQ(f->series[3].marker == plot::Marker::Circle, !c.model);
        // The model curve has 201 points and loses the one at dose 0, leaving 200. The
        // interpolation line has four doses and loses the control, leaving 3.
        EXPECT_EQ(f->series[3].x.size(), c.model ? 200u : 3u);
        // The figure follows the same decision as the report's estimates.
        EXPECT_EQ(decide_endpoints(logistic_rows(), results ? *results : ModelFitResults{}, c.threshold, 20).uses_model,
                  c.model);
    }
}

TEST_F(GraphTest, DefaultThresholdIsTheAlgaePolicys)
{
    // The algae estimates (and so the plot's default) take the model from R2 0.9.
    EXPECT_EQ(Draw_Graph::default_r2_threshold, EndpointPolicy::algae().r2_threshold);
    // An R² of 0.85 would pass a threshold of 0.8 but not 0.9, so this half fails if the default
    // is lowered. The 0.95 below is the matching case on the model side.
    auto below = logistic_results(0.85, kCov);
    EXPECT_EQ(Draw_Graph::dose_response_figure(logistic_table(), &below, std::string("Logistic"), "", "Response",
                                               Draw_Graph::default_r2_threshold)
                  ->title,
              "Linear Interpolation");
    auto res = logistic_results(0.95, kCov);
    auto f = Draw_Graph::dose_response_figure(logistic_table(), &res, std::string("Logistic"), "", "Response",
                                              Draw_Graph::default_r2_threshold);
    EXPECT_EQ(f->title, "Logistic Model (R² = 0.950)");
    EXPECT_EQ(f->x.label, "Dose ()");
    EXPECT_EQ(f->x.label_pad, 15.0);
    EXPECT_TRUE(f->x.log);
    EXPECT_EQ(f->y.label, "Response");
    EXPECT_EQ(f->legend, plot::LegendPlace::Best);
    // Inches times dots per inch gives the pixel size, the same 2100 x 1500 that checked_png
    // demands of the rendered image.
    EXPECT_EQ(f->width_in * f->dpi, 2100);
    EXPECT_EQ(f->height_in * f->dpi, 1500);
}

TEST_F(GraphTest, ModelBandByTheDeltaMethod)
{
    // Expected values: analytic gradient of a / (1 + exp(-b (x - c))), band
    // f -+ t(0.975, 9) sqrt(g' C g), computed with numpy and
    // scipy.stats.t.ppf (scipy 1.10.1).
    auto curve = graph::model_curve("Logistic", {100.0, -1.2, 2.0}, kCov, {0, 0, 0, 1, 1, 1, 2, 2, 2, 4, 4, 4}, 12);
    // Index 0 is dose 0, and the other 200 points run from the lowest positive dose at index 1 to
    // the highest at index 200. That makes 199 steps, each multiplying the dose by 4 to the power
    // 1/199.
    ASSERT_EQ(curve.dose.size(), 201u);
    ASSERT_TRUE(curve.band.has_value());
    EXPECT_TRUE(curve.band_failure.empty());
    struct Row {
        std::size_t index;
        double dose, value, lower, upper;
    };
    // At dose 0 the curve is 100 / (1 + exp(-2.4)) = 91.68, and at dose 4 it is 100 / (1 +
    // exp(2.4)) = 8.32. The lower limit at dose 4 is negative, so the band must not be clipped at
    // zero.
    const Row rows[] = {
        {0, 0.0, 91.68273035060777, 81.65544947524417, 101.71001122597137},
        {1, 1.0, 76.85247834990176, 59.99235326837929, 93.71260343142423},
        {200, 4.0, 8.31726964939224, -1.8922696732047903, 18.52680897198927},
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(curve.dose[r.index], r.dose);
        EXPECT_NEAR(curve.value[r.index], r.value, 1e-12);
        // The limits get a wider tolerance than the curve because their gradient is taken by
        // finite differences, while the expected numbers come from the analytic one.
        EXPECT_NEAR(curve.band->lower[r.index], r.lower, 1e-5);
        EXPECT_NEAR(curve.band->upper[r.index], r.upper, 1e-5);
    }
    // Geometric spacing from the lowest to the highest positive dose.
    for (std::size_t i = 2; i < curve.dose.size(); ++i)
        EXPECT_NEAR(curve.dose[i] / curve.dose[i - 1], std::pow(4.0, 1.0 / 199), 1e-12);

    // Three points for three parameters: one degree of freedom, t = 12.7062047364 (scipy.stats.t.ppf(0.975, 1)).
    auto wide = graph::model_curve("Logistic", {100.0, -1.2, 2.0}, kCov, {0, 1, 4}, 3);
    // Dividing by t for 9 degrees of freedom gives the standard error at dose 0 with a minus sign,
    // about -4.43. Times 12.706 and added to 91.68, it puts the lower limit near 35.4.
    double half0 = (81.65544947524417 - 91.68273035060777) / 2.2621571627409915;
    EXPECT_NEAR(wide.band->lower[0], 91.68273035060777 + 12.706204736432095 * half0, 1e-4);
}

TEST_F(GraphTest, BandLeftOutOrFailedForUnusableCovariance)
{
    const std::vector<double> doses = {0, 1, 2, 4};
    // Two kinds of missing band must stay apart: an empty or non-finite covariance leaves it out
    // silently, while a matrix of the wrong size also fills band_failure.
    auto no_cov = graph::model_curve("Logistic", {100.0, -1.2, 2.0}, {}, doses, 12);
    EXPECT_FALSE(no_cov.band.has_value());
    EXPECT_TRUE(no_cov.band_failure.empty());

    auto inf_cov = kCov;
    // Index 4 is the middle of the diagonal, the variance of the second parameter. One infinite
    // entry is enough to drop the whole band.
    inf_cov[4] = std::numeric_limits<double>::infinity();
    auto not_finite = graph::model_curve("Logistic", {100.0, -1.2, 2.0}, inf_cov, doses, 12);
    EXPECT_FALSE(not_finite.band.has_value());
    EXPECT_TRUE(not_finite.band_failure.empty());

    auto wrong = graph::model_curve("Logistic", {100.0, -1.2, 2.0}, {1.0, 0.0, 0.0, 1.0}, doses, 12);
    EXPECT_FALSE(wrong.band.has_value());
    EXPECT_FALSE(wrong.band_failure.empty());
    EXPECT_EQ(wrong.value.size(), 201u);  // the curve is still drawn

    // A negative variance (covariance not positive semi-definite) counts as 0.
    auto neg = graph::model_curve("Linear", {10.0, 1.0}, {-1.0, 0.0, 0.0, -1.0}, doses, 12);
    // For a + b x the gradient is (1, x), so this covariance gives a variance of -(1 + x²), which
    // is -5 at dose 2. Held at 0 it makes the half-width exactly zero, which is why the limits can
    // be compared with the curve without a tolerance.
    ASSERT_TRUE(neg.band.has_value());
    EXPECT_EQ(neg.band->lower, neg.value);
    EXPECT_EQ(neg.band->upper, neg.value);

    // A record whose parameters do not match its model is refused.
    EXPECT_THROW(graph::model_curve("Probit", {1.0, 2.0}, {}, doses, 12), std::invalid_argument);
    // Two parameters for a three-parameter model throw here, whereas curve_value answers the same
    // mismatch with NaN. Code that calls curve_value directly has to test for that.
    EXPECT_THROW(graph::model_curve("Logistic", {1.0, 2.0}, {}, doses, 12), std::invalid_argument);

    // Without positive doses the curve runs from 1 to 10.
    auto flat = graph::model_curve("Linear", {10.0, 1.0}, {}, {0, 0}, 2);
    // Index 1 is the first point of the geometric part, as in the other curves.
    EXPECT_DOUBLE_EQ(flat.dose[1], 1.0);
    EXPECT_DOUBLE_EQ(flat.dose.back(), 10.0);
}

TEST_F(GraphTest, LoweredThirdParameterStaysAboveZero)
{
    // Only the third parameter varies (unit variance): the half-width is
    // t x |derivative|. With c = 1e-9 the lowered value is held at 1e-9,
    // while the divisor stays 2h.
    const std::vector<double> cov = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    const double t = 12.706204736432095;  // scipy.stats.t.ppf(0.975, 1), scipy 1.10.1
    for (const char* model : {"Weibull", "Log-Logistic", "Logistic", "Gompertz"}) {
        const std::vector<double> p = {10.0, 1.0, 1e-9};
        auto curve = graph::model_curve(model, p, cov, {0, 1, 4}, 4);
        ASSERT_TRUE(curve.band.has_value()) << model;
        // The square root of epsilon is about 1.49e-8, so h is about 1.49e-7, far more than c =
        // 1e-9. Subtracting it would make c negative, and this is what brings the lower bound into
        // play.
        const double h = std::max(1e-8, std::sqrt(std::numeric_limits<double>::epsilon()) * 10.0);
        const double x = curve.dose[1];
        // The same difference is rebuilt by hand: the raised value uses c + h, the lowered one
        // stays at c, and the divisor is 2h although the two points are only h apart.
        const double d = (graph::curve_value(model, x, {10.0, 1.0, 1e-9 + h}) -
                          graph::curve_value(model, x, {10.0, 1.0, 1e-9})) / (2 * h);
        // The tolerance has a relative part, since the derivative differs between the models, and
        // a small absolute part for the case where it is close to zero.
        EXPECT_NEAR(curve.band->upper[1] - curve.value[1], t * std::abs(d), 1e-9 + 1e-6 * t * std::abs(d)) << model;
    }
}

TEST_F(GraphTest, DrawnCurvesUseTheirOwnGuards)
{
    struct Case {
        const char* model;
        std::vector<double> params;
        double x;
        double expected;
    };
    const double e = std::exp(1.0);
    // Most inputs make the inner term 1 or 0, so the result can be checked by hand: Log-Logistic
    // at x = c = 4 gives 10 / (1 + 1) = 5. An exponent of 1000 would overflow a double, hence the
    // cap at 700. The hormesis row is 5 plus 0.5 x 2 x exp(-0.2), about 5.82.
    const Case cases[] = {
        {"Exponential", {100, 0.5}, 2.0, 100 / e},
        {"Exponential", {1, -1000}, 1.0, std::exp(700.0)},  // exponent clipped
        {"Gompertz", {10, 1, 2}, 2.0, 10 / e},
        {"Logistic", {10, 1, 2}, 2.0, 5.0},
        {"Log-Logistic", {10, 2, 4}, 4.0, 5.0},
        {"Log-Logistic", {10, 2, 4}, 0.0, 10 / (1 + 1e-9 * 1e-9 / 16)},  // dose raised to 1e-9
        {"Log-Logistic", {10, 1, 0}, 1e-9, 5.0},                        // c raised to 1e-9
        {"Weibull", {10, 1, 3}, 3.0, 10 / e},
        {"Weibull", {10, 1, 3}, 0.0, 10 * std::exp(-1e-9 / 3)},
        {"Linear", {1, 2}, 3.0, 7.0},
        {"Logistic with Hormesis", {0, 10, 1, 2, 0.5, 0.1}, 2.0, 5.0 + 0.5 * 2 * std::exp(-0.2)},
    };
    // The tolerance scales with the expected value because the results range from about 3.7 to
    // exp(700), where a fixed tolerance would be meaningless.
    for (const auto& c : cases)
        EXPECT_NEAR(graph::curve_value(c.model, c.x, c.params), c.expected, 1e-9 * std::abs(c.expected))
            << c.model << " at " << c.x;
    // An unknown model and a wrong number of parameters both give NaN rather than an exception.
    EXPECT_TRUE(std::isnan(graph::curve_value("Probit", 1.0, {1, 2})));
    EXPECT_TRUE(std::isnan(graph::curve_value("Logistic", 1.0, {1, 2})));
}

TEST_F(GraphTest, SmoothingPoolsRisingNeighbours)
{
    struct Case {
        std::vector<double> in, out;
    };
    // A value followed by a larger one is averaged with it: 80 and 90 both become 85. Falling
    // data, a single value and an empty list come back unchanged.
    const Case cases[] = {
        {{100, 80, 90, 50}, {100, 85, 85, 50}},
        {{100, 110, 60}, {105, 105, 60}},
        {{100, 80, 60, 40}, {100, 80, 60, 40}},
        {{}, {}},
        {{7}, {7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graph::pairwise_smoothing(c.in), c.out);

    // A rising stretch approaches its common level over many passes and ends non-increasing.
    auto s = graph::pairwise_smoothing({10, 20, 30, 40});
    for (std::size_t i = 1; i < s.size(); ++i)
        EXPECT_LE(s[i], s[i - 1] + 1e-9);
    EXPECT_NEAR(s.front(), 25.0, 1e-6);
    EXPECT_NEAR(s.back(), 25.0, 1e-6);
}

TEST_F(GraphTest, InterpolationLineThroughSmoothedMeans)
{
    struct Case {
        std::vector<std::string> doses;
        std::vector<double> means;
        std::vector<double> dose_out, line;
        bool inhibition;
    };
    // In inhibition mode the smoothing works the other way round and pools falls instead of rises:
    // 5, 20, 60, 40 keeps its rise and ends in 50, 50. In the last row 15, 10, 12 only the rise
    // from 10 to 12 is pooled, to 11.
    const Case cases[] = {
        {{"Control", "1", "2", "4"}, {5, 20, 60, 40}, {0, 1, 2, 4}, {5, 20, 50, 50}, true},
        {{"Control", "1", "2", "4"}, {100, 80, 90, 50}, {0, 1, 2, 4}, {100, 85, 85, 50}, false},
        // Table order does not matter; "control" in any case becomes 0.
        {{"4", "CONTROL", "2", "1"}, {50, 100, 90, 80}, {0, 1, 2, 4}, {100, 85, 85, 50}, false},
        // First mean below 20 but falling: no inhibition mode.
        {{"0", "1", "2"}, {15, 10, 12}, {0, 1, 2}, {15, 11, 11}, false},
    };
    for (const auto& c : cases) {
        auto line = graph::interpolation_line(summary_of_means(c.doses, c.means), 12);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->dose, c.dose_out);
        EXPECT_EQ(line->value, c.line);
        EXPECT_EQ(line->inhibition_mode, c.inhibition);
    }
}

TEST_F(GraphTest, InterpolationNeedsThreeNumericDoses)
{
    // "vehicle" is the control at dose 0, "abc" is no number, a dose
    // without a mean drops out: two doses are left.
    Table t = summary({{"vehicle", 99.0, 100.0, 101.0, 100.0, 1.0},
                       {"1", 80.0, 81.0, 82.0, 81.0, 1.0},
                       {"2", M, M, M, M, M},
                       {"abc", 40.0, 41.0, 42.0, 41.0, 1.0}});
    EXPECT_FALSE(graph::interpolation_line(t, 6).has_value());

    // Too few doses for a line still give a figure, with the points alone: no title, no band and
    // no fit. Code that indexes the series must therefore not count on four of them.
    auto f = Draw_Graph::dose_response_figure(t, nullptr, std::nullopt, "mg/L", "Response", 0.8);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->title.isEmpty());
    ASSERT_EQ(f->series.size(), 2u);
    EXPECT_EQ(f->series[0].label, "Observed");
    EXPECT_EQ(f->series[1].label, "Control");
    EXPECT_EQ(f->x.ticks.front().label, "vehicle");
}

TEST_F(GraphTest, InterpolationBandIsOnePointNineSixStandardErrors)
{
    // SD of the 11 replicate cells / sqrt(11): numpy.std(ddof=1) / sqrt(11)
    // (numpy 1.24) = 9.874752847623727.
    Table t = summary({{"Control", 98.0, 102.0, 100.0, 100.0, 2.0},
                       {"1", 85.0, 80.0, M, 82.5, 3.5},
                       {"2", 50.0, 55.0, 60.0, 55.0, 5.0},
                       {"4", 20.0, 25.0, 15.0, 20.0, 5.0}});
    // The count comes from the observed points, 3 + 2 + 3 + 3 = 11, because one replicate of dose
    // 1 is missing.
    auto line = graph::interpolation_line(t, graph::observed_points(t).dose.size());
    ASSERT_TRUE(line.has_value());
    // The SD is taken over the replicates of all doses together, not within a dose. One standard
    // error therefore serves the whole line, and the band reaches about 19.35 to either side at
    // every dose.
    EXPECT_NEAR(line->se, 9.874752847623727, 1e-12);
    for (std::size_t i = 0; i < line->value.size(); ++i) {
        EXPECT_NEAR(line->band.lower[i], line->value[i] - 1.96 * 9.874752847623727, 1e-9);
        EXPECT_NEAR(line->band.upper[i], line->value[i] + 1.96 * 9.874752847623727, 1e-9);
    }
    // At most one observed point: SE 0.
    EXPECT_EQ(graph::interpolation_line(t, 1)->se, 0.0);
}

TEST_F(GraphTest, MissingMeanColumnReachesTheCaller)
{
    Table t = Table::from_rows({"Dose", "1", "2"}, {{"0", 1.0, 2.0}, {"1", 1.0, 2.0}, {"2", 1.0, 2.0}});
    Draw_Graph g;
    // Here the exception leaves the plotting method, unlike the bar and growth plots, which turn
    // bad input into an empty result. Callers of this method need their own handler.
    EXPECT_THROW(g.plot_nonlinear_model(t, nullptr, std::nullopt), std::invalid_argument);
    // No table or no replicate column: nothing, quietly.
    EXPECT_FALSE(g.plot_nonlinear_model(std::nullopt, nullptr, std::nullopt).has_value());
    Table no_reps = Table::from_rows({"Dose", "Mean", "SD"}, {{"0", 1.0, 0.1}});
    EXPECT_FALSE(g.plot_nonlinear_model(no_reps, nullptr, std::nullopt).has_value());
}

TEST_F(GraphTest, ControlPointsSitAtLogZero)
{
    auto res = logistic_results(0.85, kCov);
    auto f = Draw_Graph::dose_response_figure(logistic_table(), &res, std::string("Logistic"), "mg/L", "Response", 0.8);
    ASSERT_TRUE(f.has_value());
    // The control's replicates sit at log zero as a series of their own,
    // marked apart; the doses' points, the band and the curve start at the
    // lowest dose: no line runs from the control to the doses.
    const auto& control = f->series[2];
    EXPECT_EQ(control.label, "Control");
    EXPECT_EQ(control.kind, plot::Series::Kind::Scatter);
    // The marker must differ from that of the doses, as the two series share one plot and the
    // control's position on the axis is a convention, not a measured dose.
    EXPECT_NE(control.marker, f->series[1].marker);
    EXPECT_THAT(control.x, ::testing::ElementsAre(0.5, 0.5, 0.5));
    EXPECT_THAT(f->series[1].x, ::testing::Each(::testing::Gt(0.5)));
    EXPECT_GT(f->series[3].x.front(), 0.5);
    EXPECT_GT(f->series[0].x.front(), 0.5);
    EXPECT_DOUBLE_EQ(*f->x.lower, 0.45);
    EXPECT_EQ(f->x.label, "Dose (mg/L)");
}

TEST_F(GraphTest, FittedModelsDrawOverNineDoses)
{
    // Replicates around a falling logistic curve over nine positive doses.
    std::vector<DoseGroupRow> rows;
    // Both containers take the same numbers in the loop: rows feed the fit and cells become the
    // drawn table. They must stay in step, or the curve would be drawn over other data than it was
    // fitted to.
    std::vector<std::vector<Cell>> cells;
    const double doses[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
    for (double d : doses) {
        std::vector<std::optional<double>> v;
        // At dose 16 this is 100 / (1 + 1) = 50, the middle of the response range.
        double mid = 100.0 / (1.0 + std::pow(d / 16.0, 1.5));
        // The offsets -2.5, 1.0 and 1.5 add up to zero, so each mean lies on the curve while the
        // replicates still scatter.
        std::vector<double> reps = {mid - 2.5, mid + 1.0, mid + 1.5};
        double mean = (reps[0] + reps[1] + reps[2]) / 3;
        std::string label = d == 0 ? "Control" : graph::dose_text(d);
        rows.push_back({label, d, mean, {reps[0], reps[1], reps[2]}});
        cells.push_back({label, reps[0], reps[1], reps[2], mean, 2.0});
    }
    // A real fit runs here instead of a prepared record. The test does not name the winner and
    // only demands an R² of at least 0.9, so the title is built from whichever model comes out
    // best.
    ModelFitResults fit = fit_and_compare_models(rows);
    ASSERT_TRUE(fit.best_model.has_value());
    Table t = summary(cells);
    const double r2 = graph::best_r2(&fit, fit.best_model);
    ASSERT_GE(r2, 0.9);

    auto f = Draw_Graph::dose_response_figure(t, &fit, fit.best_model, "mg/L", "Response", 0.9);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->title.toStdString(), *fit.best_model + " Model (R² = " + text::format_fixed(r2, 3) + ")");
    EXPECT_EQ(f->x.tick_label_rotation, 45.0);
    EXPECT_EQ(f->x.ticks.size(), 10u);
    EXPECT_DOUBLE_EQ(f->x.ticks[0].position, 0.5);  // lowest dose 1, ratio 2
    Draw_Graph g;
    auto png = g.plot_nonlinear_model(t, &fit, fit.best_model, "mg/L", "Response", 0.9);
    ASSERT_TRUE(png.has_value());
    dump(*png, "graph_nine_doses.png");
    QImage img = checked_png(*png);
    EXPECT_GT(count_pixels(img, red), 200);
}

// ---- bar chart -----------------------------------------------------------------------

TEST_F(GraphTest, BarGroupsInOrderOfFirstAppearance)
{
    Table t = Table::from_rows({"Dose", "Length"}, {{"Control", 10.0},
                                                    {"5", 4.0},
                                                    {"Control", 12.0},
                                                    {"1", M},
                                                    {"5", "6"},
                                                    {"5", ""},
                                                    {"Control", 14.0},
                                                    {"1", M}});
    // Control averages 10, 12 and 14 to 12 with an SD of 2. For dose 5 the text "6" counts as a
    // number and the empty cell is passed over, giving (4 + 6) / 2 = 5. Dose 1 has no values but
    // keeps its group, without a mean.
    auto g = graph::bar_groups(t, "Length");
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].dose, "Control");
    EXPECT_DOUBLE_EQ(*g[0].mean, 12.0);
    EXPECT_DOUBLE_EQ(*g[0].sd, 2.0);
    EXPECT_EQ(g[1].dose, "5");
    EXPECT_DOUBLE_EQ(*g[1].mean, 5.0);
    EXPECT_NEAR(*g[1].sd, std::sqrt(2.0), 1e-12);
    EXPECT_EQ(g[2].dose, "1");
    EXPECT_FALSE(g[2].mean.has_value());

    auto f = Draw_Graph::bar_chart_figure(t, "Length", "mg/L", "");
    EXPECT_EQ(f.title, "Mean Response and Standard Deviation");
    EXPECT_EQ(f.x.label, "Dose (mg/L)");
    EXPECT_EQ(f.y.label, "Length");
    EXPECT_EQ(f.x.tick_label_rotation, 45.0);
    ASSERT_EQ(f.series.size(), 1u);
    EXPECT_THAT(f.series[0].x, ::testing::ElementsAre(0.0, 1.0, 2.0));
    // The group without a mean still holds its place with a bar of height 0 and no error. The "No
    // Data" text at x = 2 tells it apart from a true mean of 0.
    EXPECT_THAT(f.series[0].y, ::testing::ElementsAre(12.0, 5.0, 0.0));
    EXPECT_EQ(f.series[0].error[2], 0.0);
    ASSERT_EQ(f.texts.size(), 1u);
    EXPECT_EQ(f.texts[0].text, "No Data");
    EXPECT_EQ(f.texts[0].color, QColor(255, 0, 0));
    EXPECT_EQ(f.texts[0].x, 2.0);
    EXPECT_DOUBLE_EQ(f.texts[0].y, 0.95 * *f.y.lower);
    EXPECT_EQ(f.texts[0].size, 8.0);
    EXPECT_EQ(f.texts[0].anchor, plot::TextAnchor::Bottom);
    // A given axis label wins, while an empty one falls back to the column name, as the "Length"
    // check above shows.
    EXPECT_EQ(Draw_Graph::bar_chart_figure(t, "Length", "µg/L", "Shoot length (cm)").y.label, "Shoot length (cm)");
    // An empty unit drops the brackets here, while the dose-response figure keeps them and shows
    // "Dose ()".
    EXPECT_EQ(Draw_Graph::bar_chart_figure(t, "Length", "", "").x.label, "Dose");
}

TEST_F(GraphTest, BarRangeStandsOnZero)
{
    using G = graph::BarGroup;
    struct Case {
        std::vector<G> groups;
        double lower, upper;
    };
    // The range covers zero, the means and their error bars, then gets a margin of 5 percent of
    // its span on the sides that do not end at zero. In the first row 10 + 2 = 12 becomes 12.6 and
    // the bottom stays at 0; in the second the span from -2 to 4 adds 0.3 at both ends.
    const Case cases[] = {
        {{G{"a", 10.0, 2.0}, G{"b", 4.0, 1.0}}, 0.0, 12.6},
        {{G{"a", 1.0, 3.0}, G{"b", 4.0, std::nullopt}}, -2.0 - 0.3, 4.0 + 0.3},  // error bar below zero
        {{G{"a", std::nullopt, std::nullopt}}, 0.0, 1.0},
        {{G{"a", -5.0, 0.0}}, -5.25, 0.0},
    };
    for (const auto& c : cases) {
        auto r = graph::bar_value_range(c.groups);
        EXPECT_NEAR(r.lower, c.lower, 1e-12);
        EXPECT_NEAR(r.upper, c.upper, 1e-12);
    }
}

TEST_F(GraphTest, BarChartFailsOnTextResponses)
{
    Table t = Table::from_rows({"Dose", "Length"}, {{"Control", 10.0}, {"5", "dead"}});
    EXPECT_THROW(graph::bar_groups(t, "Length"), std::invalid_argument);
    Draw_Graph g;
    // bar_groups throws on the text cell, but the public method answers with an empty optional. A
    // missing response column and a missing dose column end the same way.
    EXPECT_FALSE(g.multiple_hypothesis_endpoint_graph(t, "Length").has_value());
    EXPECT_FALSE(g.multiple_hypothesis_endpoint_graph(t, "Weight").has_value());  // no such column
    EXPECT_FALSE(g.multiple_hypothesis_endpoint_graph(Table::from_rows({"Length"}, {{1.0}}), "Length").has_value());
}

// ---- growth curves -------------------------------------------------------------------

Table growth_table(int groups)
{
    std::vector<std::vector<Cell>> rows;
    for (int g = 0; g < groups; ++g)
        for (int r = 1; r <= 2; ++r) {
            double start = 1e4;
            // Each group grows more slowly than the one before, from 0.05 for the control down to
            // 0.01 for the eleventh. The rate stays positive up to 13 groups.
            double rate = 0.05 - 0.004 * g;
            // Cells follow the shuffled header below: 48, 0, 24, then 72 hours. Replicate 2 is
            // twice replicate 1 except at time 0, where both equal the start value.
            rows.push_back({g == 0 ? std::string("Control") : std::to_string(g * 5), r,
                            start * std::exp(rate * 48) * r, start, start * std::exp(rate * 24) * r,
                            start * std::exp(rate * 72) * r});
        }
    // Time columns out of order; the plot sorts them by their hours.
    return Table::from_rows({"Dose", "Replicate No.", "48-hours", "0-hours", "24-hours", "72-hours"}, rows);
}

TEST_F(GraphTest, GrowthCurvesOverSortedTimeColumns)
{
    // Eleven groups are one more than the ten marker and line style pairs, so the last one shows
    // the wrap-around.
    Table t = growth_table(11);
    auto times = graph::time_columns(t);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0].name, "0-hours");
    EXPECT_EQ(times[3].name, "72-hours");

    auto groups = graph::growth_groups(t, times);
    ASSERT_EQ(groups.size(), 11u);
    EXPECT_EQ(groups[0].dose, "Control");
    EXPECT_DOUBLE_EQ(groups[0].mean[0], 1e4);
    // Index 1 is 24 hours after sorting, although that column is third among the time columns. The
    // factor 1.5 is the mean of the replicate factors 1 and 2, giving about 49,802.
    EXPECT_NEAR(groups[0].mean[1], 1e4 * std::exp(0.05 * 24) * 1.5, 1e-6);

    auto f = Draw_Graph::growth_curve_figure(t, "mg/L", "Biomass (cells/mL)");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->title, "Mean Biomass Growth Curve by Concentration");
    EXPECT_EQ(f->title_size, 10.0);
    EXPECT_EQ(f->x.label, "Time (hours)");
    EXPECT_EQ(f->x.label_size, 12.0);
    EXPECT_EQ(f->y.label, "Biomass (cells/mL)");
    EXPECT_TRUE(f->y.log);
    EXPECT_TRUE(f->y.plain_log_labels);
    EXPECT_TRUE(f->y.minor_grid);
    EXPECT_EQ(f->legend, plot::LegendPlace::UpperLeft);
    EXPECT_EQ(f->legend_title, "Dose (mg/L)");
    ASSERT_EQ(f->series.size(), 11u);
    EXPECT_THAT(f->series[0].x, ::testing::ElementsAre(0.0, 24.0, 48.0, 72.0));
    EXPECT_EQ(f->series[1].label, "5");
    EXPECT_EQ(f->series[3].marker, plot::Marker::Diamond);
    EXPECT_EQ(f->series[3].line_style, plot::LineStyle::Dotted);
    // The eleventh group reuses the first marker and line style.
    EXPECT_EQ(f->series[10].marker, f->series[0].marker);
    EXPECT_EQ(f->series[10].line_style, f->series[0].line_style);
    EXPECT_EQ(f->series[0].marker, plot::Marker::Circle);
    EXPECT_EQ(graph::growth_marker(9), plot::Marker::Hexagon);
    EXPECT_EQ(graph::growth_line_style(9), plot::LineStyle::Dashed);
}

TEST_F(GraphTest, GrowthCurveFailuresGiveNothing)
{
    Draw_Graph g;
    Table no_time = Table::from_rows({"Dose", "Replicate No.", "Biomass"}, {{"Control", 1, 10.0}});
    // A table without time columns gives no figure and no exception, so the plotting method has
    // nothing to render.
    EXPECT_FALSE(Draw_Graph::growth_curve_figure(no_time, "mg/L", "y").has_value());
    EXPECT_FALSE(g.plot_algae_growth_curve(no_time).has_value());

    Table text = Table::from_rows({"Dose", "0-days", "1-days"}, {{"Control", 10.0, "many"}});
    EXPECT_FALSE(g.plot_algae_growth_curve(text).has_value());

    Table bad_name = Table::from_rows({"Dose", "x-hours"}, {{"Control", 10.0}});
    // The column carries the hours suffix but no number before it, so it is refused rather than
    // skipped. The plotting method below turns that exception into an empty result.
    EXPECT_THROW(graph::time_columns(bad_name), std::invalid_argument);
    EXPECT_FALSE(g.plot_algae_growth_curve(bad_name).has_value());

    // The suffix of the columns decides the unit in the axis label. The replicate number column
    // may be absent, as it is here.
    Table days = Table::from_rows({"Dose", "2-days", "0-days"}, {{"Control", 40.0, 10.0}});
    auto f = Draw_Graph::growth_curve_figure(days, "mg/L", "y");
    EXPECT_EQ(f->x.label, "Time (days)");
}

// ---- rendered figures ----------------------------------------------------------------

TEST_F(GraphTest, RenderedDoseResponseShowsCurveAndBand)
{
    Draw_Graph g;
    auto fit = logistic_results(0.95, kCov);
    auto png = g.plot_nonlinear_model(logistic_table(), &fit, std::string("Logistic"), "mg/L");
    ASSERT_TRUE(png.has_value());
    dump(*png, "graph_model.png");
    QImage img = checked_png(*png);
    EXPECT_GT(count_pixels(img, red), 200);
    // The band covers an area and the fit is a thin line, hence the tenfold higher limit than for
    // red.
    EXPECT_GT(count_pixels(img, blue_fill), 2000);

    // A fit below the threshold: the interpolation line with its band.
    auto res = logistic_results(0.85, kCov);
    auto interp = g.plot_nonlinear_model(logistic_table(), &res, std::string("Logistic"), "mg/L", "Response", 0.9);
    ASSERT_TRUE(interp.has_value());
    dump(*interp, "graph_interpolation.png");
    QImage img2 = checked_png(*interp);
    EXPECT_GT(count_pixels(img2, red), 200);
    EXPECT_GT(count_pixels(img2, blue_fill), 2000);

    // Without a covariance there is no band.
    auto bare = logistic_results(0.95, {});
    auto no_band = g.plot_nonlinear_model(logistic_table(), &bare, std::string("Logistic"), "mg/L");
    ASSERT_TRUE(no_band.has_value());
    QImage img3 = checked_png(*no_band);
    EXPECT_GT(count_pixels(img3, red), 200);
    // Demanding exactly zero also means that points, ticks and text must not match blue_fill.
    // Recolouring the markers to a strong blue would break this check even without a band.
    EXPECT_EQ(count_pixels(img3, blue_fill), 0);
}

TEST_F(GraphTest, RenderedBarChartMarksGroupsWithoutData)
{
    Draw_Graph g;
    Table t = Table::from_rows({"Dose", "Length"}, {{"Control", 10.0},
                                                    {"Control", 12.0},
                                                    {"1", 9.0},
                                                    {"1", 11.0},
                                                    {"5", M},
                                                    {"10", 6.0},
                                                    {"10", 5.0}});
    // Dose 5 has a single missing cell, so its "No Data" text is the source of the red pixels
    // counted below.
    auto png = g.multiple_hypothesis_endpoint_graph(t, "Length");
    ASSERT_TRUE(png.has_value());
    dump(*png, "graph_bars.png");
    QImage img = checked_png(*png);
    EXPECT_GT(count_pixels(img, red), 10);
    // Matches neutral mid-greys from 101 to 159, the bar fill. White background and black text
    // fall outside that range.
    auto gray = [](QColor c) { return c.red() == c.green() && c.green() == c.blue() && c.red() > 100 && c.red() < 160; };
    EXPECT_GT(count_pixels(img, gray), 10000);

    Table full = t;
    // Row 4 is the dose 5 row and column 1 is Length. With a value there, no red may be left,
    // which shows that the red in the first image came from the missing group.
    full.set(4, 1, 7.0);
    QImage img2 = checked_png(*g.multiple_hypothesis_endpoint_graph(full, "Length"));
    EXPECT_EQ(count_pixels(img2, red), 0);
}

TEST_F(GraphTest, RenderedGrowthCurves)
{
    Draw_Graph g;
    auto png = g.plot_algae_growth_curve(growth_table(11));
    ASSERT_TRUE(png.has_value());
    dump(*png, "graph_growth.png");
    QImage img = checked_png(*png);
    // Counts near-black samples of any origin, including text and axes. It shows that the figure
    // was drawn, while the growth figure test above checks the individual curves.
    auto dark = [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
    EXPECT_GT(count_pixels(img, dark), 2000);
}

}  // namespace
