/*
 * Sorts slots 1 to 32 into digit, LED and key groups by number and maps stored kind codes onto
 * each group's range. It also builds default records and signal names. InitSlots and ResetSlots
 * both go through clearSlots; ResetSlots also clears pin ownership and the device mask, and calls
 * the caller's hooks around these steps.
 */
#include "model/board/slots.h"

#include "model/resources/devices.h"

#include <cstdio>
#include <cstring>


SlotGroup GroupOf(int slot)
{
    if (slot <= LastDigitSlot)
        return SlotGroup::Digit;
    if (slot <= LastLedSlot)
        return SlotGroup::Led;
    // Any slot above 24 counts as a key, including numbers beyond 32.
    return SlotGroup::Key;
}

uint8_t GroupNoneKind(int slot)
{
    switch (GroupOf(slot)) {
    case SlotGroup::Digit: return skSegNone;
    case SlotGroup::Led: return skLedNone;
    case SlotGroup::Key: return skKeyNone;
    }
    return skSegNone;
}

uint8_t GroupMaxKind(int slot)
{
    switch (GroupOf(slot)) {
    case SlotGroup::Digit: return skSegBin;
    case SlotGroup::Led: return skLedKey;
    case SlotGroup::Key: return skKeyCount;
    }
    return skSegBin;
}

uint8_t EffectiveKind(int slot, uint8_t kind)
{
    // For example, an LED slot holding kind 1 is below skLedNone (3), so it reads as skLedNone.
    if (kind < GroupNoneKind(slot) || kind > GroupMaxKind(slot))
        return GroupNoneKind(slot);
    return kind;
}

const char* KindName(uint8_t kind)
{
    static const char* const names[] = {"skSegNone", "skSegHex", "skSegBin", "skLedNone",
                                        "skLedIO",   "skLedKey", "skKeyNone", "skKeyRise",
                                        "skKeyFall", "skKeyLevel", "skKeyCount"};
    return kind <= skKeyCount ? names[kind] : "?";
}

void DefaultSigName(int slot, uint8_t (&sigName)[11])
{
    char text[16];
    switch (GroupOf(slot)) {
    case SlotGroup::Digit: std::snprintf(text, sizeof text, "S%d", slot - 1); break;
    case SlotGroup::Led: std::snprintf(text, sizeof text, "L%d", slot - 9); break;
    case SlotGroup::Key: std::snprintf(text, sizeof text, "K%d", slot - 25); break;
    }
    // The first byte holds the length and the rest is zero-filled, so slot 12 gives length 3
    // followed by "L3".
    std::memset(sigName, 0, sizeof sigName);
    size_t len = std::strlen(text);
    sigName[0] = uint8_t(len);
    std::memcpy(sigName + 1, text, len);
}

static void clearSlots(SlotTable& slots, bool atCreation)
{
    for (int n = 1; n <= SlotCount; ++n) {
        PeriphSlot& s = slots[n];
        std::memset(&s, 0, sizeof s);
        s.kind = GroupNoneKind(n);
        if (atCreation && GroupOf(n) == SlotGroup::Digit)
            s.kind = skSegHex;
        DefaultSigName(n, s.sigName);
    }
}

void InitSlots(SlotTable& slots) { clearSlots(slots, true); }

void ResetSlots(SlotTable& slots, PinOwnerMap& owner, int32_t& deviceMask, const ResetHooks& hooks)
{
    // Each hook is optional and an empty one is skipped. The clock items are set before the slots
    // are cleared, and the devices view and the diagram refresh only after the owner map and the
    // mask are zeroed.
    if (hooks.setClockItems)
        hooks.setClockItems(2);
    clearSlots(slots, false);
    std::memset(owner, 0, sizeof owner);
    deviceMask = 0;
    if (hooks.showDevices)
        hooks.showDevices();
    if (hooks.refreshDiagram)
        hooks.refreshDiagram();
}
