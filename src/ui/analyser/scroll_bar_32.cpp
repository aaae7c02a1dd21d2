#include "ui/analyser/scroll_bar_32.h"

#include <QStyle>

#include <algorithm>

ScrollBar32::ScrollBar32(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    resize(121, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar32::onAction);
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { ScrollMessage(scPosition); });
    pushToBar();
}

int64_t ScrollBar32::limited(int64_t p) const
{
    if (p < FMin)
        p = FMin;
    if (FPageSize > 1) {
        const int64_t last = int64_t(FMax) - FPageSize + 1;
        if (p > last)
            p = last;
    } else if (p > FMax) {
        p = FMax;
    }
    return p;
}

void ScrollBar32::SetParams(int32_t position, int32_t min, int32_t max, int32_t pageSize)
{
    int64_t page = pageSize;
    const int64_t rangeSize = int64_t(max) - min + 1;
    if (page > rangeSize)
        page = rangeSize;
    if (page < 0)
        page = 0;
    int64_t p = position;
    if (p < min)
        p = min;
    if (page > 1) {
        if (p > int64_t(max) - page + 1)
            p = int64_t(max) - page + 1;
    } else if (p > max) {
        p = max;
    }
    FMin = min;
    FMax = max;
    FPageSize = int32_t(page);
    const bool changed = p != FPosition;
    FPosition = int32_t(p);
    pushToBar();
    if (changed)
        Change();
}

// The Qt bar's own range runs to the last position the page leaves; its value is FPosition.
void ScrollBar32::pushToBar()
{
    FPushing = true;
    const int64_t top = FPageSize > 1 ? int64_t(FMax) - FPageSize + 1 : int64_t(FMax);
    setRange(FMin, int(std::max<int64_t>(top, FMin)));
    setPageStep(std::max<int32_t>(FPageSize, 1));
    setSingleStep(FSmallChange);
    setValue(FPosition);
    FPushing = false;
}

void ScrollBar32::SetKind(ScrollBarKind kind)
{
    if (kind == FKind)
        return;
    FKind = kind;
    const QRect g = geometry();
    setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
    setGeometry(g.x(), g.y(), g.height(), g.width());
}

void ScrollBar32::ScrollMessage(int code, int32_t trackPos)
{
    int64_t p = FPosition;
    switch (code) {
    case scLineUp: p -= FSmallChange; break;
    case scLineDown: p += FSmallChange; break;
    case scPageUp: p -= FLargeChange; break;
    case scPageDown: p += FLargeChange; break;
    case scTrack: p = trackPos; break;
    case scTop: p = FMin; break;
    case scBottom: p = FMax; break;
    default: break; // thumb released, end of scroll: the position stands
    }
    int32_t pos = int32_t(limited(p));
    Scroll(code, pos);
    SetPosition(pos);
}

void ScrollBar32::onAction(int action)
{
    if (FPushing)
        return;
    switch (action) {
    case SliderSingleStepSub: ScrollMessage(scLineUp); break;
    case SliderSingleStepAdd: ScrollMessage(scLineDown); break;
    case SliderPageStepSub: ScrollMessage(scPageUp); break;
    case SliderPageStepAdd: ScrollMessage(scPageDown); break;
    case SliderToMinimum: ScrollMessage(scTop); break;
    case SliderToMaximum: ScrollMessage(scBottom); break;
    case SliderMove: ScrollMessage(scTrack, sliderPosition()); break;
    default: break;
    }
    // The bar applies its own idea of the new value after this signal; keep it on ours.
    setSliderPosition(FPosition);
}

void ScrollBar32::Change()
{
    if (OnChange)
        OnChange(this);
}

void ScrollBar32::Scroll(int code, int32_t& position)
{
    if (OnScroll)
        OnScroll(this, code, position);
}
