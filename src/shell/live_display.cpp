/*
 * Pushes a received box status to the views: the panel's levels, decoded slot values, then redraws
 * of changed slots and of the devices and pin views when built.
 */
#include "shell/live_display.h"

#include "ui/board/board_diagram.h"
#include "model/board/board_state.h"
#include "model/board/box_state.h"
#include "model/board/live_state.h"
#include "model/board/slots.h"
#include "ui/panel/control_panel.h"
#include "ui/resources/pin_table_view.h"
#include "ui/resources/devices_view.h"


void ShowState(const LiveViews& views)
{
    views.panel.showLevels(views.board.boxState);
    DecodeState(views.board.slotTable, views.board.boxState, views.board.keyDrive);
    RedrawLive(views);
}

void RedrawLive(const LiveViews& views)
{
    for (int n = 1; n <= SlotCount; ++n) {
        PeriphSlot& s = views.board.slotTable[n];
        // Only slots whose value changed since their last draw are redrawn; shown records the
        // drawn value.
        if (s.value == s.shown)
            continue;
        s.shown = s.value;
        views.diagram.drawSlot(n);
    }
    // A page built later shows the levels as they are then.
    if (views.devices)
        views.devices->showDeviceLevels();
    if (views.pins)
        views.pins->showLevels();
}
