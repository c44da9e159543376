// The figures of the trend and frequency reports show the numbers the
// reports print: bars at the tested positions with the groups' means and
// SDs, the OLS line with its R squared (NC when the means are all equal),
// the row percentages of the frequency analysis in its dose order.
#include "trend/frequency_computations.h"
#include "trend/trend_graphs.h"

#include "tests/analysis_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace ostrivan;
using namespace ostrivan::trend;
using namespace ostrivan::testing;
using ::testing::ElementsAre;
using ::testing::Pointwise;
using ::testing::DoubleNear;

namespace {

const plot::Series& series(const plot::Figure& f, plot::Series::Kind kind)
{
    for (const auto& s : f.series)
        if (s.kind == kind) return s;
    throw std::logic_error("no such series");
}

std::vector<std::string> tick_labels(const plot::Figure& f)
{
    std::vector<std::string> out;
    for (const auto& t : f.x.ticks) out.push_back(t.label.toStdString());
    return out;
}

}  // namespace

TEST(TrendFigure, BarsAtThePositionsAndTheOlsLineOfTheMeans)
{
    // Doses 0, 1, 10, 100: the bars stand at 0 .. 3 whatever the dose values.
    const TrendAnalysis a = analyse_trend(continuous_table({{"Control", {10, 11, 12}},
                                                            {"1", {12, 13, 14}},
                                                            {"10", {14, 15, 16}},
                                                            {"100", {16, 17, 18}}}),
                                          DataKind::Continuous, "Weight");
    const plot::Figure pdf = trend_figure(a.line, "Weight", "mg/L", ReportForm::Pdf);
    const plot::Series& bars = series(pdf, plot::Series::Kind::Bars);
    EXPECT_THAT(bars.x, ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(bars.y, Pointwise(DoubleNear(1e-12), std::vector<double>{11, 13, 15, 17}));
    EXPECT_THAT(bars.error, Pointwise(DoubleNear(1e-12), std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(bars.label, "Mean");
    EXPECT_THAT(tick_labels(pdf), ElementsAre("Control", "1", "10", "100"));
    const plot::Series& line = series(pdf, plot::Series::Kind::Line);
    ASSERT_EQ(line.x.size(), 100u);
    EXPECT_DOUBLE_EQ(line.x.front(), 0.0);
    EXPECT_DOUBLE_EQ(line.x.back(), 3.0);
    EXPECT_NEAR(line.y.front(), 11.0, 1e-9);  // equal steps: the line passes through every mean
    EXPECT_NEAR(line.y.back(), 17.0, 1e-9);
    EXPECT_EQ(line.label.toStdString(), "OLS Trend (R\u00b2=1.000)");
    EXPECT_EQ(line.line_style, plot::LineStyle::Dashed);
    EXPECT_EQ(pdf.x.label, "Dose (mg/L)");
    EXPECT_EQ(pdf.y.label, "Weight");
    EXPECT_TRUE(pdf.y.grid);
    EXPECT_EQ(pdf.legend, plot::LegendPlace::UpperLeft);
    // Room above the highest error bar (18) for the legend.
    EXPECT_NEAR(*pdf.y.upper, 18.0 + 0.25 * 18.0, 1e-9);

    // The Word form: no axis label, no grid.
    const plot::Figure word = trend_figure(a.line, "Weight", "mg/L", ReportForm::Word);
    EXPECT_TRUE(word.x.label.isEmpty());
    EXPECT_FALSE(word.y.grid);
    EXPECT_EQ(word.legend, plot::LegendPlace::UpperLeft);
    EXPECT_EQ(trend_figure(a.line, "Weight", "", ReportForm::Pdf).x.label, "Dose");

    const auto png = figure_png(pdf);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
}

TEST(TrendFigure, EqualMeansHaveNoRSquaredAndAFlatLine)
{
    const TrendAnalysis a = analyse_trend(continuous_table({{"Control", {9, 10, 11}}, {"1", {10, 9, 11}}, {"2", {11, 10, 9}}}),
                                          DataKind::Count, "Eggs");
    const plot::Figure f = trend_figure(a.line, "Eggs", "mg/L", ReportForm::Pdf);
    const plot::Series& line = series(f, plot::Series::Kind::Line);
    EXPECT_EQ(line.label.toStdString(), "OLS Trend (R\u00b2=NC)");
    for (double y : line.y) EXPECT_NEAR(y, 10.0, 1e-9);
}

// A falling trend puts the legend at the upper right, away from the tallest
// bar on the left.
TEST(TrendFigure, AFallingTrendKeepsTheLegendOffTheTallBars)
{
    const TrendAnalysis a = analyse_trend(continuous_table({{"Control", {17, 18, 16}}, {"1", {14, 12, 13}}, {"2", {11, 10, 12}}}),
                                          DataKind::Continuous, "Weight");
    EXPECT_EQ(trend_figure(a.line, "Weight", "mg/L", ReportForm::Pdf).legend, plot::LegendPlace::UpperRight);
    EXPECT_EQ(trend_figure(a.line, "Weight", "mg/L", ReportForm::Word).legend, plot::LegendPlace::UpperRight);
}

TEST(TrendFigure, QuantalBarsArePercentages)
{
    const TrendAnalysis a = analyse_trend(quantal_table({{Cell("Control"), Cell(10), Cell(0)},
                                                         {Cell("Control"), Cell(10), Cell(2)},
                                                         {Cell("5"), Cell(10), Cell(3)},
                                                         {Cell("5"), Cell(10), Cell(5)},
                                                         {Cell("50"), Cell(10), Cell(9)},
                                                         {Cell("50"), Cell(10), Cell(7)}}),
                                          DataKind::Quantal, "Dead");
    const plot::Figure f = trend_figure(a.line, "Dead (%)", "mg/L", ReportForm::Pdf);
    const plot::Series& bars = series(f, plot::Series::Kind::Bars);
    EXPECT_THAT(bars.y, Pointwise(DoubleNear(1e-9), std::vector<double>{10, 40, 80}));
    EXPECT_NEAR(bars.error[0], std::sqrt(200.0), 1e-9);  // 0 % and 20 %: sample SD 14.14
    EXPECT_EQ(f.y.label, "Dead (%)");
}

TEST(FrequencyFigure, RowPercentagesInTheAnalysisDoseOrder)
{
    // Rows out of order, a row without exposed organisms (no percentage) and
    // two control labels, each its own bar.
    const FrequencyAnalysis a = analyse_frequency(quantal_table({{Cell("10"), Cell(20), Cell(10)},
                                                                 {Cell("Control"), Cell(20), Cell(1)},
                                                                 {Cell("2.5"), Cell(20), Cell(2)},
                                                                 {Cell("2.5"), Cell(0), Cell(0)},
                                                                 {Cell("Vehicle"), Cell(20), Cell(3)},
                                                                 {Cell("10"), Cell(20), Cell(14)}}),
                                                  "Dead");
    const plot::Figure f = frequency_figure(a.groups, "Dead", "mg/L");
    EXPECT_THAT(tick_labels(f), ElementsAre("Control", "Vehicle", "2.5", "10"));
    const plot::Series& bars = series(f, plot::Series::Kind::Bars);
    EXPECT_THAT(bars.y, Pointwise(DoubleNear(1e-9), std::vector<double>{5, 15, 10, 60}));
    EXPECT_NEAR(bars.error[3], std::sqrt(200.0), 1e-9);  // 50 % and 70 %
    EXPECT_EQ(f.y.label, "Dead (%)");
    EXPECT_EQ(f.x.label, "Dose (mg/L)");
    EXPECT_EQ(f.title, "Mean Response and Standard Deviation");
}
