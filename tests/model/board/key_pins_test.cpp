/*
 * Tests the key-slot pin check, the press and release drive of keys, and the diagram's pin text.
 * Each conflict case gets a fresh owner map seeded with its owners and passes in the slot's old
 * record and a copy of the new one. The test then compares the returned label, its visibility and
 * its messages, the copy's four pin bytes and the owner entries the case lists. The press result
 * is fed straight into the release call, so each drive case checks the pair in order. The diagram
 * cases build pin item text, digit and LED-row labels and the chip pin hint from `PinNames` for
 * boards 0 and 7.
 */
#include "model/board/box_state.h"
#include "model/board/diagram_text.h"
#include "model/board/key_pins.h"
#include "model/resources/board_tables.h"
#include "model/resources/devices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pins are filled from `pins[0]` upward, so `{io(40)}` sets only Pins[1]. Pins not listed keep the
// zero from `PeriphSlot s{}`, which the checks read as not connected.
PeriphSlot keyRecord(uint8_t kind, std::initializer_list<uint8_t> pins)
{
    PeriphSlot s{};
    s.kind = kind;
    int j = 0;
    for (uint8_t p : pins)
        s.pins[j++] = p;
    return s;
}

// A pin byte holds IO n as n + 1, which leaves 0 for not connected: `io(40)` is 41, and `PinIO` in
// the slot tests maps 1..64 back to IO0..IO63.
constexpr uint8_t io(int n) { return uint8_t(n + 1); }

TEST(KeyPins, ConflictCases)
{
    // The owner code is the slot number for keys (25 is KEY0, 26 is KEY1, up to 32 for KEY7) or a
    // device code such as `ownPDAC` or `ownVGA`. A code of 0 means the line is free.
    struct Owner {
        int io;
        uint8_t code;
    };
    struct Case {
        const char* what;
        int slot;
        PeriphSlot oldRec, newRec;
        std::vector<Owner> ownersBefore;
        std::vector<uint8_t> pinsAfter;      // new record's Pins[1..4] after the check
        std::string label;
        bool visible;
        std::vector<std::string> messages;
        std::vector<Owner> ownersAfter;      // entries checked afterwards
    };
    // A worked case is the duplicate counter bits. With pins {42, 0, 42, 0}, Bit3 (Pins[1]) and
    // Bit1 (Pins[3]) both name IO42. The check gives one message, clears Pins[1] and keeps
    // Pins[3], so the label reads "IO ==,==,42,==" and IO42 ends up owned by slot 25.
    const Case cases[] = {
        {"second key on a line another key holds", 26, keyRecord(skKeyNone, {}),
         keyRecord(skKeyRise, {io(40)}), {{40, 25}}, {0, 0, 0, 0}, "IO ==", true,
         {"IO40被KEY0占用"}, {{40, 25}}},
        {"line held by a device names the device", 27, keyRecord(skKeyNone, {}),
         keyRecord(skKeyLevel, {io(44)}), {{44, ownPDAC}}, {0, 0, 0, 0}, "IO ==", true,
         {"IO44被PDAC占用"}, {{44, ownPDAC}}},
        {"duplicate counter bits give one message, the later bit keeps the line", 25,
         keyRecord(skKeyNone, {}), keyRecord(skKeyCount, {io(42), 0, io(42), 0}), {},
         {0, 0, io(42), 0}, "IO ==,==,42,==", true, {"Bit3 and Bit1 used same IO42"}, {{42, 25}}},
        {"re-confirming without change reports nothing", 25, keyRecord(skKeyCount, {io(40), io(41), io(42), io(43)}),
         keyRecord(skKeyCount, {io(40), io(41), io(42), io(43)}),
         {{40, 25}, {41, 25}, {42, 25}, {43, 25}}, {io(40), io(41), io(42), io(43)},
         "IO 40,41,42,43", true, {}, {{40, 25}, {41, 25}, {42, 25}, {43, 25}}},
        {"moving a line to another pin takes the new one and frees the old", 28,
         keyRecord(skKeyFall, {io(45)}), keyRecord(skKeyFall, {io(46)}), {{45, 28}},
         {io(46), 0, 0, 0}, "IO 46", true, {}, {{45, 0}, {46, 28}}},
        {"unconnecting frees all four old lines", 25, keyRecord(skKeyCount, {io(40), io(41), 0, io(43)}),
         keyRecord(skKeyNone, {io(40), io(41), 0, io(43)}), {{40, 25}, {41, 25}, {43, 25}},
         {io(40), io(41), 0, io(43)}, "IO ==", false, {}, {{40, 0}, {41, 0}, {43, 0}}},
        {"counter to single line frees the dropped bits 2..0", 25, keyRecord(skKeyCount, {io(40), io(41), io(42), io(43)}),
         keyRecord(skKeyRise, {io(47), io(41), io(42), io(43)}),
         {{40, 25}, {41, 25}, {42, 25}, {43, 25}}, {io(47), io(41), io(42), io(43)}, "IO 47", true, {},
         {{40, 0}, {41, 0}, {42, 0}, {43, 0}, {47, 25}}},
        {"a dropped bit's line that the one line now uses stays owned", 25,
         keyRecord(skKeyCount, {io(40), io(41), io(42), io(43)}), keyRecord(skKeyLevel, {io(42), 0, 0, 0}),
         {{40, 25}, {41, 25}, {42, 25}, {43, 25}}, {io(42), 0, 0, 0}, "IO 42", true, {},
         {{40, 0}, {41, 0}, {42, 25}, {43, 0}}},
        {"dropping bits never frees a line another owner holds", 26,
         keyRecord(skKeyCount, {io(44), io(45), io(46), io(47)}), keyRecord(skKeyFall, {io(44), io(45), io(46), io(47)}),
         {{44, 26}, {45, ownVGA}, {46, 25}, {47, 26}}, {io(44), io(45), io(46), io(47)}, "IO 44", true, {},
         {{44, 26}, {45, ownVGA}, {46, 25}, {47, 0}}},
        {"a line moved from bit 1 to bit 3 stays owned", 25, keyRecord(skKeyCount, {0, 0, io(42), 0}),
         keyRecord(skKeyCount, {io(42), 0, 0, 0}), {{42, 25}}, {io(42), 0, 0, 0}, "IO 42,==,==,==", true, {},
         {{42, 25}}},
        {"a key moved onto a line another key holds is refused and frees its old line", 26,
         keyRecord(skKeyRise, {io(45)}), keyRecord(skKeyRise, {io(40)}), {{40, 25}, {45, 26}},
         {0, 0, 0, 0}, "IO ==", true, {"IO40被KEY0占用"}, {{40, 25}, {45, 0}}},
        {"a counter bit moved onto a taken line frees its old line, the other bits keep theirs", 32,
         keyRecord(skKeyCount, {io(50), io(51), io(52), io(53)}), keyRecord(skKeyCount, {io(40), io(51), io(52), io(53)}),
         {{40, 25}, {50, 32}, {51, 32}, {52, 32}, {53, 32}}, {0, io(51), io(52), io(53)}, "IO ==,51,52,53", true,
         {"IO40被KEY0占用"}, {{40, 25}, {50, 0}, {51, 32}, {52, 32}, {53, 32}}},
        {"releasing never frees a line another key holds", 26, keyRecord(skKeyRise, {io(40)}),
         keyRecord(skKeyNone, {io(40)}), {{40, 25}}, {io(40), 0, 0, 0}, "IO ==", false, {}, {{40, 25}}},
        {"a taken line and a duplicate each give a message", 32,
         keyRecord(skKeyNone, {}), keyRecord(skKeyCount, {io(50), io(51), io(51), io(51)}), {{50, 26}},
         {0, 0, 0, io(51)}, "IO ==,==,==,51", true,
         {"IO50被KEY1占用", "Bit2 and Bit1 used same IO51", "Bit1 and Bit0 used same IO51"},
         {{50, 26}, {51, 32}}},
        {"damaged pin bytes read as not connected and are kept", 29, keyRecord(skKeyNone, {}),
         keyRecord(skKeyLevel, {200}), {}, {200, 0, 0, 0}, "IO ==", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own map, so the lines one case takes or frees never reach the next
        // case.
        PinOwnerMap owner{};
        for (const Owner& o : c.ownersBefore)
            owner[o.io] = o.code;
        // The check may clear pins in the new record, so it works on a copy, and that copy is what
        // `pinsAfter` is compared against.
        PeriphSlot rec = c.newRec;
        KeyPinResult r = CheckKeyPins(c.slot, c.oldRec, rec, owner);
        EXPECT_EQ(r.label, c.label);
        EXPECT_EQ(r.labelVisible, c.visible);
        EXPECT_EQ(r.messages, c.messages);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(rec.pins[j], c.pinsAfter[size_t(j)]) << "Pins[" << j + 1 << "]";
        // Only the entries a case lists are compared; the other 64 entries of the map are not
        // checked.
        for (const Owner& o : c.ownersAfter)
            EXPECT_EQ(owner[o.io], o.code) << "IO" << o.io;
    }
}

// The cases trace these values: a counter key pressed from 5 with value 0x85 gives 6, because only
// the low nibble counts and bit 7 is a level. A counter pressed from 15 wraps to 0. A level key
// drives the opposite of its pin and keeps that level on release. Rise and fall keys give 1 on
// press and 0 on release. An unconnected key keeps its previous 7.
TEST(KeyPins, PressAndReleaseDrive)
{
    struct Case {
        uint8_t kind;
        uint8_t value;
        bool pinHigh;
        uint8_t before, pressed, released;
    };
    const Case cases[] = {
        {skKeyRise, 0, false, 0, 1, 0},
        {skKeyFall, 1, true, 0, 1, 0},
        {skKeyLevel, 0, true, 1, 0, 0},  // high pin: the press drives it low
        {skKeyLevel, 1, false, 0, 1, 1}, // low pin: the press drives it high
        {skKeyCount, 0x85, true, 5, 6, 6}, // level bit 7 does not count
        {skKeyCount, 15, false, 15, 0, 0},
        {skKeyNone, 3, false, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        PeriphSlot key = keyRecord(c.kind, {io(44)});
        key.value = c.value;
        uint8_t state[BoxStateSize]{};
        // IO44 is bit 44 % 8 = 4 of byte 44 / 8 = 5, so a high pin is `state[5] = 0x10`.
        if (c.pinHigh)
            state[44 / 8] = uint8_t(1u << (44 % 8));
        uint8_t pressed = KeyPressDrive(key, c.kind, state, c.before);
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(KeyReleaseDrive(c.kind, pressed), c.released);
    }
}

TEST(DiagramText, LabelsAndItems)
{
    PeriphSlot s{};
    // Pin byte n in 1..64 shows as the two-digit IO number n - 1. Bytes 0 and 65 are not connected
    // and show "==".
    EXPECT_EQ(PinItem(0), "==");
    EXPECT_EQ(PinItem(6), "05");
    EXPECT_EQ(PinItem(64), "63");
    EXPECT_EQ(PinItem(65), "==");

    // The comma operator chains four assignments, so Pins[1..4] hold IO0..IO3.
    s.pins[0] = io(0), s.pins[1] = io(1), s.pins[2] = io(2), s.pins[3] = io(3);
    EXPECT_EQ(DigitLabel(s, skSegHex), "IO 00,01,02,03");
    PeriphSlot seg{};
    seg.pins[0] = io(10);
    // A hex digit lists Pins[1] first, but a binary digit lists eight fields with Pins[1] last.
    // The single IO10 on Pins[1] therefore ends the label.
    EXPECT_EQ(DigitLabel(seg, skSegBin), "IO ==,==,==,==,==,==,==,10");
    EXPECT_EQ(DigitLabel(seg, skSegNone), "");

    // Field 0 is the rightmost item in the row and field 7 the leftmost; writing "==" puts a field
    // back to not connected.
    std::string row = LedRowEmpty;
    SetLedRowField(row, 0, "07");
    EXPECT_EQ(row, "IO ==,==,==,==,==,==,==,07");
    SetLedRowField(row, 7, "63");
    EXPECT_EQ(row, "IO 63,==,==,==,==,==,==,07");
    SetLedRowField(row, 0, "==");
    EXPECT_EQ(row, "IO 63,==,==,==,==,==,==,==");
}

// `PinHint` replaces each two-digit item with that board's chip pin name and keeps "==" as it is.
// Captions shorter than "IO " give an empty hint.
TEST(DiagramText, PinHints)
{
    for (int board : {0, 7}) {
        SCOPED_TRACE(board);
        std::string expect = std::string("芯片管脚号: ") + PinNames[board][0] + "," + PinNames[board][1] +
                             "," + PinNames[board][2] + "," + PinNames[board][63];
        EXPECT_EQ(PinHint("IO 00,01,02,63", board), expect);
        EXPECT_EQ(PinHint("IO ==,==", board), "芯片管脚号: ==,==");
        EXPECT_EQ(PinHint("IO ==,05", board), std::string("芯片管脚号: ==,") + PinNames[board][5]);
    }
    EXPECT_EQ(PinHint("", 0), "");
    EXPECT_EQ(PinHint("I", 0), "");
    // A caption without pin items (a label not yet filled) reads as not connected.
    EXPECT_EQ(PinHint("IO ", 0), "芯片管脚号: ==");
}

} // namespace
