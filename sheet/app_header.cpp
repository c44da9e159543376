/*
 * Paints the three headers of a sheet and turns mouse input on them into changes of the sheet's
 * selection, column widths and column order. Geometry and selection live in SpreadSheet and are
 * read afresh at each paint; the widgets add only highlights, measured sizes and the state of a
 * drag. Mouse positions are shifted by the scroll offset before they are compared with sheet
 * positions, and painting applies the opposite shift. A column gesture runs from hover, which may
 * arm a divider, through press and move to release, where the resize or the move is carried out.
 * Most handlers end in redrawVisible() so that grid and headers agree.
 */
#include "sheet/app_header.h"

#include "sheet/app_spreadsheet_v1.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace ostrivan {

namespace {

QColor kGrey(128, 128, 128);

// Both ends are included and their order does not matter: span(5, 3) and span(3, 5) both give 3,
// 4, 5. Equal ends give a single index.
std::vector<long long> span(long long a, long long b)
{
    std::vector<long long> out;
    for (long long i = std::min(a, b); i <= std::max(a, b); ++i)
        out.push_back(i);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- ColumnHeader

ColumnHeader::ColumnHeader(QWidget* parent, SpreadSheet* table, const QString& bgcolor)
    : QWidget(parent), table_(table)
{
    setAutoFillBackground(false);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not arm a divider on hover.
    setMouseTracking(true);
    height_ = table->rowheight;
    setFixedHeight(height_);
    Q_UNUSED(bgcolor);
}

// Converts a widget x to sheet coordinates, in which col_positions is kept. Scrolled by 200, an
// event at 30 becomes 230.
double ColumnHeader::canvasX(double x) const
{
    return x + table_->xview();
}

// Only the labels of columns in view are measured, so scrolling sideways can change the height. It
// also disarms the divider: code that needs the armed state after a redraw must save it first, as
// mousePressEvent does.
void ColumnHeader::redraw(const QString& align)
{
    align_ = align;
    std::vector<QString> labels;
    const SheetModel& m = table_->model();
    // visiblecols is half open, and it is checked against the model's column count as well, so a
    // range wider than the model reads no missing name.
    for (std::size_t c = table_->visiblecols.first; c < table_->visiblecols.last && c < m.getColumnCount(); ++c)
        labels.push_back(QString::fromStdString(m.getColumnName(c)));
    height_ = static_cast<int>(sheetview::column_header_height(labels, table_->rowheight));
    if (height() != height_)
        setFixedHeight(height_);
    atdivider_.reset();
    drawn_ = true;
    update();
}

void ColumnHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const SheetModel& m = table_->model();
    // One column needs two positions, its left and its right edge; with fewer there is nothing to
    // draw, and front() below relies on this check.
    if (m.getColumnCount() == 0 || table_->col_positions.size() < 2)
        return;
    // From here on everything is drawn in sheet coordinates. The white fill comes earlier because
    // rect() is in widget coordinates and would be shifted along with the rest.
    p.translate(-table_->xview(), 0);
    const double h = height_;
    // Highlights and the drag marker lie beneath lines and labels.
    for (long long c : highlighted_) {
        // An index outside the model is skipped before the sheet is asked for its coordinates.
        if (c < 0 || c >= static_cast<long long>(m.getColumnCount()))
            continue;
        const auto r = table_->getCellCoords(0, c);
        p.setPen(QPen(sheet_color("gray25"), 1));
        p.setBrush(sheet_color("gray85"));
        p.drawRect(QRectF(QPointF(r.x1, 0), QPointF(r.x2, h - 1)));
    }
    if (marker_x_) {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(173, 216, 230));
        p.drawRect(QRectF(*marker_x_, 0, marker_w_, h - 1));
    }
    p.setFont(table_->thefont);
    const auto measure = [this](const QString& t) { return table_->textWidth(t); };
    // Follows the right edge of the last column drawn, where the closing line goes. If the loop
    // draws no column, that line falls on the left edge of the first one.
    double last_right = table_->col_positions.front();
    for (std::size_t c = table_->visiblecols.first;
         c < table_->visiblecols.last && c < m.getColumnCount() && c + 1 < table_->col_positions.size(); ++c) {
        const double x1 = table_->col_positions[c];
        const double w = table_->columnWidth(c);
        last_right = x1 + w;
        p.setPen(QPen(kGrey, 1));
        p.drawLine(QPointF(x1, 0), QPointF(x1, h));
        const QString label = sheetview::fit_header_label(QString::fromStdString(m.getColumnName(c)), w, measure);
        if (label.isEmpty())
            continue;
        p.setPen(Qt::black);
        // Labels that come back with a line break are set to the left whatever align_ says, and
        // without TextSingleLine, which would draw the break as a space.
        if (label.contains(QLatin1Char('\n'))) {
            p.drawText(QRectF(x1 + 5, 0, std::max(0.0, w - 10), h), Qt::AlignLeft | Qt::AlignVCenter, label);
            continue;
        }
        // The text keeps 5 pixels free on either side. A column 8 wide would give a box of -2,
        // hence the floor of 0.
        QRectF box(x1 + 5, 0, std::max(0.0, w - 10), h);
        int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
        if (align_ == "w")
            flags |= Qt::AlignLeft;
        else if (align_ == "e")
            flags |= Qt::AlignRight;
        else
            flags |= Qt::AlignHCenter;
        p.drawText(box, flags, label);
    }
    p.setPen(QPen(kGrey, 1));
    p.drawLine(QPointF(last_right, 0), QPointF(last_right, h));
    // The resize symbol at an armed divider.
    if (atdivider() && nearestcol_ && *nearestcol_ + 1 < table_->col_positions.size()) {
        const double x2 = table_->col_positions[*nearestcol_ + 1];
        p.setPen(QPen(kGrey, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(x2 - 3, 6.25), QPointF(x2 - 10, 12.5), QPointF(x2 - 3, 18.75)}));
        p.drawPolygon(QPolygonF({QPointF(x2 + 2, 6.25), QPointF(x2 + 10, 12.5), QPointF(x2 + 2, 18.75)}));
    }
    if (table_->resize_guide) {
        p.setPen(QPen(kGrey, 2));
        p.drawLine(QPointF(*table_->resize_guide, 0), QPointF(*table_->resize_guide, h));
    }
}

// Copies the selected columns to both places that hold highlights, this widget's and the sheet's.
// It requests no repaint itself; its callers follow it with redrawVisible().
void ColumnHeader::highlightSelected()
{
    highlighted_ = table_->sel.multiplecollist;
    table_->sel.highlighted_columns = table_->sel.multiplecollist;
    table_->sel.outline = true;
}

void ColumnHeader::mouseMoveEvent(QMouseEvent* e)
{
    const double x = canvasX(e->position().x());
    const SheetModel& m = table_->model();
    if (pressed_ && (e->buttons() & Qt::LeftButton)) {
        // The armed state fixed at the press decides what the drag is. A resize only shifts the
        // guide line here; the width changes once, on release. The guide belongs to the sheet, so
        // canvas and header are both repainted.
        if (atdivider()) {
            table_->resize_guide = x;
            table_->canvas()->update();
            update();
        } else {
            // Off the columns no index comes back and draggedcol_ keeps the last one passed over,
            // which then remains the target of the move.
            if (auto col = table_->get_col_clicked(x))
                draggedcol_ = col;
            if (marker_x_)
                marker_x_ = x - table_->cellwidth / 2;
            update();
        }
        return;
    }
    if (m.getColumnCount() == 0 || !drawn_ || x > table_->tablewidth + table_->cellwidth)
        return;
    const auto& pos = table_->col_positions;
    bool armed = false;
    // Takes the first divider within 4 pixels. With dividers at 100 and 106, x = 103 is 3 away
    // from both and picks column 0 if 100 is its right edge. pos[0] is never tested, so the left
    // edge of the first column cannot be dragged.
    for (std::size_t c = 0; c + 1 < pos.size(); ++c) {
        if (std::abs(x - pos[c + 1]) <= 4) {
            nearestcol_ = c;
            armed = true;
            break;
        }
    }
    const bool was = atdivider();
    atdivider_ = armed;
    setCursor(armed ? Qt::SizeHorCursor : Qt::ArrowCursor);
    // Repaints on a change of state, and also while armed, since the pointer may have gone from
    // one divider straight to a neighbouring one.
    if (was != armed || armed)
        update();
}

void ColumnHeader::leaveEvent(QEvent*)
{
    // While the button is down the state must survive: Qt keeps sending moves to the pressed
    // widget outside its bounds, and disarming here would turn a resize into a column move.
    if (!pressed_ && atdivider()) {
        atdivider_ = false;
        update();
    }
}

void ColumnHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const double x = canvasX(e->position().x());
    const SheetModel& m = table_->model();
    auto& sel = table_->sel;
    const auto col = table_->get_col_clicked(x);
    // Shift selects from the current column to the clicked one. On the current column itself, or
    // off the columns, it just clears the highlights. Like the Ctrl branch it returns before
    // pressed_ is set, so no drag follows and the release is ignored.
    if (e->modifiers() & Qt::ShiftModifier) {
        sel.highlighted_columns.clear();
        highlighted_.clear();
        if (col && static_cast<long long>(*col) != sel.currentcol) {
            sel.multiplecollist = span(sel.currentcol, static_cast<long long>(*col));
            highlightSelected();
        }
        table_->redrawVisible();
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        if (col && *col < m.getColumnCount()) {
            const auto c = static_cast<long long>(*col);
            // Ctrl toggles one column. Added columns go to the end, so the list is in click order
            // and need not be sorted or contiguous.
            auto it = std::find(sel.multiplecollist.begin(), sel.multiplecollist.end(), c);
            if (it != sel.multiplecollist.end())
                sel.multiplecollist.erase(it);
            else
                sel.multiplecollist.push_back(c);
            highlightSelected();
            table_->redrawVisible();
        }
        return;
    }
    pressed_ = true;
    draggedcol_.reset();
    highlighted_.clear();
    sel.highlighted_columns.clear();
    sel.outline = false;
    // Saving an open edit redraws, which would disarm the divider.
    const std::optional<bool> armed = atdivider_;
    table_->_save_cell_entry();
    atdivider_ = armed;
    if (!col) {
        table_->redrawVisible();
        return;
    }
    // The column selection covers all rows unless several rows are already selected.
    if (sel.multiplerowlist.size() <= 1)
        sel.allrows = true;
    table_->setSelectedCol(static_cast<long long>(*col));
    // The clicked column may lie to the right of the divider being dragged: pressing 2 pixels past
    // the divider of column 3 can hit column 4. nearestcol_, not the selected column, therefore
    // decides what is resized.
    if (atdivider()) {
        update();  // a resize begins; a redraw now would disarm it
        return;
    }
    highlighted_ = {static_cast<long long>(*col)};
    sel.highlighted_columns = highlighted_;
    sel.outline = true;
    // The drag marker starts exactly over the pressed column. It is set only on this path, so a
    // resize never shows one.
    marker_x_ = table_->col_positions[*col];
    marker_w_ = table_->columnWidth(*col);
    table_->redrawVisible();
}

void ColumnHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    marker_x_.reset();
    auto& sel = table_->sel;
    const double x = canvasX(e->position().x());
    if (sel.multiplecollist.size() > 1) {
        update();
        return;
    }
    if (atdivider() && nearestcol_ && *nearestcol_ + 1 < table_->col_positions.size()) {
        const double left = table_->col_positions[*nearestcol_];
        // The new width runs from the column's left edge to the pointer, at least 5 pixels. With
        // left at 200, releasing at 260 gives 60, and releasing at 203 or further left gives 5.
        const double width = std::max(5.0, x - left);
        table_->resize_guide.reset();
        atdivider_ = false;
        table_->resizeColumn(*nearestcol_, width);
        update();
        return;
    }
    // Moves the column only if the drag ended on a different one, so a plain click with a slight
    // shake leaves the model alone. The selection then follows the column to its new index.
    if (draggedcol_ && static_cast<long long>(*draggedcol_) != sel.currentcol && sel.currentcol >= 0 &&
        sel.currentcol < static_cast<long long>(table_->model().getColumnCount())) {
        table_->model().moveColumn(static_cast<std::size_t>(sel.currentcol), *draggedcol_);
        const auto to = static_cast<long long>(*draggedcol_);
        table_->setSelectedCol(to);
        highlighted_ = {to};
        sel.highlighted_columns = highlighted_;
        sel.outline = true;
    }
    draggedcol_.reset();
    table_->redrawVisible();
}

// ---------------------------------------------------------------- RowHeader

RowHeader::RowHeader(QWidget* parent, SpreadSheet* table) : QWidget(parent), table_(table)
{
    setFixedWidth(static_cast<int>(width_));
}

void RowHeader::drawSelectedRows(const std::vector<long long>& rows)
{
    marked_ = rows;
    update();
}

void RowHeader::clearSelected()
{
    marked_.clear();
    update();
}

// Fits the width to the rows in view. If none are visible, widths_ is left empty and the former
// width stays.
void RowHeader::redraw()
{
    const auto& vr = table_->visiblerows;
    widths_.clear();
    if (vr.size() > 0) {
        const double scale = table_->getScale();
        double w = 0;
        if (!table_->showindex) {
            // vr.last is exclusive and counts from 0, while labels count from 1, so it equals the
            // largest number shown: rows 90 up to but not including 120 end with label 120.
            w = sheetview::row_header_width(vr.last, scale);
            widths_.push_back(w);
        } else {
            const table::Table& df = table_->model().df;
            const std::size_t levels = df.row_label_levels();
            for (std::size_t level = 0; level < levels; ++level) {
                // Starting at 1 gives a level of empty labels some room. Lengths are counted after
                // conversion to QString, so an accented letter does not count as its several UTF-8
                // bytes.
                std::size_t longest = 1;
                for (std::size_t r = vr.first; r < vr.last && r < df.row_count(); ++r) {
                    const table::RowLabel l = df.row_label(r);
                    const std::string t = level == 0 ? l.first.text() : (l.second ? l.second->text() : "");
                    longest = std::max(longest, static_cast<std::size_t>(QString::fromStdString(t).size()));
                }
                // A longest label of 12 characters at a scale of 7 gives 12 * 7 + 6 = 90. Only the
                // sum of the levels is clamped below; the single widths stay as measured.
                widths_.push_back(static_cast<double>(longest) * scale + 6);
            }
            for (double x : widths_)
                w += x;
            w = std::clamp(w, 45.0, maxwidth);
        }
        // The corner above must be as wide as this header, so both are set together, and only on a
        // change, which spares a new layout at each redraw.
        if (w != width_) {
            width_ = w;
            setFixedWidth(static_cast<int>(std::lround(width_)));
            table_->rowindexheader()->setFixedWidth(static_cast<int>(std::lround(width_)));
        }
    }
    update();
}

void RowHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const auto& vr = table_->visiblerows;
    if (vr.size() == 0)
        return;
    p.translate(0, -table_->yview());
    const double rh = table_->rowheight;
    // Marks are filled first; the cell boxes are then drawn without a brush, so the fill shows
    // through.
    for (long long r : marked_) {
        if (r < static_cast<long long>(vr.first) || r >= static_cast<long long>(vr.last))
            continue;
        const double y1 = table_->y_start + static_cast<double>(r) * rh;
        p.fillRect(QRectF(QPointF(inset, y1 + inset), QPointF(width_ - inset, y1 + rh)), sheet_color("gray75"));
    }
    p.setFont(table_->thefont);
    const table::Table& df = table_->model().df;
    double x = table_->showindex && df.row_label_levels() > 1 ? 0 : 1;
    for (std::size_t level = 0; level < widths_.size(); ++level) {
        for (std::size_t r = vr.first; r < vr.last && r < df.row_count(); ++r) {
            const double y1 = table_->y_start + static_cast<double>(r) * rh;
            p.setPen(QPen(QColor(128, 128, 128), 1));
            p.setBrush(Qt::NoBrush);
            // Each box reaches to the right edge of the header rather than to the end of its
            // level. The left edge of the next level's box then forms the divider between them.
            p.drawRect(QRectF(QPointF(x, y1), QPointF(width_ - 1, y1 + rh)));
            QString label;
            if (!table_->showindex) {
                label = QString::number(r + 1);
            } else {
                const table::RowLabel l = df.row_label(r);
                label = QString::fromStdString(level == 0 ? l.first.text() : (l.second ? l.second->text() : ""));
            }
            p.setPen(Qt::black);
            p.drawText(QRectF(x + 10, y1, std::max(0.0, width_ - x - 10), rh),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, label);
        }
        x += widths_[level];
    }
}

void RowHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const long long row = table_->get_row_clicked(e->position().y() + table_->yview());
    const auto rows = static_cast<long long>(table_->model().getRowCount());
    auto& sel = table_->sel;
    if (e->modifiers() & Qt::ShiftModifier) {
        // The anchor is kept from an earlier press, so repeated Shift clicks extend from the same
        // row. The current row serves when there is none.
        if (!startrow)
            startrow = sel.currentrow;
        dragTo(row);
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        if (row >= 0 && row < rows) {
            auto it = std::find(sel.multiplerowlist.begin(), sel.multiplerowlist.end(), row);
            if (it != sel.multiplerowlist.end())
                sel.multiplerowlist.erase(it);
            else
                sel.multiplerowlist.push_back(row);
            table_->redrawVisible();
        }
        return;
    }
    // Set even when the press misses the rows: dragTo() rejects an anchor out of range, so such a
    // drag selects nothing instead of extending from an old anchor.
    startrow = row;
    if (row >= 0 && row < rows) {
        clearSelected();
        // An open edit is saved before the selection moves to another row.
        table_->_save_cell_entry();
        sel.outline = false;
        table_->setSelectedRow(row);
        table_->redrawVisible();
    }
}

void RowHeader::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        dragTo(table_->get_row_clicked(e->position().y() + table_->yview()));
}

// Rebuilds the list from the anchor at each step, so dragging back shrinks it: from anchor 4, row
// 1 gives 1 to 4 and then row 3 gives 3 and 4. Rows outside the table leave the selection as it
// was.
void RowHeader::dragTo(long long row)
{
    const auto rows = static_cast<long long>(table_->model().getRowCount());
    if (!startrow || row < 0 || row >= rows || *startrow < 0 || *startrow >= rows)
        return;
    auto& sel = table_->sel;
    if (row != *startrow) {
        sel.multiplerowlist = span(*startrow, row);
        sel.outline = true;
        sel.allrows = false;
    } else {
        sel.multiplerowlist = {row};
    }
    table_->redrawVisible();
}

// ---------------------------------------------------------------- IndexHeader

IndexHeader::IndexHeader(QWidget* parent, SpreadSheet* table, const QString& bgcolor)
    : QWidget(parent), table_(table)
{
    Q_UNUSED(bgcolor);
    // The same starting width as RowHeader's width_.
    setFixedWidth(50);
}

void IndexHeader::redraw()
{
    update();
}

void IndexHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void IndexHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        table_->selectAll();
}

}  // namespace ostrivan
