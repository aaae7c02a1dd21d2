#include "shell/folders.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(HelpFolder, std::string(c.programFolder) + "HELP/");
        EXPECT_EQ(PictureFolder, std::string(c.programFolder) + "JPG/");
        EXPECT_EQ(ProgramFileFolder, c.fileFolder);
    }
}
