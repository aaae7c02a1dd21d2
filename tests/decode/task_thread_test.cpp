/*
 * Checks that posted tasks run in order on one worker thread, which starts at the first post. The
 * task given to the constructor runs last, at destruction, and only if the thread started.
 * postLatest with the same key replaces a task that is still waiting but leaves the running one
 * alone.
 */
#include "decode/task_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TaskThread, RunsTasksInOrderOnOneThreadOfItsOwnAndLastBeforeItEnds)
{
    std::mutex lock;
    std::vector<std::string> log;
    std::vector<std::thread::id> ids;
    // The lock guards log and ids, which the worker writes and the test reads after destruction.
    auto note = [&](std::string s) {
        std::lock_guard g(lock);
        log.push_back(std::move(s));
        ids.push_back(std::this_thread::get_id());
    };
    {
        TaskThread t([&] { note("last"); });
        EXPECT_FALSE(t.started()); // nothing runs before the first request
        for (int i = 0; i < 5; ++i)
            t.post([&, i] { note(std::to_string(i)); });
        EXPECT_TRUE(t.started());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"0", "1", "2", "3", "4", "last"}));
    for (auto id : ids) {
        EXPECT_EQ(id, ids.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(TaskThread, ALatestTaskReplacesTheOneStillWaitingButNotTheOneRunning)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> running;
    std::mutex lock;
    std::vector<int> ran;
    {
        TaskThread t;
        t.postLatest(1, [&] {
            running.set_value();
            released.wait();
            std::lock_guard g(lock);
            ran.push_back(0);
        });
        // Task 0 is known to be running here, so the three postLatest calls with key 1 replace one
        // another and only task 3 stays queued, ahead of the plain post.
        running.get_future().wait();
        for (int i = 1; i <= 3; ++i)
            t.postLatest(1, [&, i] {
                std::lock_guard g(lock);
                ran.push_back(i);
            });
        t.post([&] {
            std::lock_guard g(lock);
            ran.push_back(100);
        });
        // The release comes only after every post is queued, and leaving the scope then waits for
        // the remaining tasks.
        release.set_value();
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 3, 100}));
}

TEST(TaskThread, NeverStartedEndsWithoutRunningLast)
{
    bool last = false;
    { TaskThread t([&] { last = true; }); }
    EXPECT_FALSE(last);
}

} // namespace
