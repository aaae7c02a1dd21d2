// The desktop file of the main window: the port, the board and the last mode come back at start.
#include "shell/TolmMain.h"

#include "board/UStruc.h"
#include "board/slots.h"
#include "link/UCommF.h"
#include "panel/UAnalog.h"
#include "resources/IOPIN.h"
#include "resources/UDevForm.h"
#include "resources/board_tables.h"
#include "shell/desk_file.h"
#include "shell/folders.h"

#include <QDir>

namespace {
QString DeskFolderPath()
{
    return QString::fromStdString(DeskFolder.empty() ? ProgramFileFolder : DeskFolder);
}
} // namespace

void TTolmForm::LoadDSK()
{
    DesktopActions actions;
    auto noMode = [this] {
        ResetSlots();
        if (StrucForm)
            StrucForm->RefreshDiagram();
        if (DevForm)
            DevForm->ShowDevices();
        setWindowTitle(QString::fromUtf8(ModeCaptionPrefix) + QStringLiteral("无模式"));
        StopBoard();
    };
    actions.noDesktop = noMode;
    actions.loadMode = [noMode](const QString& name) {
        if (!AnaForm || AnaForm->LoadMode(name))
            return;
        // The last mode's file was refused (said in its error box): start with no mode, but keep
        // naming the file, so that the desktop file written at close does not forget it and the
        // open dialog starts from it once the file is whole again.
        noMode();
        AnaForm->dlgOpenFileName = name;
    };
    actions.refreshPinView = [] {
        if (IOForm)
            IOForm->ShowPins();
    };
    LoadDesktop(DeskFolderPath(), PortNumber, BoardIndex, actions);
}

void TTolmForm::SaveDSK()
{
    // Errors are not reported: the previous file stays whole when the write fails.
    // The user's configuration folder may not exist yet.
    const QString folder = DeskFolderPath();
    QDir().mkpath(folder);
    SaveDesktop(folder, PortNumber, BoardIndex,
                AnaForm ? AnaForm->dlgOpenFileName : QString());
}
