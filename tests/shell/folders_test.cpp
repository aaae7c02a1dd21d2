#include "shell/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(ProgramFolderOf(c.executable), c.programFolder);
        SetFolders(c.executable);
        EXPECT_EQ(ProgramFolder, c.programFolder);
        // A row whose installed share folder exists on this machine (/bin/../share/tolmera after
        // installing the package) takes that one; the scratch-folder tests cover the choice.
        if (!std::filesystem::exists(InstalledDataFolder)) {
            EXPECT_EQ(HelpFolder, std::string(c.programFolder) + "HELP/");
            EXPECT_EQ(PictureFolder, std::string(c.programFolder) + "JPG/");
        }
        EXPECT_EQ(ProgramFileFolder, c.fileFolder);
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
TEST_F(ScratchFolder, SetFoldersFindsBuildAndInstalledLayouts)
{
    make("build/bin");
    make("build/HELP");
    make("build/JPG");
    SetFolders(root + "build/bin/tolmera");
    EXPECT_EQ(HelpFolder, root + "build/HELP/");
    EXPECT_EQ(PictureFolder, root + "build/JPG/");

    make("usr/bin");
    make("usr/share/tolmera/HELP");
    make("usr/share/tolmera/JPG");
    SetFolders(root + "usr/bin/tolmera");
    EXPECT_EQ(InstalledDataFolder, root + "usr/bin/../share/tolmera/");
    EXPECT_EQ(HelpFolder, root + "usr/bin/../share/tolmera/HELP/");
    EXPECT_EQ(PictureFolder, root + "usr/bin/../share/tolmera/JPG/");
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
