#pragma once
// Where the program finds its help document and device pictures. Widget-free, so every
// subsystem can read the folders without depending on the shell.
#include <memory>
#include <string>

// The program's folders, each ending in "/". The program makes one at start-up and hands it to
// whoever opens its files.
struct ProgramFolders {
    // Folder of the program file itself (the desktop file lies here).
    std::string programFile;
    // programFile, or its parent when the program sits in a folder named "bin".
    std::string program;
    std::string help;    // program + "HELP/", or the installed one
    std::string picture; // program + "JPG/", or the installed one
    // Where an installed program keeps its help and pictures: share/tolmera/ reached from the
    // program file's folder by the install's relative path.
    std::string installedData;
    // The folder of TOLMERA.DSK; empty until the start-up sets it (then programFile is meant).
    std::string desk;
    // Handles held open on folders whose names are not UTF-8 (see FoldersOf); closed when the
    // last copy of these folders goes.
    std::shared_ptr<const void> handles;
};

// The folder of the program file, ending in "/"; "./" for a bare file name.
std::string ProgramFileFolderOf(const std::string& executablePath);
// The program folder: the program file's folder, with a last folder named "bin" (any letter
// case, the whole name) removed. Always ends in "/".
std::string ProgramFolderOf(const std::string& executablePath);

// The installed data folder for a program file folder.
std::string InstalledDataFolderOf(const std::string& programFileFolder);

// A portable folder that exists wins; otherwise the installed one when that exists or when the
// folder above it does (an installed program); otherwise the portable one. A missing file is
// then reported where this kind of program keeps it.
std::string ChooseDataFolder(const std::string& portable, const std::string& installed);

// True when a new file can be made in the folder (tried, not guessed from the mode bits, which
// say nothing for root or a read-only mount).
bool FolderTakesFiles(const std::string& folder);

// The desktop file stays beside the program when that folder takes files and the program is not
// an installed one (a system folder writable by root is still no place for it); otherwise it
// lives in userConfigFolder.
std::string DeskFolderOf(const std::string& programFileFolder, const std::string& installedDataFolder,
                         const std::string& userConfigFolder);

// The folders (all but desk) of the program file's path (bytes, as the system has them). The
// rest of the program opens files through Qt, whose file names are Unicode text: a folder whose
// name is not valid UTF-8 is therefore reached through a handle held open on it
// ("/proc/self/fd/N/"), which names the same folder in plain ASCII.
ProgramFolders FoldersOf(const std::string& executablePath);

// The program file's real path, byte for byte (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);
