/*
 * Tests DevicesView over a shared BoardState and Selection: the panel layout, clicks that check a
 * device or are refused with an error when its IO lines clash with another device or a key, and
 * showDevices bringing the boxes in line with selection.deviceMask. It also covers the ROM/RAM
 * choice in bit 0 and the live levels read from board.boxState. The fixture builds each view over
 * a never-connected BoxLink whose boardStopped event is counted, and ScriptedPrompts records
 * messages instead of showing them. board.keyPinOwner maps each of 64 IO lines to its owner, where
 * 0 means free; tests read it to see which lines a device took or gave back.
 */
#include "ui/resources/devices_view.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"

#include "model/board/box_state.h"
#include "model/board/config_image.h"
#include "model/board/slots.h"
#include "link/box_link.h"
#include "support/inline_link_requests.h"
#include "model/resources/devices.h"
#include "support/scripted_prompts.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Ends every clash message: CRLF, then the advice to switch off the device not in use.
const QString Advice = QStringLiteral("\r\n你不能同时使用它们, 请先关闭不用的器件");

class DevicesViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared so no key or device owns a line and every level reads 0 before the view is
        // built.
        std::memset(board.keyPinOwner, 0, sizeof board.keyPinOwner);
        std::memset(board.boxState, 0, sizeof board.boxState);
        link.setBoardRunning(false);
        // Built after the state is cleared, so the view starts from an empty mask.
        view = std::make_unique<DevicesView>(requests, board, selection);
        view->show();
    }
    void TearDown() override
    {
        selection.deviceMask = 0;
        std::memset(board.keyPinOwner, 0, sizeof board.keyPinOwner);
    }
    // A user's click on a device box.
    void click(int tag) { QTest::mouseClick(view->deviceBox(tag), Qt::LeftButton, {}, QPoint(6, 6)); }
    // The value shown for a device's line, by the line's signal name.
    QString label(int tag, std::string_view signal) const
    {
        const std::vector<DeviceLine>& lines = DeviceOf(tag)->lines;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].signal == signal)
                return view->valueLabel(tag, int(i))->text();
        ADD_FAILURE() << "no line " << signal;
        return {};
    }

    ScriptedPrompts script;
    // Counts boardStopped events, the measure of whether a change stopped the box.
    int stops = 0;
    BoardState board;
    Selection selection;
    BoxLink link{LinkEvents{.boardStopped = [this] { ++stops; }}}; // never connected
    InlineLinkRequests requests{link};
    std::unique_ptr<DevicesView> view;
};

} // namespace

TEST_F(DevicesViewTest, PanelsBoxesAndCaptionsAsDesigned)
{
    EXPECT_EQ(view->windowTitle(), QStringLiteral("外部设备"));
    EXPECT_EQ(view->size(), QSize(669, 533));
    EXPECT_EQ(selection.deviceMask, 0);
    struct Case {
        QFrame* panel;
        QRect geometry;
        QCheckBox* box;
        const char* caption;
    };
    const Case cases[] = {
        {view->devicePanel(devSPK), {16, 24, 297, 49}, view->deviceBox(devSPK), "喇叭"},
        {view->devicePanel(devPAD), {16, 84, 297, 73}, view->deviceBox(devPAD), "并行AD变换(ADC0809)"},
        {view->devicePanel(devSAD), {16, 168, 297, 73}, view->deviceBox(devSAD), "串行AD变换(TLC549)"},
        {view->devicePanel(devPDA), {16, 252, 297, 73}, view->deviceBox(devPDA), "并行DA变换(DAC0832)"},
        {view->devicePanel(devSDA), {16, 338, 297, 58}, view->deviceBox(devSDA), "串行DA变换(TLC5620)"},
        {view->devicePanel(devVGA), {16, 408, 297, 73}, view->deviceBox(devVGA), "VGA显示控制"},
        {view->devicePanel(devPS2), {336, 24, 273, 58}, view->deviceBox(devPS2), "PS2接口"},
        {view->devicePanel(dev93C), {336, 104, 273, 73}, view->deviceBox(dev93C), "三线 E2PROM(93C46)"},
        {view->devicePanel(dev24C), {336, 200, 273, 73}, view->deviceBox(dev24C), "I2C E2PROM(24C02)"},
        {view->devicePanel(dev8x8), {336, 296, 273, 58}, view->deviceBox(dev8x8), "8x8 显示点阵"},
        {view->devicePanel(devMEM), {336, 376, 273, 105}, view->deviceBox(devMEM), "存储器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_NE(c.panel, nullptr);
        EXPECT_EQ(c.panel->geometry(), c.geometry);
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.caption));
        // Each box sits at (72, 4) inside its own panel.
        EXPECT_EQ(c.box->pos(), QPoint(72, 4));
        EXPECT_EQ(c.box->parentWidget(), c.panel);
        EXPECT_FALSE(c.box->isChecked());
    }
    EXPECT_TRUE(view->ramButton()->isChecked());
    EXPECT_FALSE(view->romButton()->isChecked());
    // Resizing stretches the container to the whole view, but the panels keep their fixed
    // geometry.
    view->resize(1000, 800);
    EXPECT_EQ(view->devicePanel(devMEM)->parentWidget()->geometry(), QRect(0, 0, 1000, 800))
        << "the panel fills the view";
    EXPECT_EQ(view->devicePanel(devMEM)->geometry(), QRect(336, 376, 273, 105));

    // Every line caption, with its value label right of it inside the panel, reading "0".
    for (const DeviceInfo& d : Devices()) {
        QWidget* panel = view->deviceBox(d.tag)->parentWidget();
        for (size_t i = 0; i < d.lines.size(); ++i) {
            const DeviceLine& line = d.lines[i];
            SCOPED_TRACE(line.caption);
            QLabel* value = view->valueLabel(d.tag, int(i));
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->text(), QStringLiteral("0"));
            EXPECT_EQ(value->parentWidget(), panel);
            QLabel* caption = nullptr;
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(line.caption))
                    caption = l;
            ASSERT_NE(caption, nullptr) << line.caption;
            EXPECT_GE(caption->x(), 77);
            // Captions sit on rows 15 px apart from y = 26, for example 26, 41, 56.
            EXPECT_EQ((caption->y() - 26) % 15, 0);
            EXPECT_EQ(value->y(), caption->y());
            // The value label starts right after the caption: QRect::right() is x + width - 1, so
            // this is x + width.
            EXPECT_EQ(value->x(), caption->geometry().right() + 1);
            EXPECT_TRUE(panel->rect().contains(value->geometry())) << "inside its panel";
            EXPECT_TRUE(panel->rect().contains(caption->geometry())) << "inside its panel";
        }
    }
}

TEST_F(DevicesViewTest, ClicksAreAcceptedOrRefusedWithTheirMessage)
{
    struct Case {
        const char* what;
        // A device clicked first, which can make the clicked one clash.
        int first;      // checked before, 0 for none
        // Key number written as the owner of line keyIO, making that line taken before the click.
        int key, keyIO; // a key slot on a line, 0 for none
        int clicked;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"TLC549 while ADC0809", devPAD, 0, 0, devSAD,
         QStringLiteral("并行AD, 串行AD, 93C, 24C 使用相同的IO脚。") + Advice},
        {"PS2 while DAC0832", devPDA, 0, 0, devPS2, QStringLiteral("并行DA, PS2 使用相同的IO脚。") + Advice},
        {"DAC0832 while PS2", devPS2, 0, 0, devPDA,
         QStringLiteral("并行DA, 串行DA, VGA, PS2 使用相同的IO脚。") + Advice},
        {"VGA while TLC5620", devSDA, 0, 0, devVGA, QStringLiteral("并行DA, 串行DA, VGA 使用相同的IO脚。") + Advice},
        {"8x8 while memory", devMEM, 0, 0, dev8x8, QStringLiteral("8x8发光管点阵, 存储器使用相同的IO脚。") + Advice},
        {"memory while 8x8", dev8x8, 0, 0, devMEM, QStringLiteral("8x8发光管点阵, 存储器使用相同的IO脚。") + Advice},
        {"DAC0832 with K1 on IO45", 0, 26, 45, devPDA, QStringLiteral("IO45被KEY1占用")},
        {"ADC0809 with K7 on IO55", 0, 32, 55, devPAD, QStringLiteral("IO55被KEY7占用")},
        {"TLC5620 with K0 on IO44", 0, 25, 44, devSDA, QString()},
        {"speaker", devPDA, 0, 0, devSPK, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the mask cleared, this leaves no boxes checked from the last case.
        view->showDevices(); // nothing to change yet
        if (c.first)
            click(c.first);
        // Set after the first click, so only the clicked device can meet the key.
        if (c.key)
            board.keyPinOwner[c.keyIO] = uint8_t(c.key);
        uint8_t ownersBefore[64];
        std::memcpy(ownersBefore, board.keyPinOwner, 64);
        const int32_t maskBefore = selection.deviceMask;
        script.messages.clear();
        stops = 0;

        click(c.clicked);
        // A refused click stops the box too.
        EXPECT_GE(stops, 1) << "every change stops the box";
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.messages.empty());
            EXPECT_TRUE(view->deviceBox(c.clicked)->isChecked());
            EXPECT_EQ(selection.deviceMask, maskBefore | DeviceBit(c.clicked));
        } else {
            ASSERT_EQ(script.messages.size(), 1u);
            EXPECT_EQ(script.messages[0].first, MsgKind::Error);
            EXPECT_EQ(script.messages[0].second, c.message);
            // A refusal puts the mask, the box and the line owners back as they were before the
            // click.
            EXPECT_FALSE(view->deviceBox(c.clicked)->isChecked()) << "the refused box unchecks itself";
            EXPECT_EQ(selection.deviceMask, maskBefore) << "and leaves no bit set";
            EXPECT_EQ(0, std::memcmp(board.keyPinOwner, ownersBefore, 64)) << "nor any line taken";
        }
        if (c.key) {
            EXPECT_EQ(board.keyPinOwner[c.keyIO], c.key) << "the key keeps its line";
        }

        // Back to nothing: unchecking frees the device lines, not the key's.
        selection.deviceMask = 0;
        view->showDevices();
        for (int io = 0; io < 64; ++io)
            EXPECT_EQ(board.keyPinOwner[io], io == c.keyIO && c.key ? c.key : 0) << "IO" << io;
        // In cases without a key, keyIO is 0, so this only zeroes IO0, which is already free.
        board.keyPinOwner[c.keyIO] = 0;
    }
}

TEST_F(DevicesViewTest, ARefusedDeviceLeavesTheNextOneFree)
{
    // VGA refused by a key on IO45; once the key has gone, TLC5620 must not meet a VGA that
    // stayed half enabled.
    board.keyPinOwner[45] = 26;
    click(devVGA);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("IO45被KEY1占用"));
    EXPECT_FALSE(view->deviceBox(devVGA)->isChecked());
    board.keyPinOwner[45] = 0;
    click(devSDA);
    EXPECT_EQ(script.messages.size(), 1u) << script.texts().join("|").toStdString();
    EXPECT_TRUE(view->deviceBox(devSDA)->isChecked());
    EXPECT_EQ(selection.deviceMask, DeviceBit(devSDA));
    // TLC5620 owns IO40 to IO43; IO44 to IO47 are free, so VGA's refusal left none of its lines
    // taken.
    for (int io = 40; io <= 47; ++io)
        EXPECT_EQ(board.keyPinOwner[io], io <= 43 ? ownSDAC : 0) << "IO" << io;
    click(devSDA);
    for (int io = 40; io <= 47; ++io)
        EXPECT_EQ(board.keyPinOwner[io], 0) << "IO" << io;
}

TEST_F(DevicesViewTest, ShowDevicesBringsTheBoxesInLineInOrder)
{
    struct Case {
        const char* what;
        int32_t mask;
        int32_t result;
        QStringList messages;
    };
    const QString m1 = QStringLiteral("并行AD, 串行AD, 93C, 24C 使用相同的IO脚。") + Advice;
    const QString m5 = QStringLiteral("8x8发光管点阵, 存储器使用相同的IO脚。") + Advice;
    // Masks are in hex, with bit 0 as ROM. In each clashing case the lower bit stays and each
    // higher clashing bit is dropped with one message: 0x0C20 keeps 0x0020 and gives m1 twice,
    // once for each of bits 10 and 11.
    const Case cases[] = {
        {"ROM, memory and VGA", 0x0103, 0x0103, {}},
        {"ADC0809 before TLC549", 0x0024, 0x0004, {m1}},
        {"memory before the dot matrix", 0x000A, 0x0002, {m5}},
        {"93C46 and 24C02 after TLC549", 0x0C20, 0x0020, {m1, m1}},
        {"bits without a box are kept", 0x7F0010, 0x7F0010, {}},
        {"the mode reset", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.messages.clear();
        selection.deviceMask = c.mask;
        view->showDevices();
        EXPECT_EQ(selection.deviceMask, c.result);
        EXPECT_EQ(script.texts(), c.messages);
        for (const DeviceInfo& d : Devices())
            EXPECT_EQ(view->deviceBox(d.tag)->isChecked(), (c.result & DeviceBit(d.tag)) != 0) << d.chip;
        EXPECT_EQ(view->romButton()->isChecked(), (c.result & 1) != 0);
        EXPECT_EQ(view->ramButton()->isChecked(), (c.result & 1) == 0);
        if (c.result & DeviceBit(devVGA)) {
            EXPECT_EQ(board.keyPinOwner[47], ownVGA);
        }
    }
    // The last case cleared the mask, so showDevices has freed every line the earlier cases took.
    for (int io = 0; io < 64; ++io)
        EXPECT_EQ(board.keyPinOwner[io], 0) << "IO" << io;

    // A box already in line is left alone: no second stop, no message.
    selection.deviceMask = DeviceBit(devSPK);
    view->showDevices();
    stops = 0;
    // The mask has not changed since the first call, so nothing is switched and the box is not
    // stopped again.
    view->showDevices();
    EXPECT_EQ(stops, 0);
}

// The program brings a mode's devices in line while the view is not built yet (it is built when
// its page is first shown): the refusal is said and the box stopped then, and the view built
// afterwards shows the devices as they were left, changing nothing.
TEST_F(DevicesViewTest, AViewBuiltLaterShowsTheDevicesSwitchedOnBefore)
{
    // The view is destroyed first, so BringDevicesInLine runs with no view at all.
    view.reset();
    const QString m1 = QStringLiteral("并行AD, 串行AD, 93C, 24C 使用相同的IO脚。") + Advice;
    selection.deviceMask = RomBit | DeviceBit(devPAD) | DeviceBit(devSAD) | DeviceBit(devVGA);
    BringDevicesInLine(requests, board, selection);
    const int32_t applied = RomBit | DeviceBit(devPAD) | DeviceBit(devVGA);
    EXPECT_EQ(selection.deviceMask, applied);
    EXPECT_EQ(script.texts(), QStringList{m1});
    // Three stops: ADC0809 and VGA switched on, and TLC549 refused. The ROM bit stops nothing.
    EXPECT_EQ(stops, 3) << "one for each device switched, as their clicks";

    script.messages.clear();
    stops = 0;
    view = std::make_unique<DevicesView>(requests, board, selection);
    view->show();
    EXPECT_EQ(selection.deviceMask, applied);
    for (const DeviceInfo& d : Devices())
        EXPECT_EQ(view->deviceBox(d.tag)->isChecked(), (applied & DeviceBit(d.tag)) != 0) << d.chip;
    EXPECT_TRUE(view->romButton()->isChecked());
    EXPECT_FALSE(view->ramButton()->isChecked());
    // The lines were taken by BringDevicesInLine, not by the new view, which changes nothing.
    EXPECT_EQ(board.keyPinOwner[48], ownPADC);
    EXPECT_EQ(board.keyPinOwner[40], ownVGA);
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(stops, 0);

    // The boxes work on from there: the parallel AD off frees its lines.
    click(devPAD);
    EXPECT_EQ(selection.deviceMask, applied & ~DeviceBit(devPAD));
    EXPECT_EQ(board.keyPinOwner[48], 0);
}

TEST_F(DevicesViewTest, RomChoiceSetsBitZeroWithoutStoppingTheBox)
{
    click(devMEM);
    stops = 0;
    // The point (6, 6) lands inside the radio button, so the click selects it.
    QTest::mouseClick(view->romButton(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(selection.deviceMask, DeviceBit(devMEM) | RomBit);
    EXPECT_EQ(stops, 0);
    SlotTable table;
    InitSlots(table);
    uint8_t image[ConfigImageSize];
    BuildConfigImage(table, selection.deviceMask, 2, 2, image);
    // The config image built from this mask carries 0x03 in its second byte.
    EXPECT_EQ(image[1], 0x03);
    QTest::mouseClick(view->ramButton(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(selection.deviceMask, DeviceBit(devMEM));
}

TEST_F(DevicesViewTest, LevelsOfCheckedDevicesFollowTheState)
{
    click(devPS2);
    // The same byte leaves both PS2 lines at 0, yet gives TLC549 DATA a 1 once TLC549 is checked
    // below.
    board.boxState[4] = 0x20;
    view->showDeviceLevels();
    EXPECT_EQ(label(devPS2, "DATA"), QStringLiteral("0"));
    EXPECT_EQ(label(devPS2, "CLK"), QStringLiteral("0"));
    // Unchecked devices are not refreshed, so their labels keep the initial "0".
    EXPECT_EQ(label(devSAD, "DATA"), QStringLiteral("0")) << "TLC549 is not enabled";
    click(devSAD);
    view->showDeviceLevels();
    EXPECT_EQ(label(devSAD, "DATA"), QStringLiteral("1"));

    click(devMEM);
    board.boxState[0] = 0x81;
    board.boxState[1] = 0x5A;
    board.boxState[7] = 0xC3;
    board.boxState[2] = 0x01; // RD (IO16) high, WR (IO17) low
    view->showDeviceLevels();
    // Bit 7 of byte 0 is not shown: 0x81 & 0x7F = 0x01.
    EXPECT_EQ(label(devMEM, "A[14..8]"), QStringLiteral("01H")) << "IO7 is no address line";
    EXPECT_EQ(label(devMEM, "A[7..0]"), QStringLiteral("C3H"));
    EXPECT_EQ(label(devMEM, "D[7..0]"), QStringLiteral("5AH"));
    EXPECT_EQ(label(devMEM, "WR"), QStringLiteral("0"));
    EXPECT_EQ(label(devMEM, "RD"), QStringLiteral("1"));

    // Unchecked devices keep their last text.
    click(devMEM);
    std::memset(board.boxState, 0, sizeof board.boxState);
    view->showDeviceLevels();
    // Memory is unchecked now, so the zeroed state does not reach its labels. TLC549 is still
    // checked and drops back to 0.
    EXPECT_EQ(label(devMEM, "A[7..0]"), QStringLiteral("C3H"));
    EXPECT_EQ(label(devSAD, "DATA"), QStringLiteral("0"));
}
