/*
 * Tests serial-port discovery against a mocked device bus. FindSerialPorts is checked for which
 * adapters and on-board UARTs it lists, in what order and under what label and stable name, and
 * PortLabel and NaturalLess are checked on their own with fixed inputs. The PortMonitor test plugs
 * and unplugs adapters and polls the monitor's descriptor. It checks that takeEvents reports each
 * change and leaves the descriptor quiet afterwards.
 */
#include "ports/found_ports.h"
#include "ports/port_monitor.h"
#include "support/mock_serial_adapters.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <vector>

namespace {

// One listed port reduced to three strings, so that whole listings compare with == and a failing
// comparison prints readable rows.
struct Expected {
    std::string label, device, stableName;
};

// Keeps FindSerialPorts' own order, so comparing against a fixed vector also checks the sort.
std::vector<Expected> Listed()
{
    std::vector<Expected> out;
    for (const FoundPort& p : FindSerialPorts())
        out.push_back({PortLabel(p), p.device, p.stableName});
    return out;
}

// gtest finds this overload through argument-dependent lookup and uses it when printing a
// mismatched Expected.
void PrintTo(const Expected& e, std::ostream* os)
{
    *os << e.label << " | " << e.device << " | " << e.stableName;
}

bool operator==(const Expected& a, const Expected& b)
{
    return a.label == b.label && a.device == b.device && a.stableName == b.stableName;
}

// Whether the monitor's descriptor turns readable within ms.
bool Readable(const PortMonitor& m, int ms)
{
    // A zero timeout only checks without waiting. A timeout and a poll error both give a result
    // that is not above zero, so both read as not readable.
    pollfd p{m.fd(), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

TEST(FoundPorts, ListsAdaptersByProductAndUartsThatAreThere)
{
    MockSerialAdapters bus;
    ASSERT_TRUE(bus.active()) << "run with umockdev's preload library (CTest sets it)";
    // A default adapter. The expected listing shows it as ttyUSB0 with a by-id link.
    bus.plug({});
    // No maker and no by-id link, so the label has no parentheses and the stable name falls back
    // to the device path.
    MockAdapter ch340{.tty = "ttyUSB10", .product = "USB Serial", .maker = "", .serial = "",
                      .vendorId = "1a86", .productId = "7523", .socket = "1-3", .byId = ""};
    bus.plug(ch340);
    // Only tty, serial, socket and by-id are set. The product and maker in its expected label come
    // from the defaults.
    MockAdapter second = {.tty = "ttyUSB2", .serial = "B00012", .socket = "1-4",
                          .byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B00012-if00-port0"};
    bus.plug(second);
    MockAdapter acm{.tty = "ttyACM0", .product = "Pico", .maker = "Raspberry Pi", .serial = "E66", .vendorId = "2e8a",
                    .productId = "000a", .socket = "1-5", .byId = "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E66-if00"};
    bus.plug(acm);
    // Only the UART given a nonzero value is expected in the listing. Placeholders and virtual
    // consoles are left out.
    bus.addOnBoard("ttyS0", 4); // a 16550A really there
    bus.addOnBoard("ttyS1", 0); // a placeholder: no UART
    bus.addOnBoard("ttyS2", 0);
    bus.addVirtual("tty0");
    bus.addVirtual("console");

    // ttyACM sorts before ttyUSB, and within ttyUSB the numbers are compared as numbers.
    const std::vector<Expected> want = {
        {"ttyACM0 — Pico (Raspberry Pi) E66", "/dev/ttyACM0", "/dev/serial/by-id/usb-Raspberry_Pi_Pico_E66-if00"},
        {"ttyUSB0 — FT232R USB UART (FTDI) A50285BI", "/dev/ttyUSB0",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
        // natural order: 2 before 10
        {"ttyUSB2 — FT232R USB UART (FTDI) B00012", "/dev/ttyUSB2",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B00012-if00-port0"},
        // no by-id link: remembered by its path
        {"ttyUSB10 — USB Serial", "/dev/ttyUSB10", "/dev/ttyUSB10"},
        {"ttyS0 — 板载串口", "/dev/ttyS0", "/dev/ttyS0"},
    };
    EXPECT_EQ(want, Listed());

    // Unplugging removes exactly that one entry and leaves the others.
    bus.unplug("ttyUSB0");
    const std::vector<Expected> after = Listed();
    ASSERT_EQ(want.size() - 1, after.size());
    for (const Expected& e : after)
        EXPECT_NE("/dev/ttyUSB0", e.device);
}

// A placeholder UART alone does not count as a port.
TEST(FoundPorts, NoneWithoutPorts)
{
    MockSerialAdapters bus;
    ASSERT_TRUE(bus.active());
    bus.addOnBoard("ttyS0", 0);
    EXPECT_TRUE(FindSerialPorts().empty());
}

// Label rule: the name, then " — ", then product, maker in parentheses and serial, each dropped
// when empty. No details at all gives the bare name. A port whose last flag is false gets the
// on-board caption.
TEST(FoundPorts, LabelsLeaveOutWhatIsUnknown)
{
    struct Case {
        FoundPort port;
        std::string label;
    } cases[] = {
        {{"/dev/ttyUSB0", "ttyUSB0", "", "FT232R USB UART", "FTDI", "A50285BI", true},
         "ttyUSB0 — FT232R USB UART (FTDI) A50285BI"},
        {{"/dev/ttyUSB1", "ttyUSB1", "", "USB Serial", "", "", true}, "ttyUSB1 — USB Serial"},
        {{"/dev/ttyUSB1", "ttyUSB1", "", "", "Prolific", "", true}, "ttyUSB1 — (Prolific)"},
        {{"/dev/ttyUSB1", "ttyUSB1", "", "", "", "123", true}, "ttyUSB1 — 123"},
        {{"/dev/ttyUSB1", "ttyUSB1", "", "", "", "", true}, "ttyUSB1"},
        {{"/dev/ttyS0", "ttyS0", "", "", "", "", false}, "ttyS0 — 板载串口"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.label, PortLabel(c.port));
}

// Runs of digits compare by value, so "ttyUSB01" and "ttyUSB1" are equal and neither is less. A
// string that is a prefix of the other sorts first.
TEST(FoundPorts, NaturalOrder)
{
    struct Case {
        const char *a, *b;
        bool less;
    } cases[] = {
        {"ttyUSB2", "ttyUSB10", true}, {"ttyUSB10", "ttyUSB2", false}, {"ttyUSB1", "ttyUSB1", false},
        {"ttyACM0", "ttyUSB0", true},  {"ttyS9", "ttyS10", true},      {"ttyUSB", "ttyUSB0", true},
        {"ttyUSB01", "ttyUSB1", false}, {"ttyUSB1", "ttyUSB01", false}, {"a2b", "a2c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.less, NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
}

TEST(PortMonitor, SeesPortsComeAndGo)
{
    MockSerialAdapters bus;
    ASSERT_TRUE(bus.active());
    PortMonitor monitor;
    ASSERT_GE(monitor.fd(), 0);
    EXPECT_FALSE(monitor.takeEvents()); // nothing yet, and it does not block

    bus.plug({});
    // The two-second wait allows for the change to reach the monitor asynchronously.
    ASSERT_TRUE(Readable(monitor, 2000));
    EXPECT_TRUE(monitor.takeEvents());
    // takeEvents drained what was pending, so the descriptor is no longer readable.
    EXPECT_FALSE(Readable(monitor, 0));

    bus.unplug("ttyUSB0");
    ASSERT_TRUE(Readable(monitor, 2000));
    EXPECT_TRUE(monitor.takeEvents());
}
