#include "shell/live_display.h"

#include "board/UStruc.h"
#include "board/box_state.h"
#include "board/live_state.h"
#include "board/slots.h"
#include "panel/UAnalog.h"
#include "resources/IOPIN.h"
#include "resources/UDevForm.h"

#include <QLabel>

void ShowState()
{
    if (AnaForm) {
        for (int g = 0; g < 8; ++g)
            if (AnaForm->GS[g])
                AnaForm->GS[g]->setText(QStringLiteral("G%1: ").arg(g) +
                                        QString::fromStdString(BitsText(BoxState[g])));
        if (AnaForm->LAV)
            AnaForm->LAV->setText(QStringLiteral("    ") + QString::fromStdString(BitsText(BoxState[10])));
    }
    DecodeState(Slots, BoxState, KeyDrive);
    RedrawLive();
}

void RedrawLive()
{
    for (int n = 1; n <= SlotCount; ++n) {
        TPeriphSlot& s = Slots[n];
        if (s.Value == s.Shown)
            continue;
        s.Shown = s.Value;
        if (StrucForm)
            StrucForm->DrawSlot(n);
    }
    if (DevForm)
        DevForm->ShowDeviceLevels();
    if (IOForm)
        IOForm->ShowLevels();
}
