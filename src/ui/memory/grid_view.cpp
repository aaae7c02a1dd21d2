/*
 * An owner-drawn scrolling grid. Column widths and a fixed row height, each plus a one-pixel line,
 * give every cell's place. The vertical scroll bar counts rows and the horizontal one counts
 * pixels, so painting, hit testing and cellRect all work from the scroll values. Paint, key and
 * mouse events reach the owner only through the Handlers callbacks, and selectCell may veto a
 * move. An optional header strip, placed in the top viewport margin, calls paintHeader for its
 * captions.
 */
#include "ui/memory/grid_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

const QColor LineColor(0xA0, 0xA0, 0xA0);

// A child of the grid, not of the viewport, placed over the top viewport margin. It paints through
// paintHeader, which fills the area it is given first, so it can be opaque.
class HeaderStrip : public QWidget {
public:
    explicit HeaderStrip(GridView* grid) : QWidget(grid), grid_(grid) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        grid_->paintHeader(p, event->rect());
    }

private:
    GridView* grid_;
};

} // namespace

// Vertical scroll values count rows, one per step; horizontal ones count pixels.
GridView::GridView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
}

void GridView::setHandlers(Handlers handlers)
{
    handlers_ = std::move(handlers);
    viewport()->update();
    if (header_)
        header_->update();
}

void GridView::typed(QChar key)
{
    if (handlers_.keyTyped)
        handlers_.keyTyped(key);
}

void GridView::paintCell(QPainter& p, int col, int row)
{
    if (handlers_.drawCell && col >= 0 && col < colCount())
        handlers_.drawCell(p, col, row, cellRect(col, row));
}

void GridView::setColCount(int count)
{
    // A negative count gives no columns, and every width resets to the default: a count of 3 with
    // default 64 gives 64, 64, 64.
    colWidths_.assign(size_t(std::max(count, 0)), defaultWidth_);
    updateScrollBars();
    viewport()->update();
    if (header_)
        header_->update();
}

void GridView::setRowCount(int count)
{
    rowCount_ = std::max(count, 0);
    updateScrollBars();
    viewport()->update();
}

void GridView::setDefaultColWidth(int width)
{
    defaultWidth_ = width;
    std::fill(colWidths_.begin(), colWidths_.end(), width);
    updateScrollBars();
    viewport()->update();
}

void GridView::setColWidth(int col, int width)
{
    if (col < 0 || col >= colCount())
        return;
    colWidths_[size_t(col)] = width;
    updateScrollBars();
    viewport()->update();
    if (header_)
        header_->update();
}

// Every column takes its width plus one pixel for the line at its right: with widths 64 and 80,
// colLeft(2) is 64+1+80+1 = 146. Columns past the count add nothing, so colLeft(colCount()) is the
// content width.
int GridView::colLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < col && c < colCount(); ++c)
        x += colWidths_[size_t(c)] + 1;
    return x;
}

int GridView::contentWidth() const { return colLeft(colCount()); }

int GridView::topRow() const { return verticalScrollBar()->value(); }

void GridView::setTopRow(int row) { verticalScrollBar()->setValue(row); }

int GridView::visibleRowCount() const
{
    // Each row takes rowHeight_ plus one line pixel, so a 200-px viewport holds 200/19 = 10 whole
    // rows. The count is never less than 1, so paging always moves.
    return std::max(1, viewport()->height() / (rowHeight_ + 1));
}

void GridView::updateScrollBars()
{
    // The top row can reach rowCount_ minus the rows that fit: 100 rows with 10 visible give 0 to
    // 90. The horizontal range is the content width beyond the viewport, in pixels.
    verticalScrollBar()->setRange(0, std::max(0, rowCount_ - visibleRowCount()));
    verticalScrollBar()->setPageStep(visibleRowCount());
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
}

QRect GridView::cellRect(int col, int row) const
{
    // Indexes colWidths_[col] directly, so col must be a valid column. A row outside the view
    // gives a rectangle above or below it.
    const int x = colLeft(col) - horizontalScrollBar()->value();
    const int y = (row - topRow()) * (rowHeight_ + 1);
    return QRect(x, y, colWidths_[size_t(col)], rowHeight_);
}

bool GridView::mouseToCell(QPoint p, int& col, int& row) const
{
    col = row = -1;
    if (p.y() < 0 || p.x() < 0)
        return false;
    // Rows and columns are found in step units that include the line, so a point on a line belongs
    // to the cell above it or to its left.
    const int r = topRow() + p.y() / (rowHeight_ + 1);
    const int x = p.x() + horizontalScrollBar()->value();
    int c = -1;
    for (int i = 0, left = 0; i < colCount(); ++i) {
        const int right = left + colWidths_[size_t(i)] + 1;
        if (x >= left && x < right) {
            c = i;
            break;
        }
        left = right;
    }
    // A point past the last column or row counts as outside. Rows above topRow cannot occur,
    // because negative points were refused earlier.
    if (c < 0 || r >= rowCount_)
        return false;
    col = c;
    row = r;
    return true;
}

void GridView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect area = event->rect();
    const QColor background = palette().color(QPalette::Window);
    // With nothing to draw, the whole area is just background.
    if (colCount() == 0 || rowCount_ == 0 || !handlers_.drawCell) {
        p.fillRect(area, background);
        return;
    }

    const int step = rowHeight_ + 1;
    // Only rows crossing the update rectangle are painted: with step 19, area 0 to 199 and top row
    // 40, rows 40 to 50.
    const int first = topRow() + std::max(0, area.top()) / step;
    const int last = std::min(rowCount_ - 1, topRow() + area.bottom() / step);
    const int xOffset = horizontalScrollBar()->value();
    // right is where the grid ends on screen, and bottom is the foot of the last painted row; only
    // background is filled beyond them.
    const int right = std::min(contentWidth() - xOffset, viewport()->width());
    const int bottom = (last - topRow() + 1) * step;
    // Cells and lines cover the grid; only the rest needs the background.
    p.fillRect(QRect(right, 0, viewport()->width() - right, viewport()->height()).intersected(area), background);
    p.fillRect(QRect(0, bottom, right, viewport()->height() - bottom).intersected(area), background);

    // Lines first: a cell may draw over the line below it (the current row's light edge).
    // (one-pixel fills: the cheapest way to a straight line)
    for (int r = first; r <= last; ++r) {
        // The horizontal line sits just below the row's rowHeight_ pixels.
        const int y = (r - topRow()) * step + rowHeight_;
        p.fillRect(QRect(0, y, right, 1), LineColor);
    }
    // A vertical line sits on the pixel after each column's width, and only lines within the
    // viewport are drawn.
    for (int c = 0, x = -xOffset; c < colCount(); ++c) {
        x += colWidths_[size_t(c)];
        if (x >= 0 && x < viewport()->width())
            p.fillRect(QRect(x, 0, 1, bottom), LineColor);
        x += 1;
    }
    for (int r = first; r <= last; ++r)
        for (int c = 0, x = -xOffset; c < colCount(); ++c) {
            const int w = colWidths_[size_t(c)];
            // Cells that do not cross the update area horizontally are skipped. Each cell's
            // rectangle leaves out its lines.
            if (x + w > area.left() && x <= area.right())
                handlers_.drawCell(p, c, r, QRect(x, (r - topRow()) * step, w, rowHeight_));
            x += w + 1;
        }
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeHeader();
}

// Painting reads the scroll bars directly, so a scroll needs only a repaint instead of moving
// pixels. The header scrolls sideways only, so only dx repaints it.
void GridView::scrollContentsBy(int dx, int)
{
    viewport()->update();
    if (header_ && dx != 0)
        header_->update();
}

// The strip is created once, on the first positive height, and is only hidden after that. The
// viewport margin makes the room it sits in.
void GridView::setHeaderHeight(int height)
{
    headerHeight_ = std::max(height, 0);
    if (headerHeight_ > 0 && !header_)
        header_ = new HeaderStrip(this);
    setViewportMargins(0, headerHeight_, 0, 0);
    if (header_)
        header_->setVisible(headerHeight_ > 0);
    placeHeader();
    updateScrollBars();
}

void GridView::placeHeader()
{
    if (!header_)
        return;
    const QRect vp = viewport()->geometry();
    // Sits just above the viewport, in the margin that setViewportMargins left.
    header_->setGeometry(vp.left(), vp.top() - headerHeight_, vp.width(), headerHeight_);
    header_->update();
}

void GridView::paintHeader(QPainter& p, const QRect& area)
{
    p.fillRect(area, viewport()->palette().color(QPalette::Window));
    const int xOffset = horizontalScrollBar()->value();
    const int width = header_ ? header_->width() : 0;
    const int right = std::min(contentWidth() - xOffset, width);
    // the line under the captions, as between two rows
    p.fillRect(QRect(0, headerHeight_ - 1, right, 1), LineColor);
    if (!handlers_.drawHeader)
        return;
    // Captions get the same x and width as the cells below them, and are one pixel shorter than
    // the strip to leave room for the line.
    for (int c = 0, x = -xOffset; c < colCount(); ++c) {
        const int w = colWidths_[size_t(c)];
        if (x + w > area.left() && x <= area.right())
            handlers_.drawHeader(p, c, QRect(x, 0, w, headerHeight_ - 1));
        x += w + 1;
    }
}

void GridView::scrollInView(int col, int row)
{
    // Scrolls as little as it can to show the cell: a row below the view becomes the bottom row,
    // and a column past the right edge ends at the viewport's right.
    if (row < topRow())
        setTopRow(row);
    else if (row >= topRow() + visibleRowCount())
        setTopRow(row - visibleRowCount() + 1);
    const int left = colLeft(col);
    const int right = left + colWidths_[size_t(col)];
    QScrollBar* h = horizontalScrollBar();
    if (left < h->value())
        h->setValue(left);
    else if (right > h->value() + viewport()->width())
        h->setValue(right - viewport()->width());
}

void GridView::moveCurrent(int col, int row)
{
    // On an empty grid nothing moves. Otherwise an out-of-range target is clamped, so Page Down
    // near the end stops on the last row.
    if (colCount() == 0 || rowCount_ == 0)
        return;
    col = std::clamp(col, 0, colCount() - 1);
    row = std::clamp(row, 0, rowCount_ - 1);
    // When selectCell refuses, the current cell, the view and the click event stay untouched.
    if (handlers_.selectCell && !handlers_.selectCell(col, row))
        return;
    col_ = col;
    row_ = row;
    scrollInView(col, row);
    viewport()->update();
    if (handlers_.click)
        handlers_.click();
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up: moveCurrent(col_, row_ - 1); return;
    case Qt::Key_Down: moveCurrent(col_, row_ + 1); return;
    case Qt::Key_Left: moveCurrent(col_ - 1, row_); return;
    case Qt::Key_Right: moveCurrent(col_ + 1, row_); return;
    case Qt::Key_PageUp: moveCurrent(col_, row_ - visibleRowCount()); return;
    case Qt::Key_PageDown: moveCurrent(col_, row_ + visibleRowCount()); return;
    // Home and End move along the row; with Ctrl they move down the column to the first or last
    // row.
    case Qt::Key_Home: ctrl ? moveCurrent(col_, 0) : moveCurrent(0, row_); return;
    case Qt::Key_End: ctrl ? moveCurrent(col_, rowCount_ - 1) : moveCurrent(colCount() - 1, row_); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        typed(QChar('\r'));
        return;
    case Qt::Key_Backspace:
        typed(QChar('\b'));
        return;
    default: break;
    }
    const QString text = event->text();
    // Any other key that produces one character goes to keyTyped, unless Ctrl is held or no
    // handler is set; everything else reaches the base class.
    if (text.size() == 1 && handlers_.keyTyped && !ctrl) {
        typed(text[0]);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    int col = -1, row = -1;
    // Only a left press on a cell moves the current cell, while mouseDown hears every press, moved
    // or not.
    if (event->button() == Qt::LeftButton && mouseToCell(event->position().toPoint(), col, row)) {
        if (handlers_.selectCell && !handlers_.selectCell(col, row)) {
            // refused: the current cell stays
        } else {
            col_ = col;
            row_ = row;
            scrollInView(col, row);
            viewport()->update();
            // The click event waits for the release.
            clickPending_ = true;
        }
    }
    if (handlers_.mouseDown)
        handlers_.mouseDown(event);
}

void GridView::mouseMoveEvent(QMouseEvent* event)
{
    if (handlers_.mouseMove)
        handlers_.mouseMove(event);
}

void GridView::mouseReleaseEvent(QMouseEvent* event)
{
    // mouseUp runs before the click event, and only a left release ends a pending click.
    if (handlers_.mouseUp)
        handlers_.mouseUp(event);
    if (clickPending_ && event->button() == Qt::LeftButton) {
        clickPending_ = false;
        if (handlers_.click)
            handlers_.click();
    }
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && handlers_.doubleClick)
        handlers_.doubleClick();
}
