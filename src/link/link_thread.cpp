#include "link/link_thread.h"

#include "link/box_link.h"

#include <algorithm>

LinkThread::LinkThread(BoxLink& link, Deliver deliver)
    : link_(link), deliver_(std::move(deliver)), thread_([this] { run(); })
{
    threadId_ = thread_.get_id();
    // A capture starts in its turn: whatever was posted before it has gone out first.
    link_.setCaptureLauncher([this](std::function<void()> launch) {
        return post({[launch = std::move(launch)](BoxLink&, const std::atomic<bool>&) { launch(); }, {}}) != 0;
    });
}

LinkThread::~LinkThread()
{
    close();
}

LinkJobId LinkThread::post(LinkJob job)
{
    return enqueue(std::move(job), false);
}

bool LinkThread::postIfIdle(LinkJob job)
{
    return enqueue(std::move(job), true) != 0;
}

LinkJobId LinkThread::enqueue(LinkJob job, bool onlyWhenIdle)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    LinkJobId id = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (closing_ || (onlyWhenIdle && (currentId_ != 0 || !queue_.empty())))
            return 0;
        id = nextId_++;
        queue_.push_back({id, std::move(job), std::move(cancelled)});
    }
    // After the lock is let go, so the thread it wakes does not wait for it at once.
    wake_.notify_one();
    return id;
}

void LinkThread::cancel(LinkJobId id)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (id == 0)
        return;
    if (id == currentId_) {
        *currentCancelled_ = true;
        if (currentCutsWait_)
            cutCurrentWait();
        return;
    }
    // Still queued: it runs with its cancel already set, so its done still puts the window back.
    for (Entry& e : queue_)
        if (e.id == id)
            *e.cancelled = true;
}

void LinkThread::cancelCurrent()
{
    LinkJobId current = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        current = currentId_;
    }
    cancel(current);
}

bool LinkThread::pending() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return currentId_ != 0 || !queue_.empty();
}

void LinkThread::cutCurrentWait()
{
    if (currentWaitCut_)
        return;
    currentWaitCut_ = true;
    link_.refuseTransactions(true);
}

void LinkThread::close()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        closing_ = true;
        queue_.clear();
        if (currentId_ != 0) {
            *currentCancelled_ = true;
            cutCurrentWait();
        }
        wake_.notify_one();
    }
    // Only the first close touches the link: the program may let it go before this object.
    if (thread_.joinable()) {
        thread_.join();
        link_.setCaptureLauncher({});
    }
}

void LinkThread::run()
{
    for (;;) {
        Entry entry;
        {
            std::unique_lock<std::mutex> lock(lock_);
            wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty())
                return; // closing
            entry = std::move(queue_.front());
            queue_.pop_front();
            currentId_ = entry.id;
            currentCutsWait_ = entry.job.cancelCutsWait;
            currentCancelled_ = entry.cancelled;
            // Cancelled while it was queued: its transactions fail without being sent.
            if (*entry.cancelled && currentCutsWait_)
                cutCurrentWait();
        }
        if (entry.job.work)
            entry.job.work(link_, *entry.cancelled);
        bool closing = false;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (currentWaitCut_)
                link_.refuseTransactions(false);
            currentWaitCut_ = false;
            currentId_ = 0;
            currentCancelled_.reset();
            closing = closing_;
        }
        // Closing: nobody is left to show the outcome.
        if (!closing && entry.job.done && deliver_)
            deliver_(std::move(entry.job.done));
        // Counted once everything the job reports has been handed on.
        ++jobsRun_;
    }
}
