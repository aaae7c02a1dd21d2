/*
 * Keeps, for each kind of file, the last folder chosen, in an INI file in the user's configuration
 * location. FileKindOfFilter turns a dialog filter into the kind, and LastFolder and
 * RememberFolder read and write the folder under the key "folders/<kind>".
 */
#include "files/recent_folders.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString ProgramSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/tolmera.ini");
}

QString FileKindOfFilter(const QString& filter)
{
    // The first "*." wins: "波形文件|*.LA|*.*|*.*" yields "la". A filter whose first pattern is "*.*"
    // yields "".
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    QString kind;
    for (qsizetype i = star + 2; i < filter.size() && filter[i].isLetterOrNumber(); ++i)
        kind += filter[i].toLower();
    return kind;
}

namespace {
QString Key(const QString& kind) { return QStringLiteral("folders/") + kind; }
} // namespace

QString LastFolder(const QString& kind)
{
    if (kind.isEmpty())
        return {};
    const QSettings settings(ProgramSettingsPath(), QSettings::IniFormat);
    const QString folder = settings.value(Key(kind)).toString();
    // A remembered folder that has since been removed gives an empty result.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(const QString& kind, const QString& chosen)
{
    if (kind.isEmpty() || chosen.isEmpty())
        return;
    QSettings settings(ProgramSettingsPath(), QSettings::IniFormat);
    // absolutePath gives the folder that contains chosen, not chosen itself.
    settings.setValue(Key(kind), QFileInfo(chosen).absolutePath());
}
