#pragma once
// The .MOD experiment-mode file: a fixed 775-byte little-endian image.
#include "model/board/slots.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int ModeFileSize = 775;
constexpr char ModeFileMagic[] = "Trel VESKARO Mode File"; // 22 characters, no terminator on disk
constexpr int ModeMagicLength = 22;
constexpr int ModeFileReadLimit = 4096;
constexpr int ClockItemCount = 10;

// Field offsets.
constexpr int ModeOffLength = 23, ModeOffDeviceMask = 27, ModeOffClock0 = 31, ModeOffClock1 = 35,
              ModeOffSlots = 39;

// What a mode holds: the device mask, the two clock selector items (-1 = no item) and the slots.
struct ModeFields {
    int32_t DeviceMask = 0;
    int32_t Clock0 = 0;
    int32_t Clock1 = 0;
    SlotTable Slots{};
};

using ModeImage = std::array<uint8_t, ModeFileSize>;

ModeImage BuildModeImage(int32_t deviceMask, int32_t clock0, int32_t clock1, const SlotTable& table);

// Takes the fields from the bytes that exist. A file may be short or not a mode file at all:
// a field that the data holds in full is taken, a field cut off by the end of the data keeps the
// value `into` already had (the loader passes the freshly reset mode). Records are copied as
// stored; a clock index outside 0..9 becomes -1 (no item selected).
void ReadModeImage(const uint8_t* data, size_t size, ModeFields& into);

// True when the data begins as every mode file begins: the magic, the byte 0x1A and the stored
// length 775. Random bytes of the right length are no mode.
bool HasModeHeader(const uint8_t* data, size_t size);

// A clock item as a selector can show it: 0..9, otherwise -1.
int ClockItemOrNone(int32_t stored);

// Reads at most the first 4096 bytes of the file into `into` as ReadModeImage does, and tells
// how many bytes there were and whether they begin with a mode file's header (HasModeHeader).
// False when the file cannot be read or is no regular file (then `into` is untouched).
bool ReadModeFile(const QString& path, ModeFields& into, size_t* bytesRead = nullptr, bool* hasHeader = nullptr);

// Writes the image through a temporary file that replaces the old one only when complete,
// so a failed save leaves the previous file whole. False on any failure, with the system's
// reason in `reason` when given.
bool WriteModeFile(const QString& path, const ModeImage& image, QString* reason = nullptr);
