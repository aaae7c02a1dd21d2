#pragma once
// An owner-drawn grid: columns of set widths, rows of one height, 1-px grid lines, a current
// cell moved by the mouse, arrow and page keys. It draws nothing itself beyond the lines; every
// visible cell is handed to its owner's cell painter, so a paint costs the visible cells only,
// whatever the row count.
#include <QAbstractScrollArea>
#include <functional>
#include <vector>

class GridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // What the grid's owner does for it: draws the cells and the header captions, allows or
    // refuses a new current cell, and hears of clicks, typed characters and the mouse. Any of
    // them may be left unset.
    struct Handlers {
        std::function<void(QPainter&, int col, int row, const QRect&)> drawCell;
        std::function<void(QPainter&, int col, const QRect&)> drawHeader;
        std::function<bool(int col, int row)> selectCell;
        std::function<void()> click;
        std::function<void()> doubleClick;
        // A typed character (letters, digits, Enter as \r, Backspace as \b).
        std::function<void(QChar)> keyTyped;
        std::function<void(QMouseEvent*)> mouseDown, mouseMove, mouseUp;
    };

    explicit GridView(QWidget* parent = nullptr);
    void setHandlers(Handlers handlers);

    int colCount() const { return int(colWidths_.size()); }
    int rowCount() const { return rowCount_; }
    // A new column count gives every column the default width.
    void setColCount(int count);
    void setRowCount(int count);
    void setDefaultColWidth(int width);
    void setColWidth(int col, int width);
    int colWidth(int col) const { return colWidths_[size_t(col)]; }
    int defaultRowHeight() const { return rowHeight_; }

    int col() const { return col_; }
    int row() const { return row_; }
    // Moves the current cell as the user would: the select-cell event, then, when allowed, the
    // cell scrolled into view and the click event.
    void moveCurrent(int col, int row);
    int topRow() const;
    void setTopRow(int row);
    // Rows that fit wholly in the view.
    int visibleRowCount() const;

    // The cell's rectangle in viewport coordinates (Right and Bottom exclusive).
    QRect cellRect(int col, int row) const;
    // The cell under a viewport point; false (col and row -1) outside every cell.
    bool mouseToCell(QPoint p, int& col, int& row) const;
    // One cell drawn by the owner's cell painter at its place, as a paint draws it.
    void paintCell(QPainter& p, int col, int row);

    // A strip above the cells, one caption per column, that scrolls sideways with them; height
    // 0 (the default) leaves it out. The owner's header painter draws each visible caption.
    void setHeaderHeight(int height);
    int headerHeight() const { return headerHeight_; }
    QWidget* header() const { return header_; }
    // Paints the header strip (its own paint event calls this).
    void paintHeader(QPainter& p, const QRect& area);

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
    void updateScrollBars();
    void scrollInView(int col, int row);
    int colLeft(int col) const; // content x of the column's left edge
    int contentWidth() const;
    void placeHeader();
    void typed(QChar key);

    Handlers handlers_;
    QWidget* header_ = nullptr;
    int headerHeight_ = 0;
    std::vector<int> colWidths_;
    int defaultWidth_ = 64;
    int rowHeight_ = 18;
    int rowCount_ = 0;
    int col_ = 0;
    int row_ = 0;
    bool clickPending_ = false;
};
