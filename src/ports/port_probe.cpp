#include "ports/port_probe.h"

#include "link/serial_port.h"

#include <mutex>

LinkTimings ProbeTimings()
{
    LinkTimings t;
    // Three tries of (reply wait + drain) stay inside the budget.
    t.replyMs = 80;
    t.busyNoticeMs = t.replyMs; // the notice never comes before the wait is over
    t.drainQuietMs = 10;
    t.drainLimitMs = 15;
    return t;
}

std::string ModelName(BoardModel model)
{
    switch (model) {
    case BoardModel::TOLMERA: return "TOLMERA";
    case BoardModel::VESKARO: return "VESKARO";
    default: return {};
    }
}

ProbeOutcome ProbePort(const std::string& device)
{
    ProbeOutcome out;
    BoxLink link({}, ProbeTimings());
    link.setDevicePath(device);
    link.setOffline(false);
    link.port().setOpenRetry(false); // a port that will not open says so at once
    link.open();
    if (link.linkError()) {
        out.kind = ProbeOutcome::NotOpened;
        out.reason = link.openFailure();
        return out;
    }
    link.linkStart();
    if (!link.linkError())
        link.identify();
    if (!link.linkError() && link.boardModel() != BoardModel::Unknown) {
        out.kind = ProbeOutcome::Answered;
        out.model = link.boardModel();
    }
    link.close();
    return out;
}

struct PortSearch::State {
    std::vector<std::string> devices;
    std::atomic<bool> cancelled{false};
    int found = -1; // on the link thread only: its jobs run one after another

    // Raises an event unless the search's owner has let it go.
    template <typename F>
    void report(F raise)
    {
        std::lock_guard<std::mutex> lock(reportLock);
        if (!detached)
            raise(events);
    }
    void detach()
    {
        std::lock_guard<std::mutex> lock(reportLock);
        detached = true;
    }
    Events events;

private:
    std::mutex reportLock;
    bool detached = false;
};

PortSearch::PortSearch(LinkRequests& requests, std::vector<std::string> devices, Events events)
    : state_(std::make_shared<State>())
{
    state_->devices = std::move(devices);
    state_->events = std::move(events);
    // Every port's job is queued at once, so whatever is asked of the link meanwhile waits for
    // the whole search rather than slipping between two ports.
    for (int i = 0; i < int(state_->devices.size()); ++i) {
        requests.post({[state = state_, i](BoxLink&, const std::atomic<bool>&) {
                           if (state->cancelled || state->found >= 0)
                               return;
                           state->report([i](const Events& e) {
                               if (e.trying)
                                   e.trying(i);
                           });
                           const ProbeOutcome outcome = ProbePort(state->devices[size_t(i)]);
                           state->report([i, &outcome](const Events& e) {
                               if (e.outcome)
                                   e.outcome(i, outcome);
                           });
                           if (outcome.kind == ProbeOutcome::Answered)
                               state->found = i;
                       },
                       {}});
    }
    auto finish = [](State& state) {
        state.report([found = state.found](const Events& e) {
            if (e.finished)
                e.finished(found);
        });
    };
    // Refused only when the program closes: the search ends then and there.
    if (requests.post({[state = state_, finish](BoxLink&, const std::atomic<bool>&) { finish(*state); }, {}}) == 0)
        finish(*state_);
}

PortSearch::~PortSearch()
{
    state_->cancelled = true;
    state_->detach();
}

void PortSearch::cancel()
{
    state_->cancelled = true;
}
