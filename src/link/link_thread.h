#pragma once
// The link thread: the one thread that runs the board's transactions, so a box that does not
// answer keeps that thread waiting, never the window. The windows post jobs; each job runs on
// the link thread in the order it was posted, and its `done` goes back to the GUI thread through
// the deliver hook the program gives. Qt-free, so ThreadSanitizer can judge it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BoxLink;

using LinkJobId = uint64_t;

// A request for the link. `work` runs on the link thread with the link and may look at
// `cancelled` between the steps of a long transfer; `done` then runs on the GUI thread (after a cancel too, so the window
// can put itself back). A job that cuts waits has the transaction under way end at once when it
// is cancelled (a connect the user gives up on); the others end between two steps.
struct LinkJob {
    std::function<void(BoxLink& link, const std::atomic<bool>& cancelled)> work;
    std::function<void()> done;
    bool cancelCutsWait = false;
};

// What a window needs of the link thread. The program's is a LinkThread; a window's unit tests
// may run the jobs in place.
class LinkRequests {
public:
    virtual ~LinkRequests() = default;
    // Queues a job behind every job posted before; its id, for cancel (0 when refused: the
    // program is closing).
    virtual LinkJobId post(LinkJob job) = 0;
    // Queues a job only when nothing is pending (no job queued or under way); false when it was
    // skipped. The status poll: polls never pile up behind a box that does not answer.
    virtual bool postIfIdle(LinkJob job) = 0;
    // Cancels a job that is queued or under way (a job already done is left alone).
    virtual void cancel(LinkJobId id) = 0;
    // Cancels the job under way, whichever it is (the 取消 of a transfer's progress).
    virtual void cancelCurrent() = 0;
    // A job is queued or under way.
    virtual bool pending() const = 0;
};

class LinkThread final : public LinkRequests {
public:
    // Hands a job's done to the GUI thread without waiting for it.
    using Deliver = std::function<void(std::function<void()>)>;
    // Starts the thread. link must outlive it (the program closes the thread before the port).
    LinkThread(BoxLink& link, Deliver deliver);
    ~LinkThread() override; // close()
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    LinkJobId post(LinkJob job) override;
    bool postIfIdle(LinkJob job) override;
    void cancel(LinkJobId id) override;
    void cancelCurrent() override;
    bool pending() const override;

    // Program close: queued jobs are dropped (their done is not delivered), the transaction under
    // way fails at once and the thread is joined. Later posts are refused.
    void close();
    // The caller runs on the link thread.
    bool onThread() const { return std::this_thread::get_id() == threadId_; }
    // Jobs run so far, each counted after its done was handed on (diagnostics and tests).
    long jobsRun() const { return jobsRun_; }

private:
    struct Entry {
        LinkJobId id = 0;
        LinkJob job;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    LinkJobId enqueue(LinkJob job, bool onlyWhenIdle);
    void run();
    // Under lock_: cuts the waits of the job under way (once).
    void cutCurrentWait();

    BoxLink& link_;
    const Deliver deliver_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    LinkJobId nextId_ = 1;
    LinkJobId currentId_ = 0;
    bool currentCutsWait_ = false;
    std::shared_ptr<std::atomic<bool>> currentCancelled_;
    // The job under way had its waits cut short; the thread lifts that when the job is over.
    bool currentWaitCut_ = false;
    bool closing_ = false;
    std::atomic<long> jobsRun_{0};
    std::thread::id threadId_;
    std::thread thread_; // last: it starts once everything above exists
};
