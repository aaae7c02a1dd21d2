#pragma once
#include <QScrollBar>

#include <cstdint>
#include <functional>

enum ScrollBarKind { sbHorizontal = 0, sbVertical = 1 };

// Scroll codes of a notification, as the bar reports them to OnScroll.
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
// so that no step near the ends overflows. OnScroll sees every scroll action before it is
// applied and may change the new position; OnChange fires once per change of position.
class ScrollBar32 : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar32(QWidget* parent = nullptr);

    std::function<void(ScrollBar32*)> OnChange;
    std::function<void(ScrollBar32*, int code, int32_t& position)> OnScroll;

    // The common setter: limits the page to the range and the position to what the page
    // leaves, then stores everything and reports a changed position once.
    void SetParams(int32_t position, int32_t min, int32_t max, int32_t pageSize);
    void SetPosition(int32_t p) { SetParams(p, FMin, FMax, FPageSize); }
    void SetMin(int32_t m) { SetParams(FPosition, m, FMax, FPageSize); }
    void SetMax(int32_t m) { SetParams(FPosition, FMin, m, FPageSize); }
    void SetPageSize(int32_t s) { SetParams(FPosition, FMin, FMax, s); }
    void SetKind(ScrollBarKind kind);
    void SetSmallChange(int32_t v) { FSmallChange = v < 1 ? 1 : v; pushToBar(); }
    void SetLargeChange(int32_t v) { FLargeChange = v < 1 ? 1 : v; pushToBar(); }

    int32_t Position() const { return FPosition; }
    int32_t Min() const { return FMin; }
    int32_t Max() const { return FMax; }
    int32_t PageSize() const { return FPageSize; }
    int32_t SmallChange() const { return FSmallChange; }
    int32_t LargeChange() const { return FLargeChange; }
    ScrollBarKind Kind() const { return FKind; }

    // One scroll notification: code as above; trackPos is the thumb's position for scTrack.
    void ScrollMessage(int code, int32_t trackPos = 0);

protected:
    virtual void Change();
    virtual void Scroll(int code, int32_t& position);

private:
    void onAction(int action);
    void pushToBar();
    int64_t limited(int64_t p) const;

    ScrollBarKind FKind = sbHorizontal;
    int32_t FPageSize = 1;
    int32_t FPosition = 0;
    int32_t FMin = 0;
    int32_t FMax = 100;
    int32_t FSmallChange = 1;
    int32_t FLargeChange = 1;
    bool FPushing = false;
};
