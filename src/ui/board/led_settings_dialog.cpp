/*
 * Edits an LED slot's connection, single pin byte, colour and signal name. On show, the kind is
 * brought to one of the three LED kinds, and the radio item, pin list and colour list are set from
 * slot_. Radio clicks set the kind through connectionClicked. Picking a pin also switches the
 * connection to IO, and picking a colour stores its index. The colour list draws its items through
 * a local delegate that pairs each LED picture with its name.
 */
#include "ui/board/led_settings_dialog.h"

#include "drawing/board_pictures.h"
#include "ui/board/pin_lists.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>


namespace {

// The colour list draws each item as its LED picture and its name, the name in its own colour
// while the item is highlighted.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Highlight text colours of the four items in list order: red, green, blue, and olive for
        // yellow.
        static const QColor itemColours[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                              QColor(128, 128, 0)};
        const QRect r = option.rect;
        const int n = index.row();
        g->save();
        g->fillRect(r, QColor(192, 192, 192));
        // Rows beyond the four colours fall back to the first picture and draw their text in
        // black.
        const QPixmap& led = LEDImgs(n >= 0 && n < 4 ? n : 0);
        g->drawPixmap(r.left() + 2, r.top(), led);
        const bool focused = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        g->setPen(focused && n >= 0 && n < 4 ? itemColours[n] : QColor(Qt::black));
        g->setFont(option.font);
        // The text starts 6 px to the right of the picture, which itself sits 2 px in from the
        // left edge.
        g->drawText(QRect(r.left() + led.width() + 6, r.top() + 2, r.width(), r.height() - 2),
                    Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        g->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The width grows by 26 px to make room for the picture, and every row is 21 px tall.
        return {s.width() + 26, 21};
    }
};

} // namespace

LedSettingsDialog::LedSettingsDialog(QWidget* parent)
    : SlotSettingsDialog(QStringLiteral("发光管设置"), QSize(239, 238), parent)
{
    addConnectionGroup(QRect(8, 4, 223, 104), {"不连接", "连接到对应键", "连接到IO"}, QRect(10, 20, 90, 22), 26);

    pinBox_ = new QComboBox(this);
    pinBox_->setGeometry(112, 78, 89, 22);
    pinBox_->setMaxVisibleItems(16);
    pinBox_->addItems(PinListItems()); // the pin list, filled once
    LimitPinListPopup(pinBox_);
    connect(pinBox_, &QComboBox::activated, this, [this] { pinChosen(); });

    auto* colorLabel = new QLabel(QStringLiteral("发光管颜色"), this);
    colorLabel->setGeometry(8, 118, 100, 16);
    colorBox_ = new QComboBox(this);
    colorBox_->setGeometry(8, 136, 100, 25);
    for (int i = 0; i < 4; ++i) {
        static const char* const colours[4] = {"红色", "绿色", "兰色", "黄色"};
        colorBox_->addItem(QIcon(LEDImgs(i)), QString::fromUtf8(colours[i]));
    }
    colorBox_->setItemDelegate(new ColorItemDelegate(colorBox_));
    connect(colorBox_, &QComboBox::activated, this, [this] { colorChosen(); });

    addNameEdit(QRect(124, 118, 100, 16), QRect(124, 138, 100, 21));
    addOkCancelButtons(32, 132, 198);
}

void LedSettingsDialog::prepareForShow()
{
    if (slot_.kind != skLedNone && slot_.kind != skLedIO && slot_.kind != skLedKey)
        slot_.kind = skLedNone;
    const uint8_t kind = slot_.kind;
    // skLedKey is item 1, skLedIO item 2 and skLedNone item 0. If that item is already checked,
    // setConnectionItem returns early and the kind stays as normalised above.
    setConnectionItem(kind == skLedKey ? 1 : kind == skLedIO ? 2 : 0);
    showName();
    // A pin byte of 65 or more, past the last list item, shows as item 0.
    pinBox_->setCurrentIndex(slot_.pin(1) < pinBox_->count() ? slot_.pin(1) : 0);
    // Colour bytes of 4 and up show as the first colour.
    colorBox_->setCurrentIndex(slot_.color < 4 ? slot_.color : 0);
}

void LedSettingsDialog::connectionClicked()
{
    switch (connectionItem()) {
    case 1: slot_.kind = skLedKey; break;
    case 2: slot_.kind = skLedIO; break;
    default: slot_.kind = skLedNone; break;
    }
}

void LedSettingsDialog::pinChosen()
{
    slot_.pins[0] = uint8_t(pinBox_->currentIndex());
    // Choosing a pin means an IO connection. The kind is set here directly because
    // setConnectionItem runs connectionClicked only when the item actually changes.
    slot_.kind = skLedIO;
    setConnectionItem(2);
}

// The colour byte is the list row, 0..3.
void LedSettingsDialog::colorChosen() { slot_.color = uint8_t(colorBox_->currentIndex()); }
