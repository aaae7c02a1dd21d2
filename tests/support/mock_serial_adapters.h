#pragma once
// Serial ports that exist only for a test: a umockdev testbed with USB adapters (their tty, the
// USB interface and the USB device with its idVendor, product, manufacturer and serial) and
// on-board ports, seen through libudev and /dev by every part of the test program. The test
// program runs with umockdev's preload library (CTest sets it). Qt-free.
#include <memory>
#include <string>

struct MockAdapter {
    std::string tty = "ttyUSB0";
    std::string product = "FT232R USB UART";
    std::string maker = "FTDI";
    std::string serial = "A50285BI";
    std::string vendorId = "0403";
    std::string productId = "6001";
    // The USB socket: a different one gives the same adapter another device path.
    std::string socket = "1-2";
    // The /dev/serial/by-id/ link udev would make; empty: none.
    std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
};

class MockSerialAdapters {
public:
    MockSerialAdapters();
    ~MockSerialAdapters();
    MockSerialAdapters(const MockSerialAdapters&) = delete;
    MockSerialAdapters& operator=(const MockSerialAdapters&) = delete;

    // False when the test program does not run with umockdev's preload library.
    bool active() const;

    // Plugs an adapter in (with the "add" event a udev monitor sees). A tty name is plugged in
    // once per testbed: umockdev keeps the line of a removed one (the kernel, too, may give an
    // adapter plugged in again a new number).
    void plug(const MockAdapter& adapter);
    // Pulls it out: the "remove" event, the device gone from /sys and /dev, and its line hung up
    // as the kernel hangs up the tty of a vanished adapter.
    void unplug(const std::string& tty);
    // An on-board port; type is the UART type the kernel reports (0: none there).
    void addOnBoard(const std::string& tty, int type);
    // A virtual terminal (no device behind it).
    void addVirtual(const std::string& tty);

    // The side of the adapter's line the box would be on ("/dev/ttyUSB0"): what the program
    // writes arrives here, and what is written here reaches the program. -1 when unknown.
    int boxSide(const std::string& tty) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Carries bytes both ways between a mocked adapter's box side and a pseudo-terminal (the
// simulated box), on a thread of its own, until destroyed.
class LineRelay {
public:
    LineRelay(int boxSide, const std::string& boxPath);
    ~LineRelay();
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;
    bool ok() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
