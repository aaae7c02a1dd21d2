/*
 * Builds the caption strings of the board diagram's IO labels from slot records, and turns a
 * caption back into chip-pin names. A caption is "IO " followed by two-character items joined by
 * commas. PinItem, joinItems and SetLedRowField write them, and PinHint reads them by taking the
 * two characters before each comma.
 */
#include "model/board/diagram_text.h"

#include "model/resources/board_tables.h"

const char* const LedRowEmpty = "IO ==,==,==,==,==,==,==,==";

std::string PinItem(uint8_t pinByte)
{
    int io = PinIO(pinByte);
    if (io < 0)
        return "==";
    // Two decimal digits, so IO 5 gives "05" and IO 63 gives "63".
    return {char('0' + io / 10), char('0' + io % 10)};
}

static std::string joinItems(const PeriphSlot& s, int first, int last)
{
    std::string out = "IO ";
    int step = first <= last ? 1 : -1;
    // Walks from first to last inclusive in either direction: (1, 4) lists pins 1 to 4, and (8, 1)
    // lists pins 8 down to 1.
    for (int j = first;; j += step) {
        out += PinItem(s.pin(j));
        if (j == last)
            break;
        out += ',';
    }
    return out;
}

std::string DigitLabel(const PeriphSlot& slot, uint8_t kind)
{
    switch (kind) {
    case skSegHex: return joinItems(slot, 1, 4);  // bit 3 first
    case skSegBin: return joinItems(slot, 8, 1);  // segment h first
    default: return {};
    }
}

std::string KeyLabel(const PeriphSlot& slot, uint8_t kind)
{
    switch (kind) {
    case skKeyRise:
    case skKeyFall:
    case skKeyLevel: return joinItems(slot, 1, 1);
    case skKeyCount: return joinItems(slot, 1, 4);
    default: return "IO ==";
    }
}

void SetLedRowField(std::string& caption, int k, const std::string& item)
{
    // Field 8 - k holds LED k, so the row reads left to right like the LEDs above it.
    size_t pos = size_t(3 + 3 * (7 - k));
    // The offset skips "IO " and then three characters per field: k = 7 gives 3, and k = 0 gives
    // 24, whose two characters end the 26-character empty row. An out-of-range k, an item that is
    // not two characters long or a too-short caption leaves the caption unchanged.
    if (k < 0 || k > 7 || item.size() != 2 || caption.size() < pos + 2)
        return;
    caption.replace(pos, 2, item);
}

std::string PinHint(const std::string& caption, int boardIndex)
{
    // The appended comma means the last item also ends with a comma, so "IO 05,63" yields the
    // items "05" and "63".
    std::string text = caption + ",";
    if (text.size() < 2 || text.compare(0, 2, "IO") != 0)
        return {};
    if (boardIndex < 0 || boardIndex >= BoardCount)
        boardIndex = 0;
    std::string out = "芯片管脚号: ";
    bool first = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',')
            continue;
        std::string item = i >= 2 ? text.substr(i - 2, 2) : std::string();
        std::string entry = "==";
        if (item.size() == 2 && item[0] >= '0' && item[0] <= '9' && item[1] >= '0' && item[1] <= '9') {
            int io = (item[0] - '0') * 10 + (item[1] - '0');
            if (io < 64)
                entry = PinNames[boardIndex][io];
        }
        if (!first)
            out += ',';
        out += entry;
        first = false;
    }
    return out;
}

std::string KeyCaptionFor(uint8_t kind, const std::string& current)
{
    bool fits = false;
    switch (kind) {
    case skKeyCount:
        fits = !current.empty() && current.size() <= 2 &&
               current.find_first_not_of("0123456789") == std::string::npos;
        break;
    case skKeyRise:
    case skKeyFall:
    case skKeyLevel: fits = current == "Up" || current == "Down"; break;
    default: break;
    }
    return fits ? current : " ";
}
