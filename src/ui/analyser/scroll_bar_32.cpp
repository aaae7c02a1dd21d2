/*
 * Wraps a horizontal QScrollBar whose position, range and page size live in its own 32-bit fields,
 * and routes scrolling through scroll codes. onAction turns Qt's slider actions into codes, and
 * scrollMessage applies them, clamps the result, lets onScroll adjust it and then calls
 * setPosition. setParams and pushToBar copy the state into the Qt bar with pushing_ set so those
 * updates start no action; onChange fires when setParams moves the position.
 */
#include "ui/analyser/scroll_bar_32.h"

#include <QStyle>

#include <algorithm>

ScrollBar32::ScrollBar32(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    resize(121, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar32::onAction);
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { scrollMessage(scPosition); });
    pushToBar();
}

// Clamps to min_ and to the last position that still leaves a whole page in range, worked in 64
// bits; for example max 99 and page 10 give last 90, so 95 becomes 90. With page 0 or 1 the limit
// is max_ itself.
int64_t ScrollBar32::limited(int64_t p) const
{
    if (p < min_)
        p = min_;
    if (pageSize_ > 1) {
        const int64_t last = int64_t(max_) - pageSize_ + 1;
        if (p > last)
            p = last;
    } else if (p > max_) {
        p = max_;
    }
    return p;
}

void ScrollBar32::setParams(int32_t position, int32_t min, int32_t max, int32_t pageSize)
{
    // The page is cut to the range's size and kept at or above 0, then the position is clamped as
    // in limited, using the new values before they are stored.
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
    min_ = min;
    max_ = max;
    pageSize_ = int32_t(page);
    // Compared before storing, so onChange fires only when the clamped position differs from the
    // old one.
    const bool changed = p != position_;
    position_ = int32_t(p);
    pushToBar();
    if (changed)
        notifyChange();
}

// The Qt bar's own range runs to the last position the page leaves; its value is position_.
void ScrollBar32::pushToBar()
{
    pushing_ = true;
    const int64_t top = pageSize_ > 1 ? int64_t(max_) - pageSize_ + 1 : int64_t(max_);
    // If the upper end falls below min_ it is held at min_, so the Qt range is never inverted.
    setRange(min_, int(std::max<int64_t>(top, min_)));
    setPageStep(std::max<int32_t>(pageSize_, 1));
    setSingleStep(smallChange_);
    setValue(position_);
    pushing_ = false;
}

void ScrollBar32::setKind(ScrollBarKind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    const QRect g = geometry();
    setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
    // Width and height are swapped so the bar keeps its length along the new axis.
    setGeometry(g.x(), g.y(), g.height(), g.width());
}

void ScrollBar32::scrollMessage(int code, int32_t trackPos)
{
    int64_t p = position_;
    switch (code) {
    case scLineUp: p -= smallChange_; break;
    case scLineDown: p += smallChange_; break;
    case scPageUp: p -= largeChange_; break;
    case scPageDown: p += largeChange_; break;
    case scTrack: p = trackPos; break;
    case scTop: p = min_; break;
    case scBottom: p = max_; break;
    default: break; // thumb released, end of scroll: the position stands
    }
    // The target is clamped before onScroll sees it; onScroll takes pos by reference and may still
    // change it before setPosition.
    int32_t pos = int32_t(limited(p));
    notifyScroll(code, pos);
    setPosition(pos);
}

void ScrollBar32::onAction(int action)
{
    // Actions raised while pushToBar sets the range and value are ignored, so copying state into
    // the bar never turns into a scroll.
    if (pushing_)
        return;
    switch (action) {
    case SliderSingleStepSub: scrollMessage(scLineUp); break;
    case SliderSingleStepAdd: scrollMessage(scLineDown); break;
    case SliderPageStepSub: scrollMessage(scPageUp); break;
    case SliderPageStepAdd: scrollMessage(scPageDown); break;
    case SliderToMinimum: scrollMessage(scTop); break;
    case SliderToMaximum: scrollMessage(scBottom); break;
    case SliderMove: scrollMessage(scTrack, sliderPosition()); break;
    default: break;
    }
    // The bar applies its own idea of the new value after this signal; keep it on ours.
    setSliderPosition(position_);
}

void ScrollBar32::notifyChange()
{
    if (onChange)
        onChange(this);
}

void ScrollBar32::notifyScroll(int code, int32_t& position)
{
    if (onScroll)
        onScroll(this, code, position);
}
