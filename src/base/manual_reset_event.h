#pragma once
#include <condition_variable>
#include <mutex>
#include <string>

// A manual-reset event: once set it stays set, releasing every waiter, until Reset.
class ManualResetEvent {
public:
    explicit ManualResetEvent(std::string name = {}, bool initiallySet = false)
        : FName(std::move(name)), FSet(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or the time is up; true when it was set.
    bool Wait(unsigned milliseconds);
    const std::string& Name() const { return FName; }

private:
    std::string FName;
    mutable std::mutex FMutex;
    std::condition_variable FCond;
    bool FSet;
};
