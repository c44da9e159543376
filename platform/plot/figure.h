#pragma once
// Off-screen figures for reports, rendered into in-memory PNG images.
//
// A Figure is a plain description (series, axes, ticks, legend, texts);
// render_png draws it with QCustomPlot on an off-screen surface and returns
// the PNG bytes (RGB, no alpha channel, so PDF writers can embed it
// compactly). Sizes are given the way reports specify them: the figure in
// inches at a resolution in dots per inch, fonts, line widths and marker
// sizes in points (1/72 inch), as a typesetting figure does.
//
// The look is one house style for every graph: white background, light
// grey grid, dark grey axes, the default sans-serif font.
//
// Rendering needs a QApplication (QCustomPlot is a widget that is never
// shown). Asked for on another thread, a figure is set up on the GUI thread
// (platform/thread), which must be handling events meanwhile. Its pixels
// are painted in horizontal bands at once, each by a plot of its own, on
// threads of Qt's pool while the GUI thread waits (QImage painting is safe
// there; a plot is only read while it paints); the bands are cut out by the
// image's own clip, so every band holds the pixels one plot would draw.

#include "platform/plot/picture.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <future>
#include <optional>
#include <vector>

namespace ostrivan::plot {

enum class LineStyle { Solid, Dashed, DashDot, Dotted, None };
enum class Marker {
    None, Circle, Square, TriangleUp, Diamond, TriangleDown, Pentagon, Star, TriangleLeft, TriangleRight, Hexagon
};
// Below: under the plot area, outside it, in `legend_columns` columns.
enum class LegendPlace { None, Best, UpperLeft, UpperRight, LowerLeft, LowerRight, Below };

struct Series {
    enum class Kind { Line, Scatter, Bars, Band };
    Kind kind = Kind::Line;
    std::vector<double> x;
    std::vector<double> y;        // Band: lower limits
    std::vector<double> y_high;   // Band: upper limits
    std::vector<double> error;    // Bars: symmetric error bars (empty: none)
    QColor color = Qt::black;
    QColor edge_color = Qt::black;  // Bars
    double alpha = 1.0;             // 0..1, for fills and markers
    double line_width = 1.5;        // points
    LineStyle line_style = LineStyle::Solid;
    Marker marker = Marker::None;
    double marker_size = 6.0;       // points (diameter)
    double bar_width = 0.8;         // in x units
    double cap_size = 5.0;          // error-bar caps, points
    QString label;                  // legend entry; empty: not in the legend
    // Scatter markers: the outline colour and width (points); without a
    // colour the outline is the fill colour.
    std::optional<QColor> marker_edge;
    double marker_edge_width = 0.5;
};

struct Tick {
    double position = 0;
    QString label;
};

struct Axis {
    QString label;
    double label_size = 10.0;   // points
    double label_pad = 4.0;     // points between tick labels and axis label
    bool log = false;
    std::optional<double> lower, upper;  // range; missing ends are fitted to the data
    std::vector<Tick> ticks;             // empty: automatic ticks; labels that would overlap are thinned
    double tick_label_rotation = 0;      // degrees, counter-clockwise
    bool plain_log_labels = false;       // log axis: plain numbers instead of powers
    bool grid = true;
    bool minor_grid = false;
    bool reversed = false;               // high values on the left (x) or at the bottom (y)
};

enum class TextAnchor { Center, Bottom, Top };  // which part of the text sits at y
enum class TextAlign { Center, Left, Right };  // which side of the text sits at x

struct TextItem {
    double x = 0, y = 0;  // data coordinates
    QString text;
    QColor color = Qt::black;
    double size = 8.0;    // points
    // Centre puts the text's middle at y; Bottom puts the text just above y
    // (a label standing on an axis line), Top just below it.
    TextAnchor anchor = TextAnchor::Center;
    // Centre centres the text on x; Left starts it at x, Right ends it there.
    TextAlign align = TextAlign::Center;
    bool bold = false;
    // Moves the text from its anchor point, in points (right and up positive),
    // so that a label can stand beside a marker.
    double offset_x_pt = 0, offset_y_pt = 0;
    // The position in the plot area as fractions of its width and height
    // (0, 0 the lower left corner) instead of data coordinates, for a
    // statement about the whole plot.
    bool in_plot_area = false;
};

struct Figure {
    double width_in = 7.0;
    double height_in = 5.0;
    int dpi = 300;
    QString title;
    double title_size = 12.0;
    bool title_bold = false;
    Axis x;
    Axis y;
    std::vector<Series> series;  // drawn in order: later series lie on top
    std::vector<TextItem> texts;
    LegendPlace legend = LegendPlace::None;
    QString legend_title;
    LineStyle grid_style = LineStyle::Dashed;
    double grid_alpha = 0.5;
    double grid_width = 0.8;  // points
    double tick_label_size = 9.0;  // points
    double legend_size = 9.0;      // points
    int legend_columns = 2;        // LegendPlace::Below
};

// Which of the given tick labels print so that no two overlap: labels at
// `positions` along the axis (points, ascending), `widths` wide and
// `height` high (points), turned by `rotation_deg` (0: level and centred
// on the tick; otherwise ending at the tick). The first label always
// prints, the last one whenever it can; the others left to right while
// they keep clear of the label printed before them. Ticks whose label is
// left out keep their tick mark.
std::vector<bool> tick_labels_to_show(const std::vector<double>& positions, const std::vector<double>& widths,
                                      double height, double rotation_deg);

// PNG bytes of the figure at width_in x dpi by height_in x dpi pixels, or
// nothing when it cannot be drawn (an empty description, a log axis with
// no positive coordinate, no QApplication).
std::optional<QByteArray> render_png(const Figure& figure);

// The figure's pixels, PNG-encoded only when a writer asks for the bytes
// (the PDF writer embeds the pixels themselves, compressed while they were
// drawn: Picture::compressed_rows); nothing as render_png.
std::optional<Picture> render_picture(const Figure& figure);

// render_picture begun on the GUI thread while the caller goes on (a
// report's worker writes its tables meanwhile); get() waits for the picture
// and rethrows what drawing it threw. At once on the GUI thread.
std::shared_future<std::optional<Picture>> render_picture_later(const Figure& figure);

// The same figure as an image (for tests that inspect pixels).
std::optional<QImage> render_image(const Figure& figure);

// The figure drawn in `bands` horizontal bands at once, each by a plot of
// its own; render_image chooses the number by the figure's height and the
// machine. Every number of bands gives the same pixels.
std::optional<QImage> render_image_in_bands(const Figure& figure, int bands);

}  // namespace ostrivan::plot
