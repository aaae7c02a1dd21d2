// An install into a scratch prefix: the layout, the desktop entry, and the installed program
// finding its help, its pictures and its desktop file from there.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString BuildDir = QStringLiteral(TOLMERA_BUILD_DIR);
const QString BinDir = QStringLiteral(TOLMERA_BINDIR);
const QString DataDir = QStringLiteral(TOLMERA_DATADIR);

// The files of a build folder's subfolder, relative to it.
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

class Installed : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    QString prefix;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        prefix = scratch.path() + "/prefix";
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(TOLMERA_CMAKE),
                      {"--install", BuildDir, "--prefix", prefix});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << "build the tolmera and boxsim targets first:\n"
                                         << install.readAll().toStdString();
    }
    QString at(const QString& relative) const { return prefix + "/" + relative; }
};
} // namespace

TEST_F(Installed, ProgramsDocumentsEntryAndIconLandWhereTheDesktopLooks)
{
    struct Expected {
        QString path;
        bool executable;
    };
    QList<Expected> expected = {
        {BinDir + "/tolmera", true},
        {BinDir + "/boxsim", true},
        {DataDir + "/applications/tolmera.desktop", false},
        {DataDir + "/icons/hicolor/scalable/apps/tolmera.svg", false},
        {DataDir + "/tolmera/HELP/TOLMERA.pdf", false},
    };
    EXPECT_TRUE(QFileInfo(at(DataDir + "/tolmera")).isDir());
    // Whatever the build made for the help and the device pictures goes under share/tolmera/.
    for (const char* folder : {"HELP", "JPG"})
        for (const QString& f : FilesUnder(BuildDir + "/" + folder))
            expected.append({DataDir + "/tolmera/" + folder + "/" + f, false});
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path.toStdString());
        const QFileInfo info(at(e.path));
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.isExecutable(), e.executable);
    }
}

TEST_F(Installed, DesktopEntryIsValidAndNamesTheProgram)
{
    const QString entry = at(DataDir + "/applications/tolmera.desktop");
    {
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        EXPECT_EQ(desktop.value("Type").toString(), QStringLiteral("Application"));
        EXPECT_EQ(desktop.value("Name").toString(), QStringLiteral("TOLMERA/VESKARO 实验仪"));
        EXPECT_FALSE(desktop.value("GenericName").toString().isEmpty());
        EXPECT_EQ(desktop.value("Exec").toString(), QStringLiteral("tolmera"));
        const QString icon = desktop.value("Icon").toString();
        EXPECT_TRUE(QFileInfo(at(DataDir + "/icons/hicolor/scalable/apps/" + icon + ".svg")).isFile())
            << icon.toStdString();
    }

    // The keys are checked above either way; the validator's own verdict only where it is installed.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian: desktop-file-utils); checked the keys only";
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {entry});
    ASSERT_TRUE(validate.waitForFinished(30000));
    const QByteArray report = validate.readAll();
    EXPECT_EQ(validate.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.trimmed().isEmpty()) << report.toStdString(); // no hints or warnings either
}

// Started from the prefix, the program takes its help and pictures from share/tolmera/ and keeps
// its desktop file in the user's configuration folder, not beside itself.
TEST_F(Installed, InstalledProgramFindsItsFilesThere)
{
    const QString dataFolder = at(DataDir + "/tolmera");
    // A build without device pictures still shows the lookup with one placed by hand.
    if (FilesUnder(BuildDir + "/JPG").isEmpty()) {
        std::printf("the build made no device pictures; placing one in the prefix\n");
        ASSERT_TRUE(QDir().mkpath(dataFolder + "/JPG"));
        QFile picture(dataFolder + "/JPG/NoImg.JPG");
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFileInfo(dataFolder + "/HELP/TOLMERA.pdf").isFile());

    const QString config = scratch.path() + "/config";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(scratch.path()); // nothing relative to the test's folder
    program.start(at(BinDir + "/tolmera"), {"--paths"});
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    QMap<QString, QString> said;
    for (const QByteArray& line : program.readAllStandardOutput().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0)
            said[QString::fromUtf8(line.left(space))] = QString::fromUtf8(line.mid(space + 1));
    }
    const auto canonical = [](const QString& p) { return QFileInfo(p).canonicalFilePath(); };
    EXPECT_EQ(canonical(said["help"]), canonical(dataFolder + "/HELP/TOLMERA.pdf"));
    EXPECT_EQ(canonical(said["pictures"]), canonical(dataFolder + "/JPG"));
    // Closing the main window wrote the desktop file in the user's folder, nowhere in the prefix.
    EXPECT_EQ(canonical(said["desktop"]), canonical(config + "/tolmera/TOLMERA.DSK"));
    EXPECT_TRUE(QFileInfo(config + "/tolmera/TOLMERA.DSK").isFile());
    EXPECT_FALSE(QFileInfo::exists(at(BinDir + "/TOLMERA.DSK")));
}
