#include "ui/board/led_settings_dialog.h"

#include "drawing/board_pictures.h"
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
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>


namespace {

// The colour list draws each item as its LED picture and its name, the name in its own colour
// while the item is highlighted.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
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
        g->drawText(QRect(r.left() + led.width() + 6, r.top() + 2, r.width(), r.height() - 2),
                    Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        g->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return {s.width() + 26, 21};
    }
};

} // namespace

LedSettingsDialog::LedSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("发光管设置"));
    setFixedSize(239, 238);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(SongFont(12));

    connectionGroup = new QGroupBox(QStringLiteral("连接类型"), this);
    connectionGroup->setGeometry(8, 4, 223, 104);
    connectionButtonGroup = new QButtonGroup(this);
    static const char* const texts[3] = {"不连接", "连接到对应键", "连接到IO"};
    for (int i = 0; i < 3; ++i) {
        connectionButtons[i] = new QRadioButton(QString::fromUtf8(texts[i]), connectionGroup);
        connectionButtons[i]->setGeometry(10, 20 + 26 * i, 90, 22);
        connectionButtonGroup->addButton(connectionButtons[i], i);
    }
    connect(connectionButtonGroup, &QButtonGroup::idClicked, this, [this] { connectionClicked(); });

    pinBox = new QComboBox(this);
    pinBox->setGeometry(112, 78, 89, 22);
    pinBox->setMaxVisibleItems(16);
    pinBox->addItems(PinListItems()); // the pin list, filled once
    LimitPinListPopup(pinBox);
    connect(pinBox, &QComboBox::activated, this, [this] { pinChosen(); });

    colorLabel = new QLabel(QStringLiteral("发光管颜色"), this);
    colorLabel->setGeometry(8, 118, 100, 16);
    colorBox = new QComboBox(this);
    colorBox->setGeometry(8, 136, 100, 25);
    for (int i = 0; i < 4; ++i) {
        static const char* const colours[4] = {"红色", "绿色", "兰色", "黄色"};
        colorBox->addItem(QIcon(LEDImgs(i)), QString::fromUtf8(colours[i]));
    }
    colorBox->setItemDelegate(new ColorItemDelegate(colorBox));
    connect(colorBox, &QComboBox::activated, this, [this] { colorChosen(); });

    nameLabel = new QLabel(QStringLiteral("信号名"), this);
    nameLabel->setGeometry(124, 118, 100, 16);
    nameEdit = new GbkNameEdit(SigNameBytes, this);
    nameEdit->setGeometry(124, 138, 100, 21);
    connect(nameEdit, &QLineEdit::textEdited, this, [this] { nameEdited(); });

    AddOkCancelButtons(this, 32, 132, 198, okButton, cancelButton);
}

void LedSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    prepareForShow();
}

int LedSettingsDialog::connectionItem() const { return connectionButtonGroup->checkedId(); }

void LedSettingsDialog::setConnectionItem(int item)
{
    if (item == connectionItem())
        return;
    SelectRadioItem(*connectionButtonGroup, item);
    connectionClicked();
}

void LedSettingsDialog::prepareForShow()
{
    if (Slot.Kind != skLedNone && Slot.Kind != skLedIO && Slot.Kind != skLedKey)
        Slot.Kind = skLedNone;
    const uint8_t kind = Slot.Kind;
    setConnectionItem(kind == skLedKey ? 1 : kind == skLedIO ? 2 : 0);
    nameEdit->setText(ReadShortString(Slot.SigName, SigNameBytes));
    pinBox->setCurrentIndex(Slot.Pin(1) < pinBox->count() ? Slot.Pin(1) : 0);
    colorBox->setCurrentIndex(Slot.Color < 4 ? Slot.Color : 0);
}

void LedSettingsDialog::connectionClicked()
{
    switch (connectionItem()) {
    case 1: Slot.Kind = skLedKey; break;
    case 2: Slot.Kind = skLedIO; break;
    default: Slot.Kind = skLedNone; break;
    }
}

void LedSettingsDialog::pinChosen()
{
    Slot.Pins[0] = uint8_t(pinBox->currentIndex());
    Slot.Kind = skLedIO;
    setConnectionItem(2);
}

void LedSettingsDialog::colorChosen() { Slot.Color = uint8_t(colorBox->currentIndex()); }

void LedSettingsDialog::nameEdited() { WriteShortString(Slot.SigName, SigNameBytes, nameEdit->text()); }
