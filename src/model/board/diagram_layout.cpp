/*
 * Gives the diagram's fixed geometry in pixels: each slot's button and name panel, the top of each
 * IO label, and the wire segments from connected slots to the bus at x = p. Slots run right to
 * left, each higher number 48 pixels further left, with digits on top, two LED rows below them and
 * keys at the bottom. WireLines draws each connection as a white and a dark-gray line side by
 * side, and skips slots whose effective kind is none.
 */
#include "model/board/diagram_layout.h"

DiagramRect SlotButtonRect(int n)
{
    switch (GroupOf(n)) {
    // Digit 1 sits at x 344 and digit 8 at x 8.
    case SlotGroup::Digit: return {344 - 48 * (n - 1), 4, 41, 57};
    case SlotGroup::Led:
        // Slots 9..16 form the row at y 265 and slots 17..24 the row at y 195, each row starting
        // at x 352.
        if (n <= 16)
            return {352 - 48 * (n - 9), 265, 22, 23};
        return {352 - 48 * (n - 17), 195, 22, 23};
    case SlotGroup::Key: return {344 - 48 * (n - 25), 420, 41, 41};
    }
    // Reached only for a group value outside the three cases.
    return {0, 0, 0, 0};
}

DiagramRect NamePanelRect(int n)
{
    DiagramRect b = SlotButtonRect(n);
    switch (GroupOf(n)) {
    case SlotGroup::Digit: return {b.left, 64, 41, 17};
    // LED panels sit 8 pixels left of the button, below the row at 265 and above the row at 195.
    case SlotGroup::Led: return {b.left - 8, n <= 16 ? 290 : 177, 41, 17};
    case SlotGroup::Key: return {b.left, 469, 41, 17};
    }
    return b;
}

int IOLabelTop(int n)
{
    // Digits get labels 13 pixels apart from 66, and slots 9 and 10 get their own heights. From
    // slot 11 the labels climb 13 pixels per slot from 405, so slot 12 is at 392.
    if (n <= 8)
        return 66 + 13 * (n - 1);
    if (n == 9)
        return 243;
    if (n == 10)
        return 225;
    return 405 - 13 * (n - 11);
}

std::vector<WireLine> WireLines(const SlotTable& slots, int p)
{
    std::vector<WireLine> out;
    const WirePen A = WirePen::White, B = WirePen::DarkGray;
    auto line = [&](int x1, int y1, int x2, int y2, WirePen pen) { out.push_back({x1, y1, x2, y2, pen}); };

    for (int n = FirstDigitSlot; n <= LastDigitSlot; ++n) {
        if (EffectiveKind(n, slots[n].kind) == skSegNone)
            continue;
        DiagramRect b = SlotButtonRect(n);
        int L = b.left, T = b.top;
        // Each digit's two wires reach the bus at their own heights, 13 pixels lower per slot, so
        // digits never share a wire row.
        int ya = 75 + 13 * (n - 1), yb = 71 + 13 * (n - 1);
        line(L + 18, T + 57, L + 18, ya, A);
        line(L + 18, ya, p, ya, B);
        line(L + 22, T + 57, L + 22, yb, B);
        line(L + 22, yb, p, yb, A);
    }

    // LED rows: each connected LED's stub, then the bus from the leftmost connected LED.
    auto ledRow = [&](int first, int last, bool lower) {
        int leftmost = 0;
        for (int n = first; n <= last; ++n) {
            if (EffectiveKind(n, slots[n].kind) != skLedIO)
                continue;
            leftmost = n; // higher numbers sit further left
            DiagramRect b = SlotButtonRect(n);
            int L = b.left, T = b.top;
            if (lower) {
                line(L + 10, T, L + 10, 252, A);
                line(L + 11, T - 1, L + 11, 252, B);
            } else {
                line(L + 10, T + 23, L + 10, 230, A);
                line(L + 11, T + 23, L + 11, 230, B);
            }
        }
        // A row with no IO-driven LED gets no bus.
        if (!leftmost)
            return;
        // The bus starts at the leftmost connected LED and runs right to p, at the heights where
        // that row's stubs end.
        int L = SlotButtonRect(leftmost).left;
        if (lower) {
            line(L + 10, 252, L + 10, 248, A);
            line(L + 10, 248, p, 248, A);
            line(L + 11, 252, p, 252, B);
        } else {
            line(L + 10, 234, L + 10, 230, A);
            line(L + 10, 230, p, 230, A);
            line(L + 11, 234, p, 234, B);
        }
    };
    ledRow(9, 16, true);
    ledRow(17, 24, false);

    for (int n = FirstKeySlot; n <= LastKeySlot; ++n) {
        uint8_t kind = EffectiveKind(n, slots[n].kind);
        if (kind == skKeyNone)
            continue;
        DiagramRect b = SlotButtonRect(n);
        int L = b.left, T = b.top, m = n - FirstKeySlot;
        if (kind == skKeyCount) {
            line(L + 18, T - 1, L + 18, 410 - 13 * m, A);
            line(L + 18, 410 - 13 * m, p, 410 - 13 * m, A);
            line(L + 22, T - 1, L + 22, 414 - 13 * m, B);
            line(L + 22, 414 - 13 * m, p, 414 - 13 * m, B);
        } else {
            line(L + 19, T - 1, L + 19, 411 - 13 * m, A);
            line(L + 19, 411 - 13 * m, p, 411 - 13 * m, A);
            line(L + 20, T - 1, L + 20, 412 - 13 * m, B);
            line(L + 20, 412 - 13 * m, p, 412 - 13 * m, B);
        }
    }
    return out;
}
