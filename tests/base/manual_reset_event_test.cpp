/*
 * Checks ManualResetEvent: a wait times out while the event is clear, and once set the event stays
 * set across waits until reset. A set from another thread must also release a waiter.
 */
#include "base/manual_reset_event.h"

#include <gtest/gtest.h>
#include <thread>

TEST(ManualResetEvent, StaysSetUntilResetAndTimesOutWhenClear)
{
    ManualResetEvent ev("READSIO");
    EXPECT_FALSE(ev.wait(10));
    ev.set();
    EXPECT_TRUE(ev.wait(0));
    EXPECT_TRUE(ev.wait(0)); // manual reset: a wait does not consume it
    ev.reset();
    EXPECT_FALSE(ev.wait(10));
}

TEST(ManualResetEvent, ReleasesAWaiterOnAnotherThread)
{
    ManualResetEvent ev;
    std::thread t([&] { ev.set(); });
    EXPECT_TRUE(ev.wait(2000));
    t.join();
}
