#pragma once
// Items of the pin drop-down lists of the settings dialogs.
#include <QStringList>

class QComboBox;

// 65 items: "不连接", IO00..IO63, IO30 and IO31 marked with the clocks they carry.
// Item index = pin byte.
QStringList PinListItems();
// 17 items: "不连接", IO40..IO55. Item n > 0 is pin byte n + 40.
QStringList KeyPinListItems();

// A pin list opens as a short list of PinListVisibleItems items that scrolls, not as a popup the
// height of the screen: also in styles that would otherwise show every item at once.
constexpr int PinListVisibleItems = 16;
void LimitPinListPopup(QComboBox* list);
