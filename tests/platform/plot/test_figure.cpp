#include "platform/plot/figure.h"

#include "platform/pdf/image_deflate.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <vector>

using namespace ostrivan::plot;

namespace {

int count_pixels(const QImage& img, const std::function<bool(QColor)>& pred)
{
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (pred(img.pixelColor(x, y)))
                ++n;
    return n;
}

bool reddish(QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
bool bluish_fill(QColor c) { return c.blue() > 200 && c.blue() - c.red() > 25 && c.blue() - c.green() > 25; }

Figure dose_response()
{
    Figure f;
    f.title = "Logistic Model (R² = 0.850)";
    f.x.log = true;
    f.x.label = "Dose (mg/L)";
    f.y.label = "Response";
    f.x.ticks = {{0.5, "Control"}, {1, "1"}, {2, "2"}, {4, "4"}};
    f.x.lower = 0.45;
    Series band;
    band.kind = Series::Kind::Band;
    band.x = {0.5, 1, 2, 4};
    band.y = {90, 70, 40, 10};
    band.y_high = {110, 90, 60, 30};
    band.color = QColor(0, 0, 255);
    band.alpha = 0.2;
    band.label = "95% Confidence Intervals";
    Series pts;
    pts.kind = Series::Kind::Scatter;
    pts.x = {0.5, 0.5, 1, 1, 2, 2, 4, 4};
    pts.y = {101, 99, 82, 78, 52, 48, 18, 22};
    pts.marker = Marker::Circle;
    pts.marker_size = 6.3;
    pts.alpha = 0.7;
    pts.label = "Observed";
    Series fit;
    fit.kind = Series::Kind::Line;
    fit.x = {0.5, 1, 2, 4};
    fit.y = {100, 80, 50, 20};
    fit.color = Qt::red;
    fit.line_width = 2;
    fit.label = "Fit";
    f.series = {band, pts, fit};
    f.legend = LegendPlace::Best;
    return f;
}

}  // namespace

TEST(Figure, RendersAtTheGivenSizeAsRgbPng)
{
    auto png = render_png(dose_response());
    ASSERT_TRUE(png.has_value());
    ASSERT_GT(png->size(), 1000);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(*png, "PNG"));
    EXPECT_EQ(back.width(), 2100);
    EXPECT_EQ(back.height(), 1500);
    EXPECT_FALSE(back.hasAlphaChannel());
    // PNG colour type 2 (RGB) in the IHDR chunk: byte 25 of the file.
    EXPECT_EQ(static_cast<unsigned char>(png->at(25)), 2);
}

TEST(Figure, DrawsLinesBandsAndBars)
{
    auto img = render_image(dose_response());
    ASSERT_TRUE(img.has_value());
    EXPECT_GT(count_pixels(*img, reddish), 200);     // the fitted line
    EXPECT_GT(count_pixels(*img, bluish_fill), 2000);  // the band

    Figure without_band = dose_response();
    without_band.series.erase(without_band.series.begin());
    auto img2 = render_image(without_band);
    ASSERT_TRUE(img2.has_value());
    EXPECT_LT(count_pixels(*img2, bluish_fill), 50);

    Figure bars;
    bars.title = "Mean Response and Standard Deviation";
    Series b;
    b.kind = Series::Kind::Bars;
    b.x = {0, 1, 2};
    b.y = {10, 20, std::nan("")};
    b.error = {1, 2, std::nan("")};
    b.color = QColor(128, 128, 128);
    bars.series = {b};
    bars.x.ticks = {{0, "Control"}, {1, "1"}, {2, "2"}};
    bars.x.tick_label_rotation = 45;
    bars.texts = {{2, 0.5, "No Data", Qt::red, 8}};
    auto img3 = render_image(bars);
    ASSERT_TRUE(img3.has_value());
    auto gray = [](QColor c) { return c.red() == 128 && c.green() == 128 && c.blue() == 128; };
    EXPECT_GT(count_pixels(*img3, gray), 20000);
    EXPECT_GT(count_pixels(*img3, reddish), 10);  // "No Data"
}

TEST(Figure, RefusesWhatCannotBeDrawn)
{
    Figure f = dose_response();
    f.x.lower = -1.0;  // a log axis cannot start below zero
    EXPECT_FALSE(render_png(f).has_value());
    Figure g;
    g.width_in = 0;
    EXPECT_FALSE(render_png(g).has_value());
}

namespace {

bool dark(QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }

}  // namespace

TEST(Figure, ErrorBarsRunUnbrokenFromTheBarTop)
{
    Figure f;
    Series b;
    b.kind = Series::Kind::Bars;
    b.x = {0};
    b.y = {5};
    b.error = {3};
    b.color = QColor(128, 128, 128);
    f.series = {b};
    f.x.lower = -1;
    f.x.upper = 1;
    f.y.lower = 0;
    f.y.upper = 10;
    auto img = render_image(f);
    ASSERT_TRUE(img.has_value());
    // The bar's middle column and its top row: the columns that are gray
    // over a long stretch (antialiased tick labels hold a few gray pixels).
    auto gray = [](QColor c) { return c.red() == 128 && c.green() == 128 && c.blue() == 128; };
    // The antialiased edges of the error bar are gray as well, so the top is
    // the median of the columns' first gray rows.
    int left = img->width(), right = -1;
    std::vector<int> firsts;
    for (int x = 0; x < img->width(); ++x) {
        int count = 0, first = -1;
        for (int y = 0; y < img->height(); ++y)
            if (gray(img->pixelColor(x, y))) {
                if (first < 0)
                    first = y;
                ++count;
            }
        if (count > 200) {
            left = std::min(left, x);
            right = std::max(right, x);
            firsts.push_back(first);
        }
    }
    ASSERT_FALSE(firsts.empty());
    std::nth_element(firsts.begin(), firsts.begin() + firsts.size() / 2, firsts.end());
    const int top = firsts[firsts.size() / 2];
    ASSERT_LT(left, right);
    const int mid = (left + right) / 2;
    // 3 units of error above the top are about 30 % of the plot height; the
    // stretch just above the bar's edge must be drawn too.
    for (int y = top - 60; y < top - 8; ++y)
        EXPECT_TRUE(dark(img->pixelColor(mid, y)) || dark(img->pixelColor(mid + 1, y)) ||
                    dark(img->pixelColor(mid - 1, y)))
            << "gap in the error bar " << top - y << " px above the bar";
}

TEST(Figure, LegendTitleIsDrawnInBlack)
{
    auto dark_pixels = [](const Figure& f) {
        auto img = render_image(f);
        EXPECT_TRUE(img.has_value());
        return img ? count_pixels(*img, dark) : 0;
    };
    Figure plain = dose_response();
    plain.legend = LegendPlace::UpperRight;
    Figure titled = plain;
    titled.legend_title = "WWWWWWWWWWWWWWWWWWWW";
    // The title's glyphs add dark pixels (a title hidden under the legend's
    // background would add only pale ones).
    EXPECT_GT(dark_pixels(titled) - dark_pixels(plain), 800);
}

TEST(Figure, TextAnchoredAtItsBottomStandsAboveThePoint)
{
    auto red_rows = [](TextAnchor anchor) {
        Figure f;
        Series s;
        s.kind = Series::Kind::Line;
        s.x = {0, 1};
        s.y = {0, 1};
        s.color = Qt::blue;
        f.series = {s};
        f.y.lower = 0;
        f.y.upper = 1;
        f.texts = {{0.5, 0.5, "No Data", Qt::red, 20, anchor}};
        auto img = render_image(f);
        EXPECT_TRUE(img.has_value());
        int lo = img->height(), hi = -1;
        for (int y = 0; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x)
                if (reddish(img->pixelColor(x, y))) {
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
        return std::pair(lo, hi);
    };
    auto centred = red_rows(TextAnchor::Center);
    auto standing = red_rows(TextAnchor::Bottom);
    ASSERT_LE(centred.first, centred.second);
    ASSERT_LE(standing.first, standing.second);
    // The centred text straddles y = 0.5; the standing one ends above where
    // the centred one is halfway.
    int middle = (centred.first + centred.second) / 2;
    EXPECT_LT(standing.second, middle + 5);
    EXPECT_LT(standing.first, centred.first - 10);
}

namespace {

// The columns holding red pixels: first and last (-1, -1 without any).
std::pair<int, int> red_columns(const QImage& img)
{
    int lo = -1, hi = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (reddish(img.pixelColor(x, y))) {
                if (lo < 0)
                    lo = x;
                hi = x;
                break;
            }
    return {lo, hi};
}

Figure log_axis_with_red_point(double x)
{
    Figure f;
    f.x.log = true;
    f.x.lower = 1;
    f.x.upper = 100;
    f.y.lower = 0;
    f.y.upper = 1;
    Series p;
    p.kind = Series::Kind::Scatter;
    p.x = {x};
    p.y = {0.5};
    p.marker = Marker::Square;
    p.marker_size = 12;
    p.color = Qt::red;
    f.series = {p};
    return f;
}

}  // namespace

TEST(Figure, ReversedAxisPutsHighValuesOnTheLeft)
{
    Figure f = log_axis_with_red_point(90);
    const auto plain = red_columns(*render_image(f));
    f.x.reversed = true;
    const auto reversed = red_columns(*render_image(f));
    const int width = static_cast<int>(f.width_in * f.dpi);
    ASSERT_GE(plain.first, 0);
    ASSERT_GE(reversed.first, 0);
    EXPECT_GT(plain.first, width * 3 / 4);
    EXPECT_LT(reversed.second, width / 4);
}

TEST(Figure, TextsStandBesideTheirPointOrInThePlotArea)
{
    // A label aligned left of x with an offset starts right of the point; one
    // aligned right ends left of it.
    auto text_columns = [](TextAlign align, double offset) {
        Figure f = log_axis_with_red_point(10);
        f.series.clear();
        TextItem t;
        t.x = 10;
        t.y = 0.5;
        t.text = "0.125";
        t.color = Qt::red;
        t.size = 14;
        t.align = align;
        t.offset_x_pt = offset;
        t.bold = true;
        f.texts = {t};
        return red_columns(*render_image(f));
    };
    Figure f = log_axis_with_red_point(10);
    const auto point = red_columns(*render_image(f));
    const auto left = text_columns(TextAlign::Left, 8);
    const auto right = text_columns(TextAlign::Right, -8);
    ASSERT_GE(left.first, 0);
    ASSERT_GE(right.first, 0);
    EXPECT_GT(left.first, point.second);
    EXPECT_LT(right.second, point.first);

    // A statement centred in the plot area of a figure without data.
    Figure empty;
    empty.x.log = true;
    TextItem note;
    note.x = 0.5;
    note.y = 0.5;
    note.in_plot_area = true;
    note.text = "No significant response (>50%) observed.";
    note.color = Qt::red;
    note.size = 12;
    empty.texts = {note};
    const auto img = render_image(empty);
    ASSERT_TRUE(img.has_value());
    const auto cols = red_columns(*img);
    ASSERT_GE(cols.first, 0);
    EXPECT_NEAR((cols.first + cols.second) / 2.0, img->width() / 2.0, img->width() * 0.06);
}

TEST(Figure, LegendBelowStandsUnderThePlotArea)
{
    auto red_in_bottom_rows = [](LegendPlace place) {
        Figure f = log_axis_with_red_point(10);
        f.series[0].label = "Red square";
        f.x.label = "Dose";
        f.legend = place;
        const auto img = render_image(f);
        EXPECT_TRUE(img.has_value());
        int n = 0;
        for (int y = img->height() * 9 / 10; y < img->height(); ++y)
            for (int x = 0; x < img->width(); ++x)
                n += reddish(img->pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(red_in_bottom_rows(LegendPlace::UpperRight), 0);
    EXPECT_GT(red_in_bottom_rows(LegendPlace::Below), 20);
}

TEST(Figure, BestLegendCornerSeesReversedAxes)
{
    // Points fill the visual upper left of a reversed axis (high x values):
    // the legend must not go there.
    auto red_in_upper_left = [](bool reversed) {
        Figure f;
        f.x.lower = 0;
        f.x.upper = 10;
        f.y.lower = 0;
        f.y.upper = 10;
        f.x.reversed = reversed;
        Series p;
        p.kind = Series::Kind::Scatter;
        for (int i = 0; i < 5; ++i) {
            p.x.push_back(reversed ? 9 - i * 0.3 : 1 + i * 0.3);
            p.y.push_back(9 - i * 0.3);
        }
        p.marker = Marker::Circle;
        p.color = Qt::blue;
        p.label = "WWWWWWWWWWWWWWWWWWWW";
        Series legend_only;
        legend_only.kind = Series::Kind::Line;
        legend_only.color = Qt::red;
        legend_only.line_width = 6;
        legend_only.label = "Red line";
        f.series = {p, legend_only};
        f.legend = LegendPlace::Best;
        const auto img = render_image(f);
        int n = 0;
        for (int y = 0; y < img->height() / 2; ++y)
            for (int x = 0; x < img->width() / 2; ++x)
                n += reddish(img->pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(red_in_upper_left(false), 0);
    EXPECT_EQ(red_in_upper_left(true), 0);
}

// Tick labels never overlap: level labels need their half widths between
// their ticks, turned ones the strip height across (or their length along)
// the strip; the first label always prints, the last one in place of its
// neighbour when both cannot.
TEST(Figure, TickLabelsThatWouldOverlapAreLeftOut)
{
    struct Case {
        const char* what;
        std::vector<double> positions, widths;
        double rotation;
        std::vector<bool> shown;
    };
    const double h = 9;  // label height, points
    const Case cases[] = {
        {"far apart", {0, 50, 100}, {20, 20, 20}, 0, {true, true, true}},
        {"every second fits", {0, 15, 30, 45, 60}, {20, 20, 20, 20, 20}, 0, {true, false, true, false, true}},
        {"the last replaces its neighbour", {0, 15, 30, 45}, {20, 20, 20, 20}, 0, {true, false, false, true}},
        {"close doses, level", {0, 2, 4, 6, 8, 100}, {30, 30, 30, 30, 30, 30}, 0,
         {true, false, false, false, false, true}},
        // At 45 degrees parallel strips clear at 9 pt * 1.3 / sin 45 = 16.5 pt.
        {"turned, clear across", {0, 17, 34}, {60, 60, 60}, 45, {true, true, true}},
        {"turned, too close", {0, 8, 17}, {60, 60, 60}, 45, {true, false, true}},
        {"one label", {5}, {20}, 0, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tick_labels_to_show(c.positions, c.widths, h, c.rotation), c.shown);
    }
    EXPECT_TRUE(tick_labels_to_show({}, {}, h, 0).empty());
}

// A figure whose doses lie close together still draws: the crowded labels
// are thinned, the ticks and the data stay.
TEST(Figure, CrowdedDoseTicksStillDraw)
{
    Figure f = dose_response();
    f.x.ticks.clear();
    for (double d : {1.0, 1.05, 1.1, 1.15, 1.2, 1.25, 2.0, 4.0})
        f.x.ticks.push_back({d, QString::number(d, 'f', 2)});
    f.x.tick_label_rotation = 45;
    const auto img = render_image(f);
    ASSERT_TRUE(img.has_value());
    EXPECT_GT(count_pixels(*img, reddish), 0);
}

// The x tick labels of a figure without an x-axis label: the widths (in
// pixels) of the runs of dark columns in the strip of its lowest dark rows,
// runs closer than a glyph gap joined (the pieces of one label).
std::vector<int> tick_label_widths(const QImage& img)
{
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    int bottom = img.height() - 1;
    auto row_has_ink = [&](int y) {
        for (int x = 0; x < img.width(); ++x)
            if (dark(x, y))
                return true;
        return false;
    };
    while (bottom > 0 && !row_has_ink(bottom))
        --bottom;
    const int top = std::max(0, bottom - 40);  // a 9-point label is 37.5 pixels high at 300 dpi
    std::vector<int> widths;
    int start = -1, last = -100;
    const int join = 8;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y)
            ink = dark(x, y);
        if (!ink)
            continue;
        if (x - last > join) {
            if (start >= 0)
                widths.push_back(last - start + 1);
            start = x;
        }
        last = x;
    }
    if (start >= 0)
        widths.push_back(last - start + 1);
    return widths;
}

// Crowded tick labels are thinned by their room in the figure as drawn:
// none of the labels left touches its neighbour (all of them would).
TEST(Figure, ThinnedTickLabelsKeepClearOfEachOther)
{
    Figure f;
    Series s;
    s.x = {0, 16};
    s.y = {0, 1};
    f.series = {s};
    f.x.lower = -0.5;
    f.x.upper = 16.5;
    f.x.ticks = {{0, "8.888"}, {16, "8.888"}};
    const auto apart = render_image(f);
    ASSERT_TRUE(apart.has_value());
    const std::vector<int> one = tick_label_widths(*apart);
    ASSERT_EQ(one.size(), 2u);
    // One apart the ticks are some 26 points apart, the labels about 29
    // points wide.
    f.x.ticks.clear();
    for (int k = 0; k <= 16; ++k)
        f.x.ticks.push_back({static_cast<double>(k), "8.888"});
    const auto crowded = render_image(f);
    ASSERT_TRUE(crowded.has_value());
    const std::vector<int> shown = tick_label_widths(*crowded);
    EXPECT_GE(shown.size(), 5u);
    EXPECT_LE(shown.size(), 12u);
    for (int w : shown)
        EXPECT_LE(w, one[0] + 4) << "labels run into each other";
}

// A value-axis label longer than the axis (a long column name) breaks onto
// further lines beside the axis instead of running off the image: the
// label strip at the left edge has ink, but none near the top and the
// bottom edges; an x-axis label longer than the plot is kept inside the
// image the same way.
TEST(Figure, AnAxisLabelLongerThanItsAxisWrapsInsideTheImage)
{
    auto dark = [](QColor c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };
    Figure f;
    f.y.label = "Body weight of surviving parental females at the end of the test in milligrams of dry weight per animal";
    f.x.label = "Nominal concentration of the test item in the test medium at the start of each renewal period in "
                "micrograms per litre of reconstituted water";
    Series bars;
    bars.kind = Series::Kind::Bars;
    bars.x = {0, 1, 2};
    bars.y = {0.5, 0.4, 0.3};
    f.series = {bars};
    const auto img = render_image(f);
    ASSERT_TRUE(img.has_value());
    int strip = 0, strip_ends = 0;
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width() * 4 / 100; ++x)
            if (dark(img->pixelColor(x, y))) {
                ++strip;
                if (y < img->height() * 3 / 100 || y > img->height() * 97 / 100)
                    ++strip_ends;
            }
    EXPECT_GT(strip, 100);
    EXPECT_EQ(strip_ends, 0);
    int bottom_edges = 0;
    for (int y = img->height() * 90 / 100; y < img->height(); ++y)
        for (int x : {0, 1, 2, img->width() - 3, img->width() - 2, img->width() - 1})
            bottom_edges += dark(img->pixelColor(x, y)) ? 1 : 0;
    EXPECT_EQ(bottom_edges, 0);
}

// A text tick label longer than its room (a long dose label under the first
// bar) is broken onto further lines and drawn inside the image; unbroken,
// it did not fit and was not drawn at all.
TEST(Figure, ALongTickLabelWrapsInsideTheImage)
{
    auto dark = [](QColor c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };
    Figure f;
    Series bars;
    bars.kind = Series::Kind::Bars;
    bars.x = {0, 1, 2, 3};
    bars.y = {0.5, 0.4, 0.3, 0.2};
    f.series = {bars};
    f.x.ticks = {{0, "Positive control (reference toxicant potassium dichromate at 1.2 mg/L)"},
                 {1, "1"},
                 {2, "2"},
                 {3, "4"}};
    const auto img = render_image(f);
    ASSERT_TRUE(img.has_value());
    // Below the plot (the bottom 6 % of the image) in the left third: the
    // long label under the first bar, whole lines of it; none at the edge.
    int left_edge = 0, label_ink = 0;
    for (int y = img->height() * 94 / 100; y < img->height(); ++y) {
        for (int x = 0; x < 3; ++x)
            left_edge += dark(img->pixelColor(x, y)) ? 1 : 0;
        for (int x = 0; x < img->width() / 3; ++x)
            label_ink += dark(img->pixelColor(x, y)) ? 1 : 0;
    }
    EXPECT_EQ(left_edge, 0);
    EXPECT_GT(label_ink, 200);  // the label is drawn (a label too wide was dropped)
}

namespace {

// A report's quantal figure: a shaded band, the fitted curve, observed
// points, dose ticks with turned labels, a dashed grid, the legend in the
// upper left corner.
Figure quantal_like()
{
    Figure f = dose_response();
    f.x.tick_label_rotation = 45;
    f.x.grid = false;
    f.y.lower = -5;
    f.y.upper = 115;
    f.grid_alpha = 0.6;
    f.legend = LegendPlace::UpperLeft;
    return f;
}

// Texts on and beside points, a legend with a title under the plot area,
// reversed axes: what other reports draw.
Figure annotated()
{
    Figure f = dose_response();
    f.x.reversed = true;
    f.legend = LegendPlace::Below;
    f.legend_title = "Groups";
    f.texts.push_back({.x = 2, .y = 50, .text = "EC50", .size = 9, .anchor = TextAnchor::Bottom, .bold = true});
    f.texts.push_back({.x = 0.05, .y = 0.95, .text = "n = 8", .align = TextAlign::Left, .in_plot_area = true});
    return f;
}

}  // namespace

TEST(Figure, BandsDrawnAtOnceGiveThePixelsOfOnePlot)
{
    // Each band is drawn by a plot of its own, moved up by whole rows: every
    // pixel must be the one the whole figure has there (text, turned tick
    // labels, translucent fills and dashes crossing the band edges). Also
    // at a size whose bands have unequal heights and at 100 dpi.
    Figure small = annotated();
    small.dpi = 100;
    small.height_in = 4.01;
    for (const Figure& f : {dose_response(), quantal_like(), annotated(), small}) {
        const auto whole = render_image_in_bands(f, 1);
        ASSERT_TRUE(whole.has_value());
        for (const int bands : {2, 3, 4, 7}) {
            const auto banded = render_image_in_bands(f, bands);
            ASSERT_TRUE(banded.has_value());
            EXPECT_TRUE(*banded == *whole) << bands << " bands of a figure " << whole->height() << " rows high";
        }
        // The rows compressed while they were drawn are those of the
        // picture's pixels.
        const auto picture = render_picture(f);
        ASSERT_TRUE(picture.has_value());
        EXPECT_TRUE(picture->pixels() == *whole);
        ASSERT_NE(picture->compressed_rows(), nullptr);
        EXPECT_TRUE(picture->compressed_rows()->stream() == ostrivan::pdf::deflate_rgb_rows(*whole));
    }
}

TEST(Figure, AFigureScaledToItsPixelSizeIsCompressedByTheWriter)
{
    // 3.3 in at 100 dpi: the points round to 238 (331 pixels drawn), the
    // image is scaled to 330 pixels afterwards; the PDF writer compresses
    // the scaled pixels itself.
    Figure f = dose_response();
    f.width_in = 3.3;
    f.dpi = 100;
    const auto picture = render_picture(f);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->pixels().width(), 330);
    EXPECT_EQ(picture->compressed_rows(), nullptr);
    EXPECT_TRUE(picture->pixels() == *render_image_in_bands(f, 1));
}
