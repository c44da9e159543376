#pragma once
// The three headers of a data sheet: the column labels above the grid
// (select, move and resize columns), the row numbers at its left (select
// rows) and the corner (select everything). They keep almost no state of
// their own: they read the sheet's geometry and selection and call its
// selection operations and its table model.

#include <QWidget>

#include <optional>
#include <vector>

namespace ostrivan {

class SpreadSheet;

class ColumnHeader final : public QWidget {
    Q_OBJECT
public:
    ColumnHeader(QWidget* parent, SpreadSheet* table, const QString& bgcolor = "white");

    // Recomputes the height and repaints; `align` "w", "e" or "center".
    void redraw(const QString& align = "center");
    int headerHeight() const { return height_; }

    // Resize mode: armed while the pointer rests on a column divider.
    bool atdivider() const { return atdivider_.value_or(false); }
    std::optional<std::size_t> nearestcol() const { return nearestcol_; }
    std::optional<std::size_t> draggedcol() const { return draggedcol_; }
    const std::vector<long long>& highlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // The second press of a double click adds nothing.
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void leaveEvent(QEvent*) override;

private:
    double canvasX(double x) const;
    void highlightSelected();

    SpreadSheet* table_;
    QString align_ = "center";
    int height_ = 22;
    bool drawn_ = false;
    std::optional<bool> atdivider_;
    std::optional<std::size_t> nearestcol_;
    std::optional<std::size_t> draggedcol_;
    std::vector<long long> highlighted_;
    std::optional<double> marker_x_;  // left edge of the drag marker (canvas)
    double marker_w_ = 0;
    bool pressed_ = false;
};

class RowHeader final : public QWidget {
    Q_OBJECT
public:
    RowHeader(QWidget* parent, SpreadSheet* table);

    void redraw();
    void drawSelectedRows(const std::vector<long long>& rows);
    void clearSelected();
    double headerWidth() const { return width_; }
    const std::vector<double>& widths() const { return widths_; }
    const std::vector<long long>& marked() const { return marked_; }
    std::optional<long long> startrow;

    static constexpr int inset = 1;
    static constexpr double maxwidth = 500;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    void dragTo(long long row);

    SpreadSheet* table_;
    double width_ = 50;
    std::vector<double> widths_;
    std::vector<long long> marked_;
};

class IndexHeader final : public QWidget {
    Q_OBJECT
public:
    IndexHeader(QWidget* parent, SpreadSheet* table, const QString& bgcolor = "white");
    void redraw();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    SpreadSheet* table_;
};

}  // namespace ostrivan
