/*
 * Edits a digit slot's connection kind, up to eight pin bytes and its signal name, using controls
 * that the constructor builds once and hides. Each show reloads the controls from slot_. Picking a
 * connection item runs connectionClicked, which writes the kind into slot_ and calls showPins.
 * That shows four lists and the decoder picture, or eight lists and the segment picture, and moves
 * the name edit. A choice in a pin list is stored straight into slot_ by pinChosen.
 */
#include "ui/board/digit_settings_dialog.h"

#include "drawing/board_pictures.h"
#include "drawing/fonts.h"
#include "ui/board/pin_lists.h"
#include "widgets/gbk_name_edit.h"

#include <QComboBox>
#include <QLabel>

namespace {
enum DigitItem { NotConnected = 0, Decoder = 1, Segments = 2 };
}

DigitSettingsDialog::DigitSettingsDialog(QWidget* parent)
    : SlotSettingsDialog(QStringLiteral("八段发光管设置"), QSize(302, 330), parent)
{
    // Radio ids follow DigitItem: 0 not connected, 1 decoder, 2 segments.
    addConnectionGroup(QRect(8, 4, 158, 86), {"不连接", "4-16译码器", "8段发光管"}, QRect(12, 18, 140, 20), 22);

    decoderPicture_ = new QLabel(this);
    decoderPicture_->setGeometry(176, 8, 105, 209);
    decoderPicture_->setPixmap(HexDecoderPicture());
    segmentsPicture_ = new QLabel(this);
    segmentsPicture_->setGeometry(176, 16, 89, 121);
    segmentsPicture_->setPixmap(SegmentNamesPicture());

    // Placed by placeName.
    addNameEdit(QRect(0, 0, 44, 16), QRect(0, 0, 90, 21));
    addOkCancelButtons(60, 168, 292);

    // The pin lists, hidden until a kind lays them out.
    const QStringList items = PinListItems();
    for (int i = 1; i <= 8; ++i) {
        QLabel* l = new QLabel(this);
        // Each row sits 24 px below the one before: label 1 is at y 100 and label 8 at y 268.
        l->setGeometry(8, 76 + 24 * i, 41, 16);
        l->setFont(SongFont(13));
        l->hide();
        pinLabels_[i] = l;
        QComboBox* c = new QComboBox(this);
        c->setGeometry(56, 72 + 24 * i, 110, 22);
        c->addItems(items);
        LimitPinListPopup(c);
        c->setCurrentIndex(0);
        c->setMaxVisibleItems(16);
        c->hide();
        connect(c, &QComboBox::activated, this, [this, i] { pinChosen(i); });
        pinLists_[i] = c;
    }
    decoderPicture_->hide();
    segmentsPicture_->hide();
    placeName(false);
}

void DigitSettingsDialog::placeName(bool beside)
{
    const QRect list5 = pinLists_[5]->geometry();
    if (beside) {
        // QRect::right() is the last pixel column, so right() + 1 is the list's outer edge. With
        // list 5 at x 56 and 110 wide, the name goes at x 190, clear of all eight lists.
        const int left = list5.right() + 1 + 24;
        nameLabel_->move(left, pinLabels_[4]->y());
        nameEdit()->move(left, list5.top());
    } else {
        // With fewer than eight lists the name goes below where list 5 would be (x 8 and 56, y
        // 204), under the four decoder lists.
        nameLabel_->move(pinLabels_[5]->x(), list5.top() + 12);
        nameEdit()->move(pinLabels_[5]->x() + 48, list5.top() + 12);
    }
}

void DigitSettingsDialog::prepareForShow()
{
    decoderPicture_->hide();
    segmentsPicture_->hide();
    // Whatever was chosen last time, the kind is laid out afresh.
    uncheckConnection();
    // Any other kind maps to not connected, and connectionClicked then rewrites it as skSegNone.
    setConnectionItem(slot_.kind == skSegHex ? Decoder : slot_.kind == skSegBin ? Segments : NotConnected);
    showName();
    for (int i = 1; i <= 8; ++i) {
        const int p = slot_.pin(i);
        // A stored pin past the 65 list items shows as item 0. Hidden lists are set too, so they
        // are ready if the kind changes.
        pinLists_[i]->setCurrentIndex(p < pinLists_[i]->count() ? p : 0);
    }
}

void DigitSettingsDialog::connectionClicked()
{
    switch (connectionItem()) {
    case Decoder:
        // The four lists shown read Bit 3..Bit 0. The texts of lists 5 to 8 are never visible with
        // this kind.
        for (int i = 1; i <= 8; ++i)
            pinLabels_[i]->setText(QStringLiteral("Bit %1").arg(4 - i));
        showPins(4, true);
        slot_.kind = skSegHex;
        break;
    case Segments:
        for (int i = 1; i <= 8; ++i)
            pinLabels_[i]->setText(QStringLiteral("Seg ") + QChar('a' + i - 1));
        showPins(8, false);
        slot_.kind = skSegBin;
        break;
    default: // not connected, or a kind no digit has
        showPins(0, false);
        slot_.kind = skSegNone;
        break;
    }
}

// The first `shown` pin lists and the kind's picture; the name beside the lists when all eight show.
void DigitSettingsDialog::showPins(int shown, bool decoder)
{
    for (int i = 1; i <= 8; ++i) {
        pinLabels_[i]->setVisible(i <= shown);
        pinLists_[i]->setVisible(i <= shown);
    }
    // With no lists shown, both pictures stay hidden whatever decoder says.
    decoderPicture_->setVisible(shown > 0 && decoder);
    segmentsPicture_->setVisible(shown > 0 && !decoder);
    placeName(shown == 8);
}

void DigitSettingsDialog::pinChosen(int i)
{
    // The item index is the pin byte: item 0 stores 0, and IO05 (item 6) stores 6.
    if (i >= 1 && i <= 8)
        slot_.pins[i - 1] = uint8_t(pinLists_[i]->currentIndex());
}
