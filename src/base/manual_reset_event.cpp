#include "base/manual_reset_event.h"

#include <chrono>

void ManualResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSet = true;
    }
    FCond.notify_all();
}

void ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FSet = false;
}

bool ManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FSet;
}

bool ManualResetEvent::Wait(unsigned milliseconds)
{
    std::unique_lock<std::mutex> lock(FMutex);
    return FCond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FSet; });
}
