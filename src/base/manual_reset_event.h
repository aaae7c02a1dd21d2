#pragma once
#include <condition_variable>
#include <mutex>
#include <string>

// A manual-reset event: once set it stays set, releasing every waiter, until Reset.
class ManualResetEvent {
public:
    explicit ManualResetEvent(std::string name = {}, bool initiallySet = false)
        : name_(std::move(name)), set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // Waits until the event is set or the time is up; true when it was set.
    bool wait(unsigned milliseconds);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool set_;
};
