#include "shell/main_window.h"
#include "files/program_folders.h"
#include "shell/program.h"
#include "shell/qt_translations.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // "--paths": start as usual, say where the help document, the pictures and the desktop file
    // are taken from, and close again (lets an installation be checked from a shell).
    const bool showPaths = argc == 2 && std::strcmp(argv[1], "--paths") == 0;
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    // The real path's bytes: Qt's own idea of it is empty when the folder's name is not UTF-8,
    // and the program would then use the working directory.
    std::string exe = ExecutablePath();
    if (exe.empty())
        exe = QCoreApplication::applicationFilePath().toStdString();
    Program program(exe);
    if (showPaths) {
        MainWindow* window = program.mainWindow();
        const ProgramFolders& folders = program.folders();
        QTimer::singleShot(0, window, [window, &folders] {
            std::printf("help %sTOLMERA.pdf\npictures %s\ndesktop %sTOLMERA.DSK\n", folders.help.c_str(),
                        folders.picture.c_str(), folders.desk.c_str());
            std::fflush(stdout);
            window->close();
        });
    }
    return app.exec();
}
