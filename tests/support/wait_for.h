#pragma once
// Waits (with a limit) until done() holds, letting the GUI thread's events and timers run, as
// the program's own event loop would.
#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
