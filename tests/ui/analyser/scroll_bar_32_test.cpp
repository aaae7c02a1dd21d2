/*
 * Tests the 32-bit scroll bar: its starting values, how setPosition, setPageSize and setMax keep
 * the position within range, that onChange fires only when the position really moves, how each
 * scroll code steps without int32 overflow, and how the Qt bar's own slider actions come through
 * as scroll codes. The Bar helper records onChange and onScroll calls so each case can check how
 * many there were and which positions were offered.
 */
#include "ui/analyser/scroll_bar_32.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

// Wraps a fresh bar whose callbacks only record what happened, so each case starts from the
// default state.
struct Bar {
    ScrollBar32 bar;
    int changes = 0;
    // One entry per onScroll call, holding the code and the position after limiting.
    std::vector<std::pair<int, int32_t>> scrolls; // code, position offered
    Bar()
    {
        bar.onChange = [this](ScrollBar32*) { ++changes; };
        bar.onScroll = [this](ScrollBar32*, int code, int32_t& p) { scrolls.emplace_back(code, p); };
    }
};

TEST(ScrollBar32, StartsAsTheControlIsPlaced)
{
    ScrollBar32 bar;
    EXPECT_EQ(bar.width(), 121);
    EXPECT_EQ(bar.kind(), sbHorizontal);
    EXPECT_EQ(bar.position(), 0);
    EXPECT_EQ(bar.min(), 0);
    EXPECT_EQ(bar.max(), 100);
    EXPECT_EQ(bar.pageSize(), 1);
    EXPECT_EQ(bar.smallChange(), 1);
    EXPECT_EQ(bar.largeChange(), 1);
}

TEST(ScrollBar32, SettersLimitPositionAndPageAndReportOnlyRealChanges)
{
    struct Case {
        const char* what;
        std::function<void(ScrollBar32&)> setup, act;
        int32_t position, page;
        // Counted after setup, so only the calls caused by act are checked.
        int changes; // onChange calls during act
    };
    // The last reachable position is max - page + 1. With max 32768 and page 100 that is 32669;
    // with page 1000 it is 31769. A page over 0..100 is stored as the range size, 101.
    const Case cases[] = {
        {"position past the last page", [](ScrollBar32& b) { b.setParams(0, 0, 32768, 100); },
         [](ScrollBar32& b) { b.setPosition(40000); }, 32669, 100, 1},
        {"page larger than the range stores the range size", [](ScrollBar32&) {},
         [](ScrollBar32& b) { b.setPageSize(500); }, 0, 101, 0},
        {"lowering max below the position moves it",
         [](ScrollBar32& b) { b.setParams(90, 0, 100, 1); }, [](ScrollBar32& b) { b.setMax(50); },
         50, 1, 1},
        {"raising max does not report", [](ScrollBar32& b) { b.setParams(90, 0, 100, 1); },
         [](ScrollBar32& b) { b.setMax(500); }, 90, 1, 0},
        {"a larger page pulls the position back",
         [](ScrollBar32& b) { b.setParams(32000, 0, 32768, 100); },
         [](ScrollBar32& b) { b.setPageSize(1000); }, 31769, 1000, 1},
        {"below min", [](ScrollBar32& b) { b.setParams(5, 0, 100, 1); },
         [](ScrollBar32& b) { b.setPosition(-7); }, 0, 1, 1},
        {"the same position again", [](ScrollBar32& b) { b.setParams(5, 0, 100, 1); },
         [](ScrollBar32& b) { b.setPosition(5); }, 5, 1, 0},
        {"full 32-bit range", [](ScrollBar32& b) { b.setParams(0, INT_MIN, INT_MAX, 1); },
         [](ScrollBar32& b) { b.setPageSize(INT_MAX); }, 0, INT_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar b;
        c.setup(b.bar);
        // Setup may itself move the position and fire onChange, so the count is cleared before
        // act.
        b.changes = 0;
        c.act(b.bar);
        EXPECT_EQ(b.bar.position(), c.position);
        EXPECT_EQ(b.bar.pageSize(), c.page);
        EXPECT_EQ(b.changes, c.changes);
        EXPECT_EQ(b.bar.value(), c.position); // the Qt bar shows the same place
    }
}

TEST(ScrollBar32, ScrollCodesMoveByTheirStepsWithoutOverflow)
{
    struct Case {
        int32_t position, min, max, page, small, large;
        int code;
        int32_t track;
        int32_t result;
    };
    // Rows are position, min, max, page, small, large, code, track and expected result. scBottom
    // with page 20 gives 100 - 20 + 1 = 81. INT_MAX - 3 plus a large step of INT_MAX would
    // overflow, but the result must clamp to INT_MAX, and the same holds for INT_MIN going down.
    const Case cases[] = {
        {50, 0, 100, 1, 5, 10, scLineUp, 0, 45},
        {50, 0, 100, 1, 5, 10, scLineDown, 0, 55},
        {50, 0, 100, 1, 5, 10, scPageUp, 0, 40},
        {50, 0, 100, 1, 5, 10, scPageDown, 0, 60},
        {50, 0, 100, 1, 5, 10, scTop, 0, 0},
        {50, 0, 100, 20, 5, 10, scBottom, 0, 81},
        {50, 0, 100000, 1, 5, 10, scTrack, 99999, 99999}, // above 65,535
        {50, 0, 100, 1, 5, 10, scPosition, 77, 50},       // thumb released: stays
        {50, 0, 100, 1, 5, 10, scEndScroll, 0, 50},
        {2, 0, 100, 1, 5, 10, scLineUp, 0, 0},
        {INT_MAX - 3, 0, INT_MAX, 1, 1, INT_MAX, scPageDown, 0, INT_MAX},
        {INT_MIN + 3, INT_MIN, 0, 1, 1, INT_MAX, scPageUp, 0, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " from " << c.position);
        Bar b;
        b.bar.setParams(c.position, c.min, c.max, c.page);
        b.bar.setSmallChange(c.small);
        b.bar.setLargeChange(c.large);
        b.changes = 0;
        b.bar.scrollMessage(c.code, c.track);
        EXPECT_EQ(b.bar.position(), c.result);
        // A code that leaves the position where it was, such as scEndScroll, must not fire
        // onChange. scLineUp from 2 with a step of 5 clamps to 0, which does count as a move.
        EXPECT_EQ(b.changes, c.result != c.position ? 1 : 0);
        ASSERT_EQ(b.scrolls.size(), 1u);
        EXPECT_EQ(b.scrolls[0].first, c.code);
        EXPECT_EQ(b.scrolls[0].second, c.result); // onScroll sees the limited position
    }
}

TEST(ScrollBar32, OnScrollMayChangeTheNewPosition)
{
    Bar b;
    // Replacing onScroll drops the recording. The handler's 7 wins over the 1 that scLineDown
    // would have given.
    b.bar.onScroll = [](ScrollBar32*, int, int32_t& p) { p = 7; };
    b.bar.scrollMessage(scLineDown);
    EXPECT_EQ(b.bar.position(), 7);
    EXPECT_EQ(b.changes, 1);
}

TEST(ScrollBar32, TheQtBarsActionsArriveAsScrollCodes)
{
    Bar b;
    // Range 0..100000 with page 1000 gives a last position of 99001. Single step add is +3 (50003)
    // and page step sub is -100 (49903).
    b.bar.setParams(50000, 0, 100000, 1000);
    b.bar.setSmallChange(3);
    b.bar.setLargeChange(100);
    b.changes = 0;
    b.bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(b.bar.position(), 50003);
    b.bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(b.bar.position(), 49903);
    b.bar.triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(b.bar.position(), 99001);
    // Dragging the thumb: the 32-bit position, not a 16-bit one.
    b.bar.setSliderDown(true);
    b.bar.setSliderPosition(70000);
    EXPECT_EQ(b.bar.position(), 70000);
    // Releasing the thumb sends scPosition, which keeps the dragged position.
    b.bar.setSliderDown(false); // released: no further move
    EXPECT_EQ(b.bar.position(), 70000);
    EXPECT_EQ(b.bar.value(), 70000);
    std::vector<int> codes;
    for (auto& s : b.scrolls)
        codes.push_back(s.first);
    EXPECT_EQ(codes, (std::vector<int>{scLineDown, scPageUp, scBottom, scTrack, scPosition}));
    // Five codes but only four moves, because scPosition leaves the position at 70000.
    EXPECT_EQ(b.changes, 4);
}

TEST(ScrollBar32, ChangingKindTurnsThePlacedBar)
{
    ScrollBar32 bar;
    bar.setGeometry(10, 20, 121, 17);
    // Turning the bar vertical swaps width and height and keeps the top-left corner.
    bar.setKind(sbVertical);
    EXPECT_EQ(bar.geometry(), QRect(10, 20, 17, 121));
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    // Setting the same kind again must not swap the size back.
    bar.setKind(sbVertical);
    EXPECT_EQ(bar.geometry(), QRect(10, 20, 17, 121));
}

} // namespace
