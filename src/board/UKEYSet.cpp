/*
 * Edits a key's settings in the dialog's own Slot copy. Showing the dialog loads Slot into the
 * controls, and each radio click, pin choice or name edit writes straight back into Slot. The
 * radio item picks the kind and how many pin rows show: none for item 0, one for items 1 to 3, and
 * four for the counter item 4. Pin list row 0 means no pin, and row k stands for stored pin k +
 * 40.
 */
#include "board/UKEYSet.h"

#include "board/gbk_name_edit.h"
#include "board/pin_lists.h"
#include "common/dialog_buttons.h"
#include "common/fonts.h"
#include "common/gbk.h"
#include "common/radio_group.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TFKEYSet* FKEYSet = nullptr;

TFKEYSet::TFKEYSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("键设置"));
    setFixedSize(198, 345);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(SongFont(12));

    rgConnect = new QGroupBox(QStringLiteral("连接类型"), this);
    rgConnect->setGeometry(8, 4, 182, 116);
    rgGroup = new QButtonGroup(this);
    static const char* const texts[5] = {"不连接", "上升沿（常低）", "下降沿（常高）", "高/低", "4位计数器"};
    for (int i = 0; i < 5; ++i) {
        rgItems[i] = new QRadioButton(QString::fromUtf8(texts[i]), rgConnect);
        rgItems[i]->setGeometry(10, 18 + 19 * i, 164, 19);
        rgGroup->addButton(rgItems[i], i);
    }
    // Any click runs rgConnectClick; when code changes the item, setItemIndex calls rgConnectClick
    // itself.
    connect(rgGroup, &QButtonGroup::idClicked, this, [this] { rgConnectClick(); });

    // FormCreate: four key line lists, hidden until a kind shows them.
    const QStringList items = KeyPinListItems();
    // Rows 1..4 stack downward and are labelled Bit 3 down to Bit 0; for example, row 1 has its
    // label at y 128. Index 0 of each array stays unused, so row i matches Slot.Pin(i) and
    // Slot.Pins[i - 1].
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
        // The row number is captured, so one handler serves all four lists.
        connect(c, &QComboBox::activated, this, [this, i] { cbConnectChange(i); });
        PinLists[i] = c;
    }

    Label1 = new QLabel(QStringLiteral("信号名"), this);
    Label1->setGeometry(8, 240, 44, 16);
    Edit1 = new TGbkNameEdit(SigNameBytes, this);
    Edit1->setGeometry(56, 237, 110, 21);
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });

    AddOkCancelButtons(this, 14, 106, 300, OkBtn, CancelBtn);
}

void TFKEYSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

int TFKEYSet::itemIndex() const { return rgGroup->checkedId(); }

void TFKEYSet::setItemIndex(int item)
{
    // No change means no rgConnectClick, so Slot.Kind and the row visibility set for this item
    // stay as they are.
    if (item == itemIndex())
        return;
    SelectRadioItem(*rgGroup, item);
    rgConnectClick();
}

void TFKEYSet::FormShow()
{
    // A kind outside the key range is reset to none, so the item computed below stays within the
    // group's items.
    if (Slot.Kind < skKeyNone || Slot.Kind > skKeyCount)
        Slot.Kind = skKeyNone;
    setItemIndex(Slot.Kind - skKeyNone);
    Edit1->setText(ReadShortString(Slot.SigName, SigNameBytes));
    for (int i = 1; i <= 4; ++i) {
        const int p = Slot.Pin(i);
        // Pins 41..56 map to list rows 1..16, so pin 45 selects row 5; any other pin, 0 included,
        // shows row 0 and leaves Slot unchanged.
        PinLists[i]->setCurrentIndex(p >= 41 && p <= 56 ? p - 40 : 0);
    }
}

void TFKEYSet::rgConnectClick()
{
    // With no item checked this is -1, which falls to the default and clears the kind.
    const int item = itemIndex();
    int shown = 0;
    switch (item) {
    case 1:
    case 2:
    case 3:
        // Items 1 to 3 map to consecutive kinds after skKeyNone (item 2 gives skKeyNone + 2). Each
        // uses one pin row, which is relabelled for a single line.
        Slot.Kind = uint8_t(skKeyNone + item);
        PinLabels[1]->setText(QStringLiteral("连接IO"));
        shown = 1;
        break;
    case 4:
        Slot.Kind = skKeyCount;
        // The counter uses all four rows, and row 1 gets its bit label back after items 1 to 3
        // renamed it.
        PinLabels[1]->setText(QStringLiteral("Bit 3"));
        shown = 4;
        break;
    default: Slot.Kind = skKeyNone; break;
    }
    // Rows beyond the count are hidden, but their pins stay in Slot.
    for (int i = 1; i <= 4; ++i) {
        PinLabels[i]->setVisible(i <= shown);
        PinLists[i]->setVisible(i <= shown);
    }
}

void TFKEYSet::cbConnectChange(int i)
{
    if (i < 1 || i > 4)
        return;
    const int item = PinLists[i]->currentIndex();
    // Row 0 stores 0 and row k stores k + 40, the inverse of FormShow's mapping; for example, row
    // 16 stores 56.
    Slot.Pins[i - 1] = uint8_t(item <= 0 ? 0 : item + 40);
}

// Runs on user edits only, not on FormShow's setText; copies the text into Slot's name field
// within SigNameBytes.
void TFKEYSet::Edit1Change() { WriteShortString(Slot.SigName, SigNameBytes, Edit1->text()); }
