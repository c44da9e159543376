/*
 * Draws a scrollable, editable table and turns mouse, wheel and key input into changes of the
 * selection, the view offset or the model. The canvas adds the view offset to pointer positions
 * and calls the sheet's handlers; these end in redrawVisible(), which recomputes the visible
 * range, moves the headers and the open editor, and schedules the paint that renderGrid() carries
 * out. Cell text is edited in one line editor laid over the canvas and reaches the model through
 * _save_cell_entry(). Operations that change the table's shape call storeCurrent() first for the
 * single undo step, then updateModel() and redrawVisible().
 */
#include "sheet/app_spreadsheet_v1.h"

#include "platform/text/number_text.h"
#include "shell/user_interaction.h"
#include "sheet/app_sheet_io.h"
#include "shell/app_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace ostrivan {

using sheetview::ArrowKey;
using sheetview::CellRect;

namespace {

std::string platform_line_ending()
{
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

QRectF to_qrect(const CellRect& r)
{
    return QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2));
}

}  // namespace

// Reads "gray" or "grey" with a number as a percentage of white, in upper or lower case: "gray85"
// is 85 * 255 / 100 = 216.75, rounded to 217 for red, green and blue. Numbers above 100 count as
// 100. Other names go to QColor, and a name it does not know gives black, so a mistyped setting
// still draws.
QColor sheet_color(const std::string& name)
{
    static const QRegularExpression gray(QStringLiteral("^gr[ae]y(\\d{1,3})$"));
    const QString n = QString::fromStdString(name);
    const auto m = gray.match(n.toLower());
    if (m.hasMatch()) {
        const int pct = std::min(100, m.captured(1).toInt());
        const int v = static_cast<int>(std::lround(pct * 255.0 / 100.0));
        return QColor(v, v, v);
    }
    QColor c = QColor::fromString(n);
    return c.isValid() ? c : QColor(Qt::black);
}

// ---------------------------------------------------------------- GridCanvas

GridCanvas::GridCanvas(SpreadSheet* sheet) : QWidget(sheet), sheet_(sheet)
{
    setFocusPolicy(Qt::ClickFocus);
    // Qt does not clear the background of a widget with this attribute, so renderGrid() has to
    // paint the whole area; it does so with its first fillRect, for an empty table too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setMinimumSize(50, 50);
}

void GridCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    sheet_->renderGrid(p, size());
}

void GridCanvas::resizeEvent(QResizeEvent*)
{
    // The scroll range and the clamped view offsets depend on the canvas size, so they are settled
    // before the visible rows and columns are worked out from them.
    sheet_->updateScrollbars();
    sheet_->redrawVisible();
}

void GridCanvas::mousePressEvent(QMouseEvent* e)
{
    // Handlers take table coordinates, not widget ones: a press 30 pixels below the canvas top
    // with yview at 400 is at y = 430 in the table.
    const double x = e->position().x() + sheet_->xview();
    const double y = e->position().y() + sheet_->yview();
    if (e->button() == Qt::LeftButton) {
        // Ctrl is tested before Shift, so a click with both held is a Ctrl click. A Shift click is
        // treated as a drag that ends at this point.
        if (e->modifiers() & Qt::ControlModifier)
            sheet_->handle_left_ctrl_click(x, y);
        else if (e->modifiers() & Qt::ShiftModifier)
            sheet_->handle_mouse_drag(x, y);
        else
            sheet_->handle_left_click(x, y);
    } else if (e->button() == Qt::RightButton) {
        sheet_->handle_right_click(x, y, e->globalPosition().toPoint());
    }
}

void GridCanvas::mouseMoveEvent(QMouseEvent* e)
{
    // The same offset is added as for a press. During a drag the pointer may be outside the
    // canvas, which gives positions beyond the visible part; handle_mouse_drag() scrolls on these.
    if (e->buttons() & Qt::LeftButton)
        sheet_->handle_mouse_drag(e->position().x() + sheet_->xview(), e->position().y() + sheet_->yview());
}

void GridCanvas::mouseReleaseEvent(QMouseEvent*) {}

void GridCanvas::wheelEvent(QWheelEvent* e)
{
    // Both variants turn the wheel's angle into scroll units. The one used outside Windows is also
    // handed wheel_remainder_, which lives in the sheet and so lasts from one wheel event to the
    // next.
    const int delta = e->angleDelta().y();
#ifdef Q_OS_WIN
    const int units = sheetview::wheel_units_windows(delta);
#else
    const int units = sheetview::wheel_units_notches(delta, sheet_->wheel_remainder_);
#endif
    // Positive deltas scroll up.
    if (units != 0)
        sheet_->scrollUnits(-units);
    // Accepted even when nothing scrolled, so the wheel event does not travel on to a parent
    // widget.
    e->accept();
}

void GridCanvas::keyPressEvent(QKeyEvent* e)
{
    // A key the sheet does not use goes to QWidget, which ignores it and so lets it reach the
    // parent widget.
    if (!sheet_->handleKey(e, false))
        QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- CellEntry

CellEntry::CellEntry(SpreadSheet* sheet, QWidget* parent) : QLineEdit(parent), sheet_(sheet)
{
    setFrame(false);
}

void CellEntry::keyPressEvent(QKeyEvent* e)
{
    // The sheet sees the key before the line editor does. Arrows therefore move between cells
    // instead of moving the text cursor, and Ctrl+C, Ctrl+V, Ctrl+Z and Ctrl+A act on the sheet
    // rather than on the typed text. What handleKey() declines, such as letters, Delete and
    // Backspace, edits the text.
    if (sheet_->handleKey(e, true))
        return;
    QLineEdit::keyPressEvent(e);
}

void CellEntry::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // A pop-up (the context menu) taking the focus leaves the edit open.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    // Saving waits for the event loop, when the focus has settled on its new owner. By then the
    // sheet or this editor may be gone, hence the guarded pointers; the editor may also have been
    // replaced, or have the focus back, and in those cases nothing is saved here.
    QTimer::singleShot(0, sheet_, [s = QPointer<SpreadSheet>(sheet_), self = QPointer<CellEntry>(this)] {
        if (s && self && s->cellentry() == self && !self->hasFocus())
            s->_on_entry_focusout();
    });
}

// The cursor cannot be placed and text not selected with the mouse.
void CellEntry::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}
void CellEntry::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}
void CellEntry::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
}

// ---------------------------------------------------------------- SpreadSheet

SpreadSheet::SpreadSheet(QWidget* parent, std::unique_ptr<SheetModel> model, std::optional<table::Table> dataframe,
                         int width, int height, int rows_, int cols_, bool /*showtoolbar*/, bool editable_,
                         bool enable_menus_)
    : QFrame(parent), editable(editable_), enable_menus(enable_menus_)
{
    setFrameShape(QFrame::NoFrame);
    canvas_ = new GridCanvas(this);
    if (width > 0 && height > 0)
        canvas_->resize(width, height);
    applyStyles(this);

    // The settings file over the defaults.
    apply_options(load_options(), *this);

    // A given table wins over a given model, and a model over the row and column counts. Negative
    // counts become 0, and SheetModel gives at most 26 columns.
    if (dataframe)
        model_ = std::make_unique<SheetModel>(std::move(*dataframe));
    else if (model)
        model_ = std::move(model);
    else
        model_ = std::make_unique<SheetModel>(static_cast<std::size_t>(std::max(0, rows_)),
                                              static_cast<std::size_t>(std::max(0, cols_)));
    rows = model_->getRowCount();
    cols = model_->getColumnCount();
    // A first estimate with equal columns; setColPositions() replaces it with the right end of the
    // real columns when the sheet is laid out.
    tablewidth = cellwidth * static_cast<double>(cols);

    colheader_ = new ColumnHeader(this, this);
    rowheader_ = new RowHeader(this, this);
    rowindexheader_ = new IndexHeader(this, this);
    xscroll_ = new QScrollBar(Qt::Horizontal, this);
    yscroll_ = new QScrollBar(Qt::Vertical, this);

    // The canvas sits in row 1, column 1, the one grid position with stretch, so it takes up the
    // spare room when the sheet grows while headers and scroll bars keep their thickness.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(rowindexheader_, 0, 0);
    grid->addWidget(colheader_, 0, 1);
    grid->addWidget(rowheader_, 1, 0);
    grid->addWidget(canvas_, 1, 1);
    grid->addWidget(yscroll_, 1, 2);
    grid->addWidget(xscroll_, 2, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // Runs when the bar is moved by the user. updateScrollbars() blocks the bar's signals while it
    // sets the value, so changes made by the sheet do not come back through here.
    connect(xscroll_, &QScrollBar::valueChanged, this, [this](int v) {
        xview_ = v;
        redrawVisible();
    });
    connect(yscroll_, &QScrollBar::valueChanged, this, [this](int v) {
        yview_ = v;
        redrawVisible();
    });
    canvas_->setFocus();
}

SpreadSheet::~SpreadSheet() = default;

// ---- named settings --------------------------------------------------------------

SettingMap SpreadSheet::settings() const
{
    // Whole-valued pixel sizes are reported as whole numbers.
    auto number = [](double d) -> SettingValue {
        // Whole values below 1e15 are held exactly by a double, so the cast loses nothing: 80.0 is
        // reported as 80, while 80.5 stays a real.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return SettingValue(static_cast<long long>(d));
        return SettingValue(d);
    };
    auto whole_list = [](const std::vector<long long>& v) {
        SettingList out;
        for (long long x : v)
            out.emplace_back(x);
        return out;
    };
    // The names have to match those set_setting() tests for, or a stored value could not be read
    // back.
    SettingMap m;
    m["cellwidth"] = number(cellwidth);
    m["maxcellwidth"] = number(maxcellwidth);
    m["rowheight"] = rowheight;
    m["x_start"] = number(x_start);
    m["y_start"] = number(y_start);
    m["linewidth"] = linewidth;
    m["grid_color"] = grid_color;
    m["font"] = font;
    m["fontsize"] = fontsize;
    m["fontstyle"] = fontstyle;
    m["align"] = align;
    m["textcolor"] = textcolor;
    m["cellbackgr"] = cellbackgr;
    m["rowselectedcolor"] = rowselectedcolor;
    m["colselectedcolor"] = colselectedcolor;
    m["boxoutlinecolor"] = boxoutlinecolor;
    m["floatprecision"] = floatprecision;
    m["showindex"] = showindex;
    m["editable"] = editable;
    m["enable_menus"] = enable_menus;
    SettingMap widths;
    for (const auto& [k, v] : columnwidths)
        widths[k] = number(v);
    m["columnwidths"] = widths;
    SettingMap alignment;
    for (const auto& [k, v] : column_alignment)
        alignment[k] = v;
    // The alignments lie one level down, under "alignment" within "columnformats"; set_setting()
    // looks for them at the same place.
    m["columnformats"] = SettingMap{{"alignment", alignment}};
    SettingMap colors;
    for (const auto& [k, v] : columncolors)
        colors[k] = v;
    m["columncolors"] = colors;
    m["currentrow"] = static_cast<long long>(sel.currentrow);
    m["currentcol"] = static_cast<long long>(sel.currentcol);
    // No anchor yet: reported as none (and so not stored).
    auto optional_whole = [](const std::optional<long long>& v) { return v ? SettingValue(*v) : SettingValue(); };
    m["startrow"] = optional_whole(sel.startrow);
    m["startcol"] = optional_whole(sel.startcol);
    m["endrow"] = optional_whole(sel.endrow);
    m["endcol"] = optional_whole(sel.endcol);
    m["allrows"] = sel.allrows;
    m["multiplerowlist"] = whole_list(sel.multiplerowlist);
    m["multiplecollist"] = whole_list(sel.multiplecollist);
    // A marker in place of the model itself. set_setting() has no branch for this name and answers
    // it as an unknown setting.
    m["_model"] = OpaqueSetting{"SheetModel"};
    return m;
}

namespace {

// Takes a whole number or a finite real; infinities, NaN and other kinds give false and leave
// `out` as it was.
bool read_number(const SettingValue& v, double& out)
{
    if (v.is<long long>()) {
        out = static_cast<double>(v.as<long long>());
        return true;
    }
    if (v.is<double>() && std::isfinite(v.as<double>())) {
        out = v.as<double>();
        return true;
    }
    return false;
}

// Also takes a real without a fraction, so 12.0 is read as 12 while 12.5 is refused. The 1e15
// bound keeps the cast exact and within the range of long long.
bool read_whole(const SettingValue& v, long long& out)
{
    double d = 0;
    if (v.is<long long>()) {
        out = v.as<long long>();
        return true;
    }
    if (read_number(v, d) && d == std::floor(d) && std::abs(d) < 1e15) {
        out = static_cast<long long>(d);
        return true;
    }
    return false;
}

}  // namespace

// Checks one value by its setting's name and stores it. A refused value returns false with a
// sentence in `error`, and the setting keeps its old value, because each branch assigns after its
// checks. Storing is all that happens here: a new font shows once setFont() has run, and new
// widths once setColPositions() has.
bool SpreadSheet::set_setting(const std::string& name, const SettingValue& value, std::string& error)
{
    // Returns false itself, so a branch can set the message and leave in one statement.
    auto wrong = [&](const char* kind) {
        error = "'" + name + "' needs " + kind + ", not " + setting_kind_name(value);
        return false;
    };
    // Both bounds are allowed values. The lower one is 0 for x_start, y_start and linewidth, so
    // zero passes there, but cellwidth and maxcellwidth need at least 1.
    auto positive = [&](double& target, double lo, double hi) {
        double d = 0;
        if (!read_number(value, d) || d < lo || d > hi)
            return wrong("a number in range");
        target = d;
        return true;
    };
    auto text = [&](std::string& target) {
        if (!value.is<std::string>())
            return wrong("text");
        target = value.as<std::string>();
        return true;
    };
    // Lenient where the others are strict: entries that are not text are left out, and a value
    // that is not a map empties the target. It therefore returns true in each case.
    auto string_map = [&](const SettingValue& v, std::map<std::string, std::string>& target) {
        std::map<std::string, std::string> out;
        if (v.is<SettingMap>())
            for (const auto& [k, item] : v.as<SettingMap>())
                if (item.is<std::string>())
                    out[k] = item.as<std::string>();
        target = std::move(out);
        return true;
    };

    if (name == "cellwidth")
        return positive(cellwidth, 1, 5000);
    if (name == "maxcellwidth")
        return positive(maxcellwidth, 1, 10000);
    if (name == "x_start")
        return positive(x_start, 0, 1000);
    if (name == "y_start")
        return positive(y_start, 0, 1000);
    if (name == "linewidth")
        return positive(linewidth, 0, 20);
    if (name == "rowheight" || name == "fontsize" || name == "floatprecision") {
        long long n = 0;
        // A font size stored as text ("12") is read as its number.
        std::optional<long long> from_text;
        // Text is tried for the font size alone. If it does not parse, from_text stays empty and
        // read_whole() below refuses the text with the usual message.
        if (name == "fontsize" && value.is<std::string>())
            from_text = text::parse_integer(value.as<std::string>());
        if (from_text)
            n = *from_text;
        else if (!read_whole(value, n))
            return wrong("a whole number");
        // The range is tested on the long long before the cast to int, so a very large number is
        // refused instead of being cut down to one that looks valid.
        if (name == "rowheight") {
            if (n < 5 || n > 500)
                return wrong("a row height of 5 to 500 pixels");
            rowheight = static_cast<int>(n);
        } else if (name == "fontsize") {
            if (n < 1 || n > 200)
                return wrong("a font size of 1 to 200");
            fontsize = static_cast<int>(n);
        } else {
            if (n < 0 || n > 15)
                return wrong("0 to 15 decimals");
            floatprecision = static_cast<int>(n);
        }
        return true;
    }
    if (name == "grid_color")
        return text(grid_color);
    if (name == "font")
        return text(font);
    if (name == "fontstyle")
        return text(fontstyle);
    if (name == "align")
        return text(align);
    if (name == "textcolor")
        return text(textcolor);
    if (name == "cellbackgr")
        return text(cellbackgr);
    if (name == "rowselectedcolor")
        return text(rowselectedcolor);
    if (name == "colselectedcolor")
        return text(colselectedcolor);
    if (name == "boxoutlinecolor")
        return text(boxoutlinecolor);
    if (name == "showindex") {
        if (value.is<bool>())
            showindex = value.as<bool>();
        else if (value.is<long long>() && (value.as<long long>() == 0 || value.as<long long>() == 1))
            showindex = value.as<long long>() == 1;
        else
            return wrong("true/false");
        return true;
    }
    if (name == "columnwidths") {
        if (!value.is<SettingMap>())
            return wrong("a map");
        std::map<std::string, double> out;
        // Widths are judged one by one: from {"A": 120, "B": 0} the entry for A is kept and B is
        // left out, without refusing the map. The result replaces the old widths as a whole, so
        // columns it does not name lose their stored width.
        for (const auto& [k, item] : value.as<SettingMap>()) {
            double d = 0;
            if (read_number(item, d) && d >= 1 && d <= 10000)
                out[k] = d;
        }
        columnwidths = std::move(out);
        return true;
    }
    if (name == "columnformats") {
        if (!value.is<SettingMap>())
            return wrong("a map");
        const auto& m = value.as<SettingMap>();
        auto it = m.find("alignment");
        // Cleared before the lookup, so a map without "alignment" removes the alignments of the
        // columns and `align` applies to them again.
        column_alignment.clear();
        if (it != m.end())
            string_map(it->second, column_alignment);
        return true;
    }
    if (name == "columncolors")  // a stored value that is not a map reads as empty
        return string_map(value, columncolors);
    if (name == "currentrow" || name == "currentcol") {
        long long n = 0;
        // Negative positions and positions past the table's end are stored as well; renderGrid()
        // and drawCellEntry() check against the table before they use a position.
        if (!read_whole(value, n))
            return wrong("a whole number");
        (name == "currentrow" ? sel.currentrow : sel.currentcol) = n;
        return true;
    }
    if (name == "startrow" || name == "startcol" || name == "endrow" || name == "endcol") {
        long long n = 0;
        if (!read_whole(value, n))
            return wrong("a whole number");
        std::optional<long long>& target = name == "startrow"   ? sel.startrow
                                           : name == "startcol" ? sel.startcol
                                           : name == "endrow"   ? sel.endrow
                                                                : sel.endcol;
        target = n;
        return true;
    }
    if (name == "editable" || name == "enable_menus" || name == "allrows") {
        if (!value.is<bool>())
            return wrong("true/false");
        (name == "editable" ? editable : name == "enable_menus" ? enable_menus : sel.allrows) = value.as<bool>();
        return true;
    }
    if (name == "multiplerowlist" || name == "multiplecollist") {
        if (!value.is<SettingList>())
            return wrong("a list of whole numbers");
        std::vector<long long> out;
        // Unlike the column widths, one bad item refuses the whole list, and the selection stays
        // as it was.
        for (const auto& item : value.as<SettingList>()) {
            long long n = 0;
            if (!read_whole(item, n))
                return wrong("a list of whole numbers");
            out.push_back(n);
        }
        (name == "multiplerowlist" ? sel.multiplerowlist : sel.multiplecollist) = std::move(out);
        return true;
    }
    error = "unknown setting '" + name + "'";
    return false;
}

// ---- model ---------------------------------------------------------------------

void SpreadSheet::updateModel(std::unique_ptr<SheetModel> model)
{
    // Without a model the current one stays and the sizes are worked out anew, which is what the
    // row and column operations and undo() need after changing the table in place.
    if (model)
        model_ = std::move(model);
    rows = model_->getRowCount();
    cols = model_->getColumnCount();
    tablewidth = cellwidth * static_cast<double>(cols);
    // The order matters: widths give the column positions, the last position gives tablewidth, and
    // tablewidth gives the scroll range. Nothing is repainted here; the callers follow with
    // redrawVisible().
    adjustColumnWidths();
    setColPositions();
    updateScrollbars();
}

// ---- layout and drawing ---------------------------------------------------------

void SpreadSheet::show()
{
    // Below a hidden parent this marks the frame to be shown, but isVisible() stays false and no
    // show event comes yet. The layout then waits for showEvent(), when the canvas has its real
    // size.
    QFrame::show();
    if (!shown_ && isVisible())
        layoutSheet();
}

void SpreadSheet::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // A sheet shown by its notebook tab is laid out like one shown directly.
    if (!shown_)
        layoutSheet();
}

void SpreadSheet::layoutSheet()
{
    adjustColumnWidths();
    setColPositions();
    // Has to be set before the call to redrawVisible() below, which returns at once while it is
    // false. It also keeps later show events from laying out the sheet again and resetting the
    // horizontal scroll position.
    shown_ = true;
    xview_ = 0;
    updateScrollbars();
    redrawVisible();
}

void SpreadSheet::setFont()
{
    QFont f(QString::fromStdString(font));
    // Qt needs a point size above zero.
    f.setPointSize(std::max(1, fontsize));
    // One text setting carries the style, so bold and italic exclude each other here; other values
    // give the regular face.
    f.setBold(fontstyle == "bold");
    f.setItalic(fontstyle == "italic");
    thefont = f;
    // Measuring goes through this cached object, so it has to be rebuilt along with the font or
    // column widths and text fitting would follow the old one.
    metrics_ = std::make_unique<QFontMetricsF>(thefont);
    if (cellentry_)
        cellentry_->setFont(thefont);
}

double SpreadSheet::textWidth(const QString& text) const
{
    // Until setFont() has built the cached metrics, each call makes its own from the current font.
    if (!metrics_)
        return QFontMetricsF(thefont).horizontalAdvance(text);
    return metrics_->horizontalAdvance(text);
}

double SpreadSheet::columnWidth(std::size_t col) const
{
    if (col >= model_->getColumnCount())
        return cellwidth;
    // Widths are kept under the column's label, not its position, so a width follows its column
    // when columns are moved. Columns whose labels read the same share one width, and a column
    // without an entry has cellwidth.
    auto it = columnwidths.find(model_->getColumnName(col));
    return it != columnwidths.end() ? it->second : cellwidth;
}

// Rebuilds the x positions that hit testing, drawing and editor placement share, so it has to run
// after a change of a width or of the columns. getCellCoords() reads entry i as the left edge of
// column i and expects one entry beyond the last column. tablewidth is that last entry, so the
// list must hold at least one even when the table has no columns.
void SpreadSheet::setColPositions()
{
    std::vector<double> widths;
    const std::size_t n = model_->getColumnCount();
    widths.reserve(n);
    for (std::size_t c = 0; c < n; ++c)
        widths.push_back(columnWidth(c));
    col_positions = sheetview::column_positions(x_start, widths);
    tablewidth = col_positions.back();
}

void SpreadSheet::adjustColumnWidths()
{
    sheetview::adjust_column_widths(*model_, columnwidths, cellwidth, maxcellwidth,
                                    [this](const QString& t) { return textWidth(t); });
}

void SpreadSheet::resizeColumn(std::size_t col, double width)
{
    if (col >= model_->getColumnCount())
        return;
    columnwidths[model_->getColumnName(col)] = width;
    setColPositions();
    // The highlight marks made from the column header are dropped when the resize ends.
    sel.highlighted_columns.clear();
    redrawVisible();
}

// The rectangle is in table coordinates: the painter is shifted by the view offset, and the editor
// code subtracts it. With y_start 0 and a row height of 20, row 3 spans 60 to 80. The row is not
// checked, so rows outside the table get a position too, whereas a column outside it leaves the x
// values at their initial state.
CellRect SpreadSheet::getCellCoords(long long row, long long col) const
{
    CellRect r;
    if (col >= 0 && static_cast<std::size_t>(col) + 1 < col_positions.size()) {
        r.x1 = col_positions[static_cast<std::size_t>(col)];
        r.x2 = r.x1 + columnWidth(static_cast<std::size_t>(col));
    }
    r.y1 = y_start + static_cast<double>(row) * rowheight;
    r.y2 = r.y1 + rowheight;
    return r;
}

void SpreadSheet::updateScrollbars()
{
    // Returns early while the bars do not exist, as during the first part of the constructor.
    if (!xscroll_)
        return;
    const double region_w = tablewidth + x_start;
    // Ten pixels are added below the last row, so its bottom line can be scrolled clear of the
    // canvas edge. The same sum is used wherever yview_ is clamped.
    const double region_h = static_cast<double>(rowheight) * static_cast<double>(rows) + 10;
    // Rounded up so the last part of a pixel stays reachable: a region of 500.5 on a canvas of 300
    // gives a maximum of 201. A table smaller than the canvas gives 0, which pins the view to the
    // start.
    const int max_x = std::max(0, static_cast<int>(std::ceil(region_w - canvas_->width())));
    const int max_y = std::max(0, static_cast<int>(std::ceil(region_h - canvas_->height())));
    for (auto [bar, maximum, page, view] :
         {std::tuple{xscroll_, max_x, canvas_->width(), &xview_}, std::tuple{yscroll_, max_y, canvas_->height(), &yview_}}) {
        // Without the block, setting range or value would fire valueChanged, whose handler
        // overwrites the view offset with the bar's whole number and redraws.
        QSignalBlocker block(bar);
        bar->setRange(0, maximum);
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(std::max(1, page / 10));
        *view = std::clamp(*view, 0.0, static_cast<double>(maximum));
        // The bar gets whole pixels while the view keeps its fraction: at an offset of 42.5 the
        // bar stands at 42.
        bar->setValue(static_cast<int>(*view));
    }
}

void SpreadSheet::set_xviews(double fraction)
{
    const double region_w = tablewidth + x_start;
    // The fraction is of the whole region, not of the scrollable part. With a region of 1000 and a
    // canvas of 400, 0.8 asks for 800 and is held at 600. The inner maximum keeps the upper bound
    // from going below 0, which std::clamp does not allow.
    xview_ = std::clamp(fraction * region_w, 0.0, std::max(0.0, region_w - canvas_->width()));
    updateScrollbars();
    redrawVisible();
}

void SpreadSheet::set_yviews(double fraction)
{
    const double region_h = static_cast<double>(rowheight) * static_cast<double>(rows) + 10;
    yview_ = std::clamp(fraction * region_h, 0.0, std::max(0.0, region_h - canvas_->height()));
    updateScrollbars();
    redrawVisible();
}

double SpreadSheet::scrollUnit() const
{
    // A tenth of the visible height: 60 pixels on a canvas 600 high.
    return canvas_->height() / 10.0;
}

void SpreadSheet::scrollUnits(int units)
{
    if (units == 0)
        return;
    // Scrolling down stops once the last row's bottom is in view, even though the region goes on
    // for ten more pixels.
    const double bottom = yview_ + canvas_->height();
    if (units > 0 && bottom >= static_cast<double>(rows) * rowheight)
        return;
    if (units < 0 && yview_ <= 0)
        return;
    const double region_h = static_cast<double>(rowheight) * static_cast<double>(rows) + 10;
    // Positive units move down: from an offset of 100 on a canvas 400 high, 3 units add 3 * 40 and
    // give 220, if the table is long enough.
    yview_ = std::clamp(yview_ + units * scrollUnit(), 0.0, std::max(0.0, region_h - canvas_->height()));
    updateScrollbars();
    redrawVisible();
}

void SpreadSheet::computeVisible()
{
    // `rows` and `cols` are copies of the model's counts, renewed here because the table may have
    // changed since they were last taken.
    rows = model_->getRowCount();
    cols = model_->getColumnCount();
    setColPositions();
    // In both ranges `first` is included and `last` is not, so a loop over cells runs while the
    // index is below `last`. For a table without rows or columns the range concerned is set to {0,
    // 0} below, which makes such loops do nothing.
    visiblerows = sheetview::visible_rows(yview_, yview_ + canvas_->height(), y_start, rowheight, rows);
    visiblecols = sheetview::visible_columns(xview_, xview_ + canvas_->width(), col_positions);
    if (rows == 0 || cols == 0) {
        if (cols == 0)
            visiblecols = {0, 0};
        if (rows == 0)
            visiblerows = {0, 0};
    }
}

void SpreadSheet::redrawVisible()
{
    // Before the first layout the widths and positions are not settled, so calls made during
    // construction or loading have no effect; layoutSheet() draws once they are.
    if (!shown_)
        return;
    computeVisible();
    if (rows == 0 || cols == 0) {
        // With no cells left there is nothing to edit: the editor closes without saving its text,
        // and the marks go with it.
        closeCellEntry();
        sel.clear_marks();
    }
    // The editor is a child widget and does not move with the painted grid, so it is placed anew
    // after a scroll, a resize or a change of column widths.
    if (cellentry_ && current_edit_row && current_edit_col) {
        const CellRect r = getCellCoords(*current_edit_row, *current_edit_col);
        cellentry_->setGeometry(static_cast<int>(r.x1 - xview_), static_cast<int>(r.y1 - yview_),
                                static_cast<int>(r.x2 - r.x1), rowheight);
    }
    colheader_->redraw(QString::fromStdString(align));
    // With two or more marked rows the row header shows those; otherwise it shows the current row,
    // whether marked or not.
    rowheader_->drawSelectedRows(sel.multiplerowlist.size() > 1 ? sel.multiplerowlist
                                                                 : std::vector<long long>{sel.currentrow});
    rowheader_->redraw();
    rowindexheader_->redraw();
    // This schedules a paint and returns. renderGrid() runs later from the canvas's paint event,
    // and several requests before then are merged into one paint.
    canvas_->update();
}

// Paints the visible part in layers, each covering those before it: column tints, current row,
// marked rows, column highlights, current-cell box, grid lines, texts, selection outline and
// resize guide. Moving a step changes what hides what; filled steps placed after the texts would
// cover them.
void SpreadSheet::renderGrid(QPainter& p, const QSize& size)
{
    // Worked out again because a paint can also come from the window system, without
    // redrawVisible() before it.
    computeVisible();
    const bool has_table = rows > 0 && cols > 0;
    p.fillRect(QRect(QPoint(0, 0), size), has_table ? sheet_color(cellbackgr) : sheet_color("gray85"));
    if (!has_table)
        return;
    p.save();
    // From here to restore(), everything is drawn in table coordinates, as getCellCoords() returns
    // them, and the painter shifts it into view.
    p.translate(-xview_, -yview_);
    const double top = y_start + static_cast<double>(visiblerows.first) * rowheight;
    const double bottom = y_start + static_cast<double>(visiblerows.last) * rowheight;
    const double table_h = static_cast<double>(rows) * rowheight;
    const auto nrows = static_cast<long long>(rows);
    const auto ncols = static_cast<long long>(cols);

    // Column tints, beneath everything else.
    for (std::size_t c = visiblecols.first; c < visiblecols.last; ++c) {
        auto it = columncolors.find(model_->getColumnName(c));
        if (it != columncolors.end()) {
            const CellRect r = getCellCoords(0, static_cast<long long>(c));
            p.fillRect(QRectF(QPointF(r.x1, top), QPointF(r.x2, bottom)), sheet_color(it->second));
        }
    }
    // The current row.
    if (sel.currentrow >= 0 && sel.currentrow < nrows) {
        const CellRect r = getCellCoords(sel.currentrow, 0);
        p.setPen(QPen(sheet_color(rowselectedcolor), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(QPointF(col_positions.front(), r.y1), QPointF(tablewidth, r.y2)));
    }
    // Selected rows.
    if (sel.multiplerowlist.size() > 1 && visiblecols.size() > 0) {
        // The fill runs from the first visible column to the largest marked one, or to the last
        // visible one when no column is marked.
        long long lastcol = static_cast<long long>(visiblecols.last) - 1;
        if (!sel.multiplecollist.empty())
            lastcol = *std::max_element(sel.multiplecollist.begin(), sel.multiplecollist.end());
        p.setPen(QPen(sheet_color(rowselectedcolor), 1));
        for (long long r : sel.multiplerowlist) {
            // Marked rows outside the view are skipped, so the work depends on what is visible and
            // not on the size of the selection.
            if (r < static_cast<long long>(visiblerows.first) || r >= static_cast<long long>(visiblerows.last))
                continue;
            for (std::size_t c = visiblecols.first; c < visiblecols.last && static_cast<long long>(c) <= lastcol; ++c) {
                auto it = columncolors.find(model_->getColumnName(c));
                // A tinted column keeps its own colour inside a marked row, because this fill
                // would otherwise cover the tint drawn earlier.
                p.setBrush(it != columncolors.end() ? sheet_color(it->second) : sheet_color(rowselectedcolor));
                p.drawRect(to_qrect(getCellCoords(r, static_cast<long long>(c))));
            }
        }
    }
    // Column highlights from the column header.
    for (long long c : sel.highlighted_columns) {
        if (c < 0 || c >= ncols)
            continue;
        const CellRect r = getCellCoords(0, c);
        p.fillRect(QRectF(QPointF(r.x1, 2), QPointF(r.x2, table_h + 1)), sheet_color(colselectedcolor));
    }
    // The current-cell box.
    if (!sel.outline && sel.currentcol >= 0 && sel.currentcol < ncols && sel.currentrow >= 0 &&
        sel.currentrow < nrows) {
        const CellRect r = getCellCoords(sel.currentrow, sel.currentcol);
        p.setPen(QPen(QColor(0, 128, 0), 2));
        p.setBrush(sheet_color("gray85"));
        p.drawRect(QRectF(QPointF(r.x1 + 2, r.y1 + 2), QPointF(r.x2 - 1, r.y2 - 1)));
    }
    // Grid lines.
    p.setPen(QPen(sheet_color(grid_color), linewidth));
    // Runs one step past the visible columns, since n columns need n + 1 lines; the second test
    // keeps the index inside the positions.
    for (std::size_t c = visiblecols.first; c <= visiblecols.last && c < col_positions.size(); ++c) {
        const double x = col_positions[c];
        p.drawLine(QPointF(x, std::max(y_start, top)), QPointF(x, std::min(y_start + table_h, bottom)));
    }
    const double gx1 = std::max(x_start, xview_);
    // Lines end at the table's right edge or the view's, whichever comes first, so none runs into
    // the empty space beside a narrow table.
    const double gx2 = std::min(tablewidth, xview_ + size.width());
    for (std::size_t r = visiblerows.first; r <= visiblerows.last; ++r) {
        const double y = y_start + static_cast<double>(r) * rowheight;
        p.drawLine(QPointF(gx1, y), QPointF(gx2, y));
    }
    // Texts.
    p.setFont(thefont);
    p.setPen(sheet_color(textcolor));
    const auto measure = [this](const QString& t) { return textWidth(t); };
    const double pad = 5;
    for (std::size_t c = visiblecols.first; c < visiblecols.last; ++c) {
        // The sheet's alignment applies unless the column has one of its own, looked up by label
        // like its width and tint.
        std::string a = align;
        if (auto it = column_alignment.find(model_->getColumnName(c)); it != column_alignment.end())
            a = it->second;
        const table::Column& column = model_->df.column(c);
        for (std::size_t r = visiblerows.first; r < visiblerows.last; ++r) {
            const CellRect rect = getCellCoords(static_cast<long long>(r), static_cast<long long>(c));
            const std::string value = column.cells[r].display_text();
            if (value.empty())
                continue;
            // Long values are fitted to the cell's full width with the same measuring function the
            // column sizing uses. An empty result means there is nothing to draw.
            const QString shown = sheetview::fit_cell_text(QString::fromStdString(value), rect.x2 - rect.x1, measure);
            if (shown.isEmpty())
                continue;
            QRectF box(QPointF(rect.x1 + pad, rect.y1), QPointF(rect.x2 - pad, rect.y2));
            int flags = Qt::AlignVCenter | Qt::TextSingleLine;
            // "w" puts text at the left and "e" at the right; other values centre it.
            if (a == "w")
                flags |= Qt::AlignLeft;
            else if (a == "e")
                flags |= Qt::AlignRight;
            else
                flags |= Qt::AlignHCenter;
            // The text was fitted to the full cell, but the box is 5 pixels narrower on each side:
            // a cell 80 wide has a box of 70. Clipping is off so that text between those widths is
            // not cut at the box.
            p.drawText(box, flags | Qt::TextDontClip, shown);
        }
    }
    // The selection outline.
    if (sel.outline && !sel.multiplerowlist.empty() && !sel.multiplecollist.empty()) {
        // The outline is spanned by the first and last entries of the two lists, so they have to
        // be in order for it to enclose the selection. Columns are checked next because
        // getCellCoords() gives no x position for one outside the table.
        const long long r1 = sel.multiplerowlist.front(), r2 = sel.multiplerowlist.back();
        const long long c1 = sel.multiplecollist.front(), c2 = sel.multiplecollist.back();
        if (c1 >= 0 && c1 < ncols && c2 >= 0 && c2 < ncols) {
            const CellRect a = getCellCoords(r1, c1), b = getCellCoords(r2, c2);
            p.setPen(QPen(sheet_color(boxoutlinecolor), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(QPointF(a.x1 + 1, a.y1 + 1), QPointF(b.x2, b.y2)));
        }
    }
    if (resize_guide) {
        p.setPen(QPen(Qt::gray, 2));
        p.drawLine(QPointF(*resize_guide, 0), QPointF(*resize_guide, table_h));
    }
    p.restore();
}

// ---- selection and navigation ----------------------------------------------------

std::optional<std::size_t> SpreadSheet::get_col_clicked(double canvas_x) const
{
    return sheetview::column_at(canvas_x, col_positions);
}

long long SpreadSheet::get_row_clicked(double canvas_y) const
{
    return sheetview::row_at(canvas_y, y_start, rowheight);
}

// Without a value this clears the marked rows and leaves currentrow and startrow as they are. With
// one, the row becomes the current row, the anchor and the single marked row.
void SpreadSheet::setSelectedRow(std::optional<long long> row)
{
    if (!row) {
        sel.multiplerowlist.clear();
        return;
    }
    sel.currentrow = *row;
    sel.startrow = *row;
    sel.multiplerowlist = {*row};
}

void SpreadSheet::setSelectedCol(long long col)
{
    sel.currentcol = col;
    sel.multiplecollist = {col};
}

void SpreadSheet::selectAll()
{
    sel.select_all(model_->getRowCount(), model_->getColumnCount());
    redrawVisible();
}

void SpreadSheet::clearSelected()
{
    sel.clear_marks();
    rowheader_->clearSelected();
}

void SpreadSheet::handle_left_click(double x, double y)
{
    if (performing_paste)
        return;
    // Saving has to come before closeCellEntry() below, which discards the editor's text.
    _save_cell_entry();
    if (rightmenu)
        rightmenu->close();
    closeCellEntry();
    // The hit test that follows reads the column positions, so they are brought up to date with
    // the model first.
    setColPositions();
    const long long row = get_row_clicked(y);
    const auto col = get_col_clicked(x);
    const bool in_table = sel.left_click(row, col, model_->getRowCount());
    // A click beside the columns has no cell to open. The selection has already taken it in, so a
    // repaint is enough.
    if (!col) {
        redrawVisible();
        return;
    }
    // The canvas takes the focus before the editor is created. drawCellEntry() then moves it to
    // the editor, and when no editor opens the keys still arrive at the canvas.
    canvas_->setFocus(Qt::MouseFocusReason);
    redrawVisible();
    if (in_table)
        drawCellEntry(row, static_cast<long long>(*col));
}

void SpreadSheet::handle_left_ctrl_click(double x, double y)
{
    sel.ctrl_click(get_row_clicked(y), get_col_clicked(x), model_->getRowCount(), model_->getColumnCount());
    redrawVisible();
}

void SpreadSheet::handle_mouse_drag(double x, double y)
{
    // The press that began the drag may have opened an editor on its cell. It is saved and closed,
    // and the focus goes to the canvas so that Ctrl+C or Delete afterwards acts on the dragged
    // range.
    if (cellentry_) {
        _save_cell_entry();
        canvas_->setFocus(Qt::MouseFocusReason);
    }
    const auto col = get_col_clicked(x);
    if (!sel.drag_to(get_row_clicked(y), col, model_->getRowCount()))
        return;
    // Scroll while the pointer lies outside the view.
    const double W = tablewidth, H = static_cast<double>(rows) * rowheight;
    const double region_w = tablewidth + x_start;
    const double region_h = H + 10;
    if (auto f = sheetview::drag_scroll_fraction(x, xview_, canvas_->width(), W))
        xview_ = std::clamp(*f * region_w, 0.0, std::max(0.0, region_w - canvas_->width()));
    if (auto f = sheetview::drag_scroll_fraction(y, yview_, canvas_->height(), H))
        yview_ = std::clamp(*f * region_h, 0.0, std::max(0.0, region_h - canvas_->height()));
    updateScrollbars();
    redrawVisible();
}

void SpreadSheet::handle_right_click(double x, double y, const QPoint& global)
{
    rowheader_->clearSelected();
    // The menu of an earlier right click is closed before a new one is built.
    if (rightmenu)
        rightmenu->close();
    // The selection is updated even when menus are switched off; enable_menus decides about the
    // menu alone.
    if (sel.right_click(get_row_clicked(y), get_col_clicked(x), model_->getRowCount(), model_->getColumnCount()))
        redrawVisible();
    if (enable_menus)
        rightmenu = popupMenu(global);
}

// Builds the context menu anew for each call and shows it without waiting for a choice; the
// entries call the sheet's operations when triggered. The menu deletes itself on closing, so the
// returned pointer must not be used after that.
QMenu* SpreadSheet::popupMenu(const QPoint& global_pos)
{
    auto* menu = new QMenu(canvas_);
    menu->setObjectName("rightmenu");
    menu->setTearOffEnabled(false);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The accelerator texts are shown beside the labels; the keys are
    // bound by the grid itself.
    auto add = [&](const QString& label, const QString& accel, void (SpreadSheet::*op)()) {
        // Qt shows the part after the tab as the shortcut column of the menu, without binding the
        // key.
        QAction* a = menu->addAction(accel.isEmpty() ? label : label + "\t" + accel);
        a->setObjectName(label);
        connect(a, &QAction::triggered, this, [this, op] { (this->*op)(); });
    };
    add("Copy Data", "Ctrl+C", &SpreadSheet::copy_selection);
    add("Paste Data", "Ctrl+V", &SpreadSheet::paste_selection);
    add("Delete Data", "Del", &SpreadSheet::delete_selection);
    menu->addSeparator();
    add("Add Row(s)", {}, &SpreadSheet::addRows);
    add("Delete Row(s)", {}, &SpreadSheet::deleteRow);
    // addColumn is overloaded; the cast picks the version without arguments, which asks for type
    // and name.
    add("Add Column", {}, static_cast<void (SpreadSheet::*)()>(&SpreadSheet::addColumn));
    add("Delete Column", {}, &SpreadSheet::deleteColumn);
    menu->addSeparator();
    add("Undo", "Ctrl+Z", &SpreadSheet::undo);
    menu->popup(global_pos);
    applyStyle(menu);
    return menu;
}

void SpreadSheet::handle_arrow_keys(ArrowKey key)
{
    // Typed text is stored before the selection moves on, so leaving a cell with an arrow key
    // keeps the edit.
    _save_cell_entry();
    const auto move = sel.arrow(key, model_->getRowCount(), model_->getColumnCount());
    gotonextCell(move.row, move.col, move.open_editor);
}

void SpreadSheet::gotonextCell(long long row, long long col, bool open_editor)
{
    sel.select_cell(row, col);
    current_edit_row = row;
    current_edit_col = col;
    // The view scrolls first, so an editor opened afterwards is placed by the final offset.
    keepInView(row, col);
    if (open_editor) {
        // The editor opens a little later, and only if this cell is still current and no other
        // editor has opened. When arrow keys come in quick succession, cells that were merely
        // passed get no editor.
        QTimer::singleShot(10, this, [this, row, col] {
            if (sel.currentrow == row && sel.currentcol == col && !cellentry_)
                drawCellEntry(row, col);
        });
    }
    redrawVisible();
}

void SpreadSheet::keepInView(long long row, long long col)
{
    setColPositions();
    const CellRect r = getCellCoords(row, col);
    const double W = tablewidth, H = static_cast<double>(model_->getRowCount()) * rowheight;
    const double region_w = tablewidth + x_start;
    const double region_h = H + 10;
    // A fraction comes back only when the view has to move; without one the offset stays. It is a
    // fraction of the whole region, as in set_yviews(), and is clamped in the same way.
    if (auto f = sheetview::keep_in_view_fraction(r.y1, r.y2, yview_, canvas_->height(), H))
        yview_ = std::clamp(*f * region_h, 0.0, std::max(0.0, region_h - canvas_->height()));
    if (auto f = sheetview::keep_in_view_fraction(r.x1, r.x2, xview_, canvas_->width(), W))
        xview_ = std::clamp(*f * region_w, 0.0, std::max(0.0, region_w - canvas_->width()));
    updateScrollbars();
    redrawVisible();
}

// Shared by the canvas and the cell editor. True means the key is used up; false lets the calling
// widget handle it. A Ctrl combination not listed falls through to the second switch, so Ctrl+Up
// moves like Up.
bool SpreadSheet::handleKey(QKeyEvent* e, bool from_entry)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (ctrl) {
        switch (e->key()) {
        case Qt::Key_C:
            copy_selection();
            return true;
        case Qt::Key_V:
            paste_selection();
            return true;
        case Qt::Key_Z:
            undo();
            return true;
        case Qt::Key_A:
            selectAll();
            return true;
        default:
            break;
        }
    }
    switch (e->key()) {
    case Qt::Key_Up:
        handle_arrow_keys(ArrowKey::Up);
        return true;
    case Qt::Key_Down:
        handle_arrow_keys(ArrowKey::Down);
        return true;
    case Qt::Key_Left:
        handle_arrow_keys(ArrowKey::Left);
        return true;
    case Qt::Key_Right:
        handle_arrow_keys(ArrowKey::Right);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return stores the text and moves on when it comes from the editor. On the canvas there
        // is nothing to store, and the key is passed on.
        if (from_entry) {
            _on_entry_return_fixed();
            return true;
        }
        return false;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // On the canvas these keys clear the selected cells; in the editor they are declined, so
        // the line editor removes characters.
        if (!from_entry) {
            delete_selection();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- editing ---------------------------------------------------------------------

void SpreadSheet::closeCellEntry()
{
    if (!cellentry_)
        return;
    // Hiding the editor and moving the focus can set off handlers that save. While this is true,
    // _save_cell_entry() returns at once.
    closing_entry_ = true;
    CellEntry* e = cellentry_;
    // Cleared before the widget is hidden, so the delayed focus-out check finds that the editor is
    // no longer the sheet's current one and does nothing.
    cellentry_ = nullptr;
    // Asked before hide(), which takes the focus away. The canvas gets it back only if the editor
    // had it, so closing does not pull the focus from another widget.
    const bool had_focus = e->hasFocus();
    e->hide();
    // Deletion is put off because the call can come from the editor's own key handler, which still
    // has to return.
    e->deleteLater();
    if (had_focus)
        canvas_->setFocus(Qt::OtherFocusReason);
    closing_entry_ = false;
}

void SpreadSheet::drawCellEntry(long long row, long long col)
{
    if (performing_paste || !editable)
        return;
    // gotonextCell() calls this from a timer, so the table may have shrunk since the cell was
    // chosen; a position outside it opens nothing.
    if (row < 0 || col < 0 || row >= static_cast<long long>(model_->getRowCount()) ||
        col >= static_cast<long long>(model_->getColumnCount()))
        return;
    // At most one editor exists. One still open is closed without saving, so callers that want its
    // text call _save_cell_entry() first.
    closeCellEntry();
    const QString text =
        QString::fromStdString(model_->getTextAt(static_cast<std::size_t>(row), static_cast<std::size_t>(col)));
    cellentry_ = new CellEntry(this, canvas_);
    cellentry_->setFont(thefont);
    cellentry_->setText(text);
    cellentry_->setCursorPosition(static_cast<int>(text.size()));
    const CellRect r = getCellCoords(row, col);
    cellentry_->setGeometry(static_cast<int>(r.x1 - xview_), static_cast<int>(r.y1 - yview_),
                            static_cast<int>(r.x2 - r.x1), rowheight);
    cellentry_->show();
    cellentry_->setFocus(Qt::OtherFocusReason);
    current_edit_row = row;
    current_edit_col = col;
}

void SpreadSheet::_save_cell_entry()
{
    if (performing_paste || !cellentry_ || closing_entry_)
        return;
    // Text without a known cell has nowhere to go, so the editor is just closed.
    if (!current_edit_row || !current_edit_col) {
        closeCellEntry();
        return;
    }
    const long long r = *current_edit_row, c = *current_edit_col;
    const QString typed = cellentry_->text();
    // The table may have become smaller while the editor was open, for example by undo(); text for
    // a cell that no longer exists is dropped.
    if (r >= 0 && c >= 0 && r < static_cast<long long>(model_->getRowCount()) &&
        c < static_cast<long long>(model_->getColumnCount())) {
        const std::string now = model_->getTextAt(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
        const std::string text = typed.toStdString();
        // Writing only on a change keeps the cell's kind: a cell holding the number 5 that is
        // opened and left alone stays a number. Changed input is stored as text, so typing 6
        // stores "6", and an emptied editor makes the cell missing. No undo copy is taken for a
        // typed edit.
        if (text != now)
            model_->setValueAt(table::Cell(text), static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    }
    closeCellEntry();
    current_edit_row.reset();
    current_edit_col.reset();
    redrawVisible();
}

void SpreadSheet::_on_entry_focusout()
{
    _save_cell_entry();
}

void SpreadSheet::_on_entry_return_fixed()
{
    if (!current_edit_row || !current_edit_col) {
        _save_cell_entry();
        return;
    }
    // Copied before saving, because _save_cell_entry() clears both positions.
    const long long row = *current_edit_row, col = *current_edit_col;
    _save_cell_entry();
    const auto next = sheetview::Selection::next_cell(row, col, model_->getRowCount(), model_->getColumnCount());
    // The text is already stored at this point; the message tells just that there is no further
    // cell to move to.
    if (!next) {
        OST_LOG_INFO(general_logger(), "End of table reached at row={}, col={}", row, col);
        show_info(QStringLiteral("End of Table"), QStringLiteral("You have reached the last cell."), this);
        return;
    }
    try {
        gotonextCell(next->row, next->col, next->open_editor);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to move to cell at row={}, col={}: {}", next->row, next->col, e.what());
        show_error(QStringLiteral("Error"), QStringLiteral("Cannot move to cell: %1").arg(QString::fromUtf8(e.what())),
                   this);
    }
}

// ---- clipboard and undo ------------------------------------------------------------

void SpreadSheet::copy_selection()
{
    const auto r = sel.target_rows();
    const auto c = sel.target_cols();
    const auto text = sheetview::copy_text(*model_, r, c, platform_line_ending());
    // No text means there was nothing to copy, and the clipboard keeps its contents.
    if (!text)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        OST_LOG_WARNING(general_logger(), "Clipboard copy failed: {}", "no clipboard");
        return;
    }
    clipboard->setText(QString::fromStdString(*text));
    OST_LOG_INFO(general_logger(), "Copied {} rows x {} columns", r.size(), c.size());
}

void SpreadSheet::paste_selection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime || !mime->hasText()) {
        OST_LOG_WARNING(general_logger(), "System clipboard is empty.");
        return;
    }
    const std::string text = clipboard->text().toStdString();
    if (text.empty())
        return;
    // Parsed before anything is touched, so unreadable or empty clipboard contents leave the
    // table, the open editor and the undo copy as they were.
    auto parsed = sheetview::parse_clipboard(text);
    if (auto* err = std::get_if<sheetview::ParseError>(&parsed)) {
        OST_LOG_WARNING(general_logger(), "Failed to read system clipboard: {}", err->message);
        return;
    }
    const auto& block = std::get<sheetview::Block>(parsed);
    if (block.empty())
        return;
    // Has to come before performing_paste is set, since saving is refused while it is. It also
    // comes before storeCurrent(), so the typed text is part of the table that undo() brings back.
    _save_cell_entry();
    // Holds off clicks, new editors and saves until control is back in the event loop, where the
    // zero timer below resets it.
    performing_paste = true;
    QTimer::singleShot(0, this, [this] {
        performing_paste = false;
        OST_LOG_INFO(general_logger(), "Paste finished");
    });
    storeCurrent();
    sheetview::paste_block(*model_, block, sel.target_rows(), sel.target_cols());
    redrawVisible();
}

void SpreadSheet::delete_selection()
{
    if (!editable)
        return;
    // The copy is taken before the first cell is cleared, so one undo() brings back the whole
    // block.
    storeCurrent();
    const auto nr = static_cast<long long>(model_->getRowCount());
    const auto nc = static_cast<long long>(model_->getColumnCount());
    // Cells are emptied where the target rows and columns cross; the rows and columns themselves
    // stay. Positions outside the table are skipped.
    for (long long r : sel.target_rows())
        for (long long c : sel.target_cols())
            if (r >= 0 && r < nr && c >= 0 && c < nc)
                model_->setValueAt(table::Cell::missing(), static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    redrawVisible();
}

void SpreadSheet::storeCurrent()
{
    // Copies the whole table and replaces the copy before it, which is why undo goes back a single
    // step. It has to be called before the change it is meant to undo.
    prevdf = model_->df;
}

void SpreadSheet::undo()
{
    if (!prevdf)
        return;
    // An open editor stays open: its text is stored into the restored table
    // when it is saved.
    model_->df = std::move(*prevdf);
    // Moving the table out leaves the optional engaged, so without this reset a second undo would
    // install the emptied table. There is no redo.
    prevdf.reset();
    updateModel();
    redrawVisible();
}

// ---- row and column operations ---------------------------------------------------

void SpreadSheet::addRows()
{
    auto n = ui().ask_integer("Now many rows?", "Number of rows:", 1, 0, 1000000, this);
    // Cancelling or entering 0 returns before storeCurrent(), so the undo step of the previous
    // change is kept.
    if (!n || *n == 0)
        return;
    storeCurrent();
    model_->autoAddRows(*n);
    updateModel();
    redrawVisible();
}

void SpreadSheet::deleteRow()
{
    storeCurrent();
    const long long nrows = static_cast<long long>(model_->getRowCount());
    // Two or more marked rows are deleted together, and the selection goes to row 0. Otherwise the
    // current row is deleted and the row above it is selected: after deleting row 5 that is row 4.
    if (sel.multiplerowlist.size() > 1) {
        std::vector<std::size_t> rows_to_delete;
        for (long long r : sel.multiplerowlist)
            if (r >= 0 && r < nrows)
                rows_to_delete.push_back(static_cast<std::size_t>(r));
        model_->deleteRows(rows_to_delete);
        setSelectedRow(0);
    } else {
        const long long r = sel.currentrow;
        if (r >= 0 && r < nrows) {
            model_->deleteRows({static_cast<std::size_t>(r)});
            if (r > 0)
                setSelectedRow(r - 1);
            else
                setSelectedRow(std::nullopt);  // no current row after row 0
        }
    }
    // The marks hold positions from before the deletion, so they are cleared before the sheet is
    // sized and drawn again.
    clearSelected();
    updateModel();
    redrawVisible();
}

void SpreadSheet::addColumn()
{
    MultipleValDialog d(this, "New Column", {QStringList{"object", "float32", "float64"}, QString()},
                        {"Column Type", "Name"}, {"combobox", "string"});
    d.exec();
    if (d.result() != true)
        return;
    const QStringList values = d.results();
    if (values.size() < 2)
        return;
    // The values follow the order of the dialog's fields, type first and name second, while the
    // overload called here takes the name first.
    addColumn(values[1].toStdString(), values[0].toStdString());
}

bool SpreadSheet::addColumn(const std::string& name, const std::string& type)
{
    // A name clashes with text labels only: next to a column labelled with the number 5, a column
    // named "5" can be added.
    for (std::size_t c = 0; c < model_->getColumnCount(); ++c)
        if (model_->getColumnName(c) == name && model_->df.column_label(c).is_text()) {
            show_warning("Name exists", "Name already exists!", this);
            return false;
        }
    // The same three types SheetModel::addColumn() accepts, tested here already so that a refused
    // type does not replace the undo copy.
    if (type != "object" && type != "float32" && type != "float64")
        return false;
    storeCurrent();
    model_->addColumn(name, type);
    updateModel();
    redrawVisible();
    return true;
}

void SpreadSheet::deleteColumn()
{
    if (!ui().ask_yes_no("Delete", "Delete Column(s)?", this))
        return;
    storeCurrent();
    std::vector<std::size_t> columns;
    // Negative positions are left out because the cast would turn them into huge ones.
    for (long long c : sel.multiplecollist)
        if (c >= 0)
            columns.push_back(static_cast<std::size_t>(c));
    model_->deleteColumns(columns);
    // The old column marks may point past the end of the narrower table, so the selection moves to
    // column 0.
    setSelectedCol(0);
    updateModel();
    redrawVisible();
}

// ---- files ------------------------------------------------------------------------------

bool SpreadSheet::importCSV(const QString& filename)
{
    QString path = filename;
    if (path.isEmpty()) {
        auto chosen = ui().open_file("Open CSV Data", importpath.isEmpty() ? QDir::currentPath() : importpath,
                                     "csv (*.csv);;txt (*.txt);;All files (*.*)", this);
        if (!chosen || chosen->isEmpty())
            return false;
        path = *chosen;
    }
    try {
        // The file is read completely into its own table before the model is replaced, so a file
        // that fails to read leaves the sheet as it was. The path is passed as UTF-32 so that
        // std::filesystem converts names with non-ASCII letters to the platform's encoding.
        table::Table t = sheetio::read_csv_table(std::filesystem::path(path.toStdU32String()));
        updateModel(std::make_unique<SheetModel>(std::move(t)));
        redrawVisible();
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to import CSV: {}", e.what());
        show_warning("Import Error",
                     QString::fromStdString(
                         sheetio::csv_import_error(std::filesystem::path(path.toStdU32String()), e.what())),
                     this);
        return false;
    }
    // Reached after a successful import only, so the next file dialog starts in the folder of the
    // last file that could be read.
    importpath = QFileInfo(path).absolutePath();
    OST_LOG_INFO(general_logger(), "CSV imported successfully: {}", path.toStdString());
    return true;
}

bool SpreadSheet::load_data_from_csv(const std::string& file_name)
{
    const std::filesystem::path actual = resource_path(std::filesystem::path("hesk/app_support") / file_name);
    std::error_code ec;
    // This form of exists() reports a failure through `ec` instead of throwing, so a path that
    // cannot be examined ends in the same message as a missing file.
    if (!std::filesystem::exists(actual, ec)) {
        OST_LOG_WARNING(general_logger(), "CSV file not found: {}", actual.string());
        show_warning("File Not Found",
                     QString::fromUtf8("초기 데이터 파일을 찾을 수 없습니다:\n") + QString::fromStdString(file_name));
        return false;
    }
    try {
        table::Table t = sheetio::read_template_table(actual);
        // Taken before the table is moved into the model; the log line below needs them.
        const std::size_t nrows = t.row_count(), ncols = t.column_count();
        updateModel(std::make_unique<SheetModel>(std::move(t)));
        redrawVisible();
        OST_LOG_INFO(general_logger(), "Loaded {}: {} rows, {} columns", file_name, nrows, ncols);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Error loading {}: {}", file_name, e.what());
        show_error("Load Error",
                   QString::fromUtf8("데이터 로드 중 오류가 발생했습니다:\n") +
                       QString::fromStdString(file_name) + "\n\n" + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool SpreadSheet::export_to_excel(const QString& filename)
{
    QString path = filename;
    if (path.isEmpty()) {
        auto chosen = ui().save_file("Save As Excel Data", QDir::currentPath(),
                                     "Excel files (*.xlsx);;All files (*.*)", this);
        if (!chosen || chosen->isEmpty())
            return false;
        // An ending is added only to a name chosen without one: "report" becomes "report.xlsx",
        // while "report.v2" already counts as having the suffix "v2" and stays. A path passed in
        // by the caller is used unchanged.
        path = QFileInfo(*chosen).suffix().isEmpty() ? *chosen + ".xlsx" : *chosen;
    }
    try {
        sheetio::export_excel(model_->df, std::filesystem::path(path.toStdU32String()), floatprecision);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Error exporting data to Excel: {}", e.what());
        show_error("File Error", QString("Error exporting data to Excel: %1").arg(QString::fromUtf8(e.what())), this);
        return false;
    }
    show_info("Export Success", "Data exported to Excel successfully!", this);
    return true;
}

bool SpreadSheet::doExport(const QString& filename)
{
    // Checked before a file name is asked for, so the user does not pick a file for an export that
    // would be refused.
    if (!sheetio::has_dose_column(model_->df)) {
        OST_LOG_ERROR(general_logger(), "{}", sheetio::kDoseColumnMissing);
        show_error("Export Error", sheetio::kDoseColumnMissing, this);
        return false;
    }
    QString path = filename;
    if (path.isEmpty()) {
        auto chosen = ui().save_file("Save As CSV Data", QDir::currentPath(), "CSV (*.csv);;All files (*.*)", this);
        if (!chosen || chosen->isEmpty())
            return false;
        path = QFileInfo(*chosen).suffix().isEmpty() ? *chosen + ".csv" : *chosen;
    }
    // A write that fails comes back as an exception carrying its reason, which is logged and shown
    // with the path; the success message is reached only when the writer has returned.
    try {
        sheetio::export_csv(model_->df, std::filesystem::path(path.toStdU32String()));
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to export CSV to {}: {}", path.toStdString(), e.what());
        show_error("File Error", QString("Could not write the CSV file %1:\n%2").arg(path, QString::fromUtf8(e.what())),
                   this);
        return false;
    }
    show_info("Export Success", "Data exported to csv successfully!", this);
    return true;
}

}  // namespace ostrivan
