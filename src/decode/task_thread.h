#pragma once
// One thread that runs tasks in the order they were posted, started by the first post and kept
// until the object goes. A task posted as "latest" replaces one of the same kind still waiting,
// so a burst of requests runs once, with the last values.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TaskThread {
public:
    // `last` runs on the thread before it ends (if it ever started).
    explicit TaskThread(std::function<void()> last = {}) : last_(std::move(last)) {}
    ~TaskThread(); // runs what is queued, then `last`, and joins
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    void post(std::function<void()> task);
    // Replaces a waiting task posted with the same `kind` (not one that already runs).
    void postLatest(int kind, std::function<void()> task);
    bool started() const;

private:
    void run();
    struct Task {
        int kind; // -1: never replaced
        std::function<void()> work;
    };
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::function<void()> last_;
    std::thread thread_; // last member: started after the others exist, joined before they go
};
