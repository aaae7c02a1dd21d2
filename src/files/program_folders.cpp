/*
 * Works out, from the program file's path, the folders the program reads its help and pictures
 * from and the folder its desktop file goes in. FoldersOf cuts the file name off with
 * ProgramFileFolderOf and drops a last folder named "bin" with ProgramFolderOf. It then builds the
 * installed data folder from the build-time relative path. ChooseDataFolder decides between the
 * portable and the installed HELP/ and JPG/ folders by what exists on disk. A folder whose name is
 * not valid UTF-8 is replaced by a /proc/self/fd path on a handle that reachable opens, and those
 * handles stay open while any copy of the returned ProgramFolders exists.
 */
#include "files/program_folders.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef TOLMERA_DATA_FROM_BIN
// A relative default is joined to the program file's folder; an absolute one replaces it (see
// InstalledDataFolderOf).
#define TOLMERA_DATA_FROM_BIN "../share/tolmera"
#endif

namespace {
// True when s[from, to) is exactly three characters that spell "bin" in any letter case: "BIN" and
// "Bin" match, "bins" does not.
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
    // stat follows symbolic links, so a link to a folder counts as a folder. A failing stat counts
    // as no folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Handles held on folders whose names Qt cannot carry, closed together.
struct FolderHandles {
    std::vector<int> fds;
    // Closes every collected handle. The shared_ptr in ProgramFolders decides when this runs.
    ~FolderHandles()
    {
        for (int fd : fds)
            ::close(fd);
    }
};

// The folder itself when its name is valid UTF-8, else a path through a handle held on it.
std::string reachable(const std::string& folder, FolderHandles& handles)
{
    if (IsValidUtf8(folder))
        return folder;
    // O_PATH holds the folder without needing read permission on it, and O_CLOEXEC keeps the
    // handle out of child processes. When the open fails, the raw name is returned unchanged.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return folder;
    handles.fds.push_back(fd);
    // Handle 7, for example, gives "/proc/self/fd/7/". This path names the same folder in plain
    // ASCII.
    return "/proc/self/fd/" + std::to_string(fd) + "/";
}
} // namespace

// Takes the sequence length and payload bits from each lead byte, then checks the continuation
// bytes and the range. Example: "C3 A9" has lead 0xC3, so len is 2 and cp starts at 0x03; the
// continuation 0xA9 adds 0x29, giving cp = 0xE9, which is at least 0x80 and is accepted. "C0 80"
// decodes to 0, which is below min 0x80, so it is rejected as overlong.
bool IsValidUtf8(const std::string& bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t len;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            // A stray continuation byte (0x80..0xBF) or a byte 0xF8..0xFF cannot start a sequence.
            return false;
        }
        // A sequence cut off by the end of the string fails.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values beyond Unicode are not UTF-8.
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

std::string ExecutablePath()
{
    // readlink neither terminates its result nor reports truncation. A result that fills the whole
    // buffer may therefore be cut, so the loop doubles the buffer until the link fits with room to
    // spare.
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        if (size_t(n) < buf.size())
            return std::string(buf.data(), size_t(n));
        buf.resize(buf.size() * 2);
    }
}

std::string ProgramFileFolderOf(const std::string& executablePath)
{
    // Keeps everything up to and including the last slash: "/opt/t/bin/tolmera" gives
    // "/opt/t/bin/".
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
    // end indexes the trailing slash, so the search starts just before it. For "/opt/t/bin/":
    // end=10, before=6, nameStart=7, so "bin" is compared and erased, leaving "/opt/t/". For
    // "bin/" no slash comes before, nameStart is 0, and the emptied folder becomes "./".
    const size_t before = end == 0 ? std::string::npos : folder.rfind('/', end - 1);
    const size_t nameStart = before == std::string::npos ? 0 : before + 1;
    if (IsBinName(folder, nameStart, end))
        folder.erase(nameStart);
    return folder.empty() ? "./" : folder;
}

std::string InstalledDataFolderOf(const std::string& programFileFolder)
{
    // An absolute setting is used as it is, with a slash added when needed. A relative one is
    // joined to programFileFolder: with the default and "/usr/bin/" the result is
    // "/usr/bin/../share/tolmera/".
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
    // mkstemp replaces the six X's with a unique name and creates the file exclusively, so no
    // existing file is touched. The probe file is removed at once.
    probe += ".tolmera-probe-XXXXXX";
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
    // A program whose installed data folder exists never keeps its desktop file beside itself,
    // even when that folder is writable.
    if (!IsFolder(installedDataFolder) && FolderTakesFiles(programFileFolder))
        return programFileFolder;
    return userConfigFolder;
}

ProgramFolders FoldersOf(const std::string& executablePath)
{
    auto handles = std::make_shared<FolderHandles>();
    ProgramFolders f;
    const std::string fileFolder = ProgramFileFolderOf(executablePath);
    const std::string programFolder = ProgramFolderOf(executablePath);
    f.programFile = reachable(fileFolder, *handles);
    // When no "bin" was stripped the two folders are the same, so no second handle is opened.
    f.program = programFolder == fileFolder ? f.programFile : reachable(programFolder, *handles);
    // Built from programFile, which may already be a /proc/self/fd path; the relative step then
    // resolves through the held handle.
    f.installedData = InstalledDataFolderOf(f.programFile);
    f.help = ChooseDataFolder(f.program + "HELP/", f.installedData + "HELP/");
    f.picture = ChooseDataFolder(f.program + "JPG/", f.installedData + "JPG/");
    // Handles are kept only when some were opened; otherwise handles stays null.
    if (!handles->fds.empty())
        f.handles = std::move(handles);
    return f;
}
