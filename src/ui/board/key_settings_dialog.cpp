/*
 * Edits a key slot's kind, up to four key line bytes and its signal name. On show, the dialog
 * selects the radio item for slot_'s kind. Its connectionClicked writes the kind back and shows
 * one line list for the three edge or level kinds, or four for the counter. Choices in a list are
 * stored as pin bytes by pinChosen.
 */
#include "ui/board/key_settings_dialog.h"

#include "ui/board/pin_lists.h"

#include <QComboBox>
#include <QLabel>

KeySettingsDialog::KeySettingsDialog(QWidget* parent)
    : SlotSettingsDialog(QStringLiteral("键设置"), QSize(198, 345), parent)
{
    addConnectionGroup(QRect(8, 4, 182, 116), {"不连接", "上升沿（常低）", "下降沿（常高）", "高/低", "4位计数器"},
                       QRect(10, 18, 164, 19), 19);

    // Four key line lists, hidden until a kind shows them.
    const QStringList items = KeyPinListItems();
    for (int i = 1; i <= 4; ++i) {
        QLabel* l = new QLabel(QStringLiteral("Bit %1").arg(4 - i), this);
        l->setGeometry(8, 104 + 24 * i, 41, 16);
        l->hide();
        pinLabels_[i] = l;
        QComboBox* c = new QComboBox(this);
        c->setGeometry(56, 100 + 24 * i, 110, 22);
        c->addItems(items);
        c->setCurrentIndex(0);
        c->setMaxVisibleItems(17);
        c->hide();
        connect(c, &QComboBox::activated, this, [this, i] { pinChosen(i); });
        pinLists_[i] = c;
    }

    addNameEdit(QRect(8, 240, 44, 16), QRect(56, 237, 110, 21));
    addOkCancelButtons(14, 106, 300);
}

void KeySettingsDialog::prepareForShow()
{
    // A kind outside skKeyNone..skKeyCount is treated as not connected, so kind - skKeyNone below
    // is never negative.
    if (slot_.kind < skKeyNone || slot_.kind > skKeyCount)
        slot_.kind = skKeyNone;
    setConnectionItem(slot_.kind - skKeyNone);
    showName();
    for (int i = 1; i <= 4; ++i) {
        const int p = slot_.pin(i);
        // Pin bytes 41..56 are list items 1..16 (IO40..IO55), and any other byte shows as not
        // connected. A byte of 46, for example, selects item 6, IO45.
        pinLists_[i]->setCurrentIndex(p >= 41 && p <= 56 ? p - 40 : 0);
    }
}

void KeySettingsDialog::connectionClicked()
{
    const int item = connectionItem();
    int shown = 0;
    switch (item) {
    case 1:
    case 2:
    case 3:
        slot_.kind = uint8_t(skKeyNone + item);
        // The one-line kinds relabel the first list, and the counter case below puts Bit 3 back.
        pinLabels_[1]->setText(QStringLiteral("连接IO"));
        shown = 1;
        break;
    case 4:
        slot_.kind = skKeyCount;
        pinLabels_[1]->setText(QStringLiteral("Bit 3"));
        shown = 4;
        break;
    default: slot_.kind = skKeyNone; break;
    }
    for (int i = 1; i <= 4; ++i) {
        pinLabels_[i]->setVisible(i <= shown);
        pinLists_[i]->setVisible(i <= shown);
    }
}

void KeySettingsDialog::pinChosen(int i)
{
    if (i < 1 || i > 4)
        return;
    const int item = pinLists_[i]->currentIndex();
    // This is the inverse of the mapping in prepareForShow: item 6 (IO45) stores 46, and item 0
    // stores 0.
    slot_.pins[i - 1] = uint8_t(item <= 0 ? 0 : item + 40);
}
