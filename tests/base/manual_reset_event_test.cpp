#include "base/manual_reset_event.h"

#include <gtest/gtest.h>
#include <thread>

TEST(ManualResetEvent, StaysSetUntilResetAndTimesOutWhenClear)
{
    ManualResetEvent ev("READSIO");
    EXPECT_FALSE(ev.Wait(10));
    ev.Set();
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_TRUE(ev.Wait(0)); // manual reset: a wait does not consume it
    ev.Reset();
    EXPECT_FALSE(ev.Wait(10));
}

TEST(ManualResetEvent, ReleasesAWaiterOnAnotherThread)
{
    ManualResetEvent ev;
    std::thread t([&] { ev.Set(); });
    EXPECT_TRUE(ev.Wait(2000));
    t.join();
}
