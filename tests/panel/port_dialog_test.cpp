/*
 * Tests PortDialog, which picks one of four serial ports. The tests cover its fixed texts and
 * size, single selection through selectPort and selectedPort, and the result each way of closing
 * sets. They also check the device line that shows the path the chosen item opens. Item n takes
 * its path from TOLMERA_COM(n+1) when that variable is set and from /dev/ttySn otherwise, and the
 * dialog reads the variables again each time it is shown.
 */
#include "ui/panel/port_dialog.h"

#include <QLabel>
#include <cstdlib>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(PortDialog, LooksAsDesigned)
{
    PortDialog d;
    EXPECT_EQ(QStringLiteral("设置"), d.windowTitle());
    EXPECT_EQ(QSize(143, 199), d.size()); // a line under the choices names the device
    EXPECT_EQ(QStringLiteral("选择串口"), d.portGroup->title());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QStringLiteral("串口%1").arg(i + 1), d.portButtons[i]->text());
    EXPECT_EQ(QStringLiteral("连接Tolm实验仪"), d.okButton->text());
    EXPECT_TRUE(d.okButton->isDefault());
    EXPECT_EQ(QStringLiteral("不连接实验仪"), d.Cancel->text());
}

TEST(PortDialog, SelectsOneItemOrNone)
{
    struct Case {
        int before, set, want;
    } cases[] = {
        {-1, 0, 0}, {-1, 3, 3}, {1, 2, 2},
        {2, -1, -1}, // a port chosen before can be taken away again
        {3, 4, -1},  {0, 99, -1},
    };
    for (const Case& c : cases) {
        PortDialog d;
        // An index outside 0 to 3, such as 4 or 99, clears an earlier choice instead of keeping
        // it.
        d.selectPort(c.before);
        d.selectPort(c.set);
        EXPECT_EQ(c.want, d.selectedPort()) << c.before << " -> " << c.set;
        int checked = 0;
        for (QRadioButton* b : d.portButtons)
            checked += b->isChecked();
        // The radio buttons must match selectedPort: exactly one checked, or none when nothing is
        // selected.
        EXPECT_EQ(c.want < 0 ? 0 : 1, checked);
    }
}

TEST(PortDialog, ButtonsCloseWithTheirResults)
{
    struct Case {
        const char* what;
        int want;
    } cases[] = {{"ok", QDialog::Accepted}, {"cancel", QDialog::Rejected}, {"title bar", QDialog::Rejected}};
    for (const Case& c : cases) {
        PortDialog d;
        d.show();
        // Choosing item 1 first shows that the choice survives every way of closing, rejection
        // included.
        d.portButtons[1]->click();
        std::string what = c.what;
        if (what == "ok")
            QTest::mouseClick(d.okButton, Qt::LeftButton);
        else if (what == "cancel")
            QTest::mouseClick(d.Cancel, Qt::LeftButton);
        else
            d.close();
        EXPECT_FALSE(d.isVisible()) << c.what;
        EXPECT_EQ(c.want, d.result()) << c.what;
        EXPECT_EQ(1, d.selectedPort()) << c.what;
    }
}

TEST(PortDialog, ShowsTheDeviceEachPortOpens)
{
    setenv("TOLMERA_COM2", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 1);
    // Unset so that item 2 shows its default /dev/ttyS2.
    unsetenv("TOLMERA_COM3");
    struct Case {
        int item;
        QString device; // what the line under the choices names
    } cases[] = {
        {0, QStringLiteral("/dev/ttyS0")},
        {1, QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")},
        {2, QStringLiteral("/dev/ttyS2")},
        {-1, QString()},
    };
    PortDialog d;
    d.show();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QStringLiteral("串口%1: ").arg(i + 1) + (i == 1 ? cases[1].device : QStringLiteral("/dev/ttyS%1").arg(i)),
                  d.portButtons[i]->toolTip());
    for (const Case& c : cases) {
        d.selectPort(c.item);
        EXPECT_EQ(c.device, d.DeviceLine->toolTip()) << c.item;
        // A long path keeps its end, where the adapter is named, and fits the line.
        const QString shown = d.DeviceLine->text();
        EXPECT_LE(d.DeviceLine->fontMetrics().horizontalAdvance(shown), d.DeviceLine->width()) << c.item;
        // The first shown character is skipped because eliding replaces the start of a long path,
        // and the rest must be the path's tail.
        EXPECT_TRUE(c.device.endsWith(shown.mid(1))) << shown.toStdString();
        EXPECT_EQ(c.device.isEmpty(), shown.isEmpty()) << c.item;
    }
    // The environment is read again each time the dialog is shown.
    d.hide();
    // Set only while the dialog is hidden, so the new path showing after show() proves the
    // variables are read again.
    setenv("TOLMERA_COM1", "/tmp/box-one", 1);
    d.show();
    d.selectPort(0);
    EXPECT_EQ(QStringLiteral("/tmp/box-one"), d.DeviceLine->text());
    // Both variables are removed so later tests in the same process see the defaults.
    unsetenv("TOLMERA_COM1");
    unsetenv("TOLMERA_COM2");
}
