#pragma once
// Where the program finds its help document and device pictures. Widget-free, so every
// subsystem can read the folders without depending on the shell.
#include <string>

// Folder of the program file itself, ending in "/" (the desktop file lies here).
extern std::string ProgramFileFolder;
// ProgramFileFolder, or its parent when the program sits in a folder named "bin".
extern std::string ProgramFolder;
extern std::string HelpFolder;    // ProgramFolder + "HELP/"
extern std::string PictureFolder; // ProgramFolder + "JPG/"

// The folder of the program file, ending in "/"; "./" for a bare file name.
std::string ProgramFileFolderOf(const std::string& executablePath);
// The program folder: the program file's folder, with a last folder named "bin" (any letter
// case, the whole name) removed. Always ends in "/".
std::string ProgramFolderOf(const std::string& executablePath);

// Sets the four folders above from the program file's path.
void SetFolders(const std::string& executablePath);
