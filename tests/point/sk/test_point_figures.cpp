// The point reports' dose-response figures as described before drawing:
// the control keeps its place left of the lowest dose, is drawn apart as
// "Control" and is never part of a line through the doses.
#include "point/figure_control.h"
#include "point/quantal_report_sections.h"
#include "point/sk_report_sections.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrivan;
using namespace ostrivan::point;

namespace {

const plot::Series* labelled(const plot::Figure& f, const QString& label)
{
    for (const auto& s : f.series)
        if (s.label == label)
            return &s;
    return nullptr;
}

// No line series holds the control's place.
void expect_no_line_through(const plot::Figure& f, double control_x)
{
    for (const auto& s : f.series)
        if (s.kind == plot::Series::Kind::Line)
            EXPECT_EQ(std::count(s.x.begin(), s.x.end(), control_x), 0) << s.label.toStdString();
}

}  // namespace

TEST(PointFigures, SpearmanKarberControlStandsApart)
{
    const std::vector<std::optional<double>> x = {0.1, 1.0, 2.0, 4.0};
    const plot::Figure f = sk_figure(x, {"Control", "1", "2", "4"}, {true, false, false, false},
                                     {0.05, 0.1, 0.5, 0.9}, {0.0, 0.05, 0.47, 0.89}, "mg/L");
    const plot::Series* control = labelled(f, kControlLegend);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->kind, plot::Series::Kind::Scatter);
    EXPECT_EQ(control->x, std::vector<double>{0.1});
    EXPECT_DOUBLE_EQ(control->y.front(), 5.0);
    expect_no_line_through(f, 0.1);
    const plot::Series* observed = labelled(f, "Observed Proportion");
    ASSERT_NE(observed, nullptr);
    EXPECT_EQ(observed->x, (std::vector<double>{1.0, 2.0, 4.0}));
    EXPECT_NE(control->marker, observed->marker);
    ASSERT_EQ(f.x.ticks.size(), 4u);
    EXPECT_EQ(f.x.ticks.front().label, "Control");
    EXPECT_DOUBLE_EQ(f.x.ticks.front().position, 0.1);
}

TEST(PointFigures, ObservedResponseControlStandsApart)
{
    ObservedFigure in;
    in.x = {0.1, 1.0, 2.0, 4.0};
    in.labels = {"Vehicle", "1", "2", "4"};
    in.percent = {5, 10, 50, 90};
    in.unit = "mg/L";
    in.estimate = 2.0;
    in.estimate_label = "LC50";
    for (const bool graphical : {false, true}) {
        in.graphical = graphical;
        const plot::Figure f = observed_figure(in);
        const plot::Series* control = labelled(f, kControlLegend);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->x, std::vector<double>{0.1});
        expect_no_line_through(f, 0.1);
        EXPECT_EQ(labelled(f, "Observed Response")->x, (std::vector<double>{1.0, 2.0, 4.0}));
    }
    // Without a control there is no control entry.
    in.labels = {"0.5", "1", "2", "4"};
    EXPECT_EQ(labelled(observed_figure(in), kControlLegend), nullptr);
}

TEST(PointFigures, QuantalControlHasItsOwnMarkAndLegend)
{
    QuantalFigure q;
    q.available = true;
    q.grid = {0.5, 1, 2, 4};
    q.curve = {0.01, 0.1, 0.5, 0.9};
    q.band_lower = {0, 0.05, 0.4, 0.8};
    q.band_upper = {0.02, 0.2, 0.6, 0.95};
    q.observed = {{1, 0.1}, {2, 0.5}, {4, 0.9}};
    q.control = {{0.5, 0.05}};
    q.ticks = {{0.5, "Control"}, {1, "1"}, {2, "2"}, {4, "4"}};
    const plot::Figure f = quantal_figure(q, QuantalLink::Probit);
    const plot::Series* control = labelled(f, kControlLegend);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->kind, plot::Series::Kind::Scatter);
    EXPECT_NE(control->marker, labelled(f, "Observed Data")->marker);
    EXPECT_EQ(labelled(f, "Observed Data")->x, (std::vector<double>{1, 2, 4}));
}

TEST(PointFigures, CaptionSaysWhatTheAxesShow)
{
    EXPECT_EQ(dose_response_caption("the observed response (%) for Mortality", false),
              "Dose-response curve: the observed response (%) for Mortality against the dose on a log scale.");
    EXPECT_EQ(dose_response_caption("the proportion responding (Mortality)", true, ", with the fitted probit curve"),
              "Dose-response curve: the proportion responding (Mortality) against the dose on a log scale, with the "
              "fitted probit curve; the control, which has no dose, is shown apart left of the lowest dose.");
}
