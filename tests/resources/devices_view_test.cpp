/*
 * Tests the external-devices view on its own, over a link that is never connected. They cover its
 * fixed layout, the refusal messages when devices share IO lines or a key holds a line, and how
 * ShowDevices brings the checkboxes and the selection mask into line. They also cover the ROM/RAM
 * choice and the level labels driven from BoardState. Clicks and ShowDevices change
 * selection.deviceMask and board.keyPinOwner, which the tests read back directly. Shown messages
 * are read through ScriptedPrompts.
 */
#include "ui/resources/devices_view.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"

#include "model/board/box_state.h"
#include "model/board/config_image.h"
#include "model/board/slots.h"
#include "link/box_link.h"
#include "model/resources/devices.h"
#include "support/scripted_prompts.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Ends every device-conflict message. Messages about a key holding a line do not carry it.
const QString Advice = QStringLiteral("\r\n你不能同时使用它们, 请先关闭不用的器件");

class DevFormTest : public ::testing::Test {
protected:
    // Each test starts with no line owned, all state bytes zero and the board not running. The
    // view is built only after that, so any conflict comes from what the test itself sets.
    void SetUp() override
    {
        std::memset(board.keyPinOwner, 0, sizeof board.keyPinOwner);
        std::memset(board.boxState, 0, sizeof board.boxState);
        link.setBoardRunning(false);
        form = std::make_unique<DevicesView>(link, board, selection);
        form->show();
    }
    // Clears the mask and line owners left by a test.
    void TearDown() override
    {
        selection.deviceMask = 0;
        std::memset(board.keyPinOwner, 0, sizeof board.keyPinOwner);
    }
    // A user's click on a device box.
    void click(int tag) { QTest::mouseClick(form->Box(tag), Qt::LeftButton, {}, QPoint(6, 6)); }
    // Reads a value label by its object name.
    QString label(const char* name) const { return form->ValueLabel(QString::fromLatin1(name))->text(); }

    ScriptedPrompts script;
    // Counts boardStopped notifications from the link. A refused or accepted device change is seen
    // through this counter.
    int stops = 0;
    BoardState board;
    Selection selection;
    // Declared after stops, board and selection, which it and the form use. The form is declared
    // last, so it is built last and destroyed first.
    BoxLink link{LinkEvents{.boardStopped = [this] { ++stops; }}}; // never connected
    std::unique_ptr<DevicesView> form;
};

} // namespace

TEST_F(DevFormTest, PanelsBoxesAndCaptionsAsDesigned)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("外部设备"));
    // The view opens at a fixed size.
    EXPECT_EQ(form->size(), QSize(669, 533));
    EXPECT_EQ(selection.deviceMask, 0);
    struct Case {
        QFrame* panel;
        QRect geometry;
        QCheckBox* box;
        const char* caption;
    };
    const Case cases[] = {
        {form->pnSPK, {16, 24, 297, 49}, form->cbSPK, "喇叭"},
        {form->pnPAD, {16, 84, 297, 73}, form->cbPAD, "并行AD变换(ADC0809)"},
        {form->pnSAD, {16, 168, 297, 73}, form->cbSAD, "串行AD变换(TLC549)"},
        {form->pnPDA, {16, 252, 297, 73}, form->cbPDA, "并行DA变换(DAC0832)"},
        {form->pnSDA, {16, 338, 297, 58}, form->cbSDA, "串行DA变换(TLC5620)"},
        {form->pnVGA, {16, 408, 297, 73}, form->cbVGA, "VGA显示控制"},
        {form->pnPS2, {336, 24, 273, 58}, form->cbPS2, "PS2接口"},
        {form->pn93C, {336, 104, 273, 73}, form->cb93C, "三线 E2PROM(93C46)"},
        {form->pn24C, {336, 200, 273, 73}, form->cb24C, "I2C E2PROM(24C02)"},
        {form->pn8x8, {336, 296, 273, 58}, form->cb8x8, "8x8 显示点阵"},
        {form->pnMEM, {336, 376, 273, 105}, form->cbMEM, "存储器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_NE(c.panel, nullptr);
        EXPECT_EQ(c.panel->geometry(), c.geometry);
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.caption));
        // Every checkbox sits at the same spot inside its own panel.
        EXPECT_EQ(c.box->pos(), QPoint(72, 4));
        EXPECT_EQ(c.box->parentWidget(), c.panel);
        EXPECT_FALSE(c.box->isChecked());
    }
    EXPECT_TRUE(form->ramButton->isChecked());
    EXPECT_FALSE(form->romButton->isChecked());
    // The outer frame follows the view's size, while the panels keep their fixed geometry.
    form->resize(1000, 800);
    EXPECT_EQ(form->devicesFrame->geometry(), QRect(0, 0, 1000, 800)) << "the panel fills the view";
    EXPECT_EQ(form->pnMEM->geometry(), QRect(336, 376, 273, 105));

    // Every line caption, with its value label right of it inside the panel, reading "0".
    for (const DeviceInfo& d : Devices()) {
        // Each device's value labels and captions live in the panel that holds its checkbox.
        QWidget* panel = form->Box(d.tag)->parentWidget();
        for (const DeviceLine& line : d.lines) {
            SCOPED_TRACE(line.label);
            QLabel* value = form->ValueLabel(QString::fromLatin1(line.label));
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->text(), QStringLiteral("0"));
            EXPECT_EQ(value->parentWidget(), panel);
            QLabel* caption = nullptr;
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(line.caption))
                    caption = l;
            ASSERT_NE(caption, nullptr) << line.caption;
            // Captions start at x 77 or more and sit on 15-pixel steps from y 26, so 26, 41, 56
            // and so on. Each value label starts one pixel right of its caption's right edge.
            EXPECT_GE(caption->x(), 77);
            EXPECT_EQ((caption->y() - 26) % 15, 0);
            EXPECT_EQ(value->y(), caption->y());
            EXPECT_EQ(value->x(), caption->geometry().right() + 1);
            EXPECT_TRUE(panel->rect().contains(value->geometry())) << "inside its panel";
            EXPECT_TRUE(panel->rect().contains(caption->geometry())) << "inside its panel";
        }
    }
}

TEST_F(DevFormTest, ClicksAreAcceptedOrRefusedWithTheirMessage)
{
    struct Case {
        const char* what;
        int first;      // checked before, 0 for none
        int key, keyIO; // a key slot on a line, 0 for none
        int clicked;
        QString message; // empty: accepted
    };
    // Which group the message names depends on the clicked device: PS2 clicked over the parallel
    // DA names two devices, the reverse names four. In a key message the key number is the slot
    // value minus 25: slot 26 gives KEY1 and slot 32 gives KEY7. Slot 25 on IO44 does not block
    // TLC5620.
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
        // The previous case ended with mask zero, so this leaves every box unchecked before the
        // case.
        form->ShowDevices(); // nothing to change yet
        if (c.first)
            click(c.first);
        // The key is placed after the first click, so the first device claims its lines without
        // meeting it.
        if (c.key)
            board.keyPinOwner[c.keyIO] = uint8_t(c.key);
        // A snapshot taken so that a refused click can be shown to leave line ownership untouched.
        uint8_t ownersBefore[64];
        std::memcpy(ownersBefore, board.keyPinOwner, 64);
        const int32_t maskBefore = selection.deviceMask;
        script.messages.clear();
        stops = 0;

        click(c.clicked);
        // Refused clicks also stop the box, so the check is on at least one stop, not exactly one.
        EXPECT_GE(stops, 1) << "every change stops the box";
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.messages.empty());
            EXPECT_TRUE(form->Box(c.clicked)->isChecked());
            EXPECT_EQ(selection.deviceMask, maskBefore | DeviceBit(c.clicked));
        } else {
            ASSERT_EQ(script.messages.size(), 1u);
            EXPECT_EQ(script.messages[0].first, MsgKind::Error);
            EXPECT_EQ(script.messages[0].second, c.message);
            EXPECT_FALSE(form->Box(c.clicked)->isChecked()) << "the refused box unchecks itself";
            EXPECT_EQ(selection.deviceMask, maskBefore) << "and leaves no bit set";
            EXPECT_EQ(0, std::memcmp(board.keyPinOwner, ownersBefore, 64)) << "nor any line taken";
        }
        if (c.key) {
            EXPECT_EQ(board.keyPinOwner[c.keyIO], c.key) << "the key keeps its line";
        }

        // Back to nothing: unchecking frees the device lines, not the key's.
        selection.deviceMask = 0;
        // With the mask zeroed, ShowDevices unchecks everything and frees every device line. Only
        // the key's entry should remain.
        form->ShowDevices();
        for (int io = 0; io < 64; ++io)
            EXPECT_EQ(board.keyPinOwner[io], io == c.keyIO && c.key ? c.key : 0) << "IO" << io;
        // Cases without a key have keyIO 0, so this also clears IO0, which no case uses.
        board.keyPinOwner[c.keyIO] = 0;
    }
}

TEST_F(DevFormTest, ARefusedDeviceLeavesTheNextOneFree)
{
    // VGA refused by a key on IO45; once the key has gone, TLC5620 must not meet a VGA that
    // stayed half enabled.
    board.keyPinOwner[45] = 26;
    // VGA would need IO45, which key slot 26 holds, so it is refused.
    click(devVGA);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("IO45被KEY1占用"));
    EXPECT_FALSE(form->cbVGA->isChecked());
    board.keyPinOwner[45] = 0;
    click(devSDA);
    // Still the one message from the VGA refusal: TLC5620 added none.
    EXPECT_EQ(script.messages.size(), 1u) << script.texts().join("|").toStdString();
    EXPECT_TRUE(form->cbSDA->isChecked());
    EXPECT_EQ(selection.deviceMask, DeviceBit(devSDA));
    // TLC5620 owns IO40 to IO43 alone. IO44 to IO47 being free shows the refused VGA kept no
    // claim.
    for (int io = 40; io <= 47; ++io)
        EXPECT_EQ(board.keyPinOwner[io], io <= 43 ? ownSDAC : 0) << "IO" << io;
    // A second click unchecks it and frees its four lines.
    click(devSDA);
    for (int io = 40; io <= 47; ++io)
        EXPECT_EQ(board.keyPinOwner[io], 0) << "IO" << io;
}

// Bits are taken in ascending order, and a later bit that conflicts with an earlier kept one is
// cleared with one message. For example, 0x0C20 keeps 0x0020 and drops 0x0400 and 0x0800, giving
// two messages. Bits that have no box (0x7F0000) pass through unchanged.
TEST_F(DevFormTest, ShowDevicesBringsTheBoxesInLineInOrder)
{
    struct Case {
        const char* what;
        int32_t mask;
        int32_t result;
        QStringList messages;
    };
    const QString m1 = QStringLiteral("并行AD, 串行AD, 93C, 24C 使用相同的IO脚。") + Advice;
    const QString m5 = QStringLiteral("8x8发光管点阵, 存储器使用相同的IO脚。") + Advice;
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
        form->ShowDevices();
        EXPECT_EQ(selection.deviceMask, c.result);
        EXPECT_EQ(script.texts(), c.messages);
        for (const DeviceInfo& d : Devices())
            EXPECT_EQ(form->Box(d.tag)->isChecked(), (c.result & DeviceBit(d.tag)) != 0) << d.box;
        // Bit 0 is the ROM choice, shown by the radio buttons rather than by a checkbox.
        EXPECT_EQ(form->romButton->isChecked(), (c.result & 1) != 0);
        EXPECT_EQ(form->ramButton->isChecked(), (c.result & 1) == 0);
        // A kept VGA claims IO47 for itself.
        if (c.result & DeviceBit(devVGA)) {
            EXPECT_EQ(board.keyPinOwner[47], ownVGA);
        }
    }
    // The last case set the mask to zero, which released every line claimed along the way.
    for (int io = 0; io < 64; ++io)
        EXPECT_EQ(board.keyPinOwner[io], 0) << "IO" << io;

    // A box already in line is left alone: no second stop, no message.
    selection.deviceMask = DeviceBit(devSPK);
    form->ShowDevices();
    stops = 0;
    // With the boxes already matching the mask, the second call changes nothing, so no stop is
    // counted.
    form->ShowDevices();
    EXPECT_EQ(stops, 0);
}

TEST_F(DevFormTest, RomChoiceSetsBitZeroWithoutStoppingTheBox)
{
    click(devMEM);
    stops = 0;
    // The ROM radio only sets RomBit and does not stop the box, unlike device checkboxes.
    QTest::mouseClick(form->romButton, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(selection.deviceMask, DeviceBit(devMEM) | RomBit);
    EXPECT_EQ(stops, 0);
    SlotTable table;
    InitSlots(table);
    uint8_t image[ConfigImageSize];
    // Byte 1 of the config image carries the low mask bits: memory plus ROM gives 0x03 here.
    BuildConfigImage(table, selection.deviceMask, 2, 2, image);
    EXPECT_EQ(image[1], 0x03);
    QTest::mouseClick(form->ramButton, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(selection.deviceMask, DeviceBit(devMEM));
}

TEST_F(DevFormTest, LevelsOfCheckedDevicesFollowTheState)
{
    click(devPS2);
    // The same state bit reads as TLC549 data but not as either PS2 line.
    board.boxState[4] = 0x20;
    form->ShowDeviceLevels();
    EXPECT_EQ(label("lbPS2d"), QStringLiteral("0"));
    EXPECT_EQ(label("lbPS2c"), QStringLiteral("0"));
    // Labels of a device that is not checked are not refreshed.
    EXPECT_EQ(label("lbSADd"), QStringLiteral("0")) << "TLC549 is not enabled";
    click(devSAD);
    form->ShowDeviceLevels();
    EXPECT_EQ(label("lbSADd"), QStringLiteral("1"));

    click(devMEM);
    // lbMEMh drops bit 7 of byte 0, so 0x81 reads 01H. Byte 7 gives the low address and byte 1 the
    // data.
    board.boxState[0] = 0x81;
    board.boxState[1] = 0x5A;
    board.boxState[7] = 0xC3;
    board.boxState[2] = 0x01; // RD (IO16) high, WR (IO17) low
    form->ShowDeviceLevels();
    EXPECT_EQ(label("lbMEMh"), QStringLiteral("01H")) << "IO7 is no address line";
    EXPECT_EQ(label("lbMEMl"), QStringLiteral("C3H"));
    EXPECT_EQ(label("lbMEMd"), QStringLiteral("5AH"));
    EXPECT_EQ(label("lbMEMw"), QStringLiteral("0"));
    EXPECT_EQ(label("lbMEMr"), QStringLiteral("1"));

    // Unchecked devices keep their last text.
    click(devMEM);
    // Memory is now unchecked, so zeroing the state leaves its last text, C3H, in place.
    std::memset(board.boxState, 0, sizeof board.boxState);
    form->ShowDeviceLevels();
    EXPECT_EQ(label("lbMEMl"), QStringLiteral("C3H"));
    EXPECT_EQ(label("lbSADd"), QStringLiteral("0"));
}
