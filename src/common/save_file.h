#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>

// Writes the whole file through a temporary that replaces the old file only when every byte is
// on disk; on failure the previous file is left as it was. False on failure.
bool SaveWholeFile(const QString& path, const uint8_t* data, size_t size);
