#include "ui/board/pin_lists.h"

#include <QComboBox>

QStringList PinListItems()
{
    QStringList items{QStringLiteral("不连接")};
    for (int io = 0; io < 64; ++io) {
        QString t = QStringLiteral("IO%1").arg(io, 2, 10, QLatin1Char('0'));
        if (io == 30)
            t += QStringLiteral(" (CLK0)");
        else if (io == 31)
            t += QStringLiteral(" (CLK1)");
        items << t;
    }
    return items;
}

QStringList KeyPinListItems()
{
    QStringList items{QStringLiteral("不连接")};
    for (int io = 40; io <= 55; ++io)
        items << QStringLiteral("IO%1").arg(io);
    return items;
}

void LimitPinListPopup(QComboBox* list)
{
    list->setMaxVisibleItems(PinListVisibleItems);
    // Styles that place a menu-like popup over the box ignore the item limit; this style sheet
    // property asks for the ordinary scrolling list instead.
    list->setStyleSheet(list->styleSheet() + QStringLiteral(" QComboBox { combobox-popup: 0; }"));
}
