/*
 * Edits an LED's settings in the dialog's own Slot copy. Showing the dialog loads Slot into a
 * three-item connection group, a pin list, a colour list and a name edit. Every user change then
 * writes straight back into Slot. Choosing a pin also switches the kind to IO and checks that
 * radio item. A local delegate draws the colour list, showing each LED picture beside its name.
 */
#include "board/ULEDSet.h"

#include "board/board_pictures.h"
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
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>

TFLEDSet* FLEDSet = nullptr;

namespace {

// The colour list draws each item as its LED picture and its name, the name in its own colour
// while the item is highlighted.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints a grey background, then the row's LED picture, then the name. The name takes its own
    // colour only while the row is selected or focused. Rows outside 0..3 fall back to picture 0
    // and black text.
    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        static const QColor itemColours[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                              QColor(128, 128, 0)};
        const QRect r = option.rect;
        const int n = index.row();
        g->save();
        g->fillRect(r, QColor(192, 192, 192));
        const QPixmap& led = LEDImgs(n >= 0 && n < 4 ? n : 0);
        g->drawPixmap(r.left() + 2, r.top(), led);
        const bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        g->setPen(focused && n >= 0 && n < 4 ? itemColours[n] : QColor(Qt::black));
        g->setFont(option.font);
        // The text starts 6 px right of the picture and 2 px down, so it clears the LED image.
        g->drawText(QRect(r.left() + led.width() + 6, r.top() + 2, r.width(), r.height() - 2),
                    Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        // save and restore keep the pen and font changes from leaking into later painting of the
        // list.
        g->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Widens the default hint by 26 px to make room for the picture and fixes each row at 21
        // px high.
        return {s.width() + 26, 21};
    }
};

} // namespace

TFLEDSet::TFLEDSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("发光管设置"));
    setFixedSize(239, 238);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(SongFont(12));

    rgConnect = new QGroupBox(QStringLiteral("连接类型"), this);
    rgConnect->setGeometry(8, 4, 223, 104);
    rgGroup = new QButtonGroup(this);
    static const char* const texts[3] = {"不连接", "连接到对应键", "连接到IO"};
    for (int i = 0; i < 3; ++i) {
        rgItems[i] = new QRadioButton(QString::fromUtf8(texts[i]), rgConnect);
        rgItems[i]->setGeometry(10, 20 + 26 * i, 90, 22);
        rgGroup->addButton(rgItems[i], i);
    }
    // Any click runs rgConnectClick; when code changes the item, setItemIndex calls rgConnectClick
    // itself.
    connect(rgGroup, &QButtonGroup::idClicked, this, [this] { rgConnectClick(); });

    cbConnect = new QComboBox(this);
    cbConnect->setGeometry(112, 78, 89, 22);
    cbConnect->setMaxVisibleItems(16);
    cbConnect->addItems(PinListItems()); // FormCreate
    LimitPinListPopup(cbConnect);
    connect(cbConnect, &QComboBox::activated, this, [this] { cbConnectChange(); });

    Label1 = new QLabel(QStringLiteral("发光管颜色"), this);
    Label1->setGeometry(8, 118, 100, 16);
    cbColor = new QComboBox(this);
    cbColor->setGeometry(8, 136, 100, 25);
    for (int i = 0; i < 4; ++i) {
        static const char* const colours[4] = {"红色", "绿色", "兰色", "黄色"};
        // Row i uses LED picture i, the same index the delegate paints and Slot.Color stores.
        cbColor->addItem(QIcon(LEDImgs(i)), QString::fromUtf8(colours[i]));
    }
    // Parented to the list, the delegate is deleted along with it.
    cbColor->setItemDelegate(new ColorItemDelegate(cbColor));
    connect(cbColor, &QComboBox::activated, this, [this] { cbColorChange(); });

    Label2 = new QLabel(QStringLiteral("信号名"), this);
    Label2->setGeometry(124, 118, 100, 16);
    Edit1 = new TGbkNameEdit(SigNameBytes, this);
    Edit1->setGeometry(124, 138, 100, 21);
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });

    AddOkCancelButtons(this, 32, 132, 198, OkBtn, CancelBtn);
}

void TFLEDSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

int TFLEDSet::itemIndex() const { return rgGroup->checkedId(); }

void TFLEDSet::setItemIndex(int item)
{
    // An unchanged item skips rgConnectClick, leaving Slot.Kind as it is.
    if (item == itemIndex())
        return;
    SelectRadioItem(*rgGroup, item);
    rgConnectClick();
}

void TFLEDSet::FormShow()
{
    // Any value that is not one of the three LED kinds is treated as not connected and written
    // back to Slot.
    if (Slot.Kind != skLedNone && Slot.Kind != skLedIO && Slot.Kind != skLedKey)
        Slot.Kind = skLedNone;
    const uint8_t kind = Slot.Kind;
    // Key maps to item 1 and IO to item 2; the remaining kind, none, maps to item 0.
    setItemIndex(kind == skLedKey ? 1 : kind == skLedIO ? 2 : 0);
    Edit1->setText(ReadShortString(Slot.SigName, SigNameBytes));
    // A pin beyond the list's rows shows row 0 instead of an invalid index; the stored pin in Slot
    // is left as it was.
    cbConnect->setCurrentIndex(Slot.Pin(1) < cbConnect->count() ? Slot.Pin(1) : 0);
    // Colours 0..3 match the four list rows; any other value shows row 0, again without changing
    // Slot.
    cbColor->setCurrentIndex(Slot.Color < 4 ? Slot.Color : 0);
}

void TFLEDSet::rgConnectClick()
{
    // An item of -1 (none checked) falls to the default. A change of kind never clears the stored
    // pin or colour.
    switch (itemIndex()) {
    case 1: Slot.Kind = skLedKey; break;
    case 2: Slot.Kind = skLedIO; break;
    default: Slot.Kind = skLedNone; break;
    }
}

void TFLEDSet::cbConnectChange()
{
    // The list row itself is stored as the pin, with no offset, unlike the key dialog.
    Slot.Pins[0] = uint8_t(cbConnect->currentIndex());
    // Picking a pin implies an IO connection, so the kind and the radio item follow. If item 2 was
    // not already checked, setItemIndex's rgConnectClick sets skLedIO again, which agrees with
    // this line.
    Slot.Kind = skLedIO;
    setItemIndex(2);
}

// Row i is stored as colour i, matching the pictures the delegate draws.
void TFLEDSet::cbColorChange() { Slot.Color = uint8_t(cbColor->currentIndex()); }

void TFLEDSet::Edit1Change() { WriteShortString(Slot.SigName, SigNameBytes, Edit1->text()); }
