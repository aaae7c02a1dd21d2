#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Reads at most `limit` bytes of a regular file. nullopt when the file is missing or unreadable,
// or when the name is not a regular file: a FIFO or a device of that name would block, or never
// end, before any window appears.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit);
