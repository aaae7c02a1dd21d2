/*
 * Recomputes each slot's live value from a status block. Digits and IO LEDs come from pin levels.
 * Key-linked LEDs and keys come from the key bytes at offsets 12 to 20, and each key's low nibble
 * is also copied into keyDrive.
 */
#include "model/board/live_state.h"

#include "model/board/box_state.h"

void DecodeState(SlotTable& slots, const uint8_t* state, uint8_t (&keyDrive)[8])
{
    // Pin 1 of a hexadecimal digit is its bit 3, so pins 1 to 4 all high give 8+4+2+1 = 15.
    static const uint8_t hexWeights[4] = {8, 4, 2, 1};

    for (int n = FirstDigitSlot; n <= LastDigitSlot; ++n) {
        PeriphSlot& s = slots[n];
        uint8_t kind = EffectiveKind(n, s.kind);
        s.value = 0;
        if (kind == skSegHex) {
            for (int j = 1; j <= 4; ++j)
                if (PinLevel(state, s.pin(j)))
                    s.value += hexWeights[j - 1];
        } else if (kind == skSegBin) {
            for (int j = 1; j <= 8; ++j)
                if (PinLevel(state, s.pin(j)))
                    s.value |= uint8_t(1u << (j - 1));
        }
    }

    for (int n = FirstLedSlot; n <= LastLedSlot; ++n) {
        PeriphSlot& s = slots[n];
        uint8_t kind = EffectiveKind(n, s.kind);
        s.value = 0;
        if (kind == skLedIO) {
            s.value = PinLevel(state, s.pin(1)) ? 1 : 0;
        } else if (kind == skLedKey) {
            // LEDs 9 to 16 and LEDs 17 to 24 both map onto keys 25 to 32, so each key drives two
            // LEDs. k is that key's index 0 to 7 into the per-key bytes.
            int keySlot = n <= 16 ? n + 16 : n + 8;
            int k = keySlot - FirstKeySlot;
            PeriphSlot& key = slots[keySlot];
            uint8_t keyKind = EffectiveKind(keySlot, key.kind);
            if (keyKind >= skKeyRise && keyKind <= skKeyLevel) {
                s.value = PinLevel(state, key.pin(1)) ? 1 : 0;
            } else if (keyKind == skKeyCount) {
                key.value = state[13 + k] & 0x0F;
                s.value = key.value != 0 ? 1 : 0;
            }
        }
    }

    for (int k = 0; k < 8; ++k) {
        PeriphSlot& key = slots[FirstKeySlot + k];
        uint8_t kind = EffectiveKind(FirstKeySlot + k, key.kind);
        key.value = state[13 + k] & 0x0F;
        keyDrive[k] = key.value;
        // Bit k of byte 12 is the key's level. One-line keys show it as 0 or 1, while a counter
        // keeps its count and marks the level in bit 7.
        bool level = (state[12] >> k) & 1;
        if (kind >= skKeyRise && kind <= skKeyLevel)
            key.value = level ? 1 : 0;
        else if (kind == skKeyCount && level)
            key.value |= 0x80;
    }
}
