#pragma once
// The data sheet: a grid drawn on a canvas over the sheet's table model,
// with a column header, a row header, a corner header and two scroll bars
// laid out in the sheet's own frame. Only the visible cells are drawn, so a
// redraw costs in proportion to the window, not to the table.
//
// The sheet owns its SheetModel. Selection, keyboard navigation, the
// in-cell editor, the clipboard and the one-step undo are operations of
// this class; their rules live in sheet/sheet_view.h.

#include "sheet/app_header.h"
#include "sheet/app_sheetmodel.h"
#include "sheet/sheet_view.h"
#include "shell/app_config.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QScrollBar;

namespace ostrivan {

class SpreadSheet;

// A colour name as the sheet's settings write it: Qt colour names and
// #RRGGBB, plus "grayNN"/"greyNN" (NN per cent of white).
QColor sheet_color(const std::string& name);

// The drawing surface of the grid; it hands its input to the sheet.
class GridCanvas final : public QWidget {
public:
    explicit GridCanvas(SpreadSheet* sheet);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    SpreadSheet* sheet_;
};

// The one-line editor laid over the cell being edited. The sheet's keys
// (arrows, Return, Ctrl+C/V/Z/A) take precedence over the field's own.
class CellEntry final : public QLineEdit {
public:
    CellEntry(SpreadSheet* sheet, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    SpreadSheet* sheet_;
};

class SpreadSheet : public QFrame, public SheetDisplayTarget {
    Q_OBJECT
public:
    // `model` is taken over when given; `dataframe` wins over `model`;
    // without either the sheet shows a new table of `rows` x `cols`
    // (40 x 20, columns A to T).
    explicit SpreadSheet(QWidget* parent = nullptr, std::unique_ptr<SheetModel> model = nullptr,
                         std::optional<table::Table> dataframe = std::nullopt, int width = 0, int height = 0,
                         int rows = 40, int cols = 20, bool showtoolbar = false, bool editable = true,
                         bool enable_menus = true);
    ~SpreadSheet() override;

    // ---- display settings (public: the headers, the project file and the
    // settings strip read and set them) ----
    double cellwidth = 110;
    double maxcellwidth = 300;
    int rowheight = 22;
    double x_start = 0;
    double y_start = 1;
    double linewidth = 1.0;
    std::string grid_color = "#C5C5C5";
    std::string font = "Helvetica";
    int fontsize = 12;
    std::string fontstyle;
    std::string align = "w";
    QFont thefont;
    std::string textcolor = "black";
    std::string cellbackgr = "white";
    std::string rowselectedcolor = "gray85";
    std::string colselectedcolor = "gray85";
    std::string boxoutlinecolor = "green";
    int floatprecision = 3;
    std::map<std::string, double> columnwidths;
    std::map<std::string, std::string> column_alignment;  // columnformats["alignment"]
    std::map<std::string, std::string> columncolors;
    bool showindex = false;
    bool editable = true;
    bool enable_menus = true;

    // ---- view state ----
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> col_positions;
    double tablewidth = 0;
    sheetview::Range visiblerows;
    sheetview::Range visiblecols;
    sheetview::Selection sel;
    std::optional<table::Table> prevdf;
    bool performing_paste = false;
    std::optional<long long> current_edit_row, current_edit_col;
    QString importpath;

    // ---- model ----
    SheetModel& model() { return *model_; }
    const SheetModel& model() const { return *model_; }
    // Installs `model` (or keeps the present one when null), refreshes the
    // size and the headers and sizes the columns; no redraw.
    void updateModel(std::unique_ptr<SheetModel> model = nullptr);

    // ---- layout and drawing ----
    // Shows the sheet; the first showing (also by a notebook tab) sizes the
    // columns and scrolls to the left edge.
    void show();
    void redraw() override { redrawVisible(); }
    void redrawVisible();
    void setFont() override;
    double getScale() const { return sheetview::scale_for_font_size(thefont.pointSizeF()); }
    sheetview::CellRect getCellCoords(long long row, long long col) const;
    void setColPositions();
    void adjustColumnWidths();
    void resizeColumn(std::size_t col, double width);
    double columnWidth(std::size_t col) const;
    // Scroll the grid with its headers to a fraction of the scroll region.
    void set_xviews(double fraction);
    void set_yviews(double fraction);
    double xview() const { return xview_; }
    double yview() const { return yview_; }
    // One wheel unit: a tenth of the visible grid height.
    double scrollUnit() const;
    // Scrolls `units` units down (negative: up), refusing past the ends.
    void scrollUnits(int units);
    // Draws the visible region into `painter` as the grid shows it.
    void renderGrid(QPainter& painter, const QSize& size);
    double textWidth(const QString& text) const;

    // ---- selection and navigation ----
    std::optional<std::size_t> get_col_clicked(double canvas_x) const;
    long long get_row_clicked(double canvas_y) const;
    void setSelectedRow(std::optional<long long> row);
    void setSelectedCol(long long col);
    void selectAll();
    void handle_left_click(double canvas_x, double canvas_y);
    void handle_left_ctrl_click(double canvas_x, double canvas_y);
    void handle_mouse_drag(double canvas_x, double canvas_y);
    void handle_right_click(double canvas_x, double canvas_y, const QPoint& global);
    void handle_arrow_keys(sheetview::ArrowKey key);
    void gotonextCell(long long row, long long col, bool open_editor);
    void keepInView(long long row, long long col);
    // Handles the sheet's keys; false when the key is not one of them.
    bool handleKey(QKeyEvent* event, bool from_entry);
    void clearSelected();

    // ---- editing, clipboard, undo ----
    void drawCellEntry(long long row, long long col);
    void _save_cell_entry();
    void _on_entry_return_fixed();
    void _on_entry_focusout();
    CellEntry* cellentry() const { return cellentry_; }
    void copy_selection();
    void paste_selection();
    void delete_selection();
    void storeCurrent();
    void undo();

    // The context menu of a right click on the grid: the clipboard
    // operations, the row and column operations and undo. Posted at
    // `global_pos` and returned (it deletes itself when closed).
    virtual QMenu* popupMenu(const QPoint& global_pos);
    QPointer<QMenu> rightmenu;

    // ---- row and column operations (each takes the undo snapshot first) ----
    // Asks for a number of rows and appends them.
    void addRows();
    // Deletes the selected rows, or the current row, without asking.
    void deleteRow();
    // Asks for the new column's type and name and appends it.
    void addColumn();
    // The same with the answers given: false (nothing changed, no
    // snapshot) when the label is taken ("Name exists" is shown) or the type
    // is not "object", "float32" or "float64".
    bool addColumn(const std::string& name, const std::string& type);
    // Asks "Delete Column(s)?" and deletes the selected columns.
    void deleteColumn();

    // ---- files ----
    // Replaces the table by a CSV file's contents (every cell as text);
    // asks for the file when none is given. False when nothing was read.
    bool importCSV(const QString& filename = {});
    // Replaces the table by a template file of the support folder
    // (hesk/app_support/<file_name>).
    bool load_data_from_csv(const std::string& file_name);
    bool load_range() { return load_data_from_csv("range_initial_data.csv"); }
    bool load_count() { return load_data_from_csv("count_initial_data.csv"); }
    bool load_quantal() { return load_data_from_csv("ecotox_quantal_initial_data.csv"); }
    bool load_statistical_quantal() { return load_data_from_csv("statistic_quantal_initial_data.csv"); }
    bool load_quantitative() { return load_data_from_csv("quantitative_initial_data.csv"); }
    bool load_algae_data() { return load_data_from_csv("algae_initial_data.csv"); }
    // Writes the table to an Excel workbook or a CSV file (asks for the
    // file when none is given) and says how it went. True when written.
    bool export_to_excel(const QString& filename = {});
    bool doExport(const QString& filename = {});

    // ---- named settings (project files, default.conf) ----
    SettingMap settings() const override;
    bool set_setting(const std::string& name, const SettingValue& value, std::string& error) override;

    GridCanvas* canvas() const { return canvas_; }
    ColumnHeader* colheader() const { return colheader_; }
    RowHeader* rowheader() const { return rowheader_; }
    IndexHeader* rowindexheader() const { return rowindexheader_; }
    QScrollBar* Xscrollbar() const { return xscroll_; }
    QScrollBar* Yscrollbar() const { return yscroll_; }
    // Position of the vertical guide line of a column resize (none: off).
    std::optional<double> resize_guide;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class GridCanvas;
    void layoutSheet();
    void updateScrollbars();
    void computeVisible();
    void closeCellEntry();

    std::unique_ptr<SheetModel> model_;
    GridCanvas* canvas_ = nullptr;
    ColumnHeader* colheader_ = nullptr;
    RowHeader* rowheader_ = nullptr;
    IndexHeader* rowindexheader_ = nullptr;
    QScrollBar* xscroll_ = nullptr;
    QScrollBar* yscroll_ = nullptr;
    CellEntry* cellentry_ = nullptr;
    bool shown_ = false;
    bool closing_entry_ = false;
    bool dragging_ = false;
    double xview_ = 0;
    double yview_ = 0;
    int wheel_remainder_ = 0;
    std::unique_ptr<QFontMetricsF> metrics_;  // of thefont, rebuilt by setFont
};

}  // namespace ostrivan
