// The desktop file of the main window: the port, the board and the last mode come back at start.
#include "shell/main_window.h"

#include "ui/board/board_diagram.h"
#include "model/board/slots.h"
#include "link/box_link.h"
#include "ui/panel/control_panel.h"
#include "ui/resources/pin_table_view.h"
#include "ui/resources/devices_view.h"
#include "model/resources/board_tables.h"
#include "files/desktop_state_file.h"
#include "files/program_folders.h"

#include <QDir>

namespace {
QString DeskFolderPath()
{
    return QString::fromStdString(DeskFolder.empty() ? ProgramFileFolder : DeskFolder);
}
} // namespace

void MainWindow::loadDesktop()
{
    DesktopActions actions;
    auto noMode = [this] {
        ResetSlots();
        if (StrucForm)
            StrucForm->RefreshDiagram();
        if (DevForm)
            DevForm->ShowDevices();
        setWindowTitle(QString::fromUtf8(ModeCaptionPrefix) + QStringLiteral("无模式"));
        link_.stopBoard();
    };
    actions.noDesktop = noMode;
    actions.loadMode = [noMode](const QString& name) {
        if (!AnaForm || AnaForm->LoadMode(name))
            return;
        // The last mode's file was refused (said in its error box): start with no mode, but keep
        // naming the file, so that the desktop file written at close does not forget it and the
        // open dialog starts from it once the file is whole again.
        noMode();
        AnaForm->currentModeFile = name;
    };
    actions.refreshPinView = [] {
        if (IOForm)
            IOForm->ShowPins();
    };
    uint8_t portNumber = link_.portNumber();
    LoadDesktop(DeskFolderPath(), portNumber, BoardIndex, actions);
    link_.setPortNumber(portNumber);
}

void MainWindow::saveDesktop()
{
    // Errors are not reported: the previous file stays whole when the write fails.
    // The user's configuration folder may not exist yet.
    const QString folder = DeskFolderPath();
    QDir().mkpath(folder);
    SaveDesktop(folder, link_.portNumber(), BoardIndex,
                AnaForm ? AnaForm->currentModeFile : QString());
}
