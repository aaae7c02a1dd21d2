/*
 * Works out from the executable's path where help and pictures are read from, and where the
 * desktop file may go. SetFolders fills the globals in order: the executable's folder, the program
 * folder with a last "bin" removed, the installed data folder relative to it. It then picks the
 * portable or installed copy for help and pictures. DeskFolderOf picks the executable's folder
 * only when no installed data exists and that folder takes new files.
 */
#include "shell/folders.h"

#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TOLMERA_DATA_FROM_BIN
#define TOLMERA_DATA_FROM_BIN "../share/tolmera"
#endif

std::string ProgramFileFolder;
std::string ProgramFolder;
std::string HelpFolder;
std::string PictureFolder;
std::string InstalledDataFolder;
std::string DeskFolder;

namespace {
// Case-insensitive match of s[from, to) against "bin"; the length check rejects any name not
// exactly three characters long.
bool IsBinName(const std::string& s, size_t from, size_t to)
{
    static const char bin[] = "bin";
    if (to - from != 3)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(s[from + i])) != bin[i])
            return false;
    return true;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::string ProgramFileFolderOf(const std::string& executablePath)
{
    const size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return executablePath.substr(0, slash + 1);
}

std::string ProgramFolderOf(const std::string& executablePath)
{
    std::string folder = ProgramFileFolderOf(executablePath);
    // The last folder's name runs from the slash before it to the trailing slash. Comparing only
    // the last four characters would also cut "cabin/" down to "ca".
    const size_t end = folder.size() - 1;
    // Example: "/opt/x/Bin/" has end 10 and the slash before it at 6, so nameStart is 7, "Bin" is
    // erased and "/opt/x/" remains. A relative "bin/" erases everything and becomes "./".
    const size_t before = end == 0 ? std::string::npos : folder.rfind('/', end - 1);
    const size_t nameStart = before == std::string::npos ? 0 : before + 1;
    if (IsBinName(folder, nameStart, end))
        folder.erase(nameStart);
    return folder.empty() ? "./" : folder;
}

std::string InstalledDataFolderOf(const std::string& programFileFolder)
{
    std::string relative = TOLMERA_DATA_FROM_BIN;
    if (!relative.empty() && relative.front() == '/')
        return relative.back() == '/' ? relative : relative + "/";
    if (!relative.empty() && relative.back() != '/')
        relative += '/';
    return programFileFolder + relative;
}

std::string ChooseDataFolder(const std::string& portable, const std::string& installed)
{
    if (IsFolder(portable))
        return portable;
    if (IsFolder(installed))
        return installed;
    // An installed program (its share folder is there) names its own folder in "not found".
    const size_t slash = installed.size() > 1 ? installed.rfind('/', installed.size() - 2) : std::string::npos;
    if (slash != std::string::npos && IsFolder(installed.substr(0, slash + 1)))
        return installed;
    return portable;
}

bool FolderTakesFiles(const std::string& folder)
{
    if (!IsFolder(folder))
        return false;
    std::string probe = folder;
    if (probe.back() != '/')
        probe += '/';
    probe += ".tolmera-probe-XXXXXX";
    // mkstemp fills in the XXXXXX suffix and creates the file, so success shows the folder accepts
    // new files; the probe is removed at once.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string DeskFolderOf(const std::string& programFileFolder, const std::string& installedDataFolder,
                         const std::string& userConfigFolder)
{
    if (!IsFolder(installedDataFolder) && FolderTakesFiles(programFileFolder))
        return programFileFolder;
    return userConfigFolder;
}

void SetFolders(const std::string& executablePath)
{
    ProgramFileFolder = ProgramFileFolderOf(executablePath);
    ProgramFolder = ProgramFolderOf(executablePath);
    InstalledDataFolder = InstalledDataFolderOf(ProgramFileFolder);
    HelpFolder = ChooseDataFolder(ProgramFolder + "HELP/", InstalledDataFolder + "HELP/");
    PictureFolder = ChooseDataFolder(ProgramFolder + "JPG/", InstalledDataFolder + "JPG/");
}
