#pragma once
// Items of the pin drop-down lists of the settings dialogs.
#include <QStringList>

// 65 items: "不连接", IO00..IO63, IO30 and IO31 marked with the clocks they carry.
// Item index = pin byte.
QStringList PinListItems();
// 17 items: "不连接", IO40..IO55. Item n > 0 is pin byte n + 40.
QStringList KeyPinListItems();
