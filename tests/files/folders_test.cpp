#include "files/program_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Case {
    const char* executable;
    const char* programFolder; // HELP/ and JPG/ hang below it
    const char* fileFolder;    // the program file's own folder
};

const Case Cases[] = {
    {"/opt/lab/bin/tolmera", "/opt/lab/", "/opt/lab/bin/"},
    {"/opt/lab/BIN/tolmera", "/opt/lab/", "/opt/lab/BIN/"},
    {"/opt/lab/Bin/tolmera", "/opt/lab/", "/opt/lab/Bin/"},
    {"/opt/lab/tolmera", "/opt/lab/", "/opt/lab/"},
    {"/home/u/Program Files/Lab/BIN/tolmera", "/home/u/Program Files/Lab/", "/home/u/Program Files/Lab/BIN/"},
    {"/home/u/my bin/tolmera", "/home/u/my bin/", "/home/u/my bin/"},
    // Only a folder named bin as a whole goes; a name that merely ends in "bin" stays.
    {"/opt/cabin/tolmera", "/opt/cabin/", "/opt/cabin/"},
    {"/opt/Robin/tolmera", "/opt/Robin/", "/opt/Robin/"},
    {"/opt/bin.old/tolmera", "/opt/bin.old/", "/opt/bin.old/"},
    {"/opt/bin/lab/tolmera", "/opt/bin/lab/", "/opt/bin/lab/"},
    {"/opt/bin/bin/tolmera", "/opt/bin/", "/opt/bin/bin/"},
    {"/bin/tolmera", "/", "/bin/"},
    {"/tolmera", "/", "/"},
    {"tolmera", "./", "./"},
    {"bin/tolmera", "./", "bin/"},
    {"./bin/tolmera", "./", "./bin/"},
};
} // namespace

TEST(Folders, ProgramHelpAndPictureFolders)
{
    ProgramFolders folders;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(ProgramFolderOf(c.executable), c.programFolder);
        folders = FoldersOf(c.executable);
        EXPECT_EQ(folders.program, c.programFolder);
        // A row whose installed share folder exists on this machine (/bin/../share/tolmera after
        // installing the package) takes that one; the scratch-folder tests cover the choice.
        if (!std::filesystem::exists(folders.installedData)) {
            EXPECT_EQ(folders.help, std::string(c.programFolder) + "HELP/");
            EXPECT_EQ(folders.picture, std::string(c.programFolder) + "JPG/");
        }
        EXPECT_EQ(folders.programFile, c.fileFolder);
    }
}

namespace {
// A scratch folder tree, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override
    {
        char name[] = "/tmp/tolmera-folders-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = std::string(name) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void make(const std::string& relative) { std::filesystem::create_directories(root + relative); }
};
} // namespace

// A portable folder beside the program wins; the installed share folder is the second place; with
// neither, the portable path is kept so that "not found" names where a user would put the file.
TEST_F(ScratchFolder, PortableFolderFirstThenInstalledOne)
{
    struct Case {
        bool portable, installed, shareFolder;
        const char* chosen;
    };
    const Case cases[] = {
        {true, true, true, "p/HELP/"},
        {true, false, false, "p/HELP/"},
        {true, false, true, "p/HELP/"},
        {false, true, true, "share/tolmera/HELP/"},
        {false, false, false, "p/HELP/"},
        // Installed, with no such folder shipped: the message names the installed place.
        {false, false, true, "share/tolmera/HELP/"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string base = root + std::to_string(n++) + "/";
        make(std::to_string(n - 1));
        if (c.portable)
            make(std::to_string(n - 1) + "/p/HELP");
        if (c.shareFolder)
            make(std::to_string(n - 1) + "/share/tolmera");
        if (c.installed)
            make(std::to_string(n - 1) + "/share/tolmera/HELP");
        EXPECT_EQ(ChooseDataFolder(base + "p/HELP/", base + "share/tolmera/HELP/"), base + c.chosen);
    }
}

// The whole lookup from a program path: a build folder keeps its HELP/ and JPG/ beside bin/; an
// installed program reaches share/tolmera/ from its bin/ folder.
TEST_F(ScratchFolder, FoldersOfFindsBuildAndInstalledLayouts)
{
    ProgramFolders folders;
    make("build/bin");
    make("build/HELP");
    make("build/JPG");
    folders = FoldersOf(root + "build/bin/tolmera");
    EXPECT_EQ(folders.help, root + "build/HELP/");
    EXPECT_EQ(folders.picture, root + "build/JPG/");

    make("usr/bin");
    make("usr/share/tolmera/HELP");
    make("usr/share/tolmera/JPG");
    folders = FoldersOf(root + "usr/bin/tolmera");
    EXPECT_EQ(folders.installedData, root + "usr/bin/../share/tolmera/");
    EXPECT_EQ(folders.help, root + "usr/bin/../share/tolmera/HELP/");
    EXPECT_EQ(folders.picture, root + "usr/bin/../share/tolmera/JPG/");
}

TEST_F(ScratchFolder, DesktopFileBesideAWritablePortableProgramElseInTheUserFolder)
{
    make("portable");
    make("usr/bin");
    make("usr/share/tolmera");
    const std::string config = root + "config/tolmera/";
    struct Case {
        std::string programFolder;
        std::string desk;
    };
    const Case cases[] = {
        {root + "portable/", root + "portable/"},
        // Installed: even where root could write into bin/, the file goes to the user's folder.
        {root + "usr/bin/", config},
        {root + "missing/", config},
        {"/proc/", config}, // exists, but takes no new file even for root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder);
        EXPECT_EQ(DeskFolderOf(c.programFolder, InstalledDataFolderOf(c.programFolder), config), c.desk);
    }
    // The probe leaves nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(root + "portable"));
}

TEST(Folders, Utf8Check)
{
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"/opt/lab/", true},
        {"/home/\xE5\xAD\xA6\xE7\x94\x9F/", true},   // 学生
        {"/x/\xF0\x9F\x98\x80/", true},              // an emoji
        {"/home/\xD1\xA7\xC9\xFA/", false},          // 学生 in code page 936
        {"/x/\xFF/", false},
        {"/x/\xC0\xAF/", false},                     // an overlong "/"
        {"/x/\xED\xA0\x80/", false},                 // a UTF-16 surrogate
        {"/x/\xE5\xAD", false},                      // cut short
        {"/x/\xF4\x90\x80\x80/", false},             // beyond U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidUtf8(c.bytes)) << c.bytes;
}

// Qt's file names are Unicode text: a program folder whose name is not UTF-8 must still be
// reachable through the folder strings, not replaced by the working directory.
TEST(Folders, FolderWhoseNameIsNotUtf8)
{
    ProgramFolders folders;
    char base[] = "/tmp/foldersXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base));
    const std::string lab = std::string(base) + "/\xCA\xB5\xD1\xE9\xFF/"; // 实验 in code page 936
    ASSERT_EQ(0, mkdir(lab.c_str(), 0700));
    ASSERT_EQ(0, mkdir((lab + "BIN").c_str(), 0700));

    folders = FoldersOf(lab + "BIN/tolmera");
    for (const std::string* folder : {&folders.programFile, &folders.program, &folders.help, &folders.picture}) {
        EXPECT_TRUE(IsValidUtf8(*folder)) << *folder;
        EXPECT_EQ('/', folder->back()) << *folder;
    }
    // The strings reach the very folders: a file made through them lands there.
    struct Case {
        const std::string* folder;
        std::string real;
    } cases[] = {{&folders.programFile, lab + "BIN/"}, {&folders.program, lab}};
    for (const Case& c : cases) {
        const std::string made = *c.folder + "TOLMERA.DSK";
        const int fd = open(made.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << made;
        close(fd);
        struct stat st {};
        EXPECT_EQ(0, stat((c.real + "TOLMERA.DSK").c_str(), &st)) << c.real;
        unlink((c.real + "TOLMERA.DSK").c_str());
    }
    EXPECT_EQ(folders.program + "HELP/", folders.help);

    // A folder named in UTF-8 is kept as it is.
    folders = FoldersOf("/opt/\xE5\xAD\xA6/bin/tolmera");
    EXPECT_EQ("/opt/\xE5\xAD\xA6/", folders.program);
    rmdir((lab + "BIN").c_str());
    rmdir(lab.c_str());
    rmdir(base);
}

TEST(Folders, ExecutablePathIsThisProgram)
{
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ('/', exe.front());
    struct stat mine {}, named {};
    ASSERT_EQ(0, stat("/proc/self/exe", &mine));
    ASSERT_EQ(0, stat(exe.c_str(), &named));
    EXPECT_EQ(mine.st_ino, named.st_ino);
    EXPECT_EQ(mine.st_dev, named.st_dev);
}
