// Draws the board diagram with a few parts wired, and the settings dialogs, into PNG files, so
// the pictures can be looked at without a display: board_screenshot OUTDIR
#include "ui/board/key_settings_dialog.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/digit_settings_dialog.h"
#include "ui/board/board_diagram.h"
#include "link/box_link.h"
#include "support/inline_link_requests.h"
#include "drawing/board_pictures.h"
#include "model/board/slots.h"
#include "drawing/fonts.h"
#include "files/gbk.h"
#include "model/resources/devices.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>

// Fills a board's slot table by hand with digits, LEDs and keys, draws the diagram and saves a
// grab of it as a PNG. It then opens the digit, LED and key settings dialogs on some of those
// slots and saves a grab of each. The files go to the directory named by the first argument, or
// the current directory if none is given. The exit code is 0 only if every save succeeded.
int main(int argc, char** argv)
{
    // A platform the caller already set is kept. The variable has to be set before QApplication is
    // built, because Qt picks its platform plugin when the application is constructed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    BoxLink link;
    InlineLinkRequests requests(link);
    BoardState board;
    Selection selection;
    BoardDiagram diagram(link, requests, board, selection);
    ResetSlots(board.slotTable, board.keyPinOwner, selection.deviceMask, ResetHooks{});
    // Writes each listed IO into pins 1, 2, … of the slot as IO number plus one, so IO3 is stored
    // as 4.
    auto pins = [&board](int slot, std::initializer_list<int> ios) {
        int j = 1;
        for (int io : ios)
            board.slotTable[slot].pin(j++) = uint8_t(io + 1);
    };
    board.slotTable[1].kind = skSegHex; // S0 decodes IO3..IO0, shows 9
    pins(1, {3, 2, 1, 0});
    board.slotTable[1].value = 9;
    board.slotTable[2].kind = skSegBin; // S1 as eight segments showing "b."
    pins(2, {8, 9, 10, 11, 12, 13, 14, 15});
    board.slotTable[2].value = uint8_t(HexSegments(11) | 0x80);
    board.slotTable[3].kind = skSegHex;
    pins(3, {23, 22, 21, 20});
    board.slotTable[3].value = 0xE;
    // Each colour c gets two LEDs, in slot 9+c and slot 17+c, with opposite values. For c = 0,
    // slot 9 is lit (1) and slot 17 is dark (0).
    for (int c = 0; c < 4; ++c) { // L0..L3 in four colours, lit and dark
        board.slotTable[9 + c].kind = skLedIO;
        board.slotTable[9 + c].color = uint8_t(c);
        board.slotTable[9 + c].value = uint8_t(c % 2 == 0);
        pins(9 + c, {16 + c});
        board.slotTable[17 + c].kind = skLedIO;
        board.slotTable[17 + c].color = uint8_t(c);
        board.slotTable[17 + c].value = uint8_t(c % 2);
        pins(17 + c, {24 + c});
    }
    board.slotTable[14].kind = skLedKey;
    board.slotTable[14].color = 3;
    board.slotTable[25].kind = skKeyRise;
    pins(25, {40});
    board.slotTable[26].kind = skKeyFall;
    pins(26, {41});
    board.slotTable[27].kind = skKeyLevel;
    pins(27, {42});
    board.slotTable[28].kind = skKeyCount;
    pins(28, {43, 44, 45, 46});
    WriteShortString(board.slotTable[28].sigName, SigNameBytes, QStringLiteral("计数器"));
    // The values of slots 27 and 28 are changed only after the full refresh, and each slot is then
    // redrawn alone, so the picture shows what the per-slot redraw paints.
    diagram.refreshDiagram();
    board.slotTable[27].value = 0; // a high/low key drawn low by the live redraw
    diagram.drawSlot(27);
    board.slotTable[28].value = 0x85;
    diagram.drawSlot(28);
    diagram.show();
    // Lets the shown widget lay itself out and paint before it is grabbed.
    app.processEvents();
    // A failed save clears ok, so one bad file makes the program return 1.
    bool ok = diagram.grab().save(out.filePath(QStringLiteral("board.png")));

    DigitSettingsDialog seg;
    seg.setSlot(board.slotTable[2]);
    seg.show();
    app.processEvents();
    ok &= seg.grab().save(out.filePath(QStringLiteral("segset_bin.png")));
    // The same dialog object is loaded again with the hex slot, so one instance serves both
    // pictures.
    seg.hide();
    seg.setSlot(board.slotTable[1]);
    seg.show();
    app.processEvents();
    ok &= seg.grab().save(out.filePath(QStringLiteral("segset_hex.png")));
    LedSettingsDialog led;
    led.setSlot(board.slotTable[10]);
    led.show();
    app.processEvents();
    ok &= led.grab().save(out.filePath(QStringLiteral("ledset.png")));
    KeySettingsDialog key;
    key.setSlot(board.slotTable[28]);
    key.show();
    app.processEvents();
    ok &= key.grab().save(out.filePath(QStringLiteral("keyset.png")));
    return ok ? 0 : 1;
}
