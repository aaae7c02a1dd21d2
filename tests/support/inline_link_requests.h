#pragma once
// Runs a window's link jobs in place, on the caller's thread, and then their done: a window's
// unit tests see the outcome of a click at once, as from a box that answers at once. Nothing is
// ever pending, so no poll is skipped and nothing can be cancelled.
#include "link/link_thread.h"

#include <atomic>

class InlineLinkRequests final : public LinkRequests {
public:
    explicit InlineLinkRequests(BoxLink& link) : link_(link) {}

    LinkJobId post(LinkJob job) override
    {
        std::atomic<bool> cancelled{false};
        if (job.work)
            job.work(link_, cancelled);
        if (job.done)
            job.done();
        return ++posted;
    }
    bool postIfIdle(LinkJob job) override { return post(std::move(job)) != 0; }
    void cancel(LinkJobId) override {}
    void cancelCurrent() override {}
    bool pending() const override { return false; }

    // Jobs run so far.
    LinkJobId posted = 0;

private:
    BoxLink& link_;
};
