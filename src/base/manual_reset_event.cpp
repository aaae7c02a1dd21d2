/*
 * Guards one flag with a mutex and wakes waiters through a condition variable; wait's predicate
 * returns at once when the flag is already set and ignores spurious wakeups.
 */
#include "base/manual_reset_event.h"

#include <chrono>

void ManualResetEvent::set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    cond_.notify_all();
}

void ManualResetEvent::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::isSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

bool ManualResetEvent::wait(unsigned milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; });
}
