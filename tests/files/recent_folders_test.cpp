// The folder each kind of file was last chosen in, kept in the program's settings.
#include "files/recent_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RecentFolders, EachKindOfFileStartsWhereOneWasLastChosen)
{
    QStandardPaths::setTestModeEnabled(true); // the settings of a test user, not the real one's
    QFile::remove(ProgramSettingsPath());
    const struct {
        const char* filter;
        const char* kind;
    } kinds[] = {{"波形文件|*.LA|*.*|*.*", "la"},
                 {"VCD或sigrok会话|*.vcd;*.sr|*.*|*.*", "vcd"},
                 {"sigrok会话|*.sr", "sr"},
                 {"Mode Files|*.MOD", "mod"},
                 {"所有文件|*", ""}};
    for (const auto& k : kinds)
        EXPECT_EQ(FileKindOfFilter(QString::fromUtf8(k.filter)), QString::fromUtf8(k.kind)) << k.filter;

    QTemporaryDir a, b;
    EXPECT_EQ(LastFolder(QStringLiteral("la")), QString()) << "nothing chosen yet";
    RememberFolder(QStringLiteral("la"), a.filePath(QStringLiteral("x.LA")));
    RememberFolder(QStringLiteral("vcd"), b.filePath(QStringLiteral("sim.vcd")));
    RememberFolder(QStringLiteral("vcd"), QString()); // a cancelled dialog changes nothing
    RememberFolder(QString(), a.filePath(QStringLiteral("y"))); // nor does a filter of no kind
    EXPECT_EQ(QDir(LastFolder(QStringLiteral("la"))), QDir(a.path()));
    EXPECT_EQ(QDir(LastFolder(QStringLiteral("vcd"))), QDir(b.path())) << "each kind on its own";
    EXPECT_EQ(LastFolder(QStringLiteral("sr")), QString());
    EXPECT_EQ(LastFolder(QString()), QString());
    // A folder that has gone is not offered.
    const QString gone = b.path();
    b.remove();
    EXPECT_EQ(LastFolder(QStringLiteral("vcd")), QString()) << gone.toStdString();
    QFile::remove(ProgramSettingsPath());
}

} // namespace
