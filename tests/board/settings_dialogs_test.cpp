/*
 * Tests the digit, LED, key and rename dialogs through the modal prompt seam. runDialog copies a
 * TPeriphSlot into a dialog, lets a scripted answer inspect and click its widgets, and copies the
 * slot back only on Accepted. record fills Value and Shown with marker bytes so the tests can see
 * which bytes the dialogs leave alone, and sameRecord compares whole records. Other tests cover
 * out-of-range kinds, pin bytes that are hidden or outside a list, the ten-GBK-byte name limit and
 * the popup height of the long pin lists.
 */
#include "board/ChgName.h"
#include "board/UKEYSet.h"
#include "board/ULEDSet.h"
#include "board/USEGSet.h"
#include "board/gbk_name_edit.h"
#include "common/gbk.h"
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

// A pin byte holds the IO number plus one, and in the 65-item lists it equals the item index; for
// example, io(30) is 31, shown as IO30.
constexpr uint8_t io(int n) { return uint8_t(n + 1); }

// Pins counts from 0 while Pin(j) and PinLists[j] count from 1, so the first listed pin becomes
// Pin(1). Value 0x5A and Shown 0x33 are markers that must survive a dialog.
TPeriphSlot record(uint8_t kind, std::initializer_list<uint8_t> pins, const char* name = "N")
{
    TPeriphSlot s{};
    s.Value = 0x5A;
    s.Shown = 0x33;
    s.Kind = kind;
    int j = 0;
    for (uint8_t p : pins)
        s.Pins[j++] = p;
    WriteShortString(s.SigName, SigNameBytes, QString::fromUtf8(name));
    return s;
}

// Runs the dialog through the seam as the settings flow does: copy in, work it, copy out.
template <typename D> int runDialog(D& dlg, TPeriphSlot& rec, std::function<int(D&)> work)
{
    // The queued answer is what execModal runs on the dialog, and its return value becomes the
    // result code.
    ScriptedPrompts script;
    script.modalAnswers.push_back([&](QDialog& d) { return work(static_cast<D&>(d)); });
    dlg.Slot = rec;
    int rc = prompts().execModal(dlg);
    // The record is written back only on Accepted, so a rejected run must leave it byte for byte
    // as it was.
    if (rc == QDialog::Accepted)
        rec = dlg.Slot;
    return rc;
}

// Types text key by key; QTest's key clicks know only ASCII.
void typeText(QWidget* w, const QString& text)
{
    // Each character is sent as a press and release with Key_unknown and the character as its
    // text. That way the edit receives it as typed input, including any length filtering it
    // applies.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Compares every byte of the two records, so a change to any pin, the name or a marker is caught.
bool sameRecord(const TPeriphSlot& a, const TPeriphSlot& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SettingsDialogs, OutOfRangeKindsOpenAsNotConnected)
{
    TFSEGSet seg;
    TFLEDSet led;
    TFKEYSet key;
    for (uint8_t kind : {uint8_t(3), uint8_t(7), uint8_t(200)}) {
        SCOPED_TRACE(int(kind));
        TPeriphSlot r = record(kind, {});
        runDialog<TFSEGSet>(seg, r, [](TFSEGSet& d) {
            EXPECT_TRUE(d.rbNC8->isChecked());
            EXPECT_FALSE(d.PinLists[1]->isVisible());
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.Kind, skSegNone);
    }
    for (uint8_t kind : {uint8_t(0), uint8_t(6), uint8_t(11)}) {
        SCOPED_TRACE(int(kind));
        TPeriphSlot r = record(kind, {});
        runDialog<TFLEDSet>(led, r, [](TFLEDSet& d) {
            EXPECT_EQ(d.itemIndex(), 0);
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.Kind, skLedNone);
        // For the key dialog, 6 is replaced by 2, so the kinds tried there are 0, 2 and 11.
        r = record(kind == 6 ? 2 : kind, {});
        runDialog<TFKEYSet>(key, r, [](TFKEYSet& d) {
            EXPECT_EQ(d.itemIndex(), 0);
            EXPECT_FALSE(d.PinLists[1]->isVisible());
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.Kind, skKeyNone);
    }
}

TEST(SettingsDialogs, DigitRoundTripKeepsHiddenPins)
{
    TFSEGSet seg;
    // Segment a on IO30 opens on the 8-segment layout with the clock mark on item 31.
    TPeriphSlot r = record(skSegBin, {io(30), io(1), io(2), io(3), io(4), io(5), io(6), io(7)});
    const TPeriphSlot original = r;
    runDialog<TFSEGSet>(seg, r, [](TFSEGSet& d) {
        EXPECT_TRUE(d.rbBIN->isChecked());
        EXPECT_TRUE(d.BINImg->isVisible());
        EXPECT_FALSE(d.HEXImg->isVisible());
        EXPECT_EQ(d.PinLists[1]->currentIndex(), 31);
        EXPECT_EQ(d.PinLists[1]->currentText(), QStringLiteral("IO30 (CLK0)"));
        EXPECT_EQ(d.PinLists[8]->currentText(), QStringLiteral("IO07"));
        EXPECT_EQ(d.PinLabels[8]->text(), QStringLiteral("Seg h"));
        // Name beside the lists on this layout.
        EXPECT_EQ(d.Edit1->x(), 56 + 110 + 24);
        // Switching to hex hides the segment-only lists and relabels list 1 as Bit 3. The stored
        // segment pins are kept, so only Kind differs in the result.
        d.rbHEX->click();
        EXPECT_FALSE(d.PinLists[5]->isVisible());
        EXPECT_EQ(d.PinLabels[1]->text(), QStringLiteral("Bit 3"));
        EXPECT_TRUE(d.HEXImg->isVisible());
        return int(QDialog::Accepted);
    });
    TPeriphSlot expect = original;
    expect.Kind = skSegHex;
    EXPECT_TRUE(sameRecord(r, expect));

    // Back to 8 segments: the old segment wiring is still there.
    runDialog<TFSEGSet>(seg, r, [](TFSEGSet& d) {
        d.rbBIN->click();
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(sameRecord(r, original));

    // Cancel leaves the record whatever was done in the dialog.
    runDialog<TFSEGSet>(seg, r, [](TFSEGSet& d) {
        d.rbNC8->click();
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(sameRecord(r, original));

    // A damaged pin byte shows item 0 and goes back unchanged unless its list is touched.
    r.Pin(2) = 99;
    runDialog<TFSEGSet>(seg, r, [](TFSEGSet& d) {
        EXPECT_EQ(d.PinLists[2]->currentIndex(), 0);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.Pin(2), 99);
}

TEST(SettingsDialogs, LedPinChoiceSelectsConnectToIO)
{
    TFLEDSet led;
    TPeriphSlot r = record(skLedNone, {io(5)});
    r.Color = 2;
    runDialog<TFLEDSet>(led, r, [](TFLEDSet& d) {
        EXPECT_EQ(d.itemIndex(), 0);
        // The record's pin byte io(5) = 6 selects list item 6 even though the kind is None.
        EXPECT_EQ(d.cbConnect->currentIndex(), 6);
        EXPECT_EQ(d.cbColor->currentIndex(), 2);
        d.cbConnect->setCurrentIndex(33);
        // After a pin is chosen and the handler is called, the dialog switches itself to item 2,
        // the IO connection, and stores pin byte 33.
        d.cbConnectChange();
        EXPECT_EQ(d.itemIndex(), 2);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.Kind, skLedIO);
    EXPECT_EQ(r.Pin(1), 33);
    EXPECT_EQ(r.Value, 0x5A);
    EXPECT_EQ(r.Shown, 0x33);

    struct Case {
        int item;
        uint8_t kind;
    };
    // Each case picks one kind item. Pin(1) must stay 33 for every kind, including None.
    for (Case c : {Case{1, skLedKey}, Case{0, skLedNone}, Case{2, skLedIO}}) {
        runDialog<TFLEDSet>(led, r, [c](TFLEDSet& d) {
            d.rgItems[c.item]->click();
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Pin(1), 33); // the pin stays whatever the kind
    }
}

TEST(SettingsDialogs, ColourListDrawsItsLedAndName)
{
    TFLEDSet led;
    QAbstractItemView* view = led.cbColor->view();
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    // Paints item 0 of the colour list, selected, into a 100 by 21 image. The bottom-right pixel
    // must be the silver ground and the pixel at x 14, y 12 strongly red; the row's size hint must
    // be exactly 21 high.
    opt.rect = QRect(0, 0, 100, 21);
    opt.state |= QStyle::State_Selected;
    QImage pic(100, 21, QImage::Format_ARGB32);
    pic.fill(Qt::white);
    QPainter g(&pic);
    view->itemDelegate()->paint(&g, opt, led.cbColor->model()->index(0, 0));
    g.end();
    EXPECT_EQ(pic.pixel(99, 20) & 0xFFFFFF, 0xC0C0C0u); // silver ground
    EXPECT_GT(qRed(pic.pixel(2 + 12, 12)), 200);        // the red LED
    EXPECT_EQ(view->itemDelegate()->sizeHint(opt, led.cbColor->model()->index(0, 0)).height(), 21);
}

TEST(SettingsDialogs, KeyListOffersOnlyKeyLinesAndKeepsOthers)
{
    TFKEYSet key;
    // 17 items: item 0, then IO40 to IO55.
    ASSERT_EQ(key.PinLists[1]->count(), 17);
    EXPECT_EQ(key.PinLists[1]->itemText(1), QStringLiteral("IO40"));
    EXPECT_EQ(key.PinLists[1]->itemText(16), QStringLiteral("IO55"));

    // Pins[1] = 30 (IO29) is not offered: item 0 is shown and the byte goes back untouched.
    TPeriphSlot r = record(skKeyCount, {30, io(40), io(55), 0});
    runDialog<TFKEYSet>(key, r, [](TFKEYSet& d) {
        // With the count kind all four lists show, and list 1 is labelled Bit 3. The byte 30 is
        // not in this list, so item 0 shows and the byte is written back untouched.
        EXPECT_EQ(d.itemIndex(), 4);
        EXPECT_EQ(d.PinLists[1]->currentIndex(), 0);
        EXPECT_EQ(d.PinLists[2]->currentIndex(), 1);
        EXPECT_EQ(d.PinLists[3]->currentIndex(), 16);
        EXPECT_TRUE(d.PinLists[4]->isVisible());
        EXPECT_EQ(d.PinLabels[1]->text(), QStringLiteral("Bit 3"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.Pin(1), 30);
    EXPECT_EQ(r.Pin(3), io(55));

    // Touching the list stores its choice; a single-line kind hides bits 2..0 and keeps them.
    runDialog<TFKEYSet>(key, r, [](TFKEYSet& d) {
        d.rgItems[1]->click();
        EXPECT_EQ(d.PinLabels[1]->text(), QStringLiteral("连接IO"));
        EXPECT_FALSE(d.PinLists[2]->isVisible());
        // The handler is called by hand for list 1. Afterwards the pin byte is 0, while the hidden
        // Pin(2) and Pin(3) keep their old values.
        d.PinLists[1]->setCurrentIndex(0);
        d.cbConnectChange(1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.Kind, skKeyRise);
    EXPECT_EQ(r.Pin(1), 0);
    EXPECT_EQ(r.Pin(2), io(40));
    EXPECT_EQ(r.Pin(3), io(55));
    runDialog<TFKEYSet>(key, r, [](TFKEYSet& d) {
        // Item 6 is IO45, so the stored byte is io(45) = 46.
        d.PinLists[1]->setCurrentIndex(6);
        d.cbConnectChange(1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.Pin(1), io(45));
}

TEST(SettingsDialogs, SignalNameHoldsAtMostTenGbkBytes)
{
    TFKEYSet key;
    key.Slot = record(skKeyNone, {}, "");
    key.show();
    struct Case {
        const char* start;
        int cursor; // -1: end
        const char* typed;
        const char* pasted;
        const char* result;
    };
    // Limits in GBK bytes, where an ASCII character takes 1 byte and a Chinese character 2. For
    // example, 9 letters plus 中 would be 11 bytes, so 中 is refused whole. Six Chinese characters
    // are 12 bytes, so the first five, 10 bytes, are kept. Pasting A中 after 8 letters keeps only
    // A; pasting 中文 at the start of 8 letters keeps only 中.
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
        key.Edit1->setText(QString::fromUtf8(c.start));
        // A cursor of -1 puts the cursor at the end of the text.
        key.Edit1->setCursorPosition(c.cursor < 0 ? int(key.Edit1->text().size()) : c.cursor);
        if (c.typed) {
            typeText(key.Edit1, QString::fromUtf8(c.typed));
        } else {
            QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            key.Edit1->paste();
        }
        EXPECT_EQ(key.Edit1->text(), QString::fromUtf8(c.result));
        EXPECT_LE(GbkLength(key.Edit1->text()), 10);
        // The slot's stored name follows each edit right away, without the dialog being accepted.
        EXPECT_EQ(ReadShortString(key.Slot.SigName, SigNameBytes), QString::fromUtf8(c.result));
    }
    key.hide();
}

TEST(SettingsDialogs, RenameDialogGivesItsText)
{
    TChgNForm dlg;
    ScriptedPrompts script;
    dlg.setWindowTitle(QStringLiteral("重命名: CH0"));
    dlg.Label1->setText(QStringLiteral("重命名"));
    dlg.Edit1->clear();
    script.modalAnswers.push_back([](QDialog& d) {
        auto& r = static_cast<TChgNForm&>(d);
        // Edit1 must hold the focus, unless no widget has focus at all, as can happen without a
        // display.
        EXPECT_TRUE(r.Edit1->hasFocus() || !QApplication::focusWidget());
        typeText(r.Edit1, QStringLiteral("时钟"));
        r.OkBtn->click();
        return d.result();
    });
    EXPECT_EQ(prompts().execModal(dlg), int(QDialog::Accepted));
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("时钟"));
    // modalTitles records the window title of each dialog run through the seam.
    EXPECT_EQ(script.modalTitles.front(), QStringLiteral("重命名: CH0"));
}

} // namespace

// The 65-item pin lists open as a short list that scrolls, never as a popup the height of the
// screen, in whatever style the program runs.
TEST(SettingsDialogs, PinListsOpenAsAShortScrollingList)
{
    TFSEGSet seg;
    TFLEDSet led;
    struct Case {
        const char* what;
        QWidget* dialog;
        QComboBox* list;
    } cases[] = {
        {"digit", &seg, seg.PinLists[1]},
        {"digit, segment h", &seg, seg.PinLists[8]},
        {"LED", &led, led.cbConnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.dialog->show();
        c.list->show();
        // Each list has 65 items, one for every possible pin byte from 0 to 64.
        ASSERT_EQ(c.list->count(), 65);
        EXPECT_LE(c.list->maxVisibleItems(), 16);
        c.list->showPopup();
        QAbstractItemView* view = c.list->view();
        QWidget* popup = view->window();
        ASSERT_TRUE(popup->isVisible());
        const int row = view->sizeHintForRow(0);
        ASSERT_GT(row, 0);
        // Allowing between 8 and 18 rows leaves room for frames and style differences. A
        // scroll-bar maximum above 0 means not all 65 rows fit.
        EXPECT_LE(popup->height(), 18 * row) << "rows shown: " << popup->height() / row;
        EXPECT_GE(popup->height(), 8 * row);
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
        c.list->hidePopup();
        c.dialog->hide();
    }
}
