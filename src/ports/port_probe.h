#pragma once
// 查找实验仪: a short probe of a port (link start, then identify) with waits far shorter than a
// running link's, so a silent port costs at most ProbeBudgetMs; and a search that probes a list
// of ports in turn on a thread of its own, reporting as it goes. Qt-free.
#include "link/box_link.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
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

// Probes the ports in turn on a thread of its own until one answers, all are tried, or it is
// cancelled. The events come from that thread.
class PortSearch {
public:
    struct Events {
        std::function<void(int index)> trying;                         // before port index
        std::function<void(int index, const ProbeOutcome&)> outcome;   // after it
        std::function<void(int found)> finished;                       // -1: none answered
    };
    PortSearch(std::vector<std::string> devices, Events events);
    // Cancels and waits for the port under way (at most one probe).
    ~PortSearch();
    PortSearch(const PortSearch&) = delete;
    PortSearch& operator=(const PortSearch&) = delete;

    // No further port is tried; finished still comes.
    void cancel() { cancelled_ = true; }

private:
    void run();

    const std::vector<std::string> devices_;
    const Events events_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

// "TOLMERA" or "VESKARO" (empty for Unknown).
std::string ModelName(BoardModel model);
