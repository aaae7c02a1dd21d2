#include "ui/memory/grid_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

class HeaderStrip : public QWidget {
public:
    explicit HeaderStrip(GridView* grid) : QWidget(grid), grid_(grid) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        grid_->PaintHeader(p, event->rect());
    }

private:
    GridView* grid_;
};

} // namespace

GridView::GridView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
}

void GridView::SetColCount(int count)
{
    FColWidths.assign(size_t(std::max(count, 0)), FDefaultWidth);
    UpdateScrollBars();
    viewport()->update();
    if (FHeader)
        FHeader->update();
}

void GridView::SetRowCount(int count)
{
    FRowCount = std::max(count, 0);
    UpdateScrollBars();
    viewport()->update();
}

void GridView::SetDefaultColWidth(int width)
{
    FDefaultWidth = width;
    std::fill(FColWidths.begin(), FColWidths.end(), width);
    UpdateScrollBars();
    viewport()->update();
}

void GridView::SetColWidth(int col, int width)
{
    if (col < 0 || col >= ColCount())
        return;
    FColWidths[size_t(col)] = width;
    UpdateScrollBars();
    viewport()->update();
    if (FHeader)
        FHeader->update();
}

int GridView::ColLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < col && c < ColCount(); ++c)
        x += FColWidths[size_t(c)] + 1;
    return x;
}

int GridView::ContentWidth() const { return ColLeft(ColCount()); }

int GridView::TopRow() const { return verticalScrollBar()->value(); }

void GridView::SetTopRow(int row) { verticalScrollBar()->setValue(row); }

int GridView::VisibleRowCount() const
{
    return std::max(1, viewport()->height() / (FRowHeight + 1));
}

void GridView::UpdateScrollBars()
{
    verticalScrollBar()->setRange(0, std::max(0, FRowCount - VisibleRowCount()));
    verticalScrollBar()->setPageStep(VisibleRowCount());
    horizontalScrollBar()->setRange(0, std::max(0, ContentWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
}

QRect GridView::CellRect(int col, int row) const
{
    const int x = ColLeft(col) - horizontalScrollBar()->value();
    const int y = (row - TopRow()) * (FRowHeight + 1);
    return QRect(x, y, FColWidths[size_t(col)], FRowHeight);
}

bool GridView::MouseToCell(QPoint p, int& col, int& row) const
{
    col = row = -1;
    if (p.y() < 0 || p.x() < 0)
        return false;
    const int r = TopRow() + p.y() / (FRowHeight + 1);
    const int x = p.x() + horizontalScrollBar()->value();
    int c = -1;
    for (int i = 0, left = 0; i < ColCount(); ++i) {
        const int right = left + FColWidths[size_t(i)] + 1;
        if (x >= left && x < right) {
            c = i;
            break;
        }
        left = right;
    }
    if (c < 0 || r >= FRowCount)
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
    if (ColCount() == 0 || FRowCount == 0 || !OnDrawCell) {
        p.fillRect(area, background);
        return;
    }

    const int step = FRowHeight + 1;
    const int first = TopRow() + std::max(0, area.top()) / step;
    const int last = std::min(FRowCount - 1, TopRow() + area.bottom() / step);
    const int xOffset = horizontalScrollBar()->value();
    const int right = std::min(ContentWidth() - xOffset, viewport()->width());
    const int bottom = (last - TopRow() + 1) * step;
    // Cells and lines cover the grid; only the rest needs the background.
    p.fillRect(QRect(right, 0, viewport()->width() - right, viewport()->height()).intersected(area), background);
    p.fillRect(QRect(0, bottom, right, viewport()->height() - bottom).intersected(area), background);

    // Lines first: a cell may draw over the line below it (the current row's light edge).
    // (one-pixel fills: the cheapest way to a straight line)
    for (int r = first; r <= last; ++r) {
        const int y = (r - TopRow()) * step + FRowHeight;
        p.fillRect(QRect(0, y, right, 1), LineColor);
    }
    for (int c = 0, x = -xOffset; c < ColCount(); ++c) {
        x += FColWidths[size_t(c)];
        if (x >= 0 && x < viewport()->width())
            p.fillRect(QRect(x, 0, 1, bottom), LineColor);
        x += 1;
    }
    for (int r = first; r <= last; ++r)
        for (int c = 0, x = -xOffset; c < ColCount(); ++c) {
            const int w = FColWidths[size_t(c)];
            if (x + w > area.left() && x <= area.right())
                OnDrawCell(p, c, r, QRect(x, (r - TopRow()) * step, w, FRowHeight));
            x += w + 1;
        }
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    PlaceHeader();
}

void GridView::scrollContentsBy(int dx, int)
{
    viewport()->update();
    if (FHeader && dx != 0)
        FHeader->update();
}

void GridView::SetHeaderHeight(int height)
{
    FHeaderHeight = std::max(height, 0);
    if (FHeaderHeight > 0 && !FHeader)
        FHeader = new HeaderStrip(this);
    setViewportMargins(0, FHeaderHeight, 0, 0);
    if (FHeader)
        FHeader->setVisible(FHeaderHeight > 0);
    PlaceHeader();
    UpdateScrollBars();
}

void GridView::PlaceHeader()
{
    if (!FHeader)
        return;
    const QRect vp = viewport()->geometry();
    FHeader->setGeometry(vp.left(), vp.top() - FHeaderHeight, vp.width(), FHeaderHeight);
    FHeader->update();
}

void GridView::PaintHeader(QPainter& p, const QRect& area)
{
    p.fillRect(area, viewport()->palette().color(QPalette::Window));
    const int xOffset = horizontalScrollBar()->value();
    const int width = FHeader ? FHeader->width() : 0;
    const int right = std::min(ContentWidth() - xOffset, width);
    // the line under the captions, as between two rows
    p.fillRect(QRect(0, FHeaderHeight - 1, right, 1), LineColor);
    if (!OnDrawHeader)
        return;
    for (int c = 0, x = -xOffset; c < ColCount(); ++c) {
        const int w = FColWidths[size_t(c)];
        if (x + w > area.left() && x <= area.right())
            OnDrawHeader(p, c, QRect(x, 0, w, FHeaderHeight - 1));
        x += w + 1;
    }
}

void GridView::ScrollInView(int col, int row)
{
    if (row < TopRow())
        SetTopRow(row);
    else if (row >= TopRow() + VisibleRowCount())
        SetTopRow(row - VisibleRowCount() + 1);
    const int left = ColLeft(col);
    const int right = left + FColWidths[size_t(col)];
    QScrollBar* h = horizontalScrollBar();
    if (left < h->value())
        h->setValue(left);
    else if (right > h->value() + viewport()->width())
        h->setValue(right - viewport()->width());
}

void GridView::MoveCurrent(int col, int row)
{
    if (ColCount() == 0 || FRowCount == 0)
        return;
    col = std::clamp(col, 0, ColCount() - 1);
    row = std::clamp(row, 0, FRowCount - 1);
    if (OnSelectCell && !OnSelectCell(col, row))
        return;
    FCol = col;
    FRow = row;
    ScrollInView(col, row);
    viewport()->update();
    if (OnClick)
        OnClick();
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up: MoveCurrent(FCol, FRow - 1); return;
    case Qt::Key_Down: MoveCurrent(FCol, FRow + 1); return;
    case Qt::Key_Left: MoveCurrent(FCol - 1, FRow); return;
    case Qt::Key_Right: MoveCurrent(FCol + 1, FRow); return;
    case Qt::Key_PageUp: MoveCurrent(FCol, FRow - VisibleRowCount()); return;
    case Qt::Key_PageDown: MoveCurrent(FCol, FRow + VisibleRowCount()); return;
    case Qt::Key_Home: ctrl ? MoveCurrent(FCol, 0) : MoveCurrent(0, FRow); return;
    case Qt::Key_End: ctrl ? MoveCurrent(FCol, FRowCount - 1) : MoveCurrent(ColCount() - 1, FRow); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnKeyPress)
            OnKeyPress(QChar('\r'));
        return;
    case Qt::Key_Backspace:
        if (OnKeyPress)
            OnKeyPress(QChar('\b'));
        return;
    default: break;
    }
    const QString text = event->text();
    if (text.size() == 1 && OnKeyPress && !ctrl) {
        OnKeyPress(text[0]);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    int col = -1, row = -1;
    if (event->button() == Qt::LeftButton && MouseToCell(event->position().toPoint(), col, row)) {
        if (OnSelectCell && !OnSelectCell(col, row)) {
            // refused: the current cell stays
        } else {
            FCol = col;
            FRow = row;
            ScrollInView(col, row);
            viewport()->update();
            FClickPending = true;
        }
    }
    if (OnMouseDown)
        OnMouseDown(event);
}

void GridView::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(event);
}

void GridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        OnMouseUp(event);
    if (FClickPending && event->button() == Qt::LeftButton) {
        FClickPending = false;
        if (OnClick)
            OnClick();
    }
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}
