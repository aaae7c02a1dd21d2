#pragma once
// Raw data files of the memory (byte n of the file is address n) and the backup kept when one
// is written over. Widget-free; every failure comes back as the text of an error box that names
// the file.
#include <QString>
#include <cstdint>

struct FileResult {
    bool ok = true;
    QString error; // empty when ok
};

// Reads up to size bytes from the file's start into image; a shorter file changes only its own
// length. On failure the image is unchanged.
FileResult ReadDataFile(const QString& path, uint8_t* image, int size);

// The backup name of a data file: beside it, its extension replaced by ".BAK" (DATA.DAT ->
// DATA.BAK, DATA -> DATA.BAK).
QString BackupPathFor(const QString& path);

// Writes all size bytes. An existing file is first kept as its backup, which is never replaced:
// an existing backup, or a target that is its own backup, refuses the write. When the new file
// cannot be written, the old one stays where it was and the backup made for it is removed again.
FileResult WriteDataFile(const QString& path, const uint8_t* image, int size);

// For tests, whose folders all take hard links: while set, a backup is made by copying, as on a
// file system without hard links (a FAT stick). copyStarted, when given, is called once the copy
// has its file and before any byte is copied (a test ends the process there, as a kill would).
void SetBackupByCopyForTests(bool on, void (*copyStarted)() = nullptr);

// The largest ROM image file read: a 32 KB image in the most long-winded format is well under a
// megabyte, and a larger file would only fill the program's memory before it is refused.
constexpr qint64 RomFileSizeLimit = 16 * 1024 * 1024;

// Reads a whole text file (ROM images); false with the error box's text on failure. A file over
// RomFileSizeLimit is refused, by its name and size, before any of it is read.
bool ReadTextFile(const QString& path, QByteArray& text, QString& error);
