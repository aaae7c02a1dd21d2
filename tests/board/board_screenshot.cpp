// Draws the board diagram with a few parts wired, and the settings dialogs, into PNG files, so
// the pictures can be looked at without a display: board_screenshot OUTDIR
#include "ui/board/key_settings_dialog.h"
#include "model/resources/selection.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/digit_settings_dialog.h"
#include "ui/board/board_diagram.h"
#include "link/box_link.h"
#include "drawing/board_pictures.h"
#include "model/board/slots.h"
#include "drawing/fonts.h"
#include "files/gbk.h"
#include "model/resources/devices.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Qt needs a platform plugin to draw without a display. The offscreen one is chosen only when
    // the caller has not picked one.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    BoxLink link;
    Selection selection;
    BoardDiagram form(link, selection);
    // Starts from a reset slot table, so only the parts wired below appear.
    ResetSlots(Slots, KeyPinOwner, selection.deviceMask, ResetHooks{});
    // Writes the listed IO numbers into Pin(1), Pin(2) and onward, each stored one higher; for
    // example, IO3 becomes byte 4.
    auto pins = [](int slot, std::initializer_list<int> ios) {
        int j = 1;
        for (int io : ios)
            Slots[slot].Pin(j++) = uint8_t(io + 1);
    };
    Slots[1].Kind = skSegHex; // S0 decodes IO3..IO0, shows 9
    pins(1, {3, 2, 1, 0});
    Slots[1].Value = 9;
    Slots[2].Kind = skSegBin; // S1 as eight segments showing "b."
    pins(2, {8, 9, 10, 11, 12, 13, 14, 15});
    Slots[2].Value = uint8_t(HexSegments(11) | 0x80);
    Slots[3].Kind = skSegHex;
    pins(3, {23, 22, 21, 20});
    Slots[3].Value = 0xE;
    for (int c = 0; c < 4; ++c) { // L0..L3 in four colours, lit and dark
        Slots[9 + c].Kind = skLedIO;
        Slots[9 + c].Color = uint8_t(c);
        // Slots 9 to 12 are lit for even colours and slots 17 to 20 for odd ones, so every colour
        // is drawn both lit and dark.
        Slots[9 + c].Value = uint8_t(c % 2 == 0);
        pins(9 + c, {16 + c});
        Slots[17 + c].Kind = skLedIO;
        Slots[17 + c].Color = uint8_t(c);
        Slots[17 + c].Value = uint8_t(c % 2);
        pins(17 + c, {24 + c});
    }
    Slots[14].Kind = skLedKey;
    Slots[14].Color = 3;
    Slots[25].Kind = skKeyRise;
    pins(25, {40});
    Slots[26].Kind = skKeyFall;
    pins(26, {41});
    Slots[27].Kind = skKeyLevel;
    pins(27, {42});
    Slots[28].Kind = skKeyCount;
    pins(28, {43, 44, 45, 46});
    WriteShortString(Slots[28].SigName, SigNameBytes, QStringLiteral("计数器"));
    // The whole board is drawn first. Slots 27 and 28 are then changed and redrawn on their own
    // with DrawSlot, so the picture also covers the single-slot redraw.
    form.RefreshDiagram();
    Slots[27].Value = 0; // a high/low key drawn low by the live redraw
    form.DrawSlot(27);
    Slots[28].Value = 0x85;
    form.DrawSlot(28);
    form.show();
    app.processEvents();
    // ok collects every save, and the program exits with 1 if any PNG could not be written.
    bool ok = form.grab().save(out.filePath(QStringLiteral("board.png")));

    DigitSettingsDialog seg;
    seg.Slot = Slots[2];
    seg.show();
    app.processEvents();
    ok &= seg.grab().save(out.filePath(QStringLiteral("segset_bin.png")));
    seg.hide();
    // The same digit dialog is hidden, given the hex slot and shown again, so both layouts come
    // from one instance.
    seg.Slot = Slots[1];
    seg.show();
    app.processEvents();
    ok &= seg.grab().save(out.filePath(QStringLiteral("segset_hex.png")));
    LedSettingsDialog led;
    led.Slot = Slots[10];
    led.show();
    app.processEvents();
    ok &= led.grab().save(out.filePath(QStringLiteral("ledset.png")));
    KeySettingsDialog key;
    key.Slot = Slots[28];
    key.show();
    app.processEvents();
    ok &= key.grab().save(out.filePath(QStringLiteral("keyset.png")));
    return ok ? 0 : 1;
}
