#pragma once
#include <chrono>
#include <thread>

// Waits (with a limit) until pred holds; the port's handlers run on its event thread.
template <class Pred>
bool Eventually(Pred pred, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
