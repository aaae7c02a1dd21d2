// The desktop file of the main window: the port, the board and the last mode come back at start.
#include "shell/program.h"

#include "ui/board/board_diagram.h"
#include "model/board/slots.h"
#include "link/box_link.h"
#include "ui/panel/control_panel.h"
#include "model/resources/board_tables.h"
#include "model/resources/devices.h"
#include "files/desktop_state_file.h"
#include "files/program_folders.h"
#include "files/save_file.h"
#include "widgets/prompts.h"
#include "shell/main_window.h"

#include <QDir>

QString Program::deskFolder() const
{
    return QString::fromStdString(folders_.desk.empty() ? folders_.programFile : folders_.desk);
}

void Program::loadDesktop()
{
    DesktopActions actions;
    auto noMode = [this] {
        ResetHooks hooks;
        hooks.setClockItems = [this](int item) { panel_->setClockItems(item); };
        hooks.showDevices = [this] { showDevices(); };
        hooks.refreshDiagram = [this] { diagram_->refreshDiagram(); };
        ResetSlots(board_.slotTable, board_.keyPinOwner, selection_.deviceMask, hooks);
        diagram_->refreshDiagram();
        showDevices();
        window_->setWindowTitle(QString::fromUtf8(ModeCaptionPrefix) + QStringLiteral("无模式"));
        linkThread_->post({[](BoxLink& link, const std::atomic<bool>&) { link.stopBoard(); }, {}});
    };
    actions.noDesktop = noMode;
    actions.loadMode = [this, noMode](const QString& name) {
        if (panel_->loadMode(name))
            return;
        // The last mode's file was refused (said once, in its error box): start with no mode and
        // let the desktop file written at close forget it, or every later start would refuse it
        // again.
        noMode();
        panel_->setCurrentModeFile({});
    };
    actions.refreshPinView = [this] { showPins(); };
    uint8_t portNumber = link_->portNumber();
    LoadDesktop(deskFolder(), portNumber, selection_.boardIndex, actions);
    link_->setPortNumber(portNumber);
}

void Program::saveDesktop()
{
    // The user's configuration folder may not exist yet.
    const QString folder = deskFolder();
    QDir().mkpath(folder);
    // The previous file stays whole when the write fails; the user learns that the port, the
    // board and the mode will not come back, and why.
    QString reason;
    if (!SaveDesktop(folder, link_->portNumber(), selection_.boardIndex, panel_->currentModeFile(), &reason))
        prompts().message(MsgKind::Error,
                          SaveFailureText(QStringLiteral("桌面文件 ") + DeskFilePath(folder) + QStringLiteral(" 保存失败!"),
                                          reason));
}
