#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>

// Writes the whole file through a temporary that replaces the old file only when every byte is
// on disk; on failure the previous file is left as it was. False on failure.
// Where no temporary can be made beside the file (a folder the user may not create files in) but
// the file itself exists and may be written, it is overwritten in place instead; should that
// write fail, the bytes it overwrote are put back.
// On failure `reason`, when given, receives the system's reason ("Permission denied", "No space
// left on device", "File too large"), for the second line of the message that reports it.
bool SaveWholeFile(const QString& path, const uint8_t* data, size_t size, QString* reason = nullptr);

// The message of a failed save: the writer's own first line, the system's reason on the second
// (only the first line when no reason is known).
QString SaveFailureText(const QString& firstLine, const QString& reason);

// The system's text for an errno value, in the user's language where the system has it.
QString SystemErrorText(int error);

// For tests, which run as root, for whom every folder is writable: while set, no temporary can
// be made beside any file, as in a folder the user may not create files in.
void SetNoTemporaryForTests(bool on);
