#include "ports/port_probe.h"

#include "link/serial_port.h"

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
    link.port().SetOpenRetry(false); // a port that will not open says so at once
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

PortSearch::PortSearch(std::vector<std::string> devices, Events events)
    : devices_(std::move(devices)), events_(std::move(events))
{
    thread_ = std::thread([this] { run(); });
}

PortSearch::~PortSearch()
{
    cancel();
    thread_.join();
}

void PortSearch::run()
{
    int found = -1;
    for (int i = 0; i < int(devices_.size()) && !cancelled_; ++i) {
        if (events_.trying)
            events_.trying(i);
        const ProbeOutcome outcome = ProbePort(devices_[size_t(i)]);
        if (events_.outcome)
            events_.outcome(i, outcome);
        if (outcome.kind == ProbeOutcome::Answered) {
            found = i;
            break;
        }
    }
    if (events_.finished)
        events_.finished(found);
}
