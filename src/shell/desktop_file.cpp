// The desktop file of the main window. Reading and writing TOLMERA.DSK arrive later; until then
// every start is a first start and nothing is written at exit.
#include "shell/TolmMain.h"

#include "board/UStruc.h"
#include "board/slots.h"
#include "link/UCommF.h"
#include "resources/UDevForm.h"

void TTolmForm::LoadDSK()
{
    ResetSlots();
    if (StrucForm)
        StrucForm->RefreshDiagram();
    if (DevForm)
        DevForm->ShowDevices();
    setWindowTitle(QString::fromUtf8(ModeCaptionPrefix) + QStringLiteral("无模式"));
    StopBoard();
}

void TTolmForm::SaveDSK() {}
