#include "shell/folders.h"

#include <cctype>

std::string ProgramFileFolder;
std::string ProgramFolder;
std::string HelpFolder;
std::string PictureFolder;

namespace {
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
    const size_t before = end == 0 ? std::string::npos : folder.rfind('/', end - 1);
    const size_t nameStart = before == std::string::npos ? 0 : before + 1;
    if (IsBinName(folder, nameStart, end))
        folder.erase(nameStart);
    return folder.empty() ? "./" : folder;
}

void SetFolders(const std::string& executablePath)
{
    ProgramFileFolder = ProgramFileFolderOf(executablePath);
    ProgramFolder = ProgramFolderOf(executablePath);
    HelpFolder = ProgramFolder + "HELP/";
    PictureFolder = ProgramFolder + "JPG/";
}
