#pragma once
// 查找实验仪: a short probe of a port (link start, then identify) with waits far shorter than a
// running link's, so a silent port costs at most ProbeBudgetMs; and a search that probes a list
// of ports in turn as jobs of the link thread, reporting as it goes. Qt-free.
#include "link/box_link.h"
#include "link/link_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What one port may cost when nothing answers: three tries of link start with their short waits.
inline constexpr unsigned ProbeBudgetMs = 300;
// The probe's waits: a box answers link start within a few milliseconds even at 115200 baud.
LinkTimings ProbeTimings();

struct ProbeOutcome {
    enum Kind : uint8_t { Answered, Silent, NotOpened } kind = Silent;
    BoardModel model = BoardModel::Unknown; // who answered
    std::string reason;                     // why it could not be opened ("device: reason")
};

// Opens device, sends link start and identify, closes it again.
ProbeOutcome ProbePort(const std::string& device);

// Probes the ports in turn, one job of the link thread a port, until one answers, all are tried,
// or it is cancelled. Each probe opens a port of its own with the probe's waits; while the link
// is connected, the polls stand aside meanwhile (as behind any request) and the port it holds is
// reported as busy. Requests posted after the search run after it. The events come from the link
// thread.
class PortSearch {
public:
    struct Events {
        std::function<void(int index)> trying;                         // before port index
        std::function<void(int index, const ProbeOutcome&)> outcome;   // after it
        std::function<void(int found)> finished;                       // -1: none answered
    };
    PortSearch(LinkRequests& requests, std::vector<std::string> devices, Events events);
    // Cancels; no event comes once it has returned. The probe under way ends on the link thread
    // by itself (within ProbeBudgetMs); the search's later jobs do nothing.
    ~PortSearch();
    PortSearch(const PortSearch&) = delete;
    PortSearch& operator=(const PortSearch&) = delete;

    // No further port is tried; finished still comes.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// "TOLMERA" or "VESKARO" (empty for Unknown).
std::string ModelName(BoardModel model);
