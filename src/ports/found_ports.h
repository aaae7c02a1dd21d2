#pragma once
// The serial ports that exist: USB adapters and ACM devices with their product and maker, and
// on-board ports only where a UART is really there (the kernel makes ttyS0..31 whether or not).
// Found with libudev, never by walking /sys or /dev.
#include <string>
#include <vector>

struct FoundPort {
    std::string device;     // "/dev/ttyUSB0"
    std::string name;       // "ttyUSB0"
    // The name to remember it by: the /dev/serial/by-id/ link udev makes, which follows the
    // adapter to any USB socket; else the device path.
    std::string stableName;
    std::string product;    // "FT232R USB UART"
    std::string maker;      // "FTDI"
    std::string serial;     // "A50285BI"
    bool usb = false;       // a USB adapter or ACM device (else an on-board port)
};

// What the port dialog shows for a port: "ttyUSB0 — FT232R USB UART (FTDI) A50285BI"; the parts
// it does not know are left out.
std::string PortLabel(const FoundPort& port);

// The ports there are now: USB ones first, each group in natural order (ttyUSB2 before ttyUSB10).
// Empty when udev cannot be reached.
std::vector<FoundPort> FindSerialPorts();

// Whether name sorts before other with the digits in them read as numbers.
bool NaturalLess(const std::string& name, const std::string& other);
