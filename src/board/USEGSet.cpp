/*
 * Edits a digit's settings in the dialog's own Slot copy. Three radio buttons pick not connected,
 * the 4-16 decoder kind with four bit pins, or the segment kind with eight pins a..h. Each button
 * has its own click handler, which shows the matching pin rows and picture, moves the name edit
 * and sets Slot.Kind. Pin lists and the name edit write into Slot as the user changes them.
 * FormShow clears the radios, then checks the button for Slot's kind and runs its handler before
 * loading the name and pins.
 */
#include "board/USEGSet.h"

#include "board/board_pictures.h"
#include "board/gbk_name_edit.h"
#include "board/pin_lists.h"
#include "common/dialog_buttons.h"
#include "common/fonts.h"
#include "common/gbk.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TFSEGSet* FSEGSet = nullptr;

TFSEGSet::TFSEGSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("八段发光管设置"));
    setFixedSize(302, 330);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(SongFont(12));

    gbConnect = new QGroupBox(QStringLiteral("连接类型"), this);
    gbConnect->setGeometry(8, 4, 158, 86);
    rbNC8 = new QRadioButton(QStringLiteral("不连接"), gbConnect);
    rbNC8->setGeometry(12, 18, 140, 20);
    rbHEX = new QRadioButton(QStringLiteral("4-16译码器"), gbConnect);
    rbHEX->setGeometry(12, 40, 140, 20);
    rbBIN = new QRadioButton(QStringLiteral("8段发光管"), gbConnect);
    rbBIN->setGeometry(12, 62, 140, 20);
    // clicked follows user clicks; FormShow calls the same handlers itself after setChecked.
    connect(rbNC8, &QRadioButton::clicked, this, &TFSEGSet::rbNC8Click);
    connect(rbHEX, &QRadioButton::clicked, this, &TFSEGSet::rbHEXClick);
    connect(rbBIN, &QRadioButton::clicked, this, &TFSEGSet::rbBINClick);

    HEXImg = new QLabel(this);
    HEXImg->setGeometry(176, 8, 105, 209);
    HEXImg->setPixmap(HexDecoderPicture());
    BINImg = new QLabel(this);
    BINImg->setGeometry(176, 16, 89, 121);
    BINImg->setPixmap(SegmentNamesPicture());

    Label1 = new QLabel(QStringLiteral("信号名"), this);
    // The label is only sized here; placeName sets its position for the current layout, as it does
    // for Edit1.
    Label1->resize(44, 16);
    Edit1 = new TGbkNameEdit(SigNameBytes, this);
    Edit1->resize(90, 21);
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });

    AddOkCancelButtons(this, 60, 168, 292, OkBtn, CancelBtn);

    // FormCreate: the pin lists, hidden until a kind lays them out.
    const QStringList items = PinListItems();
    // Rows 1..8 stack 24 px apart, with row 1's label at y 100 and its list at y 96. Index 0 stays
    // unused, so row i matches Slot.Pin(i) and Slot.Pins[i - 1].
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
        connect(c, &QComboBox::activated, this, [this, i] { cbConnectChange(i); });
        PinLists[i] = c;
    }
    // placeName reads PinLists[5] and PinLabels[5], so it must come after the loop that creates
    // them; the dialog starts with no kind chosen and no picture shown.
    uncheckAll();
    HEXImg->hide();
    BINImg->hide();
    placeName(false);
}

void TFSEGSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFSEGSet::uncheckAll()
{
    for (QRadioButton* rb : {rbNC8, rbHEX, rbBIN}) {
        // An auto-exclusive button that is checked cannot be unchecked, so exclusivity is dropped
        // around each uncheck and then restored.
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
}

void TFSEGSet::placeName(bool beside)
{
    // Both layouts hang off row 5's list (x 56, width 110, top 192). Beside: left = 165 + 1 + 24 =
    // 190, so the label sits at (190, 172), level with row 4, and the edit at (190, 192).
    // Otherwise the label goes to (8, 204) and the edit to (56, 204), in the space row 5 would
    // use.
    const QRect list5 = PinLists[5]->geometry();
    if (beside) {
        const int left = list5.right() + 1 + 24;
        Label1->move(left, PinLabels[4]->y());
        Edit1->move(left, list5.top());
    } else {
        Label1->move(PinLabels[5]->x(), list5.top() + 12);
        Edit1->move(PinLabels[5]->x() + 48, list5.top() + 12);
    }
}

void TFSEGSet::FormShow()
{
    // Clearing first lets the switch check exactly one radio, with no stale choice left from an
    // earlier showing.
    uncheckAll();
    HEXImg->hide();
    BINImg->hide();
    switch (Slot.Kind) {
    case skSegHex:
        rbHEX->setChecked(true);
        rbHEXClick();
        break;
    case skSegBin:
        rbBIN->setChecked(true);
        rbBINClick();
        break;
    default: // not connected, or a kind no digit has
        rbNC8->setChecked(true);
        // rbNC8Click writes skSegNone into Slot, so an unknown kind is replaced, not kept.
        rbNC8Click();
        break;
    }
    Edit1->setText(ReadShortString(Slot.SigName, SigNameBytes));
    for (int i = 1; i <= 8; ++i) {
        const int p = Slot.Pin(i);
        // A pin past the list's rows shows row 0, while Slot keeps the stored value.
        PinLists[i]->setCurrentIndex(p < PinLists[i]->count() ? p : 0);
    }
}

void TFSEGSet::rbNC8Click()
{
    // Rows are hidden but Slot.Pins is left alone, so switching kind back shows the same pins.
    for (int i = 1; i <= 8; ++i) {
        PinLabels[i]->hide();
        PinLists[i]->hide();
    }
    HEXImg->hide();
    BINImg->hide();
    placeName(false);
    Slot.Kind = skSegNone;
}

void TFSEGSet::rbHEXClick()
{
    for (int i = 1; i <= 8; ++i) {
        const bool used = i <= 4;
        // Rows 1..4 are labelled Bit 3 down to Bit 0, so row 1 reads Bit 3; rows 5..8 are hidden.
        PinLabels[i]->setText(QStringLiteral("Bit %1").arg(4 - i));
        PinLabels[i]->setVisible(used);
        PinLists[i]->setVisible(used);
    }
    HEXImg->show();
    BINImg->hide();
    // With rows 5..8 hidden, the name takes the space below row 4.
    placeName(false);
    Slot.Kind = skSegHex;
}

void TFSEGSet::rbBINClick()
{
    for (int i = 1; i <= 8; ++i) {
        // Row i gets the letter 'a' + i - 1, so row 1 is Seg a and row 8 is Seg h.
        PinLabels[i]->setText(QStringLiteral("Seg ") + QChar('a' + i - 1));
        PinLabels[i]->show();
        PinLists[i]->show();
    }
    BINImg->show();
    HEXImg->hide();
    // All eight rows are in use, so the name moves to the right of the lists.
    placeName(true);
    Slot.Kind = skSegBin;
}

void TFSEGSet::cbConnectChange(int i)
{
    // The row index is stored as the pin with no offset; a row number outside 1..8 is ignored.
    if (i >= 1 && i <= 8)
        Slot.Pins[i - 1] = uint8_t(PinLists[i]->currentIndex());
}

// Runs on user edits only, not on FormShow's setText; copies the text into Slot's name field
// within SigNameBytes.
void TFSEGSet::Edit1Change() { WriteShortString(Slot.SigName, SigNameBytes, Edit1->text()); }
