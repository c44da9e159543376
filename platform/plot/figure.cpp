#include "platform/plot/figure.h"

#include "platform/pdf/image_deflate.h"
#include "platform/thread/gui_thread.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegion>
#include <QThread>
#include <QThreadPool>
#include <QtMath>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace ostrivan::plot {

namespace {

// House style.
const QColor kGridColor(0xB0, 0xB0, 0xB0);
const QColor kAxisColor(0x33, 0x33, 0x33);
const QString kFontFamily = QStringLiteral("DejaVu Sans");

// Figures are drawn in up to this many bands at once, none under
// kMinBandRows rows high (a report's 300-dpi figure: 4 bands of 375 rows).
constexpr int kMaxFigureBands = 4;
constexpr int kMinBandRows = 128;

QFont font_of(double points, bool bold = false)
{
    QFont f(kFontFamily);
    // One logical unit of the off-screen surface is one point.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    f.setBold(bold);
    return f;
}

Qt::PenStyle pen_style(LineStyle s)
{
    switch (s) {
    case LineStyle::Solid: return Qt::SolidLine;
    case LineStyle::Dashed: return Qt::DashLine;
    case LineStyle::DashDot: return Qt::DashDotLine;
    case LineStyle::Dotted: return Qt::DotLine;
    case LineStyle::None: return Qt::NoPen;
    }
    return Qt::SolidLine;
}

QColor with_alpha(QColor c, double alpha)
{
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0) * c.alphaF());
    return c;
}

// Filled marker outlines centred at 0 for a marker of size 6 (QCustomPlot
// scales a custom path by size / 6).
QPainterPath marker_path(Marker m)
{
    QPainterPath p;
    auto polygon = [&](int corners, double start_deg, double radius = 3.0) {
        QPolygonF poly;
        for (int k = 0; k < corners; ++k) {
            double a = qDegreesToRadians(start_deg + 360.0 * k / corners);
            poly << QPointF(radius * std::cos(a), -radius * std::sin(a));
        }
        poly << poly.front();
        p.addPolygon(poly);
    };
    switch (m) {
    case Marker::Circle: p.addEllipse(QPointF(0, 0), 3.0, 3.0); break;
    case Marker::Square: p.addRect(-2.7, -2.7, 5.4, 5.4); break;
    case Marker::TriangleUp: polygon(3, 90); break;
    case Marker::TriangleDown: polygon(3, -90); break;
    case Marker::TriangleLeft: polygon(3, 180); break;
    case Marker::TriangleRight: polygon(3, 0); break;
    case Marker::Diamond: polygon(4, 90); break;
    case Marker::Pentagon: polygon(5, 90); break;
    case Marker::Hexagon: polygon(6, 90); break;
    case Marker::Star: {
        QPolygonF poly;
        for (int k = 0; k < 10; ++k) {
            double r = k % 2 ? 1.2 : 3.0;
            double a = qDegreesToRadians(90.0 + 36.0 * k);
            poly << QPointF(r * std::cos(a), -r * std::sin(a));
        }
        poly << poly.front();
        p.addPolygon(poly);
        break;
    }
    case Marker::None: break;
    }
    p.setFillRule(Qt::WindingFill);
    return p;
}

QCPScatterStyle scatter_style(const Series& s)
{
    if (s.marker == Marker::None)
        return QCPScatterStyle(QCPScatterStyle::ssNone);
    QColor c = with_alpha(s.color, s.alpha);
    const QPen edge = s.marker_edge ? QPen(with_alpha(*s.marker_edge, s.alpha), s.marker_edge_width)
                                    : QPen(c, s.marker_edge_width);
    return QCPScatterStyle(marker_path(s.marker), edge, QBrush(c), s.marker_size);
}

bool usable(double v, bool log)
{
    return std::isfinite(v) && (!log || v > 0);
}

struct Extent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool valid() const { return lo <= hi; }
};

// Data extent of every series along one direction.
Extent data_extent(const Figure& f, bool along_x, bool log)
{
    Extent e;
    for (const auto& s : f.series) {
        if (along_x) {
            double half = s.kind == Series::Kind::Bars ? s.bar_width / 2 : 0.0;
            for (double v : s.x)
                if (usable(v - half, log) && usable(v + half, log)) {
                    e.add(v - half);
                    e.add(v + half);
                }
        } else {
            for (std::size_t k = 0; k < s.y.size(); ++k) {
                double v = s.y[k];
                if (s.kind == Series::Kind::Bars) {
                    double err = k < s.error.size() && std::isfinite(s.error[k]) ? s.error[k] : 0.0;
                    if (usable(v + err, log))
                        e.add(v + err);
                    if (usable(v - err, log))
                        e.add(v - err);
                    if (!log)
                        e.add(0.0);  // bars stand on zero
                } else if (usable(v, log)) {
                    e.add(v);
                }
            }
            for (double v : s.y_high)
                if (usable(v, log))
                    e.add(v);
        }
    }
    if (along_x)
        for (const auto& t : f.x.ticks)
            if (usable(t.position, log))
                e.add(t.position);
    return e;
}

QCPRange axis_range(const Axis& axis, Extent e)
{
    const double margin = 0.05;
    double lo, hi;
    if (!e.valid()) {
        lo = axis.log ? 1.0 : 0.0;
        hi = axis.log ? 10.0 : 1.0;
    } else if (axis.log) {
        double llo = std::log10(e.lo), lhi = std::log10(e.hi);
        if (llo == lhi) {
            llo -= 0.5;
            lhi += 0.5;
        }
        double pad = (lhi - llo) * margin;
        lo = std::pow(10.0, llo - pad);
        hi = std::pow(10.0, lhi + pad);
    } else {
        lo = e.lo;
        hi = e.hi;
        if (lo == hi) {
            lo -= 0.5;
            hi += 0.5;
        }
        double pad = (hi - lo) * margin;
        lo -= pad;
        hi += pad;
    }
    if (axis.lower)
        lo = *axis.lower;
    if (axis.upper)
        hi = *axis.upper;
    return QCPRange(lo, hi);
}

// `text` broken at blanks into lines no wider than `width` points in
// `font`; a single word wider than that keeps a line of its own.
QString wrapped(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    if (text.isEmpty() || width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(joined) > width) {
            lines << line;
            line = word;
        } else {
            line = joined;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join('\n');
}

// The widest line of a text tick label (a long dose label) before it is
// broken, in points.
constexpr double kTickLabelRoom = 110.0;

void style_axis(QCPAxis* ax, const Axis& spec, const Figure& f)
{
    ax->setBasePen(QPen(kAxisColor, 0.8));
    ax->setTickPen(QPen(kAxisColor, 0.8));
    ax->setSubTickPen(QPen(kAxisColor, 0.5));
    ax->setTickLabelFont(font_of(f.tick_label_size));
    ax->setTickLabelColor(kAxisColor);
    ax->setLabelFont(font_of(spec.label_size));
    ax->setLabelColor(Qt::black);
    ax->setLabel(spec.label);
    ax->setLabelPadding(static_cast<int>(std::lround(spec.label_pad)));
    ax->setTickLengthIn(0);
    ax->setTickLengthOut(3);
    ax->setSubTickLengthIn(0);
    ax->setSubTickLengthOut(spec.log ? 2 : 0);
    ax->setSubTicks(spec.log);
    ax->setTickLabelRotation(-spec.tick_label_rotation);
    ax->setRangeReversed(spec.reversed);

    if (spec.log) {
        ax->setScaleType(QCPAxis::stLogarithmic);
        if (spec.ticks.empty()) {
            QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
            ax->setTicker(ticker);
            if (spec.plain_log_labels) {
                ax->setNumberFormat("g");
                ax->setNumberPrecision(6);
            } else {
                ax->setNumberFormat("eb");
                ax->setNumberPrecision(0);
            }
        }
    }
    if (!spec.ticks.empty()) {
        QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
        for (const auto& t : spec.ticks)
            ticker->addTick(t.position, wrapped(t.label, font_of(f.tick_label_size), kTickLabelRoom));
        ticker->setSubTickCount(0);
        ax->setTicker(ticker);
    }

    QCPGrid* grid = ax->grid();
    grid->setVisible(spec.grid);
    grid->setPen(QPen(with_alpha(kGridColor, f.grid_alpha), f.grid_width, pen_style(f.grid_style)));
    grid->setZeroLinePen(Qt::NoPen);
    grid->setSubGridVisible(spec.minor_grid);
    grid->setSubGridPen(QPen(with_alpha(kGridColor, f.grid_alpha * 0.7), f.grid_width * 0.6, pen_style(f.grid_style)));
}

LegendPlace best_corner(const Figure& f, const QCPRange& xr, const QCPRange& yr)
{
    // The corner whose quarter of the plot holds the fewest data points.
    int counts[4] = {0, 0, 0, 0};  // UL, UR, LL, LR
    auto frac = [](double v, const QCPRange& r, bool log) {
        if (log)
            return (std::log10(v) - std::log10(r.lower)) / (std::log10(r.upper) - std::log10(r.lower));
        return (v - r.lower) / (r.upper - r.lower);
    };
    for (const auto& s : f.series) {
        auto count_point = [&](double x, double y) {
            if (!usable(x, f.x.log) || !usable(y, f.y.log))
                return;
            double fx = frac(x, xr, f.x.log), fy = frac(y, yr, f.y.log);
            // Where the point appears: a reversed axis mirrors it.
            if (f.x.reversed)
                fx = 1.0 - fx;
            if (f.y.reversed)
                fy = 1.0 - fy;
            bool right = fx >= 0.5, upper = fy >= 0.5;
            counts[(upper ? 0 : 2) + (right ? 1 : 0)]++;
        };
        for (std::size_t k = 0; k < s.x.size(); ++k) {
            if (k < s.y.size())
                count_point(s.x[k], s.y[k]);
            if (k < s.y_high.size())
                count_point(s.x[k], s.y_high[k]);
        }
    }
    const LegendPlace order[4] = {LegendPlace::UpperRight, LegendPlace::UpperLeft, LegendPlace::LowerLeft, LegendPlace::LowerRight};
    const int index[4] = {1, 0, 2, 3};
    LegendPlace best = order[0];
    int best_count = std::numeric_limits<int>::max();
    for (int k = 0; k < 4; ++k)
        if (counts[index[k]] < best_count) {
            best_count = counts[index[k]];
            best = order[k];
        }
    return best;
}

Qt::Alignment legend_alignment(LegendPlace p)
{
    switch (p) {
    case LegendPlace::UpperLeft: return Qt::AlignTop | Qt::AlignLeft;
    case LegendPlace::LowerLeft: return Qt::AlignBottom | Qt::AlignLeft;
    case LegendPlace::LowerRight: return Qt::AlignBottom | Qt::AlignRight;
    default: return Qt::AlignTop | Qt::AlignRight;
    }
}

QVector<double> finite_pairs(const std::vector<double>& xs, const std::vector<double>& ys, QVector<double>& out_y,
                             bool xlog, bool ylog)
{
    QVector<double> out_x;
    for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) {
        if (usable(xs[k], xlog) && usable(ys[k], ylog)) {
            out_x.push_back(xs[k]);
            out_y.push_back(ys[k]);
        }
    }
    return out_x;
}

// The plot of a figure: QCustomPlot laid out and drawn at the figure's
// size, straight into an image.
class FigurePlot : public QCustomPlot {
public:
    // Lays the plot out (margins, axis rectangle, ticks) at its size, as
    // drawing it does, without drawing it. (The widget is never shown, so
    // its size reaches the plot only here.)
    void lay_out()
    {
        setViewport(rect());
        updateLayout();
    }

    // Draws the plot over the rows [first_row, end_row) of `image` (its
    // own background is not drawn), one point `scale` pixels wide, as
    // QCustomPlot draws into a pixmap; no other row is touched.
    void draw_into(QImage& image, double scale, int first_row, int end_row)
    {
        // The rows are cut out by the device's own clip, which the plot's
        // clips narrow but never widen, rather than by moving the plot: the
        // transform, and so every pixel, is the whole figure's.
        if (first_row != 0 || end_row != image.height())
            image.paintEngine()->setSystemClip(QRegion(0, first_row, image.width(), end_row - first_row));
        QCPPainter painter(&image);
        if (!qFuzzyCompare(scale, 1.0)) {
            // Above one pixel per point pens scale with the figure.
            if (scale > 1.0)
                painter.setMode(QCPPainter::pmNonCosmetic);
            painter.scale(scale, scale);
        }
        toPainter(&painter, width(), height());
    }
};

// An axis label longer than its axis (a long column name on the value
// axis) is broken at blanks onto further lines, so that it is not cut at
// the edge of the image.
void wrap_axis_label(QCPAxis* ax, double room)
{
    ax->setLabel(wrapped(ax->label(), ax->labelFont(), room));
}

// Leaves out the x tick labels that would overlap once the plot is laid
// out (the tick marks stay).
void thin_x_tick_labels(FigurePlot& plot, const Figure& f)
{
    if (f.x.ticks.size() < 2)
        return;
    plot.lay_out();
    std::vector<const Tick*> ticks;
    for (const auto& t : f.x.ticks)
        if (usable(t.position, f.x.log))
            ticks.push_back(&t);
    std::sort(ticks.begin(), ticks.end(), [&](const Tick* a, const Tick* b) {
        return plot.xAxis->coordToPixel(a->position) < plot.xAxis->coordToPixel(b->position);
    });
    // The labels as the axis prints them (long ones broken onto lines):
    // the widest line and the height of the tallest label.
    const QFont font = font_of(f.tick_label_size);
    const QFontMetricsF metrics(font);
    std::vector<double> positions, widths;
    std::vector<QString> labels;
    double height = metrics.height();
    for (const Tick* t : ticks) {
        labels.push_back(wrapped(t->label, font, kTickLabelRoom));
        const QStringList lines = labels.back().split('\n');
        double w = 0;
        for (const QString& line : lines)
            w = std::max(w, metrics.horizontalAdvance(line));
        positions.push_back(plot.xAxis->coordToPixel(t->position));
        widths.push_back(w);
        height = std::max(height, metrics.lineSpacing() * static_cast<double>(lines.size()));
    }
    const std::vector<bool> show = tick_labels_to_show(positions, widths, height, f.x.tick_label_rotation);
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (std::size_t k = 0; k < ticks.size(); ++k)
        ticker->addTick(ticks[k]->position, show[k] ? labels[k] : QString());
    ticker->setSubTickCount(0);
    plot.xAxis->setTicker(ticker);
}

}  // namespace

std::vector<bool> tick_labels_to_show(const std::vector<double>& positions, const std::vector<double>& widths,
                                      double height, double rotation_deg)
{
    const std::size_t n = std::min(positions.size(), widths.size());
    std::vector<bool> show(n, false);
    if (n == 0)
        return show;
    const double gap = 0.3 * height;
    const double angle = qDegreesToRadians(std::fabs(rotation_deg));
    // Whether the labels i and j (j to the right of i) keep clear of each other.
    auto clear = [&](std::size_t i, std::size_t j) {
        const double dx = std::fabs(positions[j] - positions[i]);
        if (angle < 1e-6)
            return dx >= (widths[i] + widths[j]) / 2.0 + gap;
        // Turned labels end at their ticks: parallel strips `height` thick,
        // clear when they lie beside each other or one ends before the
        // other begins along them.
        return dx * std::sin(angle) >= height + gap || dx * std::cos(angle) >= widths[j] + gap;
    };
    show[0] = true;
    std::size_t last = 0;
    for (std::size_t k = 1; k < n; ++k)
        if (clear(last, k)) {
            show[k] = true;
            last = k;
        }
    // The last label prints in place of the one before it when both cannot.
    if (n > 1 && !show[n - 1] && last != 0) {
        show[last] = false;
        std::size_t before = 0;
        for (std::size_t k = last; k-- > 0;)
            if (show[k]) {
                before = k;
                break;
            }
        if (clear(before, n - 1))
            show[n - 1] = true;
        else
            show[last] = true;
    }
    return show;
}

namespace {

// Sets `plot` up to draw the figure at its size in points; false when it
// cannot be drawn (a log axis without a positive coordinate).
bool set_up(FigurePlot& plot, const Figure& f)
{
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    const int width_pt = static_cast<int>(std::lround(f.width_in * 72.0));
    const int height_pt = static_cast<int>(std::lround(f.height_in * 72.0));
    plot.resize(width_pt, height_pt);
    // The image is filled white before the plot is drawn over it; neither
    // the plot nor its plot area fill it again.
    plot.setBackground(Qt::NoBrush);
    plot.setNoAntialiasingOnDrag(false);
    plot.setAntialiasedElements(QCP::aeAll);

    style_axis(plot.xAxis, f.x, f);
    style_axis(plot.yAxis, f.y, f);
    plot.xAxis2->setVisible(true);
    plot.yAxis2->setVisible(true);
    plot.xAxis2->setTicks(false);
    plot.yAxis2->setTicks(false);
    plot.xAxis2->setTickLabels(false);
    plot.yAxis2->setTickLabels(false);
    plot.xAxis2->setBasePen(QPen(kAxisColor, 0.8));
    plot.yAxis2->setBasePen(QPen(kAxisColor, 0.8));

    if (!f.title.isEmpty()) {
        plot.plotLayout()->insertRow(0);
        auto* title = new QCPTextElement(&plot, f.title, font_of(f.title_size, f.title_bold));
        plot.plotLayout()->addElement(0, 0, title);
    }

    for (const auto& s : f.series) {
        switch (s.kind) {
        case Series::Kind::Bars: {
            auto* bars = new QCPBars(plot.xAxis, plot.yAxis);
            QVector<double> ys;
            QVector<double> xs;
            for (std::size_t k = 0; k < s.x.size() && k < s.y.size(); ++k) {
                xs.push_back(s.x[k]);
                ys.push_back(std::isfinite(s.y[k]) ? s.y[k] : 0.0);
            }
            bars->setData(xs, ys, true);
            bars->setWidth(s.bar_width);
            bars->setBrush(with_alpha(s.color, s.alpha));
            bars->setPen(QPen(s.edge_color, s.line_width));
            bars->setName(s.label);
            if (s.label.isEmpty())
                bars->removeFromLegend();
            if (!s.error.empty()) {
                auto* err = new QCPErrorBars(plot.xAxis, plot.yAxis);
                err->removeFromLegend();
                err->setDataPlottable(bars);
                QVector<double> e;
                for (std::size_t k = 0; k < s.x.size(); ++k)
                    e.push_back(k < s.error.size() && std::isfinite(s.error[k]) ? s.error[k] : 0.0);
                err->setData(e);
                err->setWhiskerWidth(2 * s.cap_size);
                err->setSymbolGap(0);  // the bar top needs no gap in the bar
                err->setPen(QPen(Qt::black, 1.0));
            }
            break;
        }
        case Series::Kind::Band: {
            QVector<double> lo, hi, xs;
            for (std::size_t k = 0; k < s.x.size() && k < s.y.size() && k < s.y_high.size(); ++k) {
                if (usable(s.x[k], f.x.log) && usable(s.y[k], f.y.log) && usable(s.y_high[k], f.y.log)) {
                    xs.push_back(s.x[k]);
                    lo.push_back(s.y[k]);
                    hi.push_back(s.y_high[k]);
                }
            }
            if (xs.isEmpty())
                break;
            auto* lower = plot.addGraph();
            lower->setData(xs, lo);
            lower->setPen(Qt::NoPen);
            lower->removeFromLegend();
            auto* upper = plot.addGraph();
            upper->setData(xs, hi);
            upper->setPen(Qt::NoPen);
            upper->setBrush(with_alpha(s.color, s.alpha));
            upper->setChannelFillGraph(lower);
            upper->setName(s.label);
            if (s.label.isEmpty())
                upper->removeFromLegend();
            break;
        }
        case Series::Kind::Line:
        case Series::Kind::Scatter: {
            QVector<double> ys;
            QVector<double> xs = finite_pairs(s.x, s.y, ys, f.x.log, f.y.log);
            auto* g = plot.addGraph();
            g->setData(xs, ys);
            if (s.kind == Series::Kind::Scatter) {
                g->setLineStyle(QCPGraph::lsNone);
                g->setPen(QPen(with_alpha(s.color, s.alpha)));
            } else {
                g->setLineStyle(s.line_style == LineStyle::None ? QCPGraph::lsNone : QCPGraph::lsLine);
                QPen pen(with_alpha(s.color, s.kind == Series::Kind::Line ? 1.0 : s.alpha), s.line_width,
                         pen_style(s.line_style));
                pen.setCapStyle(Qt::FlatCap);
                g->setPen(pen);
            }
            g->setScatterStyle(scatter_style(s));
            g->setName(s.label);
            if (s.label.isEmpty())
                g->removeFromLegend();
            break;
        }
        }
    }

    QCPRange xr = axis_range(f.x, data_extent(f, true, f.x.log));
    QCPRange yr = axis_range(f.y, data_extent(f, false, f.y.log));
    if (f.x.log && (xr.lower <= 0 || xr.upper <= 0))
        return false;
    if (f.y.log && (yr.lower <= 0 || yr.upper <= 0))
        return false;
    plot.xAxis->setRange(xr);
    plot.yAxis->setRange(yr);
    plot.xAxis2->setScaleType(plot.xAxis->scaleType());
    plot.yAxis2->setScaleType(plot.yAxis->scaleType());
    plot.xAxis2->setRange(xr);
    plot.yAxis2->setRange(yr);
    plot.xAxis2->setRangeReversed(f.x.reversed);
    plot.yAxis2->setRangeReversed(f.y.reversed);

    for (const auto& t : f.texts) {
        auto* item = new QCPItemText(&plot);
        // The anchor point: data coordinates, or fractions of the plot area.
        QCPItemPosition* at = item->position;
        if (t.offset_x_pt != 0 || t.offset_y_pt != 0) {
            // An invisible tracer holds the anchor point; the text sits at a
            // fixed distance in points from it.
            auto* anchor = new QCPItemTracer(&plot);
            anchor->setStyle(QCPItemTracer::tsNone);
            anchor->setPen(Qt::NoPen);
            at = anchor->position;
            item->position->setParentAnchor(anchor->position);
            item->position->setType(QCPItemPosition::ptAbsolute);
            item->position->setCoords(t.offset_x_pt, -t.offset_y_pt);
        }
        if (t.in_plot_area) {
            at->setType(QCPItemPosition::ptAxisRectRatio);
            at->setCoords(t.x, 1.0 - t.y);
        } else {
            at->setType(QCPItemPosition::ptPlotCoords);
            at->setCoords(t.x, t.y);
        }
        item->setText(t.text);
        item->setColor(t.color);
        item->setFont(font_of(t.size, t.bold));
        const Qt::Alignment horizontal = t.align == TextAlign::Left    ? Qt::AlignLeft
                                         : t.align == TextAlign::Right ? Qt::AlignRight
                                                                       : Qt::AlignHCenter;
        const Qt::Alignment vertical = t.anchor == TextAnchor::Bottom ? Qt::AlignBottom
                                       : t.anchor == TextAnchor::Top  ? Qt::AlignTop
                                                                      : Qt::AlignVCenter;
        item->setPositionAlignment(horizontal | vertical);
        item->setClipToAxisRect(false);
    }

    bool any_entry = plot.legend->itemCount() > 0;
    if (f.legend != LegendPlace::None && any_entry) {
        plot.legend->setVisible(true);
        plot.legend->setFont(font_of(f.legend_size));
        plot.legend->setBorderPen(QPen(QColor(0xCC, 0xCC, 0xCC), 0.8));
        plot.legend->setBrush(QColor(255, 255, 255, 220));
        plot.legend->setIconSize(18, 9);
        if (!f.legend_title.isEmpty()) {
            plot.legend->insertRow(0);
            auto* t = new QCPTextElement(&plot, f.legend_title, font_of(f.legend_size));
            t->setTextColor(Qt::black);
            // On the legend's own layer, drawn after its translucent background.
            t->setLayer(plot.legend->layer());
            plot.legend->addElement(0, 0, t);
        }
        if (f.legend == LegendPlace::Below) {
            // Out of the plot area into a row of its own under it, filled
            // left to right.
            plot.axisRect()->insetLayout()->take(plot.legend);
            plot.axisRect()->insetLayout()->simplify();
            const int row = plot.plotLayout()->rowCount();
            plot.plotLayout()->insertRow(row);
            plot.plotLayout()->addElement(row, 0, plot.legend);
            plot.legend->setWrap(std::max(1, f.legend_columns));
            plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
            plot.legend->setBorderPen(Qt::NoPen);
            plot.legend->setMargins(QMargins(4, 0, 4, 2));
            plot.plotLayout()->setRowStretchFactor(row, 0.001);
        } else {
            LegendPlace place = f.legend == LegendPlace::Best ? best_corner(f, xr, yr) : f.legend;
            plot.axisRect()->insetLayout()->setInsetAlignment(0, legend_alignment(place));
        }
    } else {
        plot.legend->setVisible(false);
    }

    // A label that may be longer than its axis: lay the plot out once to
    // learn the length of the axes.
    const auto may_be_long = [](QCPAxis* ax, double side) {
        return QFontMetricsF(ax->labelFont()).horizontalAdvance(ax->label()) > 0.5 * side;
    };
    if (may_be_long(plot.xAxis, width_pt) || may_be_long(plot.yAxis, height_pt)) {
        plot.lay_out();
        wrap_axis_label(plot.xAxis, 0.9 * plot.axisRect()->width());
        wrap_axis_label(plot.yAxis, 0.9 * plot.axisRect()->height());
    }

    if (!f.x.ticks.empty())
        thin_x_tick_labels(plot, f);

    return true;
}

// The rows [first, end) of the figure, drawn by a plot of their own.
struct FigureBand {
    int first = 0, end = 0;
    std::unique_ptr<FigurePlot> plot;
    QImage rows;  // the whole image's pixels, not a copy
};

// What the drawing threads and the thread that waits for them share.
struct BandWork {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::exception_ptr error;

    void started()
    {
        const std::lock_guard lock(mutex);
        ++running;
    }
    void ended(std::exception_ptr e = nullptr)
    {
        const std::lock_guard lock(mutex);
        if (e && !error)
            error = e;
        if (--running == 0)
            idle.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return running == 0; });
    }
};

// Starts `task` on Qt's thread pool; the pool's own threads paint without
// handing every batch of pixels to further pool threads, as painting on
// other threads does.
void start_pooled(BandWork& work, std::function<void()> task)
{
    work.started();
    QThreadPool::globalInstance()->start([&work, task = std::move(task)] {
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        work.ended(error);
    });
}

// The number of bands a figure `rows` high is drawn in at the same time.
int band_count(int rows)
{
    const int threads = std::max(1, QThread::idealThreadCount());
    return std::clamp(std::min(threads / 2, rows / kMinBandRows), 1, kMaxFigureBands);
}

// The figure, drawn in `bands` bands at once. Each band has a plot of its
// own (set up here, on the GUI thread, which owns widgets) and is painted
// on a thread of Qt's pool while this thread waits: a plot is only read
// while it paints, and nothing of the painting asks for the GUI thread.
// When `compressed` is given, the rows of each band are compressed for the
// PDF as soon as they and the rows above them are painted, on further pool
// threads, which may still be at it when this returns.
std::optional<QImage> draw_figure(const Figure& f, int bands, std::shared_ptr<pdf::RowDeflater>* compressed)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    // The plot is a widget: a worker's figure is drawn on the GUI thread.
    if (!gui_thread::is_current())
        return gui_thread::call([&f, bands, compressed] { return draw_figure(f, bands, compressed); });
    if (f.width_in <= 0 || f.height_in <= 0 || f.dpi <= 0)
        return std::nullopt;

    const int width_pt = static_cast<int>(std::lround(f.width_in * 72.0));
    const int height_pt = static_cast<int>(std::lround(f.height_in * 72.0));
    const double scale = static_cast<double>(f.dpi) / 72.0;
    const int width_px = static_cast<int>(std::lround(f.width_in * f.dpi));
    const int height_px = static_cast<int>(std::lround(f.height_in * f.dpi));
    QImage img(static_cast<int>(std::lround(scale * width_pt)), static_cast<int>(std::lround(scale * height_pt)),
               QImage::Format_RGB32);
    if (img.isNull())
        return std::nullopt;
    const bool rescaled = img.width() != width_px || img.height() != height_px;
    // The pixels are written through this pointer, taken before any other
    // handle shares the image.
    uchar* const pixels = img.bits();
    const qsizetype row_bytes = img.bytesPerLine();
    std::shared_ptr<pdf::RowDeflater> deflater;
    if (compressed && !rescaled)
        deflater = std::make_shared<pdf::RowDeflater>(img);

    bands = std::clamp(bands, 1, img.height());
    std::vector<FigureBand> parts(static_cast<std::size_t>(bands));
    BandWork work;
    bool drawable = true;
    for (int k = 0; k < bands; ++k) {
        FigureBand& band = parts[static_cast<std::size_t>(k)];
        band.first = static_cast<int>(static_cast<long long>(img.height()) * k / bands);
        band.end = static_cast<int>(static_cast<long long>(img.height()) * (k + 1) / bands);
        band.plot = std::make_unique<FigurePlot>();
        if (!set_up(*band.plot, f)) {
            drawable = false;
            break;
        }
        // A handle of its own on the whole image (handles of one image are
        // not for several threads), drawing only the band's rows.
        band.rows = QImage(pixels, img.width(), img.height(), row_bytes, QImage::Format_RGB32);
        start_pooled(work, [&work, &band, pixels, row_bytes, scale, deflater] {
            // The image is filled white before the plot is drawn over it;
            // neither the plot nor its plot area fill it again.
            std::fill_n(reinterpret_cast<QRgb*>(pixels + row_bytes * band.first),
                        static_cast<std::size_t>(row_bytes / 4) * static_cast<std::size_t>(band.end - band.first),
                        QRgb(0xFFFFFFFF));
            band.plot->draw_into(band.rows, scale, band.first, band.end);
            if (!deflater)
                return;
            // The compression goes on after the drawing: the PDF writer
            // waits for it when it embeds the image.
            for (const std::size_t ready : deflater->rows_drawn(band.first, band.end))
                QThreadPool::globalInstance()->start([deflater, ready] { deflater->compress(ready); });
        });
    }
    work.wait();
    if (work.error) {
        if (deflater)
            deflater->abandon("the figure could not be drawn");
        std::rethrow_exception(work.error);
    }
    if (!drawable)
        return std::nullopt;
    parts.clear();
    if (rescaled)
        img = img.scaled(width_px, height_px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (compressed)
        *compressed = std::move(deflater);
    return img;
}

}  // namespace

std::optional<QImage> render_image(const Figure& f)
{
    return draw_figure(f, band_count(static_cast<int>(std::lround(f.height_in * f.dpi))), nullptr);
}

std::optional<QImage> render_image_in_bands(const Figure& f, int bands)
{
    return draw_figure(f, bands, nullptr);
}

std::optional<Picture> render_picture(const Figure& f)
{
    std::shared_ptr<pdf::RowDeflater> compressed;
    auto img = draw_figure(f, band_count(static_cast<int>(std::lround(f.height_in * f.dpi))), &compressed);
    if (!img)
        return std::nullopt;
    return Picture(std::move(*img), std::move(compressed));
}

std::shared_future<std::optional<Picture>> render_picture_later(const Figure& f)
{
    auto picture = std::make_shared<std::optional<Picture>>();
    std::shared_future<void> drawn = gui_thread::start([f, picture] { *picture = render_picture(f); }).share();
    return std::async(std::launch::deferred, [drawn, picture] {
               drawn.get();
               return *picture;
           })
        .share();
}

std::optional<QByteArray> render_png(const Figure& f)
{
    auto img = render_image(f);
    if (!img)
        return std::nullopt;
    QByteArray bytes = encode_png(*img);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

}  // namespace ostrivan::plot
