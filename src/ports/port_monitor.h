#pragma once
// Follows serial ports coming and going: a udev monitor whose descriptor the owner watches on
// its own event loop (the GUI thread's), so nothing here needs a thread.

struct udev;
struct udev_monitor;

class PortMonitor {
public:
    PortMonitor();
    ~PortMonitor();
    PortMonitor(const PortMonitor&) = delete;
    PortMonitor& operator=(const PortMonitor&) = delete;

    // The descriptor that turns readable when a tty came or went; -1 when udev cannot be reached.
    int fd() const;
    // Takes every event waiting (never blocks); true when a tty was added or removed.
    bool takeEvents();

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};
