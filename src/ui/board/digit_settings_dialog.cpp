#include "ui/board/digit_settings_dialog.h"

#include "drawing/board_pictures.h"
#include "widgets/gbk_name_edit.h"
#include "ui/board/pin_lists.h"
#include "widgets/dialog_buttons.h"
#include "drawing/fonts.h"
#include "files/gbk.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>


DigitSettingsDialog::DigitSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("八段发光管设置"));
    setFixedSize(302, 330);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(SongFont(12));

    connectionGroup = new QGroupBox(QStringLiteral("连接类型"), this);
    connectionGroup->setGeometry(8, 4, 158, 86);
    notConnectedButton = new QRadioButton(QStringLiteral("不连接"), connectionGroup);
    notConnectedButton->setGeometry(12, 18, 140, 20);
    decoderButton = new QRadioButton(QStringLiteral("4-16译码器"), connectionGroup);
    decoderButton->setGeometry(12, 40, 140, 20);
    segmentsButton = new QRadioButton(QStringLiteral("8段发光管"), connectionGroup);
    segmentsButton->setGeometry(12, 62, 140, 20);
    connect(notConnectedButton, &QRadioButton::clicked, this, &DigitSettingsDialog::notConnectedClicked);
    connect(decoderButton, &QRadioButton::clicked, this, &DigitSettingsDialog::decoderClicked);
    connect(segmentsButton, &QRadioButton::clicked, this, &DigitSettingsDialog::segmentsClicked);

    decoderPicture = new QLabel(this);
    decoderPicture->setGeometry(176, 8, 105, 209);
    decoderPicture->setPixmap(HexDecoderPicture());
    segmentsPicture = new QLabel(this);
    segmentsPicture->setGeometry(176, 16, 89, 121);
    segmentsPicture->setPixmap(SegmentNamesPicture());

    nameLabel = new QLabel(QStringLiteral("信号名"), this);
    nameLabel->resize(44, 16);
    nameEdit = new GbkNameEdit(SigNameBytes, this);
    nameEdit->resize(90, 21);
    connect(nameEdit, &QLineEdit::textEdited, this, [this] { nameEdited(); });

    AddOkCancelButtons(this, 60, 168, 292, okButton, cancelButton);

    // The pin lists,, hidden until a kind lays them out.
    const QStringList items = PinListItems();
    for (int i = 1; i <= 8; ++i) {
        QLabel* l = new QLabel(this);
        l->setGeometry(8, 76 + 24 * i, 41, 16);
        QFont f = SongFont(13);
        l->setFont(f);
        l->hide();
        PinLabels[i] = l;
        QComboBox* c = new QComboBox(this);
        c->setGeometry(56, 72 + 24 * i, 110, 22);
        c->addItems(items);
        LimitPinListPopup(c);
        c->setCurrentIndex(0);
        c->setMaxVisibleItems(16);
        c->hide();
        connect(c, &QComboBox::activated, this, [this, i] { pinChosen(i); });
        PinLists[i] = c;
    }
    uncheckAll();
    decoderPicture->hide();
    segmentsPicture->hide();
    placeName(false);
}

void DigitSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    prepareForShow();
}

void DigitSettingsDialog::uncheckAll()
{
    for (QRadioButton* rb : {notConnectedButton, decoderButton, segmentsButton}) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
}

void DigitSettingsDialog::placeName(bool beside)
{
    const QRect list5 = PinLists[5]->geometry();
    if (beside) {
        const int left = list5.right() + 1 + 24;
        nameLabel->move(left, PinLabels[4]->y());
        nameEdit->move(left, list5.top());
    } else {
        nameLabel->move(PinLabels[5]->x(), list5.top() + 12);
        nameEdit->move(PinLabels[5]->x() + 48, list5.top() + 12);
    }
}

void DigitSettingsDialog::prepareForShow()
{
    uncheckAll();
    decoderPicture->hide();
    segmentsPicture->hide();
    switch (Slot.Kind) {
    case skSegHex:
        decoderButton->setChecked(true);
        decoderClicked();
        break;
    case skSegBin:
        segmentsButton->setChecked(true);
        segmentsClicked();
        break;
    default: // not connected, or a kind no digit has
        notConnectedButton->setChecked(true);
        notConnectedClicked();
        break;
    }
    nameEdit->setText(ReadShortString(Slot.SigName, SigNameBytes));
    for (int i = 1; i <= 8; ++i) {
        const int p = Slot.Pin(i);
        PinLists[i]->setCurrentIndex(p < PinLists[i]->count() ? p : 0);
    }
}

void DigitSettingsDialog::notConnectedClicked()
{
    for (int i = 1; i <= 8; ++i) {
        PinLabels[i]->hide();
        PinLists[i]->hide();
    }
    decoderPicture->hide();
    segmentsPicture->hide();
    placeName(false);
    Slot.Kind = skSegNone;
}

void DigitSettingsDialog::decoderClicked()
{
    for (int i = 1; i <= 8; ++i) {
        const bool used = i <= 4;
        PinLabels[i]->setText(QStringLiteral("Bit %1").arg(4 - i));
        PinLabels[i]->setVisible(used);
        PinLists[i]->setVisible(used);
    }
    decoderPicture->show();
    segmentsPicture->hide();
    placeName(false);
    Slot.Kind = skSegHex;
}

void DigitSettingsDialog::segmentsClicked()
{
    for (int i = 1; i <= 8; ++i) {
        PinLabels[i]->setText(QStringLiteral("Seg ") + QChar('a' + i - 1));
        PinLabels[i]->show();
        PinLists[i]->show();
    }
    segmentsPicture->show();
    decoderPicture->hide();
    placeName(true);
    Slot.Kind = skSegBin;
}

void DigitSettingsDialog::pinChosen(int i)
{
    if (i >= 1 && i <= 8)
        Slot.Pins[i - 1] = uint8_t(PinLists[i]->currentIndex());
}

void DigitSettingsDialog::nameEdited() { WriteShortString(Slot.SigName, SigNameBytes, nameEdit->text()); }
