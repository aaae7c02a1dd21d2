#include "shell/live_display.h"

#include "ui/board/board_diagram.h"
#include "model/board/box_state.h"
#include "model/board/live_state.h"
#include "model/board/slots.h"
#include "ui/panel/control_panel.h"
#include "ui/resources/pin_table_view.h"
#include "ui/resources/devices_view.h"

#include <QLabel>

void ShowState()
{
    if (AnaForm) {
        for (int g = 0; g < 8; ++g)
            if (AnaForm->groupLevelLabels[g])
                AnaForm->groupLevelLabels[g]->setText(QStringLiteral("G%1: ").arg(g) +
                                        QString::fromStdString(BitsText(BoxState[g])));
        if (AnaForm->laLevelsLabel)
            AnaForm->laLevelsLabel->setText(QStringLiteral("    ") + QString::fromStdString(BitsText(BoxState[10])));
    }
    DecodeState(Slots, BoxState, KeyDrive);
    RedrawLive();
}

void RedrawLive()
{
    for (int n = 1; n <= SlotCount; ++n) {
        PeriphSlot& s = Slots[n];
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
