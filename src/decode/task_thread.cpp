/*
 * Runs posted tasks one at a time on a single lazily started thread. Each post appends to a locked
 * deque, or with a kind of zero or more, overwrites the waiting task of that kind in its place.
 * The destructor sets stopping_, lets the thread drain the whole queue, runs the last-callback
 * there, and joins.
 */
#include "decode/task_thread.h"

TaskThread::~TaskThread()
{
    {
        std::lock_guard lock(lock_);
        // stopping_ is set under the lock, so the waiting thread cannot miss it between checking
        // and sleeping.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TaskThread::post(std::function<void()> task) { postLatest(-1, std::move(task)); }

void TaskThread::postLatest(int kind, std::function<void()> task)
{
    {
        std::lock_guard lock(lock_);
        bool replaced = false;
        // Negative kinds are never matched, which is why post() passes -1. The replaced task keeps
        // its position in the queue.
        if (kind >= 0)
            for (Task& t : queue_)
                if (t.kind == kind) {
                    t.work = std::move(task);
                    replaced = true;
                    break;
                }
        if (!replaced)
            queue_.push_back({kind, std::move(task)});
        // The thread is created under the lock on the first post, so two concurrent posts cannot
        // both start one.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

bool TaskThread::started() const
{
    std::lock_guard lock(lock_);
    return thread_.joinable();
}

void TaskThread::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The loop exits only when the queue is empty, so tasks still queued at destruction
            // all run first.
            if (queue_.empty())
                break;
            work = std::move(queue_.front().work);
            queue_.pop_front();
        }
        // Work runs outside the lock, so new tasks can be posted while it runs.
        work();
    }
    if (last_)
        last_();
}
