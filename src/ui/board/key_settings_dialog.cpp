#include "ui/board/key_settings_dialog.h"

#include "widgets/gbk_name_edit.h"
#include "ui/board/pin_lists.h"
#include "widgets/dialog_buttons.h"
#include "drawing/fonts.h"
#include "files/gbk.h"
#include "widgets/radio_group.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>


KeySettingsDialog::KeySettingsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("键设置"));
    setFixedSize(198, 345);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(SongFont(12));

    connectionGroup = new QGroupBox(QStringLiteral("连接类型"), this);
    connectionGroup->setGeometry(8, 4, 182, 116);
    connectionButtonGroup = new QButtonGroup(this);
    static const char* const texts[5] = {"不连接", "上升沿（常低）", "下降沿（常高）", "高/低", "4位计数器"};
    for (int i = 0; i < 5; ++i) {
        connectionButtons[i] = new QRadioButton(QString::fromUtf8(texts[i]), connectionGroup);
        connectionButtons[i]->setGeometry(10, 18 + 19 * i, 164, 19);
        connectionButtonGroup->addButton(connectionButtons[i], i);
    }
    connect(connectionButtonGroup, &QButtonGroup::idClicked, this, [this] { connectionClicked(); });

    // Four key line lists, hidden until a kind shows them.
    const QStringList items = KeyPinListItems();
    for (int i = 1; i <= 4; ++i) {
        QLabel* l = new QLabel(QStringLiteral("Bit %1").arg(4 - i), this);
        l->setGeometry(8, 104 + 24 * i, 41, 16);
        l->hide();
        PinLabels[i] = l;
        QComboBox* c = new QComboBox(this);
        c->setGeometry(56, 100 + 24 * i, 110, 22);
        c->addItems(items);
        c->setCurrentIndex(0);
        c->setMaxVisibleItems(17);
        c->hide();
        connect(c, &QComboBox::activated, this, [this, i] { pinChosen(i); });
        PinLists[i] = c;
    }

    nameLabel = new QLabel(QStringLiteral("信号名"), this);
    nameLabel->setGeometry(8, 240, 44, 16);
    nameEdit = new GbkNameEdit(SigNameBytes, this);
    nameEdit->setGeometry(56, 237, 110, 21);
    connect(nameEdit, &QLineEdit::textEdited, this, [this] { nameEdited(); });

    AddOkCancelButtons(this, 14, 106, 300, okButton, cancelButton);
}

void KeySettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    prepareForShow();
}

int KeySettingsDialog::connectionItem() const { return connectionButtonGroup->checkedId(); }

void KeySettingsDialog::setConnectionItem(int item)
{
    if (item == connectionItem())
        return;
    SelectRadioItem(*connectionButtonGroup, item);
    connectionClicked();
}

void KeySettingsDialog::prepareForShow()
{
    if (Slot.Kind < skKeyNone || Slot.Kind > skKeyCount)
        Slot.Kind = skKeyNone;
    setConnectionItem(Slot.Kind - skKeyNone);
    nameEdit->setText(ReadShortString(Slot.SigName, SigNameBytes));
    for (int i = 1; i <= 4; ++i) {
        const int p = Slot.Pin(i);
        PinLists[i]->setCurrentIndex(p >= 41 && p <= 56 ? p - 40 : 0);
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
        Slot.Kind = uint8_t(skKeyNone + item);
        PinLabels[1]->setText(QStringLiteral("连接IO"));
        shown = 1;
        break;
    case 4:
        Slot.Kind = skKeyCount;
        PinLabels[1]->setText(QStringLiteral("Bit 3"));
        shown = 4;
        break;
    default: Slot.Kind = skKeyNone; break;
    }
    for (int i = 1; i <= 4; ++i) {
        PinLabels[i]->setVisible(i <= shown);
        PinLists[i]->setVisible(i <= shown);
    }
}

void KeySettingsDialog::pinChosen(int i)
{
    if (i < 1 || i > 4)
        return;
    const int item = PinLists[i]->currentIndex();
    Slot.Pins[i - 1] = uint8_t(item <= 0 ? 0 : item + 40);
}

void KeySettingsDialog::nameEdited() { WriteShortString(Slot.SigName, SigNameBytes, nameEdit->text()); }
