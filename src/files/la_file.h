#pragma once
// The .LA waveform file and the store's names as text (code page 936 in the records).
#include "files/wave_data.h"

#include <QString>

#include <cstddef>
#include <cstdint>

#include <vector>

struct Capture;

// Writes the whole store, then the capture's decoders (if any) as a block past the fixed part;
// a failed write leaves the file that was there. False on failure, with the system's reason in
// `reason` when given.
bool SaveLAFile(const Capture& capture, const QString& path, QString* reason = nullptr);
// Reads the file's fixed 198,717 bytes into a scratch buffer and replaces the store only when
// all of them arrived; false (store unchanged) otherwise. Past that size only a valid decoder
// block is read (it replaces the capture's decoders); anything else there is ignored. On failure
// `reason` (when given) says why, in words for the message.
bool LoadLAFile(Capture& capture, const QString& path, QString* reason = nullptr);
// The same from a file's bytes in memory.
bool LoadLAImage(Capture& capture, const uint8_t* data, size_t size, QString* reason = nullptr);
// The message a failed load shows.
QString LAReadErrorText(const QString& path);

// The name a group shows: group 1 holding the same name as group 0 (after a backup copy) shows
// it as "备份 " + that name, so the two are never one name on screen or in a menu.
QString GroupName(const Capture& capture, int group);
QString ChannelName(const Capture& capture, int group, int channel);
// Stores the first 10 GBK bytes of text (never half a character) as the channel's secondary name.
void SetChannelName(Capture& capture, int group, int channel, const QString& text);

// Groups 0 and 1 as the exports write them, each with its own period and names that never
// repeat: a backup channel whose name a main channel has is written as "Backup." + that name,
// and the backup group's scope as "Backup_" + its name when the main group has that name.
std::vector<SampleGroup> ExportedGroups(const Capture& capture);
