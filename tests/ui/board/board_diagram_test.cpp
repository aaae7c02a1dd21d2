/*
 * Tests for the BoardDiagram widget, which draws digit, LED and key slots with their IO labels,
 * name panels and wires, and opens a settings dialog for each slot group. The fixture wires a
 * BoardState, a Selection and an unconnected BoxLink through InlineLinkRequests into one diagram,
 * then resets the slot table and shows the diagram. Each test edits board.slotTable directly, so
 * the edit reaches the screen only after refreshDiagram, drawSlot or updatePinHints. Results are
 * checked against glyphs, label text, tooltips and grabbed pixels. Dialogs are answered by
 * ScriptedPrompts, which also records the modal titles and message boxes the diagram raised.
 */
#include "ui/board/key_settings_dialog.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/digit_settings_dialog.h"
#include "ui/board/board_diagram.h"
#include "drawing/board_pictures.h"
#include "model/board/box_state.h"
#include "model/board/diagram_layout.h"
#include "model/board/diagram_text.h"
#include "ui/board/slot_button.h"
#include "model/board/slots.h"
#include "link/box_link.h"
#include "support/inline_link_requests.h"
#include "model/resources/board_tables.h"
#include "model/resources/devices.h"
#include "support/scripted_prompts.h"

#include <QComboBox>
#include <QRadioButton>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Turns a zero-based IO number into the stored pin byte, which is one higher so that 0 can show as
// "==" (unwired); io(40) is 41.
constexpr uint8_t io(int n) { return uint8_t(n + 1); }

// Converts every picture to one pixel format, so QImage equality compares pixels and not the
// formats of differently made pixmaps.
QImage img(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); }

// Member order matters: link's event lambda reads onBoardStopped, requests binds to link, and
// diagram uses all of them, so each is declared after what it needs.
struct BoardDiagramTest : ::testing::Test {
    ScriptedPrompts script;
    // Never connected: the diagram's commands go nowhere, the stop still reports.
    std::function<void()> onBoardStopped;
    BoardState board;
    Selection selection;
    // The stop event is forwarded only while a test has set onBoardStopped; otherwise it is
    // dropped.
    BoxLink link{LinkEvents{.boardStopped = [this] {
        if (onBoardStopped)
            onBoardStopped();
    }}};
    InlineLinkRequests requests{link};
    std::unique_ptr<BoardDiagram> diagram;

    void SetUp() override
    {
        // Board 0 sets the pin name table (PinNames[0]) and the board name that
        // ResetShowsAnUnwiredBoard expects.
        selection.setBoardIndex(0);
        link.setBoardRunning(false);
        // boxState and keyDrive are zeroed because KeyMouseDrivesKeyDrive reads and writes them
        // byte by byte.
        std::memset(board.boxState, 0, sizeof board.boxState);
        std::memset(board.keyDrive, 0, sizeof board.keyDrive);
        diagram = std::make_unique<BoardDiagram>(link, requests, board, selection);
        // The reset runs after the diagram exists, and the refresh that follows makes the shown
        // diagram match the reset table.
        ResetSlots(board.slotTable, board.keyPinOwner, selection.deviceMask, ResetHooks{});
        diagram->refreshDiagram();
        diagram->show();
    }
    void TearDown() override
    {
        // The diagram is destroyed before the link and requests it refers to, and the running flag
        // is cleared for the next test.
        diagram.reset();
        link.setBoardRunning(false);
    }

    // IO labels are numbered apart from slots: 1..8 are the digits, 9 and 10 the two LED rows, and
    // 11 onward the keys, so key slot n uses label 11 + n - 25.
    QString label(int n) const { return diagram->ioLabel(n)->text(); }
    // Drops the alpha byte so the pixels can be compared as plain RGB values like 0xC0C0C0.
    QRgb pixel(const QImage& shot, int x, int y) const { return shot.pixel(x, y) & 0xFFFFFF; }

    // Opens the settings of `slot` with a right click on `target` and answers with `answer`.
    void rightClick(QWidget* target, std::function<int(QDialog&)> answer)
    {
        // The answer is queued before the click because the click opens the modal dialog at once,
        // and the script answers it from this queue.
        script.modalAnswers.push_back(std::move(answer));
        QTest::mouseClick(target, Qt::RightButton);
    }
    // Builds a dialog answer for a key: item is the connection item, which becomes kind skKeyNone
    // + item, and listItems gives the index chosen in pin lists 1, 2 and so on.
    static std::function<int(QDialog&)> keyAnswer(int item, std::initializer_list<int> listItems)
    {
        std::vector<int> items(listItems);
        return [item, items](QDialog& d) {
            auto& k = dynamic_cast<KeySettingsDialog&>(d);
            k.setConnectionItem(item);
            // Each choice is followed by pinChosen, as when a user picks an entry; in these tests
            // list index 1 gives IO40 and index 5 gives IO44.
            for (size_t i = 0; i < items.size(); ++i) {
                k.pinList(i + 1)->setCurrentIndex(items[i]);
                k.pinChosen(int(i + 1));
            }
            return int(QDialog::Accepted);
        };
    }
};

// Slots 1..8 are digits S0..S7, slots 9..24 are LEDs L0..L15, and key slot n is named K(n-25), so
// slot 25 is K0.
TEST_F(BoardDiagramTest, ResetShowsAnUnwiredBoard)
{
    for (int n = 1; n <= SlotCount; ++n) {
        SCOPED_TRACE(n);
        const QImage shown = img(diagram->slotButton(n)->glyph());
        switch (GroupOf(n)) {
        case SlotGroup::Digit:
            EXPECT_EQ(shown, img(SEGRImg(0)));
            EXPECT_FALSE(diagram->ioLabel(n)->isVisible());
            EXPECT_EQ(diagram->namePanel(n)->text(), QStringLiteral("S%1").arg(n - 1));
            break;
        case SlotGroup::Led:
            // An unwired LED shows picture 8, which comes after the four lit and four dark colour
            // pictures.
            EXPECT_EQ(shown, img(LEDImgs(8)));
            EXPECT_EQ(diagram->namePanel(n)->text(), QStringLiteral("L%1").arg(n - 9));
            break;
        case SlotGroup::Key:
            EXPECT_EQ(shown, img(KEYImgs(0)));
            EXPECT_FALSE(diagram->ioLabel(11 + n - 25)->isVisible());
            EXPECT_EQ(diagram->namePanel(n)->text(), QStringLiteral("K%1").arg(n - 25));
            break;
        }
    }
    // After a reset both LED row labels hold LedRowEmpty, and their tooltip lists "==" for all
    // eight positions.
    EXPECT_EQ(label(9), QString::fromLatin1(LedRowEmpty));
    EXPECT_EQ(label(10), QString::fromLatin1(LedRowEmpty));
    EXPECT_EQ(diagram->ioLabel(9)->toolTip(), QStringLiteral("芯片管脚号: ==,==,==,==,==,==,==,=="));
    EXPECT_EQ(diagram->boardNameLabel()->text(), QStringLiteral("XCS05/10"));
    // No wire anywhere: the area between the parts and the IO panel is plain silver.
    const QImage shot = diagram->grab().toImage();
    // Column x=450 lies between the parts and the IO panel; ASSERT stops at the first row that is
    // not silver.
    for (int y = 60; y < 420; ++y)
        ASSERT_EQ(pixel(shot, 450, y), 0xC0C0C0u) << "y " << y;
}

TEST_F(BoardDiagramTest, WiringExamplesGiveLabelsHintsAndOwners)
{
    // A 4-16 decoder on IO0..IO3, an 8-segment digit with only segment a on IO10, LED L0 on IO7,
    // LED L15 on IO63, LED L1 following its key, a rising-edge key and a counter key.
    board.slotTable[1].kind = skSegHex;
    // Decoder pins 1..4 get IO0..IO3, which label 1 shows as "IO 00,01,02,03".
    for (int j = 1; j <= 4; ++j)
        board.slotTable[1].pin(j) = io(j - 1);
    board.slotTable[2].kind = skSegBin;
    board.slotTable[2].pin(1) = io(10);
    board.slotTable[9].kind = skLedIO;
    board.slotTable[9].pin(1) = io(7);
    board.slotTable[24].kind = skLedIO;
    board.slotTable[24].pin(1) = io(63);
    board.slotTable[10].kind = skLedKey;
    // Label 9 shows only 07, so this pin 20 of L1 appears in neither LED row.
    board.slotTable[10].pin(1) = io(20); // not used by this kind
    board.slotTable[27].kind = skKeyRise;
    board.slotTable[27].pin(1) = io(45);
    board.slotTable[32].kind = skKeyCount;
    board.slotTable[32].pin(1) = io(50);
    board.slotTable[32].pin(4) = io(53);
    diagram->refreshDiagram();

    struct Case {
        int label;
        const char* caption;
        std::vector<int> ios; // -1 for "=="
    };
    // The key labels come from 11 + slot - 25: slot 27 (K2) uses label 13 and slot 32 (K7) uses
    // label 18. The counter's unset pins 2 and 3 show as "==".
    const Case cases[] = {
        {1, "IO 00,01,02,03", {0, 1, 2, 3}},
        {2, "IO ==,==,==,==,==,==,==,10", {-1, -1, -1, -1, -1, -1, -1, 10}},
        {9, "IO ==,==,==,==,==,==,==,07", {-1, -1, -1, -1, -1, -1, -1, 7}},
        {10, "IO 63,==,==,==,==,==,==,==", {63, -1, -1, -1, -1, -1, -1, -1}},
        {13, "IO 45", {45}},
        {18, "IO 50,==,==,53", {50, -1, -1, 53}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(label(c.label), QString::fromLatin1(c.caption));
        EXPECT_TRUE(diagram->ioLabel(c.label)->isVisible());
        QString hint = QStringLiteral("芯片管脚号: ");
        for (size_t i = 0; i < c.ios.size(); ++i) {
            if (i)
                hint += ',';
            // The tooltip maps each wired IO through the pin name table of board 0, which SetUp
            // selected, and keeps "==" for the gaps.
            hint += c.ios[i] < 0 ? QStringLiteral("==") : QString::fromLatin1(PinNames[0][c.ios[i]]);
        }
        EXPECT_EQ(diagram->ioLabel(c.label)->toolTip(), hint);
    }
    // keyPinOwner is indexed by zero-based IO number and holds the owning slot number; the refresh
    // fills it for wired keys.
    EXPECT_EQ(board.keyPinOwner[45], 27);
    EXPECT_EQ(board.keyPinOwner[50], 32);
    EXPECT_EQ(board.keyPinOwner[53], 32);
    EXPECT_EQ(img(diagram->slotButton(27)->glyph()), img(KEYImgs(1)));
    EXPECT_EQ(img(diagram->slotButton(32)->glyph()), img(KEYImgs(4)));
    EXPECT_EQ(img(diagram->slotButton(9)->glyph()), img(LEDImgs(4))); // red, dark (Value 0)

    // Unwiring the keys frees their lines at the next refresh.
    board.slotTable[27].kind = skKeyNone;
    diagram->refreshDiagram();
    // Clearing the kind and refreshing gives the line back (owner 0), hides the key's label and
    // resets its text.
    EXPECT_EQ(board.keyPinOwner[45], 0);
    EXPECT_FALSE(diagram->ioLabel(13)->isVisible());
    EXPECT_EQ(label(13), QStringLiteral("IO =="));
}

// Wires a decoder and an LED, records the captions and tooltips of labels 1..18, then switches to
// board 3.
TEST_F(BoardDiagramTest, BoardChangeChangesOnlyHintsAndBoardName)
{
    board.slotTable[1].kind = skSegHex;
    for (int j = 1; j <= 4; ++j)
        board.slotTable[1].pin(j) = io(j + 3);
    board.slotTable[9].kind = skLedIO;
    board.slotTable[9].pin(1) = io(12);
    diagram->refreshDiagram();
    QStringList before, hintsBefore;
    for (int n = 1; n <= 18; ++n) {
        before << label(n);
        hintsBefore << diagram->ioLabel(n)->toolTip();
    }
    selection.setBoardIndex(3);
    // Only the hints are refreshed: the captions must stay as they were, while each tooltip is
    // rebuilt from the caption with PinHint for board 3.
    diagram->updatePinHints();
    EXPECT_EQ(diagram->boardNameLabel()->text(), QStringLiteral("FLEX10K10"));
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(label(n), before[n - 1]);
        EXPECT_EQ(diagram->ioLabel(n)->toolTip().toStdString(), PinHint(before[n - 1].toStdString(), 3));
    }
    // Checks that the switch really changed a wired tooltip, so the equality loop above is not
    // trivially true.
    EXPECT_NE(diagram->ioLabel(1)->toolTip(), hintsBefore[0]);
}

// Wired parts draw white/grey line pairs from their stubs to the IO panel; the pixels are checked
// at the full diagram width and at 614.
TEST_F(BoardDiagramTest, WiresEndAtTheIOPanelBeforeAndAfterResize)
{
    board.slotTable[2].kind = skSegHex;     // digit S1: L 296, T 4
    board.slotTable[9].kind = skLedIO;      // LED L0: L 352, T 265
    board.slotTable[25].kind = skKeyRise;   // key K0, narrow wire
    board.slotTable[26].kind = skKeyCount;  // key K1, wide wire
    diagram->refreshDiagram();

    struct Px {
        int x, y;
        QRgb rgb;
    };
    // W and G are the two colours of a wire pair, and S is the silver background.
    const QRgb W = 0xFFFFFF, G = 0x808080, S = 0xC0C0C0;
    const Px common[] = {
        {314, 85, W}, {318, 83, G},   // digit stubs below the name panel
        {450, 88, G}, {450, 84, W},   // digit wire pair
        {362, 258, W}, {363, 258, G}, // LED stub
        {450, 248, W}, {450, 252, G}, // lower LED bus
        {363, 415, W}, {364, 415, G}, // narrow key stub
        {450, 411, W}, {450, 412, G}, // narrow key wire
        {450, 397, W}, {450, 401, G}, // wide key wire
        {450, 385, S}, {450, 230, S}, // unwired key K2, unwired upper LED row
    };
    // The panel's x is width - 194, so at 614 it starts at 420 and every point at x=450 falls
    // inside it and is skipped.
    for (int width : {DiagramWidth, 614}) {
        SCOPED_TRACE(width);
        diagram->resize(width, 569);
        // Lets the resize and layout take effect before the grab.
        QApplication::processEvents();
        const int p = diagram->ioPanel()->x();
        ASSERT_EQ(p, width - 194);
        const QImage shot = diagram->grab().toImage();
        for (const Px& c : common) {
            if (c.x >= p)
                continue;
            EXPECT_EQ(pixel(shot, c.x, c.y), c.rgb) << c.x << "," << c.y;
        }
        // The wires reach the panel's edge and stop there.
        EXPECT_EQ(pixel(shot, p - 1, 248), W);
        EXPECT_EQ(pixel(shot, p - 1, 252), G);
        EXPECT_EQ(pixel(shot, p - 1, 411), W);
        EXPECT_EQ(pixel(shot, p - 1, 88), G);
        EXPECT_EQ(pixel(shot, p + 100, 290), S); // inside the panel: no wire crosses it
    }
}

// Slot 1 decodes the value v and slot 2 lights the segment set HexSegments(v) directly; both must
// draw the same picture for all 16 values.
TEST_F(BoardDiagramTest, DecodedDigitLooksLikeTheSameSegmentsWiredOneByOne)
{
    board.slotTable[1].kind = skSegHex;
    board.slotTable[2].kind = skSegBin;
    for (int v = 0; v < 16; ++v) {
        SCOPED_TRACE(v);
        board.slotTable[1].value = uint8_t(v);
        board.slotTable[2].value = HexSegments(v);
        diagram->refreshDiagram();
        const QImage hex = diagram->slotButton(1)->grab().toImage();
        const QImage bin = diagram->slotButton(2)->grab().toImage();
        EXPECT_EQ(hex, bin);
        // Slot 3 is drawn with v-1 through drawSlot alone, so neighbouring values must give
        // different pictures.
        if (v > 0) {
            board.slotTable[3].kind = skSegHex;
            board.slotTable[3].value = uint8_t(v - 1);
            diagram->drawSlot(3);
            EXPECT_NE(diagram->slotButton(3)->grab().toImage(), hex) << "digits " << v - 1 << " and " << v;
        }
    }
    // Each single segment lights only its own pixels on a transparent ground.
    for (int i = 1; i <= 8; ++i) {
        // Each single-segment picture has a transparent corner and more than 8 opaque, strongly
        // red pixels.
        const QImage seg = img(SEGRImg(i));
        EXPECT_EQ(qAlpha(seg.pixel(0, 0)), 0);
        int lit = 0;
        for (int y = 0; y < seg.height(); ++y)
            for (int x = 0; x < seg.width(); ++x)
                lit += qAlpha(seg.pixel(x, y)) == 255 && qRed(seg.pixel(x, y)) > 200;
        EXPECT_GT(lit, 8) << "segment " << i;
    }
}

TEST_F(BoardDiagramTest, PictureSizesAndLedColours)
{
    // The tables hold 9 LED, 16 digit and 10 key pictures, each with a fixed size.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(LEDImgs(i).size(), QSize(20, 20));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(SEGImgs(i).size(), QSize(37, 51));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(KEYImgs(i).size(), QSize(30, 20));
    // Lit LEDs show their colour, dark ones the same hue but dimmer.
    struct Case {
        int index;
        int r, g, b; // which channels dominate
    };
    // LED indexes 0..3 are red, green, blue and red plus green; the dark picture of each is at
    // index + 4. The pixel at (12,13) lies inside the lamp.
    const Case cases[] = {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 1, 1, 0}};
    for (const Case& c : cases) {
        const QColor lit = img(LEDImgs(c.index)).pixelColor(12, 13);
        const QColor dark = img(LEDImgs(c.index + 4)).pixelColor(12, 13);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(lit.red() > 150, bool(c.r));
        EXPECT_EQ(lit.green() > 150, bool(c.g));
        EXPECT_EQ(lit.blue() > 150, bool(c.b));
        EXPECT_LT(dark.value(), lit.value());
    }
}

// drawSlot picks a picture from kind, value and colour. Edge and level keys show "Up" for value 1
// and "Down" for value 0. Counters show the low four bits of the value, so 0x85 gives "5" and 0x0C
// gives "12".
TEST_F(BoardDiagramTest, LiveRedrawPictures)
{
    struct Case {
        int slot;
        uint8_t kind, value, color;
        int keyImage, ledImage; // -1: not this group
        const char* caption;
    };
    // A lit LED uses its colour index and a dark one index + 4: colour 3 with value 0 gives
    // picture 7, and colour 1 gives 5.
    const Case cases[] = {
        {25, skKeyRise, 1, 0, 1, -1, "Up"},
        {25, skKeyRise, 0, 0, 5, -1, "Down"},
        {26, skKeyFall, 0, 0, 6, -1, "Down"},
        {27, skKeyLevel, 1, 0, 3, -1, "Up"},
        {28, skKeyCount, 0x85, 0, 4, -1, "5"},
        {28, skKeyCount, 0x0C, 0, 8, -1, "12"},
        {12, skLedIO, 1, 2, -1, 2, nullptr},
        {12, skLedKey, 0, 3, -1, 7, nullptr},
        {20, skLedNone, 0, 1, -1, 5, nullptr}, // the live redraw shows the colour for any kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slot << " " << KindName(c.kind) << " " << int(c.value));
        board.slotTable[c.slot].kind = c.kind;
        board.slotTable[c.slot].value = c.value;
        board.slotTable[c.slot].color = c.color;
        diagram->drawSlot(c.slot);
        const QImage shown = img(diagram->slotButton(c.slot)->glyph());
        if (c.keyImage >= 0) {
            EXPECT_EQ(shown, img(KEYImgs(c.keyImage)));
            EXPECT_EQ(diagram->slotButton(c.slot)->text(), QString::fromLatin1(c.caption));
        } else {
            EXPECT_EQ(shown, img(LEDImgs(c.ledImage)));
        }
    }
    // A damaged kind or colour byte never reaches outside the picture tables.
    board.slotTable[30].kind = 3;
    // The test expects the out-of-range key kind to show KEYImgs(0) and the out-of-range colour to
    // show LEDImgs(0), both after drawSlot and after a full refresh.
    board.slotTable[30].value = 1;
    board.slotTable[13].kind = skLedIO;
    board.slotTable[13].color = 9;
    board.slotTable[13].value = 1;
    diagram->drawSlot(30);
    diagram->drawSlot(13);
    diagram->refreshDiagram();
    EXPECT_EQ(img(diagram->slotButton(30)->glyph()), img(KEYImgs(0)));
    EXPECT_EQ(img(diagram->slotButton(13)->glyph()), img(LEDImgs(0)));
}

// A key's caption belongs to its kind: after a new mode, or when the kind changes, no key keeps
// the "3" or "Down" it showed before.
TEST_F(BoardDiagramTest, KeyCaptionsFollowTheirKind)
{
    // The live redraw wrote captions; then the new mode resets every slot.
    board.slotTable[25].kind = skKeyCount;
    // The captions written by the live redraw are checked first, so the reset below is what clears
    // them.
    board.slotTable[25].value = 3;
    board.slotTable[26].kind = skKeyRise;
    board.slotTable[26].value = 0;
    diagram->drawSlot(25);
    diagram->drawSlot(26);
    ASSERT_EQ(diagram->slotButton(25)->text(), QStringLiteral("3"));
    ASSERT_EQ(diagram->slotButton(26)->text(), QStringLiteral("Down"));
    // After a reset and refresh every key caption is a single space, not an empty string.
    ResetSlots(board.slotTable, board.keyPinOwner, selection.deviceMask, ResetHooks{});
    diagram->refreshDiagram();
    for (int n = FirstKeySlot; n <= SlotCount; ++n)
        EXPECT_EQ(diagram->slotButton(n)->text(), QStringLiteral(" ")) << n;

    // A kind chosen in the key dialog (item = kind - 6).
    struct Case {
        const char* what;
        uint8_t before, value;
        int newItem;
        const char* caption;
    } cases[] = {
        {"counter to rising edge", skKeyCount, 3, 1, " "},
        {"rising edge to not connected", skKeyRise, 0, 0, " "},
        {"high/low to counter", skKeyLevel, 1, 4, " "},
        {"counter kept", skKeyCount, 12, 4, "12"},
        {"rising to falling edge: still a level", skKeyRise, 0, 2, "Down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.slotTable[27].kind = c.before;
        board.slotTable[27].value = c.value;
        diagram->drawSlot(27);
        // The empty list leaves the pins alone, so only the connection item changes.
        rightClick(diagram->slotButton(27), keyAnswer(c.newItem, {}));
        EXPECT_EQ(board.slotTable[27].kind, uint8_t(skKeyNone + c.newItem));
        EXPECT_EQ(diagram->slotButton(27)->text(), QString::fromLatin1(c.caption));
        // A refresh (a loaded mode, the start) keeps to the same rule.
        diagram->refreshDiagram();
        EXPECT_EQ(diagram->slotButton(27)->text(), QString::fromLatin1(c.caption));
    }
}

// The name panels are opaque: a digit's wire starts above its name panel and does not show
// through it ("S1" must not read "S|1").
TEST_F(BoardDiagramTest, DigitWiresStayBehindTheNamePanels)
{
    // Wires all eight digits, then checks at two x offsets per digit just above and just inside
    // its name panel.
    for (int n = 1; n <= 8; ++n)
        board.slotTable[n].kind = skSegHex;
    diagram->refreshDiagram();
    const QImage shot = diagram->grab().toImage();
    const QRgb W = 0xFFFFFF, G = 0x808080, S = 0xC0C0C0;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const DiagramRect b = SlotButtonRect(n), p = NamePanelRect(n);
        // Above the panel the wire shows; just inside its frame the panel's own colour does.
        EXPECT_EQ(pixel(shot, b.left + 18, p.top - 1), W);
        EXPECT_EQ(pixel(shot, b.left + 22, p.top - 1), G);
        EXPECT_EQ(pixel(shot, b.left + 18, p.top + 1), S);
        EXPECT_EQ(pixel(shot, b.left + 22, p.top + 1), S);
        EXPECT_EQ(pixel(shot, b.left + 18, p.top + p.height - 2), S);
    }
}

// A right click on a slot button or a name panel opens the dialog of that slot's group. A left
// click opens nothing.
TEST_F(BoardDiagramTest, RightClickOpensTheGroupDialogLeftClickOnlyRepaints)
{
    struct Case {
        QWidget* target;
        const char* title;
        int slot;
    };
    const Case cases[] = {
        {diagram->namePanel(27), "键设置", 27},
        {diagram->slotButton(27), "键设置", 27},
        {diagram->slotButton(3), "八段发光管设置", 3},
        {diagram->namePanel(20), "发光管设置", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        script.modalTitles.clear();
        // The dialog is rejected after its slot record is copied out, so the table is left
        // unchanged for the comparison.
        PeriphSlot seen{};
        rightClick(c.target, [&seen](QDialog& d) {
            if (auto* k = dynamic_cast<KeySettingsDialog*>(&d))
                seen = k->slot();
            else if (auto* s = dynamic_cast<DigitSettingsDialog*>(&d))
                seen = s->slot();
            else if (auto* l = dynamic_cast<LedSettingsDialog*>(&d))
                seen = l->slot();
            return int(QDialog::Rejected);
        });
        ASSERT_EQ(script.modalTitles, std::vector<QString>{QString::fromUtf8(c.title)});
        // The dialog's record must equal the table record byte for byte, so it is opened on the
        // slot's current data.
        EXPECT_EQ(std::memcmp(&seen, &board.slotTable[c.slot], sizeof seen), 0);
    }
    script.modalTitles.clear();
    // A left click repaints only: no modal title is recorded.
    QTest::mouseClick(diagram->namePanel(27), Qt::LeftButton);
    QTest::mouseClick(diagram->slotButton(3), Qt::LeftButton);
    EXPECT_TRUE(script.modalTitles.empty());
}

// Each accepted key dialog stops the board and reports the stop, even when the board is already
// stopped. Five accepted dialogs below give stopped == 5.
TEST_F(BoardDiagramTest, AcceptedKeySettingsStopTheBoardAndCheckLines)
{
    int stopped = 0;
    onBoardStopped = [&] { ++stopped; };
    link.setBoardRunning(true);

    // K0 rising edge on IO40 (list item 1).
    rightClick(diagram->slotButton(25), keyAnswer(1, {1}));
    EXPECT_FALSE(link.boardRunning());
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(board.slotTable[25].kind, skKeyRise);
    EXPECT_EQ(board.slotTable[25].pin(1), io(40));
    EXPECT_EQ(board.keyPinOwner[40], 25);
    EXPECT_EQ(label(11), QStringLiteral("IO 40"));
    EXPECT_EQ(img(diagram->slotButton(25)->glyph()), img(KEYImgs(1)));
    EXPECT_TRUE(script.messages.empty());

    // K1 on the same line is refused with one message; the rest of its record is taken.
    rightClick(diagram->namePanel(26), keyAnswer(2, {1}));
    // The taken line is refused with one error message naming IO40 and KEY0. K1 still gets its new
    // kind, but its pin byte becomes 0, its label shows "IO ==" and stays visible, and IO40 keeps
    // its owner.
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].first, MsgKind::Error);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("IO40被KEY0占用"));
    EXPECT_EQ(board.slotTable[26].kind, skKeyFall);
    EXPECT_EQ(board.slotTable[26].pin(1), 0);
    EXPECT_EQ(label(12), QStringLiteral("IO =="));
    EXPECT_TRUE(diagram->ioLabel(12)->isVisible());
    EXPECT_EQ(board.keyPinOwner[40], 25);

    // A line a device holds names the device.
    board.keyPinOwner[44] = ownVGA;
    // A line held by a device (owner ownVGA) is refused with a message naming the device.
    rightClick(diagram->slotButton(27), keyAnswer(3, {5}));
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1].second, QStringLiteral("IO44被VGA占用"));

    // Re-confirming K0 unchanged reports nothing.
    rightClick(diagram->slotButton(25), [](QDialog&) { return int(QDialog::Accepted); });
    // Re-accepting K0 on its own line does not count as a conflict, and its ownership stays.
    EXPECT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(board.keyPinOwner[40], 25);

    // Unconnecting K0 frees its line and keeps its pin byte.
    rightClick(diagram->slotButton(25), keyAnswer(0, {}));
    // Unconnecting frees the owner entry but keeps the pin byte io(40), and the key's label is
    // hidden.
    EXPECT_EQ(board.slotTable[25].kind, skKeyNone);
    EXPECT_EQ(board.keyPinOwner[40], 0);
    EXPECT_EQ(board.slotTable[25].pin(1), io(40));
    EXPECT_FALSE(diagram->ioLabel(11)->isVisible());
    EXPECT_EQ(stopped, 5);

    // A cancelled dialog changes nothing, whatever was done in it, and does not stop the box.
    rightClick(diagram->slotButton(28), [](QDialog& d) {
        dynamic_cast<KeySettingsDialog&>(d).setConnectionItem(4);
        return int(QDialog::Rejected);
    });
    // A rejected dialog does not apply its item 4 choice and does not stop the board.
    EXPECT_EQ(board.slotTable[28].kind, skKeyNone);
    EXPECT_EQ(stopped, 5);
    // Cleared so that the link never calls a lambda holding a reference to the local counter after
    // the test ends.
    onBoardStopped = nullptr;
}

TEST_F(BoardDiagramTest, AcceptedDigitAndLedSettingsRedrawTheirPart)
{
    rightClick(diagram->slotButton(1), [](QDialog& d) {
        auto& s = dynamic_cast<DigitSettingsDialog&>(d);
        // Connection button 1 enables the four decoder pin lists; list index i picks IO(i-1).
        s.connectionButton(1)->click();
        for (int i = 1; i <= 4; ++i) {
            s.pinList(i)->setCurrentIndex(i); // IO00..IO03
            s.pinChosen(i);
        }
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(label(1), QStringLiteral("IO 00,01,02,03"));
    EXPECT_TRUE(diagram->ioLabel(1)->isVisible());
    EXPECT_EQ(diagram->ioLabel(1)->toolTip(),
              QStringLiteral("芯片管脚号: %1,%2,%3,%4")
                  .arg(PinNames[0][0], PinNames[0][1], PinNames[0][2], PinNames[0][3]));

    rightClick(diagram->slotButton(12), [](QDialog& d) {
        auto& l = dynamic_cast<LedSettingsDialog&>(d);
        l.colorBox()->setCurrentIndex(1);
        l.colorChosen();
        // Colour index 1 is green. Pin index 8 is IO07, which places L3 in position 5 of row 9,
        // since L0 takes position 8 and each next LED one position to the left.
        l.pinBox()->setCurrentIndex(8); // IO07
        l.pinChosen();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(board.slotTable[12].kind, skLedIO);
    EXPECT_EQ(label(9), QStringLiteral("IO ==,==,==,==,07,==,==,=="));
    EXPECT_EQ(img(diagram->slotButton(12)->glyph()), img(LEDImgs(1))); // lit green
    const QImage shot = diagram->grab().toImage();
    // L0's left edge is at 352 and LEDs are 48 px apart toward the left, so L3 starts at 208 and
    // its stub is checked at 218.
    const int L = 352 - 48 * 3;
    EXPECT_EQ(pixel(shot, L + 10, 258), 0xFFFFFFu);
    EXPECT_EQ(pixel(shot, 450, 248), 0xFFFFFFu);
}

// IO45 is byte 45 / 8 = 5, bit 45 % 8 = 5 of boxState and of keyDrive. Byte 5 of keyDrive is
// preset to 9, so a step that leaves it alone reads 9.
TEST_F(BoardDiagramTest, KeyMouseDrivesKeyDrive)
{
    struct Case {
        uint8_t kind;
        uint8_t value;
        bool pinHigh;
        uint8_t pressed, released;
    };
    // A counter at 0x85 drives 6, the low four bits plus one, and a counter at 15 wraps to 0. A
    // level key at 0 reads 1 on both press and release, and an unconnected key leaves the preset
    // 9.
    const Case cases[] = {
        {skKeyRise, 0, false, 1, 0},
        {skKeyFall, 1, true, 1, 0},
        {skKeyLevel, 1, true, 0, 0},
        {skKeyLevel, 0, false, 1, 1},
        {skKeyCount, 0x85, false, 6, 6},
        {skKeyCount, 15, false, 0, 0},
        {skKeyNone, 0, false, 9, 9},
    };
    // The same results are expected whether the board is stopped or running.
    for (bool running : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << KindName(c.kind) << " running " << running);
            link.setBoardRunning(running);
            board.slotTable[30].kind = c.kind;
            board.slotTable[30].value = c.value;
            board.slotTable[30].pin(1) = io(45);
            board.boxState[5] = c.pinHigh ? uint8_t(1u << 5) : 0;
            board.keyDrive[5] = 9;
            QTest::mousePress(diagram->slotButton(30), Qt::LeftButton);
            EXPECT_EQ(board.keyDrive[5], c.pressed);
            QTest::mouseRelease(diagram->slotButton(30), Qt::LeftButton);
            EXPECT_EQ(board.keyDrive[5], c.released);
        }
    }
    // Left presses and releases on a key never open a dialog.
    EXPECT_TRUE(script.modalTitles.empty());
}

} // namespace
