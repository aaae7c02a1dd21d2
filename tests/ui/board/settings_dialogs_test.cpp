/*
 * Tests the digit, LED and key settings dialogs and a rename dialog. Each test works the dialog
 * from inside a scripted modal answer instead of a user. runDialog loads a PeriphSlot record into
 * a dialog, lets the scripted answer click and check widgets, and copies the dialog's slot back
 * only on Accepted. The records carry marker bytes and pin bytes that the visible layout hides,
 * and byte-wise comparison checks that the dialogs keep them. Later tests cover the colour list's
 * painting, the GBK byte limit on the signal name, and the height of the pin-list popups.
 */
#include "ui/analyser/rename_dialog.h"
#include "ui/board/key_settings_dialog.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/digit_settings_dialog.h"
#include "widgets/gbk_name_edit.h"
#include "files/gbk.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pin bytes hold the IO number plus one, so io(30) is 31. That is also the pin-list item index for
// IO30 in the digit dialog.
constexpr uint8_t io(int n) { return uint8_t(n + 1); }

// value and shown get the marker bytes 0x5A and 0x33, so a test can see that a dialog left them
// alone. Pins are filled from index 0 in the order given.
PeriphSlot record(uint8_t kind, std::initializer_list<uint8_t> pins, const char* name = "N")
{
    PeriphSlot s{};
    s.value = 0x5A;
    s.shown = 0x33;
    s.kind = kind;
    int j = 0;
    for (uint8_t p : pins)
        s.pins[j++] = p;
    WriteShortString(s.sigName, SigNameBytes, QString::fromUtf8(name));
    return s;
}

// Runs the dialog through the seam as the settings flow does: copy in, work it, copy out.
template <typename D> int runDialog(D& dlg, PeriphSlot& rec, std::function<int(D&)> work)
{
    // While script lives, prompts().execModal runs the queued answer on the dialog and returns the
    // answer's result instead of entering a real modal loop.
    ScriptedPrompts script;
    script.modalAnswers.push_back([&](QDialog& d) { return work(static_cast<D&>(d)); });
    dlg.setSlot(rec);
    int rc = prompts().execModal(dlg);
    // On Rejected the record is never written, which is why a cancelled dialog leaves it byte for
    // byte as before.
    if (rc == QDialog::Accepted)
        rec = dlg.slot();
    return rc;
}

// Types text key by key; QTest's key clicks know only ASCII.
void typeText(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        // The key code is Key_unknown and the character travels only in the event text, so
        // non-ASCII characters such as Chinese reach the line edit.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Compares raw bytes, so a change to any field, including pin bytes the current layout does not
// show, makes the records differ.
bool sameRecord(const PeriphSlot& a, const PeriphSlot& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SettingsDialogs, OutOfRangeKindsOpenAsNotConnected)
{
    DigitSettingsDialog seg;
    LedSettingsDialog led;
    KeySettingsDialog key;
    // None of these kinds is a digit kind the dialog knows. Each must open on connection button 0,
    // hide the pin lists and come back as skSegNone.
    for (uint8_t kind : {uint8_t(3), uint8_t(7), uint8_t(200)}) {
        SCOPED_TRACE(int(kind));
        PeriphSlot r = record(kind, {});
        runDialog<DigitSettingsDialog>(seg, r, [](DigitSettingsDialog& d) {
            EXPECT_TRUE(d.connectionButton(0)->isChecked());
            EXPECT_FALSE(d.pinList(1)->isVisible());
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.kind, skSegNone);
    }
    for (uint8_t kind : {uint8_t(0), uint8_t(6), uint8_t(11)}) {
        SCOPED_TRACE(int(kind));
        PeriphSlot r = record(kind, {});
        runDialog<LedSettingsDialog>(led, r, [](LedSettingsDialog& d) {
            EXPECT_EQ(d.connectionItem(), 0);
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.kind, skLedNone);
        // For the key dialog, kind 6 is replaced by 2, so the key dialog is tried with kinds 0, 2
        // and 11.
        r = record(kind == 6 ? 2 : kind, {});
        runDialog<KeySettingsDialog>(key, r, [](KeySettingsDialog& d) {
            EXPECT_EQ(d.connectionItem(), 0);
            EXPECT_FALSE(d.pinList(1)->isVisible());
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.kind, skKeyNone);
    }
}

TEST(SettingsDialogs, DigitRoundTripKeepsHiddenPins)
{
    DigitSettingsDialog seg;
    // Segment a on IO30 opens on the 8-segment layout with the clock mark on item 31.
    PeriphSlot r = record(skSegBin, {io(30), io(1), io(2), io(3), io(4), io(5), io(6), io(7)});
    const PeriphSlot original = r;
    runDialog<DigitSettingsDialog>(seg, r, [](DigitSettingsDialog& d) {
        EXPECT_TRUE(d.connectionButton(2)->isChecked());
        EXPECT_TRUE(d.segmentsPicture()->isVisible());
        EXPECT_FALSE(d.decoderPicture()->isVisible());
        // The stored byte 31 selects item 31 directly, and that item is labelled with its clock
        // mark.
        EXPECT_EQ(d.pinList(1)->currentIndex(), 31);
        EXPECT_EQ(d.pinList(1)->currentText(), QStringLiteral("IO30 (CLK0)"));
        EXPECT_EQ(d.pinList(8)->currentText(), QStringLiteral("IO07"));
        EXPECT_EQ(d.pinLabel(8)->text(), QStringLiteral("Seg h"));
        // Name beside the lists on this layout.
        EXPECT_EQ(d.nameEdit()->x(), 56 + 110 + 24);
        d.connectionButton(1)->click();
        EXPECT_FALSE(d.pinList(5)->isVisible());
        EXPECT_EQ(d.pinLabel(1)->text(), QStringLiteral("Bit 3"));
        EXPECT_TRUE(d.decoderPicture()->isVisible());
        return int(QDialog::Accepted);
    });
    // Switching to the decoder layout changes only the kind. All eight pin bytes, including the
    // four the decoder does not show, stay as they were.
    PeriphSlot expect = original;
    expect.kind = skSegHex;
    EXPECT_TRUE(sameRecord(r, expect));

    // Back to 8 segments: the old segment wiring is still there.
    runDialog<DigitSettingsDialog>(seg, r, [](DigitSettingsDialog& d) {
        d.connectionButton(2)->click();
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(sameRecord(r, original));

    // Cancel leaves the record whatever was done in the dialog.
    runDialog<DigitSettingsDialog>(seg, r, [](DigitSettingsDialog& d) {
        d.connectionButton(0)->click();
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(sameRecord(r, original));

    // A damaged pin byte shows item 0 and goes back unchanged unless its list is touched.
    r.pin(2) = 99;
    runDialog<DigitSettingsDialog>(seg, r, [](DigitSettingsDialog& d) {
        EXPECT_EQ(d.pinList(2)->currentIndex(), 0);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.pin(2), 99);
}

TEST(SettingsDialogs, LedPinChoiceSelectsConnectToIO)
{
    LedSettingsDialog led;
    PeriphSlot r = record(skLedNone, {io(5)});
    r.color = 2;
    runDialog<LedSettingsDialog>(led, r, [](LedSettingsDialog& d) {
        EXPECT_EQ(d.connectionItem(), 0);
        // The pin byte io(5) = 6 selects item 6.
        EXPECT_EQ(d.pinBox()->currentIndex(), 6);
        EXPECT_EQ(d.colorBox()->currentIndex(), 2);
        d.pinBox()->setCurrentIndex(33);
        // Choosing a pin moves the connection to item 2 (connect to IO), so a record that opened
        // as skLedNone comes back as skLedIO with the chosen byte 33.
        d.pinChosen();
        EXPECT_EQ(d.connectionItem(), 2);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.kind, skLedIO);
    EXPECT_EQ(r.pin(1), 33);
    EXPECT_EQ(r.value, 0x5A);
    EXPECT_EQ(r.shown, 0x33);

    struct Case {
        int item;
        uint8_t kind;
    };
    // r carries over from case to case, so the kind goes from IO to key, then none, then IO, while
    // the pin byte set earlier must survive each change.
    for (Case c : {Case{1, skLedKey}, Case{0, skLedNone}, Case{2, skLedIO}}) {
        runDialog<LedSettingsDialog>(led, r, [c](LedSettingsDialog& d) {
            d.connectionButton(c.item)->click();
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.pin(1), 33); // the pin stays whatever the kind
    }
}

TEST(SettingsDialogs, ColourListDrawsItsLedAndName)
{
    LedSettingsDialog led;
    QAbstractItemView* view = led.colorBox()->view();
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    // One 100 by 21 row in the selected state is painted for item 0, the first colour.
    opt.rect = QRect(0, 0, 100, 21);
    opt.state |= QStyle::State_Selected;
    QImage pic(100, 21, QImage::Format_ARGB32);
    pic.fill(Qt::white);
    QPainter g(&pic);
    view->itemDelegate()->paint(&g, opt, led.colorBox()->model()->index(0, 0));
    g.end();
    // The alpha byte is masked off, so only the RGB of the bottom-right corner is compared with
    // silver.
    EXPECT_EQ(pic.pixel(99, 20) & 0xFFFFFF, 0xC0C0C0u); // silver ground
    EXPECT_GT(qRed(pic.pixel(2 + 12, 12)), 200);        // the red LED
    EXPECT_EQ(view->itemDelegate()->sizeHint(opt, led.colorBox()->model()->index(0, 0)).height(), 21);
}

TEST(SettingsDialogs, KeyListOffersOnlyKeyLinesAndKeepsOthers)
{
    KeySettingsDialog key;
    // 17 items are item 0 plus IO40 to IO55, so item k stands for IO(39 + k).
    ASSERT_EQ(key.pinList(1)->count(), 17);
    EXPECT_EQ(key.pinList(1)->itemText(1), QStringLiteral("IO40"));
    EXPECT_EQ(key.pinList(1)->itemText(16), QStringLiteral("IO55"));

    // Pins[1] = 30 (IO29) is not offered: item 0 is shown and the byte goes back untouched.
    PeriphSlot r = record(skKeyCount, {30, io(40), io(55), 0});
    runDialog<KeySettingsDialog>(key, r, [](KeySettingsDialog& d) {
        // skKeyCount opens on connection item 4, which shows all four bit lists.
        EXPECT_EQ(d.connectionItem(), 4);
        EXPECT_EQ(d.pinList(1)->currentIndex(), 0);
        EXPECT_EQ(d.pinList(2)->currentIndex(), 1);
        EXPECT_EQ(d.pinList(3)->currentIndex(), 16);
        EXPECT_TRUE(d.pinList(4)->isVisible());
        EXPECT_EQ(d.pinLabel(1)->text(), QStringLiteral("Bit 3"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.pin(1), 30);
    EXPECT_EQ(r.pin(3), io(55));

    // Touching the list stores its choice; a single-line kind hides bits 2..0 and keeps them.
    runDialog<KeySettingsDialog>(key, r, [](KeySettingsDialog& d) {
        d.connectionButton(1)->click();
        EXPECT_EQ(d.pinLabel(1)->text(), QStringLiteral("连接IO"));
        EXPECT_FALSE(d.pinList(2)->isVisible());
        d.pinList(1)->setCurrentIndex(0);
        // pinChosen is called directly after setCurrentIndex to store the choice. Item 0 stores 0,
        // while pins 2 and 3 stay as they were although they are hidden.
        d.pinChosen(1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.kind, skKeyRise);
    EXPECT_EQ(r.pin(1), 0);
    EXPECT_EQ(r.pin(2), io(40));
    EXPECT_EQ(r.pin(3), io(55));
    runDialog<KeySettingsDialog>(key, r, [](KeySettingsDialog& d) {
        // Item 6 is IO45, so the stored byte is io(45) = 46.
        d.pinList(1)->setCurrentIndex(6);
        d.pinChosen(1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.pin(1), io(45));
}

TEST(SettingsDialogs, SignalNameHoldsAtMostTenGbkBytes)
{
    KeySettingsDialog key;
    key.setSlot(record(skKeyNone, {}, ""));
    key.show();
    struct Case {
        const char* start;
        int cursor; // -1: end
        const char* typed;
        const char* pasted;
        const char* result;
    };
    // A Chinese character takes two GBK bytes and an ASCII letter takes one. In the second case,
    // "ABCDEFGHI" is 9 bytes and 中 would make 11, so it is refused whole. In the "A中" paste, A
    // brings 8 bytes to 9 and 中 would make 11, so only A goes in. In the "中文" paste, 中 brings 8 to
    // 10 and 文 is dropped.
    const Case cases[] = {
        {"", -1, "ABCDEFGHIJKL", nullptr, "ABCDEFGHIJ"},
        {"ABCDEFGHI", -1, "中", nullptr, "ABCDEFGHI"},      // a Chinese character is never cut
        {"ABCDEFGHI", 2, "xy", nullptr, "ABxCDEFGHI"},     // typing in the middle stops at the limit
        {"", -1, "一二三四五六", nullptr, "一二三四五"},
        {"", -1, nullptr, "一二三四五六", "一二三四五"},
        {"ABCDEFGH", -1, nullptr, "A中", "ABCDEFGHA"},
        {"ABCDEFGH", 0, nullptr, "中文", "中ABCDEFGH"},
        {"ABCD", -1, nullptr, "EF", "ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        key.nameEdit()->setText(QString::fromUtf8(c.start));
        key.nameEdit()->setCursorPosition(c.cursor < 0 ? int(key.nameEdit()->text().size()) : c.cursor);
        if (c.typed) {
            typeText(key.nameEdit(), QString::fromUtf8(c.typed));
        } else {
            QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            key.nameEdit()->paste();
        }
        EXPECT_EQ(key.nameEdit()->text(), QString::fromUtf8(c.result));
        EXPECT_LE(GbkLength(key.nameEdit()->text()), 10);
        // The slot read straight from the dialog, without accepting it, already holds the edited
        // name.
        EXPECT_EQ(ReadShortString(key.slot().sigName, SigNameBytes), QString::fromUtf8(c.result));
    }
    key.hide();
}

TEST(SettingsDialogs, RenameDialogGivesItsText)
{
    RenameDialog dlg;
    ScriptedPrompts script;
    dlg.setWindowTitle(QStringLiteral("重命名: CH0"));
    dlg.promptLabel()->setText(QStringLiteral("重命名"));
    dlg.nameEdit()->clear();
    script.modalAnswers.push_back([](QDialog& d) {
        auto& r = static_cast<RenameDialog&>(d);
        // Accepts having no focus widget at all, which can happen when no window is active, for
        // example on the offscreen platform.
        EXPECT_TRUE(r.nameEdit()->hasFocus() || !QApplication::focusWidget());
        typeText(r.nameEdit(), QStringLiteral("时钟"));
        r.okButton()->click();
        // Clicking OK sets the dialog's result, which this answer hands back as execModal's return
        // value.
        return d.result();
    });
    EXPECT_EQ(prompts().execModal(dlg), int(QDialog::Accepted));
    EXPECT_EQ(dlg.nameEdit()->text(), QStringLiteral("时钟"));
    // The script records the window title each dialog had when it was run.
    EXPECT_EQ(script.modalTitles.front(), QStringLiteral("重命名: CH0"));
}

} // namespace

// The 65-item pin lists open as a short list that scrolls, never as a popup the height of the
// screen, in whatever style the program runs.
TEST(SettingsDialogs, PinListsOpenAsAShortScrollingList)
{
    DigitSettingsDialog seg;
    LedSettingsDialog led;
    struct Case {
        const char* what;
        QWidget* dialog;
        QComboBox* list;
    } cases[] = {
        {"digit", &seg, seg.pinList(1)},
        {"digit, segment h", &seg, seg.pinList(8)},
        {"LED", &led, led.pinBox()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.dialog->show();
        c.list->show();
        ASSERT_EQ(c.list->count(), 65);
        // 65 items are item 0 plus 64 IO lines.
        EXPECT_LE(c.list->maxVisibleItems(), 16);
        c.list->showPopup();
        QAbstractItemView* view = c.list->view();
        QWidget* popup = view->window();
        ASSERT_TRUE(popup->isVisible());
        const int row = view->sizeHintForRow(0);
        ASSERT_GT(row, 0);
        // The open popup must be between 8 and 18 rows high, measured in the height of row 0, and
        // the rest of the list must scroll.
        EXPECT_LE(popup->height(), 18 * row) << "rows shown: " << popup->height() / row;
        EXPECT_GE(popup->height(), 8 * row);
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
        c.list->hidePopup();
        c.dialog->hide();
    }
}
