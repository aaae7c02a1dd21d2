#pragma once
// An owner-drawn grid: columns of set widths, rows of one height, 1-px grid lines, a current
// cell moved by the mouse, arrow and page keys. It draws nothing itself beyond the lines; every
// visible cell is handed to OnDrawCell, so a paint costs the visible cells only, whatever the
// row count.
#include <QAbstractScrollArea>
#include <functional>
#include <vector>

class GridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    int ColCount() const { return int(FColWidths.size()); }
    int RowCount() const { return FRowCount; }
    // A new column count gives every column the default width.
    void SetColCount(int count);
    void SetRowCount(int count);
    void SetDefaultColWidth(int width);
    void SetColWidth(int col, int width);
    int ColWidth(int col) const { return FColWidths[size_t(col)]; }
    int DefaultRowHeight() const { return FRowHeight; }

    int Col() const { return FCol; }
    int Row() const { return FRow; }
    // Moves the current cell as the user would: the select-cell event, then, when allowed, the
    // cell scrolled into view and the click event.
    void MoveCurrent(int col, int row);
    int TopRow() const;
    void SetTopRow(int row);
    // Rows that fit wholly in the view.
    int VisibleRowCount() const;

    // The cell's rectangle in viewport coordinates (Right and Bottom exclusive).
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false (col and row -1) outside every cell.
    bool MouseToCell(QPoint p, int& col, int& row) const;

    QColor LineColor{0xA0, 0xA0, 0xA0};

    // A strip above the cells, one caption per column, that scrolls sideways with them; height
    // 0 (the default) leaves it out. OnDrawHeader draws each visible column's caption.
    void SetHeaderHeight(int height);
    int HeaderHeight() const { return FHeaderHeight; }
    QWidget* Header() const { return FHeader; }
    std::function<void(QPainter&, int col, const QRect&)> OnDrawHeader;
    // Paints the header strip (its own paint event calls this).
    void PaintHeader(QPainter& p, const QRect& area);

    std::function<void(QPainter&, int col, int row, const QRect&)> OnDrawCell;
    std::function<bool(int col, int row)> OnSelectCell;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // A typed character (letters, digits, Enter as \r, Backspace as \b).
    std::function<void(QChar)> OnKeyPress;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    void ScrollInView(int col, int row);
    int ColLeft(int col) const; // content x of the column's left edge
    int ContentWidth() const;

    void PlaceHeader();

    QWidget* FHeader = nullptr;
    int FHeaderHeight = 0;
    std::vector<int> FColWidths;
    int FDefaultWidth = 64;
    int FRowHeight = 18;
    int FRowCount = 0;
    int FCol = 0;
    int FRow = 0;
    bool FClickPending = false;
};
