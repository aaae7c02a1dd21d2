/*
 * Wraps a udev netlink monitor filtered to the tty subsystem. The constructor sets it up, fd hands
 * its descriptor to the owner's event loop, and takeEvents drains what is waiting. Any setup
 * failure leaves monitor_ null, making fd -1 and takeEvents false.
 */
#include "ports/port_monitor.h"

#include <libudev.h>

#include <cstring>

PortMonitor::PortMonitor()
{
    udev_ = udev_new();
    if (!udev_)
        return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        // A monitor that cannot filter or receive is dropped, so the object reads as unavailable.
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

PortMonitor::~PortMonitor()
{
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

int PortMonitor::fd() const
{
    return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

bool PortMonitor::takeEvents()
{
    if (!monitor_)
        return false;
    bool changed = false;
    // The monitor's socket is non-blocking: receive returns null once nothing is waiting.
    while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(dev);
        // Other actions, such as change, do not count as a port coming or going.
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(dev);
    }
    return changed;
}
