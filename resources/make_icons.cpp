// Draws the program's images: the splash logo, the window icon and the
// 30 x 30 toolbar icons, into the folder given on the command line.
// Built and run by hand when an image changes (not part of the build):
//
//   g++ -std=c++20 -fPIC resources/make_icons.cpp \
//       $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_icons
//   QT_QPA_PLATFORM=offscreen /tmp/make_icons resources
//
// Every toolbar icon is drawn on a 30-unit grid at four times the size and
// scaled down smoothly: dark slate outlines, white paper, and one accent
// colour per kind of item (badges in the lower right corner).

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Also the default pen colour of ink(), so a change here recolours nearly all outlines.
const QColor kInk(44, 62, 80);          // outlines
const QColor kPaper(255, 255, 255);
const QColor kGrid(176, 190, 197);
const QColor kBlue(41, 128, 185);
const QColor kGreen(39, 174, 96);
const QColor kRed(192, 57, 43);
const QColor kOrange(230, 126, 34);
const QColor kPurple(142, 68, 173);
const QColor kTeal(22, 160, 133);
const QColor kYellow(241, 196, 15);
const QColor kMagenta(200, 30, 160);

// Canvas pixels per grid unit while drawing: 30 units become 120 pixels. small_text divides by the
// same factor that render_icon multiplies with, so both must use this constant.
constexpr int kScale = 4;

// The width is in grid units: 1.4 is 5.6 pixels on the large canvas and about 1.4 in the finished
// icon. Round caps reach half the width past the end points, which matters for lines close to the
// edge.
QPen ink(double w = 1.4, QColor c = kInk)
{
    QPen p(c, w);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

void page(QPainter& p, QRectF r)
{
    // A sheet of paper with a folded corner.
    QPainterPath path;
    // The outline cuts off the upper right corner, and the two lines at the end draw the crease.
    // For the usual sheet, x 4 to 22 and y 3 to 26, the cut runs from (17, 3) to (22, 8) and the
    // crease lines meet at (17, 8).
    double fold = 5;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(ink());
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void sheet_grid(QPainter& p, QRectF r)
{
    // A page ruled as a small table.
    page(p, r);
    p.setPen(ink(0.8, kGrid));
    // The rules start below the fold and stop short of the lower edge. A sheet from y 3 to 26 gets
    // them at 11, 15, 19 and 23.
    for (double y = r.top() + 8; y < r.bottom() - 1; y += 4)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    // Starts at the first rule, so the column line does not run up into the blank head of the
    // sheet.
    p.drawLine(QPointF(r.left() + r.width() / 2, r.top() + 8), QPointF(r.left() + r.width() / 2, r.bottom() - 2));
}

void folder(QPainter& p)
{
    QPainterPath path;
    path.moveTo(3, 9);
    path.lineTo(3, 24);
    path.lineTo(24, 24);
    path.lineTo(24, 11);
    path.lineTo(13, 11);
    path.lineTo(11, 8);
    path.lineTo(4, 8);
    path.closeSubpath();
    p.setPen(ink());
    p.setBrush(QColor(250, 215, 120));
    p.drawPath(path);
    // The front flap is painted after the back and covers its lower part. It keeps the pen set
    // above; only the brush changes.
    QPainterPath front;
    front.moveTo(3, 24);
    front.lineTo(6, 14);
    front.lineTo(27, 14);
    front.lineTo(24, 24);
    front.closeSubpath();
    p.setBrush(QColor(253, 230, 150));
    p.drawPath(front);
}

void disk(QPainter& p)
{
    p.setPen(ink());
    p.setBrush(kBlue);
    QPainterPath body;
    body.moveTo(3, 3);
    body.lineTo(21, 3);
    body.lineTo(25, 7);
    body.lineTo(25, 25);
    body.lineTo(3, 25);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(kPaper);
    // The shutter starts at the body's top edge and the label below ends at its bottom edge, so
    // their outlines merge with the body's.
    p.drawRect(QRectF(7, 3, 11, 7));
    p.setBrush(QColor(220, 230, 240));
    p.drawRect(QRectF(6, 15, 16, 10));
}

// Badges in the lower right corner name the file kind or the data kind.
void badge_circle(QPainter& p, QColor c)
{
    p.setPen(ink(1.2));
    p.setBrush(c);
    // The disc is centred on (22.5, 22.5), and the symbols put on it use that centre. It reaches
    // 28, which leaves room for the outline inside the 30 units.
    p.drawEllipse(QRectF(17, 17, 11, 11));
}

void badge_osv(QPainter& p)
{
    badge_circle(p, kPurple);
    p.setPen(ink(1.4, kPaper));
    // badge_circle leaves its fill colour in the painter; without this the ring would be filled
    // with it.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(20, 20, 5, 5));
}

void badge_excel(QPainter& p)
{
    p.setPen(ink(1.2));
    p.setBrush(kGreen);
    // The square badge runs from 16 to 28, so its centre is (22, 22), half a unit off the round
    // badge's. The cross below spans three units to each side of it.
    p.drawRoundedRect(QRectF(16, 16, 12, 12), 2, 2);
    p.setPen(ink(1.6, kPaper));
    p.drawLine(QPointF(19, 19), QPointF(25, 25));
    p.drawLine(QPointF(25, 19), QPointF(19, 25));
}

void badge_csv(QPainter& p)
{
    p.setPen(ink(1.2));
    p.setBrush(kOrange);
    p.drawRoundedRect(QRectF(16, 16, 12, 12), 2, 2);
    p.setPen(ink(1.2, kPaper));
    // Three rows of two dashes, 2.5 units apart and centred on y = 22.
    for (double y : {19.5, 22.0, 24.5}) {
        p.drawLine(QPointF(18.5, y), QPointF(21, y));
        p.drawLine(QPointF(23, y), QPointF(25.5, y));
    }
}

void badge_plus(QPainter& p, QColor c)
{
    badge_circle(p, c);
    p.setPen(ink(1.8, kPaper));
    // Each arm reaches three units from the disc's centre; badge_minus uses the same horizontal
    // stroke, so the two badges match.
    p.drawLine(QPointF(22.5, 19.5), QPointF(22.5, 25.5));
    p.drawLine(QPointF(19.5, 22.5), QPointF(25.5, 22.5));
}

void badge_minus(QPainter& p)
{
    badge_circle(p, kRed);
    p.setPen(ink(1.8, kPaper));
    p.drawLine(QPointF(19.5, 22.5), QPointF(25.5, 22.5));
}

void axes(QPainter& p)
{
    p.setPen(ink(1.4));
    // The origin is (4, 26). bars() stands its bars on this y = 26, so the baseline has to be
    // moved in both places.
    p.drawLine(QPointF(4, 3), QPointF(4, 26));
    p.drawLine(QPointF(4, 26), QPointF(27, 26));
}

void bars(QPainter& p, const std::vector<double>& heights, QColor c, double x0 = 7, double w = 4, double gap = 1.5)
{
    p.setPen(ink(1.0));
    p.setBrush(c);
    double x = x0;
    for (double h : heights) {
        // Measured upwards from the baseline: a height of 14 starts at y = 12. With the default
        // layout, four bars begin at x = 7, 12.5, 18 and 23.5.
        p.drawRect(QRectF(x, 26 - h, w, h));
        x += w + gap;
    }
}

void s_curve(QPainter& p, QColor c, double width = 1.8)
{
    QPainterPath path;
    // A logistic curve as 41 points joined by straight lines, rising from left to right. At t =
    // 0.5 the exponential is 1, which puts the midpoint at x = 15.5, y = 24 - 19 / 2 = 14.5; the
    // "point.png" icon relies on that spot.
    for (int i = 0; i <= 40; ++i) {
        double t = i / 40.0;
        double x = 5 + 21 * t;
        double y = 24 - 19 / (1 + std::exp(-10 * (t - 0.5)));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    p.setPen(ink(width, c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void cells(QPainter& p, const std::vector<QPointF>& centres, double r)
{
    p.setPen(ink(1.0, QColor(30, 110, 60)));
    p.setBrush(QColor(120, 200, 110));
    for (auto c : centres)
        p.drawEllipse(c, r, r);
    // The dark centres come in a second pass, so the body of a neighbouring cell cannot cover
    // them. A radius of 2.6 gives a centre of 0.91.
    p.setBrush(QColor(40, 120, 60));
    p.setPen(Qt::NoPen);
    for (auto c : centres)
        p.drawEllipse(c, r * 0.35, r * 0.35);
}

void small_text(QPainter& p, QRectF r, const QString& t, QColor c, double size, bool bold = true)
{
    QFont f("DejaVu Sans");
    // Pixel sizes are whole numbers, so the font is set at four times the size and the painter is
    // scaled back by the same factor. A size of 7 becomes a 28 pixel font on the large canvas and
    // is about 7 pixels high in the icon.
    f.setPixelSize(static_cast<int>(size * kScale));
    f.setBold(bold);
    p.save();
    p.scale(1.0 / kScale, 1.0 / kScale);
    p.setFont(f);
    p.setPen(c);
    // The rectangle is enlarged as well, because the painter's scale has been undone at this
    // point.
    p.drawText(QRectF(r.x() * kScale, r.y() * kScale, r.width() * kScale, r.height() * kScale), Qt::AlignCenter, t);
    p.restore();
}

using Drawer = std::function<void(QPainter&)>;

QImage render_icon(const Drawer& draw)
{
    QImage big(30 * kScale, 30 * kScale, QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined pixels; clearing it also gives the icon its transparent
    // background.
    big.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read by scaled() below.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // From here on the drawing functions can work in grid units and need not know the pixel
        // size.
        p.scale(kScale, kScale);
        draw(p);
    }
    // The smooth reduction averages the extra pixels, which softens edges beyond what antialiasing
    // alone does.
    return big.scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

struct Icon {
    // The bare file name; main adds the folder.
    const char* file;
    Drawer draw;
};

std::vector<Icon> toolbar_icons()
{
    // A local value, so the drawers capture it by copy: they are called after this function has
    // returned. The order of the list has no effect on the files, only on the places in the
    // contact sheet.
    const QRectF sheet_rect(4, 3, 18, 23);
    return {
        {"open_osv.png", [](QPainter& p) { folder(p); badge_osv(p); }},
        {"open_excel.png", [](QPainter& p) { folder(p); badge_excel(p); }},
        {"open_csv.png", [](QPainter& p) { folder(p); badge_csv(p); }},
        {"save_osv.png", [](QPainter& p) { disk(p); badge_osv(p); }},
        {"save_excel.png", [](QPainter& p) { disk(p); badge_excel(p); }},
        {"save_csv.png", [](QPainter& p) { disk(p); badge_csv(p); }},
        {"create_range_finding.png",
         [sheet_rect](QPainter& p) {
             sheet_grid(p, sheet_rect);
             badge_circle(p, kOrange);
             // a widening range: log-spaced ticks
             p.setPen(ink(1.2, kPaper));
             // The gaps grow from 1.5 over 2.0 to 2.8, about 1.4 times each, which suggests a
             // logarithmic scale.
             for (double x : {19.5, 21.0, 23.0, 25.8})
                 p.drawLine(QPointF(x, 20), QPointF(x, 25));
         }},
        {"create_quantal.png",
         [sheet_rect](QPainter& p) {
             sheet_grid(p, sheet_rect);
             badge_circle(p, kRed);
             // responders out of exposed: a half-filled disc
             p.setPen(Qt::NoPen);
             p.setBrush(kPaper);
             QPainterPath half;
             half.moveTo(22.5, 22.5);
             // Qt counts angles anticlockwise from three o'clock, so starting at 90 and sweeping
             // 180 goes from the top over the left side to the bottom. The left half is filled.
             half.arcTo(QRectF(19.5, 19.5, 6, 6), 90, 180);
             half.closeSubpath();
             p.drawPath(half);
             p.setPen(ink(1.0, kPaper));
             // The full circle is only outlined; with the paper brush still set it would fill the
             // right half too.
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(19.5, 19.5, 6, 6));
         }},
        {"create_count.png",
         [sheet_rect](QPainter& p) {
             sheet_grid(p, sheet_rect);
             badge_circle(p, kBlue);
             // a hash sign: counted individuals
             p.setPen(ink(1.2, kPaper));
             // The uprights lean by 0.8 units and the cross strokes are shifted by 0.3, which
             // gives the sign its slant.
             p.drawLine(QPointF(21.2, 19.3), QPointF(20.4, 25.7));
             p.drawLine(QPointF(24.6, 19.3), QPointF(23.8, 25.7));
             p.drawLine(QPointF(19.3, 21.4), QPointF(26, 21.4));
             p.drawLine(QPointF(19, 23.8), QPointF(25.7, 23.8));
         }},
        {"create_algae.png",
         [sheet_rect](QPainter& p) {
             sheet_grid(p, sheet_rect);
             // The cells take the place of a badge and lie directly on the sheet, partly beyond
             // its right edge.
             cells(p, {QPointF(20, 22), QPointF(25, 20), QPointF(24, 25.5)}, 2.6);
         }},
        {"create_quantitative.png",
         [sheet_rect](QPainter& p) {
             sheet_grid(p, sheet_rect);
             p.setPen(ink(1.0));
             p.setBrush(kTeal);
             p.drawRoundedRect(QRectF(16, 16, 12, 12), 2, 2);
             p.setBrush(kPaper);
             p.setPen(Qt::NoPen);
             // All three bars end at y = 26; heights of 4, 6 and 8 make them rise to the right.
             p.drawRect(QRectF(18.5, 22, 2, 4));
             p.drawRect(QRectF(21.5, 20, 2, 6));
             p.drawRect(QRectF(24.5, 18, 2, 8));
         }},
        {"add_sheet.png", [sheet_rect](QPainter& p) { sheet_grid(p, sheet_rect); badge_plus(p, kGreen); }},
        {"remove_sheet.png", [sheet_rect](QPainter& p) { sheet_grid(p, sheet_rect); badge_minus(p); }},
        {"copy_sheet.png",
         [](QPainter& p) {
             sheet_grid(p, QRectF(3, 2, 16, 20));
             // Drawn second, so its paper fill hides the part of the first sheet that lies behind
             // it.
             sheet_grid(p, QRectF(10, 8, 16, 20));
         }},
        {"rename_sheet.png",
         [sheet_rect](QPainter& p) {
             sheet_grid(p, sheet_rect);
             // a pencil across the corner
             p.save();
             // The pencil is drawn upright around the origin and then turned 45 degrees clockwise.
             // Its tip at (0, 7) lands near (17, 24), so it points to the lower left.
             p.translate(22, 19);
             p.rotate(45);
             p.setPen(ink(1.0));
             p.setBrush(kYellow);
             p.drawRect(QRectF(-2.2, -8, 4.4, 11));
             QPainterPath tip;
             tip.moveTo(-2.2, 3);
             tip.lineTo(2.2, 3);
             tip.lineTo(0, 7);
             tip.closeSubpath();
             p.setBrush(QColor(240, 210, 170));
             p.drawPath(tip);
             p.setBrush(kRed);
             // The parts join along the pencil's axis: this end piece from -10 to -8, the shaft
             // from -8 to 3 and the tip from 3 to 7.
             p.drawRect(QRectF(-2.2, -10, 4.4, 2));
             p.restore();
         }},
        {"definitive_test.png",
         [](QPainter& p) {
             // a target: the definitive concentrations aimed at from the range
             p.setPen(ink(1.2));
             p.setBrush(kPaper);
             // The discs go from the largest to the smallest, each covering the middle of the one
             // before. In another order the smaller ones would vanish.
             p.drawEllipse(QPointF(15, 15), 12, 12);
             p.setBrush(kRed);
             p.drawEllipse(QPointF(15, 15), 8.5, 8.5);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(15, 15), 5, 5);
             p.setBrush(kRed);
             p.drawEllipse(QPointF(15, 15), 2, 2);
         }},
        {"point.png",
         [](QPainter& p) {
             axes(p);
             s_curve(p, kBlue);
             // the point estimate: dashed lines to the curve's midpoint
             QPen dash = ink(1.0, kRed);
             dash.setStyle(Qt::DashLine);
             p.setPen(dash);
             // Both lines meet at (15.5, 14.5), the midpoint that s_curve computes. A change to
             // its formula has to be repeated here and in the marker below.
             p.drawLine(QPointF(4, 14.5), QPointF(15.5, 14.5));
             p.drawLine(QPointF(15.5, 14.5), QPointF(15.5, 26));
             p.setPen(ink(1.0));
             p.setBrush(kRed);
             // Painted last, so the marker covers the join of the dashed lines and the curve under
             // it.
             p.drawEllipse(QPointF(15.5, 14.5), 2.2, 2.2);
         }},
        {"hypothesis.png",
         [](QPainter& p) {
             axes(p);
             bars(p, {14, 12, 8, 5}, kBlue);
             // a significance star over the last groups
             QPainterPath star;
             for (int i = 0; i < 10; ++i) {
                 // Ten corners, 36 degrees apart, alternate between the outer radius 5.0 and the
                 // inner 2.1. Since y grows downwards, -90 degrees is the top: the first corner is
                 // (22, 2.5), the second about (23.2, 5.8).
                 double a = -M_PI / 2 + i * M_PI / 5;
                 double r = (i % 2 == 0) ? 5.0 : 2.1;
                 QPointF pt(22 + r * std::cos(a), 7.5 + r * std::sin(a));
                 if (i == 0)
                     star.moveTo(pt);
                 else
                     star.lineTo(pt);
             }
             star.closeSubpath();
             p.setPen(ink(0.8, kRed));
             p.setBrush(kRed);
             p.drawPath(star);
         }},
        {"algae_analysis.png",
         [](QPainter& p) {
             axes(p);
             cells(p, {QPointF(10, 20), QPointF(15, 16), QPointF(20, 11), QPointF(24.5, 6.5)}, 2.6);
         }},
        {"manual.png",
         [](QPainter& p) {
             // an open book
             p.setPen(ink(1.2));
             p.setBrush(kPaper);
             QPainterPath left;
             left.moveTo(15, 8);
             // The right page mirrors this one about x = 15: control points at 11 and 6 become 19
             // and 24, and the edge at 3 becomes 27. Both share the spine from y = 8 to 25, so a
             // change to one side needs its mirror image.
             left.cubicTo(11, 5, 6, 5, 3, 7);
             left.lineTo(3, 24);
             left.cubicTo(6, 22, 11, 22, 15, 25);
             left.closeSubpath();
             QPainterPath right;
             right.moveTo(15, 8);
             right.cubicTo(19, 5, 24, 5, 27, 7);
             right.lineTo(27, 24);
             right.cubicTo(24, 22, 19, 22, 15, 25);
             right.closeSubpath();
             p.drawPath(left);
             p.drawPath(right);
             p.setPen(ink(0.8, kBlue));
             for (double y : {11.0, 14.0, 17.0}) {
                 // The text lines drop by half a unit towards the spine, mirrored on the right
                 // page.
                 p.drawLine(QPointF(5.5, y), QPointF(12.5, y + 0.5));
                 p.drawLine(QPointF(17.5, y + 0.5), QPointF(24.5, y));
             }
         }},
        {"visit_homepage.png",
         [](QPainter& p) {
             // a globe
             p.setPen(ink(1.3));
             p.setBrush(QColor(210, 235, 250));
             p.drawEllipse(QPointF(15, 15), 11.5, 11.5);
             p.setBrush(Qt::NoBrush);
             p.setPen(ink(1.0, kBlue));
             p.drawEllipse(QPointF(15, 15), 5, 11.5);
             p.drawLine(QPointF(15, 3.5), QPointF(15, 26.5));
             p.drawLine(QPointF(3.5, 15), QPointF(26.5, 15));
             // Six units above and below the centre, the circle is about 9.8 units wide to each
             // side, so lines from 5.5 to 24.5 end just inside its outline.
             p.drawLine(QPointF(5.5, 9), QPointF(24.5, 9));
             p.drawLine(QPointF(5.5, 21), QPointF(24.5, 21));
         }},
        {"check_updates.png",
         [](QPainter& p) {
             // two arrows chasing each other around a circle
             p.setBrush(Qt::NoBrush);
             p.setPen(ink(2.2, kGreen));
             QRectF ring(5, 5, 20, 20);
             // drawArc takes sixteenths of a degree, hence the factor 16. The arcs cover 30 to 180
             // and 210 to 360 degrees, leaving two gaps of 30 degrees for the arrowheads.
             p.drawArc(ring, 30 * 16, 150 * 16);
             p.drawArc(ring, 210 * 16, 150 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             // `tip` is the origin of the triangle, not its point: the point lies 4 units away in
             // the turned direction. At angle 0 the head points up.
             auto head = [&p](QPointF tip, double angle_deg) {
                 p.save();
                 p.translate(tip);
                 p.rotate(angle_deg);
                 QPainterPath h;
                 h.moveTo(0, -4);
                 h.lineTo(4, 1.5);
                 h.lineTo(-4, 1.5);
                 h.closeSubpath();
                 p.drawPath(h);
                 p.restore();
             };
             // Turned by 195 degrees it points down on the left side, and the other head points up
             // on the right, so both follow the anticlockwise run of their arcs.
             head(QPointF(5.6, 18.0), 180 + 15);
             head(QPointF(24.4, 12.0), 15);
         }},
        {"about.png",
         [](QPainter& p) {
             p.setPen(ink(1.2));
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(15, 15), 12, 12);
             p.setPen(Qt::NoPen);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(15, 8.8), 1.9, 1.9);
             // The stem is centred on x = 15 like the dot, since 13.3 + 3.4 / 2 = 15.
             p.drawRoundedRect(QRectF(13.3, 12.5, 3.4, 10.5), 1.2, 1.2);
         }},
        {"freq_comp.png",
         [](QPainter& p) {
             // a 2 x 2 table of counts
             p.setPen(ink(1.3));
             p.setBrush(kPaper);
             p.drawRect(QRectF(4, 4, 22, 22));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(250, 200, 190));
             // The two shaded cells are filled without a pen and overlap the inner half of the
             // frame's line.
             p.drawRect(QRectF(15, 15, 11, 11));
             p.setBrush(QColor(200, 225, 245));
             p.drawRect(QRectF(4, 4, 11, 11));
             p.setPen(ink(1.3));
             p.setBrush(Qt::NoBrush);
             // The frame is drawn again, this time without a brush, to restore the covered line
             // and keep the shading.
             p.drawRect(QRectF(4, 4, 22, 22));
             p.drawLine(QPointF(15, 4), QPointF(15, 26));
             p.drawLine(QPointF(4, 15), QPointF(26, 15));
             small_text(p, QRectF(4, 4, 11, 11), "a", kInk, 7);
             small_text(p, QRectF(15, 15, 11, 11), "d", kInk, 7);
         }},
        {"trend.png",
         [](QPainter& p) {
             axes(p);
             p.setPen(ink(1.8, kRed));
             p.drawLine(QPointF(6, 23), QPointF(26, 5));
             p.setPen(ink(1.0));
             p.setBrush(kOrange);
             // The points are set to both sides of the line and painted over it.
             for (QPointF c : {QPointF(8.5, 18), QPointF(12, 21.5), QPointF(16, 13), QPointF(20, 15.5), QPointF(24, 6)})
                 p.drawEllipse(c, 2.2, 2.2);
         }},
        {"two_group.png",
         [](QPainter& p) {
             axes(p);
             // Wider bars than the default: they cover x from 8 to 15 and from 18 to 25.
             bars(p, {17, 10}, kTeal, 8, 7, 3);
         }},
        {"multi_group.png",
         [](QPainter& p) {
             axes(p);
             bars(p, {18, 15, 12, 7}, kPurple, 6.5, 3.8, 1.6);
         }},
    };
}

void draw_mark(QPainter& p, QRectF box)
{
    // The program's mark: a dose-response curve in a rounded square.
    p.save();
    p.translate(box.topLeft());
    // The mark has its own 30-unit grid, fitted to any box. Line widths grow with it: the 2.6
    // curve is 5.2 pixels in a box of 60 and 10.4 in one of 120.
    p.scale(box.width() / 30.0, box.height() / 30.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(0, 0, 30, 30), 6, 6);
    QPainterPath path;
    for (int i = 0; i <= 60; ++i) {
        double t = i / 60.0;
        double x = 4 + 22 * t;
        // The same form of curve as s_curve but with other limits, so its middle lies at (15, 15).
        double y = 24 - 18 / (1 + std::exp(-10 * (t - 0.5)));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(ink(2.6, QColor(90, 200, 190)));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kMagenta);
    // These points are set by hand close to the curve, not on it, like measured values around a
    // fit. They do not move when the formula changes.
    for (QPointF c : {QPointF(7, 22.5), QPointF(12, 19.5), QPointF(15, 14.5), QPointF(18.5, 9.5), QPointF(23, 6.8)})
        p.drawEllipse(c, 1.8, 1.8);
    p.restore();
}

QImage render_window_icon()
{
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn at the final size, with a margin of 2 pixels on each side.
    draw_mark(p, QRectF(2, 2, 60, 60));
    return img;
}

QImage render_logo()
{
    // White background: the splash screen makes the near-white pixels
    // transparent.
    QImage img(440, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A square of 120 from y = 40 to 160, centred in the height of 200.
    draw_mark(p, QRectF(24, 40, 120, 120));
    QFont title("DejaVu Sans");
    title.setPixelSize(52);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kInk);
    p.drawText(QRectF(160, 48, 280, 64), Qt::AlignLeft | Qt::AlignVCenter, "Ostrivan");
    QFont sub("DejaVu Sans");
    sub.setPixelSize(17);
    p.setFont(sub);
    p.setPen(QColor(90, 110, 125));
    p.drawText(QRectF(162, 112, 280, 26), Qt::AlignLeft | Qt::AlignVCenter, "Toxicology statistics");
    p.setPen(ink(2.0, kMagenta));
    p.drawLine(QPointF(163, 144), QPointF(400, 144));
    return img;
}

bool save(const QImage& img, const QString& folder, const QString& name)
{
    QString path = folder + "/" + name;
    // QImage::save does not create folders, so a missing output folder ends here with a message
    // for each file.
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before text can be drawn. It also takes its own options out
    // of argc and argv, so the count is tested only afterwards.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = save(render_logo(), folder, "logo.png");
    // The call stands before `&& ok` so that it runs even after an earlier failure; the other way
    // round, one bad file would skip all later ones.
    ok = save(render_window_icon(), folder, "ostrivan_icon_3.png") && ok;
    for (const auto& icon : toolbar_icons())
        ok = save(render_icon(icon.draw), folder, icon.file) && ok;
    // A contact sheet of all icons at four times their size, for review.
    if (argc > 2) {
        auto icons = toolbar_icons();
        // Nine columns by three rows of 130 pixel cells hold exactly the 27 icons of the list.
        // Another icon needs a fourth row here, or it falls outside the image.
        QImage sheet(9 * 130, 3 * 130, QImage::Format_RGB32);
        sheet.fill(QColor(236, 236, 236));
        QPainter p(&sheet);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            QImage small = render_icon(icons[i].draw);
            // Counts along the rows: index 10 is column 1, row 1, at (135, 135). The finished
            // 30-pixel icon is enlarged, so the sheet shows its real pixels, with 5 pixels of
            // margin around.
            p.drawImage(QRect(static_cast<int>(i % 9) * 130 + 5, static_cast<int>(i / 9) * 130 + 5, 120, 120),
                        small);
        }
        // The second argument is a complete file name, and Qt picks the image format from its
        // extension.
        ok = sheet.save(QString::fromLocal8Bit(argv[2])) && ok;
    }
    return ok ? 0 : 1;
}
