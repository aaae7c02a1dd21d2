#pragma once
// Opens a VCD or sigrok session file into one group of the capture, so a simulation of a design
// can be laid beside the same design captured on the box.
#include <QString>

#include <cstdint>

struct Capture;

// Reads the file's first eight 1-bit signals, resampled at periodNs, into page `group` (0 or 1)
// for the capture's sample count, and names the group's shown channels after them. The kind is
// told by the content (a zip archive is a sigrok session, anything else is read as VCD). False,
// with why ("第 N 行: reason" where the reason has a line), and the capture unchanged otherwise.
bool OpenWaveIntoGroup(Capture& capture, int group, const QString& path, int64_t periodNs, QString& why);
