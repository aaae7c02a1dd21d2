/*
 * Lists the tty devices udev knows and keeps those that are real serial ports, filling each
 * FoundPort with its node, name, by-id link and, for USB ones, product, maker and serial.
 * FindSerialPorts enumerates the tty subsystem and hands each device to ReadPort. It then sorts
 * USB ports before on-board ones, each group in NaturalLess order. PortLabel turns a FoundPort
 * into the dialog's text.
 */
#include "ports/found_ports.h"

#include <libudev.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// One deleter for the three udev object kinds, so each unique_ptr drops its reference on every
// return path.
struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevUnref>;

// udev getters return null for absent values; this turns that into an empty string.
std::string Text(const char* s)
{
    return s ? std::string(s) : std::string();
}

// The by-id link among the device's links, else empty. The links list comes from udev's
// database; DEVLINKS carries the same list as a property.
std::string ByIdLink(udev_device* dev)
{
    const std::string prefix = "/dev/serial/by-id/";
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_devlinks_list_entry(dev))
    {
        const std::string link = Text(udev_list_entry_get_name(entry));
        if (link.compare(0, prefix.size(), prefix) == 0)
            return link;
    }
    // Fallback when the devlinks list has no by-id link: the property is split on single spaces.
    const std::string links = Text(udev_device_get_property_value(dev, "DEVLINKS"));
    for (size_t at = 0; at < links.size();) {
        size_t end = links.find(' ', at);
        if (end == std::string::npos)
            end = links.size();
        const std::string link = links.substr(at, end - at);
        if (link.compare(0, prefix.size(), prefix) == 0)
            return link;
        // Past the last link, end+1 exceeds the size and the loop ends.
        at = end + 1;
    }
    return {};
}

// The first of the USB device's attribute and udev's property that is there.
std::string UsbText(udev_device* usb, udev_device* tty, const char* attribute, const char* property)
{
    std::string s = usb ? Text(udev_device_get_sysattr_value(usb, attribute)) : std::string();
    if (s.empty())
        s = Text(udev_device_get_property_value(tty, property));
    // Trailing whitespace is trimmed, so a value of only spaces counts as absent to PortLabel.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// Fills port from a tty device; false for consoles and virtual terminals and for the
// placeholders of on-board ports that have no UART behind them.
bool ReadPort(udev_device* tty, FoundPort& port)
{
    const char* node = udev_device_get_devnode(tty);
    // A tty without a /dev node cannot be opened, so it is not listed.
    if (!node)
        return false;
    // Virtual terminals and consoles have no device behind them.
    if (!udev_device_get_parent(tty))
        return false;
    // Null for ports not under a USB device, which then get the UART type check.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    if (!usb) {
        // Serial-core ports report their UART type; 0 is "unknown": no UART at that address.
        const char* type = udev_device_get_sysattr_value(tty, "type");
        if (type && std::string(type) == "0")
            return false;
    }
    port.device = node;
    port.name = Text(udev_device_get_sysname(tty));
    port.stableName = ByIdLink(tty);
    // With no by-id link, the device path is the name to remember.
    if (port.stableName.empty())
        port.stableName = port.device;
    port.usb = usb != nullptr;
    if (usb) {
        port.product = UsbText(usb, tty, "product", "ID_MODEL");
        port.maker = UsbText(usb, tty, "manufacturer", "ID_VENDOR");
        port.serial = UsbText(usb, tty, "serial", "ID_SERIAL_SHORT");
    }
    return true;
}

} // namespace

// Compares character by character, except where both strings have a digit: then the whole digit
// runs compare as numbers. E.g. ttyUSB2 vs ttyUSB10: runs "2" and "10", lengths 1 < 2, so true.
// Runs equal in value but differing in leading zeros, like "07" and "7", count as equal and the
// comparison goes on.
bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            // Leading zeros aside, the longer run of digits is the larger number.
            std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // All compared parts equal: the string with less left over is less, so a prefix sorts first
    // and equal strings give false.
    return a.size() - i < b.size() - j;
}

// E.g. name ttyUSB0, no product, maker FTDI, serial A1 gives "ttyUSB0 — (FTDI) A1"; a port with
// nothing to add is its name alone.
std::string PortLabel(const FoundPort& port)
{
    std::string label = port.name;
    std::string what = port.product;
    if (!port.maker.empty())
        what += (what.empty() ? "(" : " (") + port.maker + ")";
    if (!port.serial.empty())
        what += (what.empty() ? "" : " ") + port.serial;
    // Only non-USB ports get the fixed on-board text; a USB port with no details shows just its
    // name.
    if (what.empty() && !port.usb)
        what = "板载串口";
    if (!what.empty())
        label += " — " + what;
    return label;
}

std::vector<FoundPort> FindSerialPorts()
{
    std::vector<FoundPort> ports;
    UdevPtr<udev> u(udev_new());
    // Without a udev context or enumerator the list is empty.
    if (!u)
        return ports;
    UdevPtr<udev_enumerate> e(udev_enumerate_new(u.get()));
    if (!e)
        return ports;
    udev_enumerate_add_match_subsystem(e.get(), "tty");
    udev_enumerate_scan_devices(e.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get()))
    {
        // A device that went away between the scan and this lookup gives null and is skipped.
        UdevPtr<udev_device> tty(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
        FoundPort port;
        if (tty && ReadPort(tty.get(), port))
            ports.push_back(std::move(port));
    }
    // USB first: when usb differs, a comes first exactly when it is the USB one.
    std::sort(ports.begin(), ports.end(), [](const FoundPort& a, const FoundPort& b) {
        if (a.usb != b.usb)
            return a.usb;
        return NaturalLess(a.name, b.name);
    });
    return ports;
}
