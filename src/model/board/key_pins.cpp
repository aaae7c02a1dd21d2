#include "model/board/key_pins.h"

#include "model/board/box_state.h"
#include "model/board/diagram_text.h"
#include "model/resources/devices.h"

namespace {

std::string takenText(int io, uint8_t ownerCode)
{
    return "IO" + std::to_string(io) + "被" + OwnerNames(ownerCode) + "占用";
}

std::string duplicateText(int j, int c, int io)
{
    return "Bit" + std::to_string(4 - j) + " and Bit" + std::to_string(4 - c) + " used same IO" +
           std::to_string(io);
}

} // namespace

KeyPinResult CheckKeyPins(int slot, const PeriphSlot& oldRec, PeriphSlot& newRec,
                          PinOwnerMap& owner)
{
    KeyPinResult r;
    const uint8_t self = uint8_t(slot);
    auto release = [&](uint8_t pinByte) {
        int io = PinIO(pinByte);
        if (io >= 0 && owner[io] == self)
            owner[io] = 0;
    };
    // Lines of the new record that were accepted; re-marked at the end, because releasing an old
    // position may have freed a line that another position of the same key now uses.
    std::vector<int> accepted;

    const uint8_t kind = EffectiveKind(slot, newRec.kind);
    int positions = 0;
    switch (kind) {
    case skKeyRise:
    case skKeyFall:
    case skKeyLevel: positions = 1; break;
    case skKeyCount: positions = 4; break;
    default: break;
    }

    if (positions == 0) {
        for (int j = 1; j <= 4; ++j)
            release(oldRec.pin(j));
        r.label = "IO ==";
        r.labelVisible = false;
        return r;
    }

    r.label = "IO ";
    r.labelVisible = true;
    for (int j = 1; j <= positions; ++j) {
        uint8_t& p = newRec.pins[j - 1];
        int io = PinIO(p);
        if (io < 0) {
            // Not connected, or a damaged byte that reads as not connected (kept as stored).
            release(oldRec.pin(j));
            r.label += "==,";
            continue;
        }
        if (owner[io] != 0 && owner[io] != self) {
            r.messages.push_back(takenText(io, owner[io]));
            p = 0;
            release(oldRec.pin(j));
            r.label += "==,";
            continue;
        }
        for (int c = j + 1; c <= positions && p != 0; ++c) {
            if (newRec.pin(c) == p) {
                r.messages.push_back(duplicateText(j, c, io));
                p = 0;
            }
        }
        release(oldRec.pin(j));
        if (p != 0) {
            owner[io] = self;
            accepted.push_back(io);
            r.label += PinItem(p) + ",";
        } else {
            r.label += "==,";
        }
    }
    r.label.pop_back();
    // Positions the new kind no longer uses (a counter turned into a one-line key): their lines
    // would otherwise stay owned by a key that does not drive them, and refuse every other owner.
    for (int j = positions + 1; j <= 4; ++j)
        release(oldRec.pin(j));
    for (int io : accepted)
        owner[io] = self;
    return r;
}

uint8_t KeyPressDrive(const PeriphSlot& key, uint8_t kind, const uint8_t* state, uint8_t current)
{
    switch (kind) {
    case skKeyRise:
    case skKeyFall: return 1;
    case skKeyLevel: return PinLevel(state, key.pin(1)) ? 0 : 1;
    case skKeyCount: return uint8_t((key.value + 1) & 15);
    default: return current;
    }
}

uint8_t KeyReleaseDrive(uint8_t kind, uint8_t current)
{
    return (kind == skKeyRise || kind == skKeyFall) ? 0 : current;
}
