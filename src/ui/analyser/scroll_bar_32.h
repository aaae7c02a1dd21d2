#pragma once
#include <QScrollBar>

#include <cstdint>
#include <functional>

enum ScrollBarKind { sbHorizontal = 0, sbVertical = 1 };

// Scroll codes of a notification, as the bar reports them to onScroll.
enum ScrollCode {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4, // thumb released
    scTrack = 5,    // thumb dragged
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

// A scroll bar whose range, page and position are full 32-bit values, limited the way the
// system bar limits them (the last position is max - page + 1), with all arithmetic in 64 bits
// so that no step near the ends overflows. onScroll sees every scroll action before it is
// applied and may change the new position; onChange fires once per change of position.
class ScrollBar32 : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar32(QWidget* parent = nullptr);

    std::function<void(ScrollBar32*)> onChange;
    std::function<void(ScrollBar32*, int code, int32_t& position)> onScroll;

    // The common setter: limits the page to the range and the position to what the page
    // leaves, then stores everything and reports a changed position once.
    void setParams(int32_t position, int32_t min, int32_t max, int32_t pageSize);
    void setPosition(int32_t p) { setParams(p, min_, max_, pageSize_); }
    void setMin(int32_t m) { setParams(position_, m, max_, pageSize_); }
    void setMax(int32_t m) { setParams(position_, min_, m, pageSize_); }
    void setPageSize(int32_t s) { setParams(position_, min_, max_, s); }
    void setKind(ScrollBarKind kind);
    void setSmallChange(int32_t v) { smallChange_ = v < 1 ? 1 : v; pushToBar(); }
    void setLargeChange(int32_t v) { largeChange_ = v < 1 ? 1 : v; pushToBar(); }

    int32_t position() const { return position_; }
    int32_t min() const { return min_; }
    int32_t max() const { return max_; }
    int32_t pageSize() const { return pageSize_; }
    int32_t smallChange() const { return smallChange_; }
    int32_t largeChange() const { return largeChange_; }
    ScrollBarKind kind() const { return kind_; }

    // One scroll notification: code as above; trackPos is the thumb's position for scTrack.
    void scrollMessage(int code, int32_t trackPos = 0);

protected:
    virtual void notifyChange();
    virtual void notifyScroll(int code, int32_t& position);

private:
    void onAction(int action);
    void pushToBar();
    int64_t limited(int64_t p) const;

    ScrollBarKind kind_ = sbHorizontal;
    int32_t pageSize_ = 1;
    int32_t position_ = 0;
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t smallChange_ = 1;
    int32_t largeChange_ = 1;
    bool pushing_ = false;
};
