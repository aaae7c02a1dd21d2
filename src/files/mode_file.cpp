/*
 * Builds and reads mode file images. BuildModeImage lays out the header, device mask, two clock
 * items and the slot table at fixed offsets. ReadModeImage takes back whichever of those fields
 * the data is long enough to hold. The header check is separate, so ReadModeFile reads fields even
 * from a file without a valid header and reports the check to the caller.
 */
#include "files/mode_file.h"

#include "base/le_bytes.h"
#include "files/read_file.h"
#include "files/save_file.h"

#include <cstring>

namespace {

bool holds(size_t size, int offset, int length) { return size >= size_t(offset + length); }

} // namespace

ModeImage BuildModeImage(int32_t deviceMask, int32_t clock0, int32_t clock1, const SlotTable& table)
{
    ModeImage img{};
    std::memcpy(img.data(), ModeFileMagic, ModeMagicLength);
    img[22] = 0x1A;
    PutInt32LE(&img[ModeOffLength], ModeFileSize);
    PutInt32LE(&img[ModeOffDeviceMask], deviceMask);
    PutInt32LE(&img[ModeOffClock0], clock0);
    PutInt32LE(&img[ModeOffClock1], clock1);
    // Slot n of the table, numbered from 1, goes to ModeOffSlots plus n-1 slot sizes.
    for (int n = 1; n <= SlotCount; ++n)
        std::memcpy(&img[ModeOffSlots + sizeof(PeriphSlot) * (n - 1)], &table[n], sizeof(PeriphSlot));
    return img;
}

bool HasModeHeader(const uint8_t* data, size_t size)
{
    return size >= size_t(ModeOffLength + 4) && std::memcmp(data, ModeFileMagic, ModeMagicLength) == 0 &&
           data[ModeMagicLength] == 0x1A && GetInt32LE(data + ModeOffLength) == ModeFileSize;
}

// Any stored value outside 0..ClockItemCount-1 becomes -1, including a negative one.
int ClockItemOrNone(int32_t stored) { return (stored >= 0 && stored < ClockItemCount) ? stored : -1; }

void ReadModeImage(const uint8_t* data, size_t size, ModeFields& into)
{
    if (holds(size, ModeOffDeviceMask, 4))
        into.DeviceMask = GetInt32LE(data + ModeOffDeviceMask);
    if (holds(size, ModeOffClock0, 4))
        into.Clock0 = ClockItemOrNone(GetInt32LE(data + ModeOffClock0));
    if (holds(size, ModeOffClock1, 4))
        into.Clock1 = ClockItemOrNone(GetInt32LE(data + ModeOffClock1));
    for (int n = 1; n <= SlotCount; ++n) {
        int off = ModeOffSlots + int(sizeof(PeriphSlot)) * (n - 1);
        // A slot cut off by the end of the data stops the copy; that slot and every later one keep
        // what into held.
        if (!holds(size, off, sizeof(PeriphSlot)))
            break;
        std::memcpy(&into.Slots[n], data + off, sizeof(PeriphSlot));
    }
}

bool ReadModeFile(const QString& path, ModeFields& into, size_t* bytesRead, bool* hasHeader)
{
    std::optional<QByteArray> bytes = ReadRegularFile(path, ModeFileReadLimit);
    if (!bytes)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->constData());
    ReadModeImage(data, size_t(bytes->size()), into);
    if (bytesRead)
        *bytesRead = size_t(bytes->size());
    if (hasHeader)
        *hasHeader = HasModeHeader(data, size_t(bytes->size()));
    return true;
}

bool WriteModeFile(const QString& path, const ModeImage& image, QString* reason)
{
    return SaveWholeFile(path, image.data(), image.size(), reason);
}
