#pragma once

class BoardDiagram;
struct BoardState;
class ControlPanel;
class DevicesView;
class PinTableView;

// The views a status reply shows on.
struct LiveViews {
    BoardState& board;
    ControlPanel& panel;
    BoardDiagram& diagram;
    DevicesView* devices; // nullptr until the page is built
    PinTableView* pins;   // likewise
};

// Shows the board's status block: the control panel's IO group and test-point labels, the slots' values and the
// parts whose value changed, then the devices' and the IO pin view's levels. GUI thread only.
void ShowState(const LiveViews& views);
// Redraws the parts whose Value differs from Shown, then refreshes the device and IO levels.
void RedrawLive(const LiveViews& views);
