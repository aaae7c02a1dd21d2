#pragma once
// Where the file dialogs start: the folder the last file of each kind was chosen in, kept in the
// program's settings, so a student's project folder is not searched for again every time.
#include <QString>

// The program's settings file: tolmera.ini in the user's configuration folder.
QString ProgramSettingsPath();

// The kind of file a dialog filter ("波形文件|*.LA|*.*|*.*") asks for: its first extension in
// lower case ("la"); "" for a filter without one.
QString FileKindOfFilter(const QString& filter);

// The folder a dialog for files of `kind` starts in: where one was last chosen, while that folder
// exists; empty (the dialog's own start) otherwise or for kind "".
QString LastFolder(const QString& kind);
// Remembers the folder of `chosen`, a file of `kind` the user just picked; an empty name (a
// cancelled dialog) or kind changes nothing.
void RememberFolder(const QString& kind, const QString& chosen);
