/*
 * Builds, writes and reads mode files, each a fixed-size image: magic, stored length, device mask,
 * two clock items and the slot table, every int32 little-endian. Reading is lenient: ReadModeImage
 * takes only the fields the data holds whole and leaves the rest of `into` as it was. Writing goes
 * through QSaveFile, so the old file is replaced only by a complete image.
 */
#include "panel/mode_file.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace {

// Little-endian whatever the host: 0x01020304 is stored as 04 03 02 01.
void putInt32(uint8_t* p, int32_t v)
{
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(u >> (8 * i));
}

int32_t getInt32(const uint8_t* p)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(p[i]) << (8 * i);
    return int32_t(u);
}

// True when offset+length bytes fit; e.g. size 10, offset 8, length 4 gives false.
bool holds(size_t size, int offset, int length) { return size >= size_t(offset + length); }

} // namespace

ModeImage BuildModeImage(int32_t deviceMask, int32_t clock0, int32_t clock1, const SlotTable& table)
{
    ModeImage img{};
    std::memcpy(img.data(), ModeFileMagic, ModeMagicLength);
    img[22] = 0x1A;
    putInt32(&img[ModeOffLength], ModeFileSize);
    putInt32(&img[ModeOffDeviceMask], deviceMask);
    putInt32(&img[ModeOffClock0], clock0);
    putInt32(&img[ModeOffClock1], clock1);
    // The table is indexed from 1: slot n lands at ModeOffSlots + (n-1)*sizeof(TPeriphSlot), and
    // table index 0 is not stored.
    for (int n = 1; n <= SlotCount; ++n)
        std::memcpy(&img[ModeOffSlots + sizeof(TPeriphSlot) * (n - 1)], &table[n], sizeof(TPeriphSlot));
    return img;
}

// A stored clock outside 0..ClockItemCount-1 reads as -1, no selection.
int ClockItemOrNone(int32_t stored) { return (stored >= 0 && stored < ClockItemCount) ? stored : -1; }

void ReadModeImage(const uint8_t* data, size_t size, ModeFields& into)
{
    if (holds(size, ModeOffDeviceMask, 4))
        into.DeviceMask = getInt32(data + ModeOffDeviceMask);
    if (holds(size, ModeOffClock0, 4))
        into.Clock0 = ClockItemOrNone(getInt32(data + ModeOffClock0));
    if (holds(size, ModeOffClock1, 4))
        into.Clock1 = ClockItemOrNone(getInt32(data + ModeOffClock1));
    for (int n = 1; n <= SlotCount; ++n) {
        int off = ModeOffSlots + int(sizeof(TPeriphSlot)) * (n - 1);
        // Stops at the first slot the data cannot hold whole, so that slot and later ones keep
        // their earlier values.
        if (!holds(size, off, sizeof(TPeriphSlot)))
            break;
        std::memcpy(&into.Slots[n], data + off, sizeof(TPeriphSlot));
    }
}

bool ReadModeFile(const QString& path, ModeFields& into)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // At most ModeFileReadLimit bytes are read and the rest is ignored; only a failed open returns
    // false, a short file still returns true.
    QByteArray bytes = f.read(ModeFileReadLimit);
    ReadModeImage(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), into);
    return true;
}

bool WriteModeFile(const QString& path, const ModeImage& image)
{
    // Unbuffered: a buffered write that the disk cuts short is not reported, and the short
    // temporary would then replace the good file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    qint64 n = qint64(image.size());
    // The size check catches a write that reported the full count yet left the file shorter;
    // cancelWriting drops the temporary and keeps the old file.
    if (f.write(reinterpret_cast<const char*>(image.data()), n) != n || f.size() != n) {
        f.cancelWriting();
        return false;
    }
    // commit puts the temporary in place of path; its failure is what the caller sees.
    return f.commit();
}
