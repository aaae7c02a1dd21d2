/*
 * Fills the wiring image from the slot table in fixed sections: header bytes, a bit set of key
 * pins, one kind byte and four IO bytes per key, one byte per LED, and one kind byte and eight IO
 * bytes per digit. IO sections start filled with 0xFF, so a pin left unwritten stays 0xFF.
 */
#include "model/board/config_image.h"

#include <cstring>

namespace {
// IO number of a pin byte as the box takes it; not connected (and damaged bytes) give 0xFF.
uint8_t ioByte(uint8_t pinByte)
{
    int io = PinIO(pinByte);
    return io < 0 ? 0xFF : uint8_t(io);
}
} // namespace

void BuildConfigImage(const SlotTable& slots, int32_t deviceMask, int clock0, int clock1,
                      uint8_t (&image)[ConfigImageSize])
{
    std::memset(image, 0, sizeof image);
    image[0] = 0x55;
    image[1] = uint8_t(deviceMask & 0x0F);
    image[2] = uint8_t(clock0);
    image[3] = uint8_t(clock1);

    for (int k = 0; k < 8; ++k) {
        const PeriphSlot& key = slots[FirstKeySlot + k];
        uint8_t kind = EffectiveKind(FirstKeySlot + k, key.kind);
        // Edge and level keys use one pin, a counting key four, and any other kind none.
        int used = (kind >= skKeyRise && kind <= skKeyLevel) ? 1 : kind == skKeyCount ? 4 : 0;
        for (int j = 1; j <= used; ++j) {
            // Pin bytes 41..56 set a bit in bytes 4..5: pin 50 sets bit 1 of byte 5.
            int v = int(key.pin(j)) - 41;
            if (key.pin(j) != 0 && v >= 0 && v <= 15)
                image[4 + v / 8] |= uint8_t(1u << (v % 8));
        }
        image[6 + k] = uint8_t(kind - skKeyNone);
        uint8_t* bytes = image + 14 + 4 * k;
        std::memset(bytes, 0xFF, 4);
        if (used == 1)
            bytes[0] = ioByte(key.pin(1));
        else if (used == 4)
            for (int j = 1; j <= 4; ++j)
                bytes[4 - j] = ioByte(key.pin(j));
    }

    for (int e = 0; e < 16; ++e) {
        const PeriphSlot& led = slots[FirstLedSlot + e];
        uint8_t kind = EffectiveKind(FirstLedSlot + e, led.kind);
        // A key-driven LED gets 0xFE, and an LED of any other kind gets 0xFF.
        image[46 + e] = kind == skLedIO ? ioByte(led.pin(1)) : kind == skLedKey ? 0xFE : 0xFF;
    }

    for (int n = 1; n <= 8; ++n) {
        const PeriphSlot& digit = slots[n];
        uint8_t kind = EffectiveKind(n, digit.kind);
        image[62 + n - 1] = kind;
        uint8_t* bytes = image + 70 + 8 * (n - 1);
        std::memset(bytes, 0xFF, 8);
        if (kind == skSegHex)
            for (int j = 1; j <= 4; ++j)
                bytes[4 - j] = ioByte(digit.pin(j));
        else if (kind == skSegBin)
            for (int j = 1; j <= 8; ++j)
                bytes[j - 1] = ioByte(digit.pin(j));
    }
}
