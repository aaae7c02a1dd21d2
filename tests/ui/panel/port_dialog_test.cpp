/*
 * Tests PortDialog on a mocked serial bus: the four numbered ports, any plugged adapters listed
 * below them, and choices added by the caller. Selection works by index (selectPort, where -1
 * means an adapter or nothing) or by device path (selectDevice), and the device line under the
 * choices shows where the selected one leads. rememberChoice stores the chosen adapter outside the
 * dialog, so a later dialog's findPorts brings it back; the tests therefore depend on each other
 * through that stored choice, which the last of them clears. While shown, the dialog follows
 * plugging on the bus. The box search runs through a LinkThread against a simulated box relayed to
 * one mock tty.
 */
#include "ui/panel/port_dialog.h"

#include "box_sim.h"
#include "link/box_link.h"
#include "link/link_thread.h"
#include "support/mock_serial_adapters.h"
#include "support/wait_for.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The stable by-id path the tests expect for a default MockAdapter plugged with bus.plug({}).
// Remembered choices and the device line use this path rather than ttyUSBn, which changes with the
// socket.
const QString FtdiById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

// Collects every choice button's text in order, numbered ports first, so a whole list can be
// compared at once.
QStringList Labels(const PortDialog& d)
{
    QStringList out;
    for (int i = 0; i < d.choiceCount(); ++i)
        out << d.choiceButton(i)->text();
    return out;
}

// These four labels head the list whether or not any adapter is found.
QStringList ComLabels()
{
    return {QStringLiteral("串口1"), QStringLiteral("串口2"), QStringLiteral("串口3"), QStringLiteral("串口4")};
}

// A second adapter with an empty serial, on ttyUSB1 and its own by-id path. Its expected label has
// product and maker but no serial part.
MockAdapter Ch340()
{
    return {.tty = "ttyUSB1", .product = "USB Serial", .maker = "QinHeng", .serial = "", .vendorId = "1a86",
            .productId = "7523", .socket = "1-3", .byId = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"};
}

// The link thread 查找实验仪 runs on, over a link that is not connected.
struct LinkThreadOff {
    // Declared before thread because thread's initialiser takes a reference to it, and members are
    // built in declaration order.
    BoxLink link;
    // The runner calls done at once, so requests finish on the calling thread. The link is never
    // connected.
    LinkThread thread{link, [](std::function<void()> done) { done(); }};
};

} // namespace

TEST(PortDialog, LooksAsDesigned)
{
    MockSerialAdapters bus;
    // Without the preload library the mock bus does not exist and every later check would read the
    // real machine.
    ASSERT_TRUE(bus.active()) << "run with umockdev's preload library (CTest sets it)";
    PortDialog d;
    d.show();
    EXPECT_EQ(QStringLiteral("设置"), d.windowTitle());
    EXPECT_EQ(QStringLiteral("选择串口"), d.portGroup()->title());
    // Nothing is plugged, so only the four numbered ports are listed.
    EXPECT_EQ(ComLabels(), Labels(d)); // no port found: the four ports alone
    EXPECT_EQ(QStringLiteral("连接Tolm实验仪"), d.okButton()->text());
    EXPECT_TRUE(d.okButton()->isDefault());
    EXPECT_EQ(QStringLiteral("不连接实验仪"), d.cancelButton()->text());
    // Never narrower than it was with the four ports alone.
    EXPECT_GE(d.width(), 143);
}

TEST(PortDialog, SelectsOneItemOrNone)
{
    // before and set are indices passed to selectPort in turn; want is the selectedPort expected
    // after both calls.
    struct Case {
        int before, set, want;
    } cases[] = {
        {-1, 0, 0}, {-1, 3, 3}, {1, 2, 2},
        {2, -1, -1}, // a port chosen before can be taken away again
        {3, 4, -1},  {0, 99, -1},
    };
    // No bus here, so each dialog has only the four numbered choices. Index 4 or 99 is out of
    // range and clears the selection to -1, as -1 itself does.
    for (const Case& c : cases) {
        PortDialog d;
        d.selectPort(c.before);
        d.selectPort(c.set);
        EXPECT_EQ(c.want, d.selectedPort()) << c.before << " -> " << c.set;
        // Counting checked buttons also proves the radio group keeps no stale check: exactly one
        // for a valid index, none for -1.
        int checked = 0;
        for (int i = 0; i < d.choiceCount(); ++i)
            checked += d.choiceButton(i)->isChecked();
        EXPECT_EQ(c.want < 0 ? 0 : 1, checked);
    }
}

TEST(PortDialog, ButtonsCloseWithTheirResults)
{
    MockSerialAdapters bus;
    struct Case {
        const char* what;
        int want;
    } cases[] = {{"ok", QDialog::Accepted}, {"cancel", QDialog::Rejected}, {"title bar", QDialog::Rejected}};
    // Each case checks choice 1 first, so the check at the end shows the selection survives
    // accept, reject and a close from the title bar alike.
    for (const Case& c : cases) {
        PortDialog d;
        d.show();
        // Clicking rather than calling selectPort goes through the button's own signal, as a user
        // would.
        d.choiceButton(1)->click();
        std::string what = c.what;
        if (what == "ok")
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
        else if (what == "cancel")
            QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        else
            d.close();
        EXPECT_FALSE(d.isVisible()) << c.what;
        EXPECT_EQ(c.want, d.result()) << c.what;
        EXPECT_EQ(1, d.selectedPort()) << c.what;
    }
}

TEST(PortDialog, ShowsWhereEachChoiceLeads)
{
    MockSerialAdapters bus;
    bus.plug({});
    // Only 串口2 is overridden; TOLMERA_COM3 is cleared so 串口3 falls back to its default /dev/ttyS2.
    setenv("TOLMERA_COM2", "/tmp/box-two", 1);
    unsetenv("TOLMERA_COM3");
    struct Case {
        int item;
        QString leadsTo; // what the line under the choices says
    } cases[] = {
        {0, QStringLiteral("/dev/ttyS0")},
        {1, QStringLiteral("/tmp/box-two")},
        {2, QStringLiteral("/dev/ttyS2")},
        {4, FtdiById}, // the adapter leads to its stable name
        {-1, QString()},
    };
    PortDialog d;
    d.show();
    // The four numbered ports plus the one plugged adapter.
    ASSERT_EQ(5, d.choiceCount());
    // Each numbered port's tooltip is "串口n: " plus its path. For example i = 1 gives "串口2:
    // /tmp/box-two", and i = 2 gives "串口3: /dev/ttyS2".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QStringLiteral("串口%1: ").arg(i + 1) + (i == 1 ? cases[1].leadsTo : QStringLiteral("/dev/ttyS%1").arg(i)),
                  d.choiceButton(i)->toolTip());
    for (const Case& c : cases) {
        if (c.item < 0)
            d.selectPort(-1);
        else
            d.choiceButton(c.item)->click();
        // The full path sits in the tooltip even when the text is shortened.
        EXPECT_EQ(c.leadsTo, d.deviceLine()->toolTip()) << c.item;
        // A long path keeps its end, where the adapter is named, and fits the line.
        const QString shown = d.deviceLine()->text();
        EXPECT_LE(d.deviceLine()->fontMetrics().horizontalAdvance(shown), d.deviceLine()->width()) << c.item;
        // mid(1) drops the first character, which is the elide mark when the path was cut. What
        // remains must be the path's end; an unshortened path also passes, since its own tail is a
        // suffix of itself.
        EXPECT_TRUE(c.leadsTo.endsWith(shown.mid(1))) << shown.toStdString();
        EXPECT_EQ(c.leadsTo.isEmpty(), shown.isEmpty()) << c.item;
    }
    // The environment is read again each time the dialog is shown.
    d.hide();
    // Set while hidden, so the next show has to read the environment again for 串口1 to reach the
    // line.
    setenv("TOLMERA_COM1", "/tmp/box-one", 1);
    d.show();
    d.selectPort(0);
    EXPECT_EQ(QStringLiteral("/tmp/box-one"), d.deviceLine()->text());
    unsetenv("TOLMERA_COM1");
    unsetenv("TOLMERA_COM2");
}

TEST(PortDialog, ListsAdaptersByProductBelowThePortsAndNoPlaceholders)
{
    MockSerialAdapters bus;
    bus.plug({});
    bus.plug(Ch340());
    // A second argument of 0 marks a port with no UART behind it. The expected list below leaves
    // both ttyS0 and ttyS3 out.
    bus.addOnBoard("ttyS0", 0); // the kernel's placeholder: no UART there
    bus.addOnBoard("ttyS3", 0);
    PortDialog d;
    d.show();
    const QStringList want = ComLabels() + QStringList{QStringLiteral("ttyUSB0 — FT232R USB UART (FTDI) A50285BI"),
                                                        QStringLiteral("ttyUSB1 — USB Serial (QinHeng)")};
    EXPECT_EQ(want, Labels(d));
    // The dialog has grown to show every name whole.
    for (int i = 0; i < d.choiceCount(); ++i) {
        QRadioButton* b = d.choiceButton(i);
        // Each button is at least as wide as its size hint, so no label is cut.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        // Each button's bottom-right corner lies inside the dialog, so the grown list is not
        // clipped at its edge.
        EXPECT_TRUE(d.rect().contains(b->mapTo(&d, b->rect().bottomRight()))) << b->text().toStdString();
    }
    EXPECT_GT(d.width(), 143);
}

TEST(PortDialog, TheChosenAdapterComesBackAtTheNextStart)
{
    MockSerialAdapters bus;
    bus.plug({});
    bus.plug(Ch340());
    {
        PortDialog first;
        first.findPorts(1);
        // No choice is stored yet, so findPorts(1) selects index 0.
        EXPECT_EQ(0, first.selectedPort()); // nothing remembered yet: 串口1 as the desktop file says
        // Selecting by the by-id path, then rememberChoice stores it for the dialogs below.
        ASSERT_TRUE(first.selectDevice(FtdiById));
        first.rememberChoice();
    }
    struct Case {
        const char* what;
        int portNumber;       // the desktop file's port
        QString device;       // the choice selected, by its device ("" for 串口n)
        // -1 because the adapter, not a numbered port, is selected.
        int selectedPort;
    } cases[] = {
        {"the adapter, whatever the desktop file's port", 3, FtdiById, -1},
        {"again", 1, FtdiById, -1},
    };
    for (const Case& c : cases) {
        PortDialog next;
        next.findPorts(c.portNumber);
        ASSERT_TRUE(next.selectedChoice()) << c.what;
        EXPECT_EQ(c.device, next.selectedChoice()->device) << c.what;
        EXPECT_EQ(QStringLiteral("ttyUSB0"), next.selectedChoice()->name) << c.what;
        EXPECT_EQ(c.selectedPort, next.selectedPort()) << c.what;
    }

    // In another USB socket it is another tty, but the same adapter.
    bus.unplug("ttyUSB0");
    // Apart from tty and socket the fields stay default, so the adapter keeps the by-id path
    // FtdiById.
    MockAdapter moved;
    moved.tty = "ttyUSB3";
    moved.socket = "1-7";
    bus.plug(moved);
    {
        PortDialog next;
        next.findPorts(1);
        ASSERT_TRUE(next.selectedChoice());
        EXPECT_EQ(FtdiById, next.selectedChoice()->device);
        EXPECT_EQ(QStringLiteral("ttyUSB3"), next.selectedChoice()->name);
    }
    // Unplugged: the desktop file's port, until the adapter is back.
    bus.unplug("ttyUSB3");
    {
        PortDialog next;
        // The remembered adapter is absent, so port number 2 selects index 1.
        next.findPorts(2);
        EXPECT_EQ(1, next.selectedPort());
    }
    // 串口n chosen: the adapter is forgotten.
    moved.tty = "ttyUSB4";
    moved.socket = "1-8";
    bus.plug(moved);
    {
        PortDialog next;
        next.findPorts(4);
        // The adapter is plugged again and still remembered, so it wins over port 4.
        EXPECT_EQ(-1, next.selectedPort());
        EXPECT_EQ(FtdiById, next.selectedChoice()->device);
        next.selectPort(3);
        // Remembering a numbered port clears the stored adapter; the last check reads this through
        // rememberedDevice.
        next.rememberChoice();
    }
    PortDialog last;
    last.findPorts(4);
    EXPECT_EQ(3, last.selectedPort());
    EXPECT_TRUE(PortDialog::rememberedDevice().isEmpty());
}

TEST(PortDialog, FollowsPluggingWhileShown)
{
    MockSerialAdapters bus;
    bus.plug(Ch340());
    PortDialog d;
    d.findPorts(1);
    d.show();
    // The four numbered ports plus the one adapter plugged before the dialog was built.
    ASSERT_EQ(5, d.choiceCount());

    bus.plug({});
    // Plugging is noticed asynchronously; waitFor polls the count for up to 2000 ms.
    ASSERT_TRUE(waitFor([&] { return d.choiceCount() == 6; }, 2000)) << Labels(d).join('|').toStdString();
    EXPECT_EQ(QStringLiteral("ttyUSB0 — FT232R USB UART (FTDI) A50285BI"), d.choiceButton(4)->text());
    // The selection stays on its choice while the list changes under it.
    ASSERT_TRUE(d.selectDevice(FtdiById));
    // This adapter has no by-id path, so it is known only by its tty.
    bus.plug({.tty = "ttyACM0", .product = "CDC", .maker = "", .serial = "", .socket = "1-9", .byId = ""});
    ASSERT_TRUE(waitFor([&] { return d.choiceCount() == 7; }, 2000));
    ASSERT_TRUE(d.selectedChoice());
    EXPECT_EQ(FtdiById, d.selectedChoice()->device);
    EXPECT_EQ(FtdiById, d.deviceLine()->toolTip());

    // The selected adapter pulled out: off the list, and nothing selected in its place.
    bus.unplug("ttyUSB0");
    ASSERT_TRUE(waitFor([&] { return d.choiceCount() == 6; }, 2000));
    // Joined labels are searched for the tty, so no choice naming the pulled adapter remains.
    EXPECT_FALSE(Labels(d).join('|').contains(QStringLiteral("ttyUSB0")));
    EXPECT_EQ(nullptr, d.selectedChoice());
    EXPECT_TRUE(d.deviceLine()->text().isEmpty());

    // Closed, the dialog stops watching; it reads the ports again when it opens.
    d.hide();
    bus.plug({.tty = "ttyUSB5", .socket = "1-8"});
    // While hidden, nothing updates, even after 300 ms of waiting.
    EXPECT_FALSE(waitFor([&] { return d.choiceCount() == 7; }, 300));
    d.show();
    // No waiting here: showing reads the ports at once and finds the adapter plugged while hidden.
    EXPECT_EQ(7, d.choiceCount());
}

TEST(PortDialog, ChoicesAddedStayAfterTheFoundPorts)
{
    MockSerialAdapters bus;
    PortDialog d;
    PortChoice extra;
    extra.label = QStringLiteral("另一个选择");
    extra.device = QStringLiteral("/tmp/elsewhere");
    extra.leadsTo = QStringLiteral("elsewhere");
    // Added before show, then kept at the end of the list as found ports come and go.
    d.addChoice(extra);
    d.show();
    EXPECT_EQ(ComLabels() + QStringList{extra.label}, Labels(d));
    ASSERT_TRUE(d.selectDevice(extra.device));
    bus.plug({});
    ASSERT_TRUE(waitFor([&] { return d.choiceCount() == 6; }, 2000));
    const QStringList want = ComLabels() + QStringList{QStringLiteral("ttyUSB0 — FT232R USB UART (FTDI) A50285BI"), extra.label};
    EXPECT_EQ(want, Labels(d));
    ASSERT_TRUE(d.selectedChoice());
    EXPECT_EQ(extra.device, d.selectedChoice()->device);
    // The device line shows the choice's leadsTo text rather than its device path.
    EXPECT_EQ(QStringLiteral("elsewhere"), d.deviceLine()->text());
}

TEST(PortDialog, FindsTheBoxOnTheSecondPortAndSaysWhyOneWouldNotOpen)
{
    MockSerialAdapters bus;
    // Held through the flock below, so opening it fails as busy.
    bus.plug({}); // held by another program
    MockAdapter withBox{.tty = "ttyUSB1", .serial = "B1", .socket = "1-3",
                        .byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B1-if00-port0"};
    bus.plug(withBox);
    MockAdapter silent{.tty = "ttyUSB2", .serial = "C2", .socket = "1-4",
                       .byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_C2-if00-port0"};
    bus.plug(silent);
    boxsim::BoxSim box;
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    // Relays bytes between the mock ttyUSB1 and the simulated box's slave tty, so only that port
    // answers.
    LineRelay relay(bus.boxSide("ttyUSB1"), box.SlavePath());
    ASSERT_TRUE(relay.ok());
    const int holder = ::open("/dev/ttyUSB0", O_RDWR | O_NOCTTY);
    // LOCK_NB makes the lock fail at once instead of blocking if anything already holds the port.
    ASSERT_EQ(0, ::flock(holder, LOCK_EX | LOCK_NB));

    LinkThreadOff link;
    PortDialog d;
    // Search requests go through the link thread, so it must be set before the find button is
    // used.
    d.setLinkRequests(&link.thread);
    d.findPorts(1);
    d.show();
    QTest::mouseClick(d.findButton(), Qt::LeftButton);
    // The search is asynchronous: right after the click it is still running, and the same button
    // now cancels it.
    EXPECT_TRUE(d.searching());
    EXPECT_EQ(QStringLiteral("取消"), d.findButton()->text());
    ASSERT_TRUE(waitFor([&] { return !d.searching(); }, 3000));
    EXPECT_EQ(QStringLiteral("查找实验仪"), d.findButton()->text());
    ASSERT_TRUE(d.selectedChoice());
    EXPECT_EQ(QStringLiteral("ttyUSB1"), d.selectedChoice()->name);
    // The search line names the port where the box answered, then the port that would not open
    // with its system error.
    EXPECT_EQ(QStringLiteral("TOLMERA实验仪在 ttyUSB1\n") + FtdiById + QStringLiteral(": Device or resource busy"),
              d.searchLine()->text());
    // Link start and identify went to the box; the silent port after it was not tried.
    EXPECT_EQ(2, box.FrameCount());
    ::close(holder);
}

TEST(PortDialog, TheSearchEndsWhenCancelledOrWhenNothingAnswers)
{
    MockSerialAdapters bus;
    // Three adapters with distinct serials and no by-id path, none of which answers.
    for (int i = 0; i < 3; ++i)
        bus.plug({.tty = "ttyUSB" + std::to_string(i), .serial = "S" + std::to_string(i),
                  .socket = "1-" + std::to_string(i + 2), .byId = ""});
    struct Case {
        bool cancel;
        QString says;
    } cases[] = {{true, QStringLiteral("查找已取消")}, {false, QStringLiteral("没有找到实验仪")}};
    // One link thread serves both dialogs in turn.
    LinkThreadOff link;
    for (const Case& c : cases) {
        PortDialog d;
        d.setLinkRequests(&link.thread);
        d.findPorts(2);
        d.show();
        // Started directly; in the cancel case the click below lands on the button while it reads
        // 取消.
        d.findBox();
        if (c.cancel)
            QTest::mouseClick(d.findButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !d.searching(); }, 3000));
        EXPECT_EQ(c.says, d.searchLine()->text());
        // findPorts(2) selected index 1, and neither ending of the search changes it.
        EXPECT_EQ(1, d.selectedPort()) << "the selection stays as it was";
    }
}
