#pragma once
// Where the board diagram puts its parts, and the etched wires between them and the IO panel.
#include "model/board/slots.h"

#include <vector>

struct DiagramRect {
    int left, top, width, height;
};

constexpr int DiagramWidth = 714, DiagramHeight = 569;
constexpr int IOPanelWidth = 194;

DiagramRect SlotButtonRect(int slot);
DiagramRect NamePanelRect(int slot);
// Top of the diagram's IO label n, n = 1..18.
int IOLabelTop(int n);

enum class WirePen { White, DarkGray };

struct WireLine {
    int x1, y1, x2, y2; // end points, both drawn
    WirePen pen;
};

// The wires of the connected parts for the IO panel's left edge p. Unconnected parts have no
// wire: the window's silver background is what their erasing lines would leave.
std::vector<WireLine> WireLines(const SlotTable& slots, int p);
