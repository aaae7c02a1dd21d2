#pragma once
// TOLMERA.DSK: the port, the board and the current mode file name, kept from one run to the next.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr char DeskFileMagic[] = "Trel VESKARO Desk File"; // 22 characters, no terminator on disk
constexpr int DeskMagicLength = 22;
constexpr int DeskHeaderSize = 33;
constexpr int DeskFileReadLimit = 4096;
constexpr int DeskMaxNameBytes = 255; // longer names are written but not restored
constexpr char DeskFileName[] = "TOLMERA.DSK";

// Field offsets.
constexpr int DeskOffLength = 23, DeskOffPort = 27, DeskOffBoard = 28, DeskOffNameLength = 29;

struct DeskFields {
    uint8_t PortNumber = 1;
    uint8_t BoardIndex = 0;
    std::string ModeName; // code page 936 bytes, as stored
};

// Magic, 0x1A, length 33 + N, port, board, N, then the N name bytes.
std::vector<uint8_t> BuildDeskImage(uint8_t portNumber, uint8_t boardIndex, const std::string& modeName);

// The fields with the loader's fall-backs: a port above 4 reads as 1 (0 is kept), a board above 7
// as 0, a name length outside 1..255 or longer than the data as no name. Only the first 4096
// bytes count. Data shorter than the 33-byte header gives nothing, like a missing file.
std::optional<DeskFields> ParseDeskImage(const uint8_t* data, size_t size);

// The desktop file of a program folder.
QString DeskFilePath(const QString& programFolder);

// nullopt when the file is missing, unreadable, shorter than the header or no regular file.
std::optional<DeskFields> ReadDeskFile(const QString& path);

// Written through a temporary that replaces the old file only when complete. False on failure,
// with the system's reason in `reason` when given.
bool WriteDeskFile(const QString& path, const std::vector<uint8_t>& image, QString* reason = nullptr);

// The mode file name as the desktop file stores it: code page 936 bytes, or UTF-8 when code page
// 936 cannot hold every character of it (another script, an emoji), rather than a "?" that names
// no file.
std::string DeskModeName(const QString& name);
// The stored name back: the code page 936 reading when it names an existing file, else the UTF-8
// reading when that one does; when neither does, the UTF-8 reading if the bytes are well-formed
// UTF-8, else the code page 936 one, so the missing-file warning shows a readable name.
QString ModeNameFromDesk(const std::string& stored);

// ---- the whole start-up read and close-down write ----------------------------------------------

// What reading the desktop file does to the rest of the program.
struct DesktopActions {
    // No usable desktop file: reset the mode, refresh the diagram and the devices view, caption
    // "无模式", stop the box. The port and the board keep their values.
    std::function<void()> noDesktop;
    // Load the named mode (an empty name gives the empty mode).
    std::function<void(const QString&)> loadMode;
    // The IO pin view shows the restored board.
    std::function<void()> refreshPinView;
};

// Reads TOLMERA.DSK in programFolder: on success sets portNumber and boardIndex (with the
// fall-backs above), loads the named mode and refreshes the pin view; otherwise runs noDesktop.
void LoadDesktop(const QString& programFolder, uint8_t& portNumber, uint8_t& boardIndex,
                 const DesktopActions& actions);

// Writes TOLMERA.DSK in programFolder with the mode file name as DeskModeName stores it.
// False when the file could not be written (the system's reason in `reason` when given); the
// previous file is then left as it was.
bool SaveDesktop(const QString& programFolder, uint8_t portNumber, uint8_t boardIndex,
                 const QString& modeFileName, QString* reason = nullptr);
