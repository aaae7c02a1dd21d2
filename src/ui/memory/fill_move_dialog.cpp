/*
 * A single dialog serves three purposes: go to an address, fill a block, or move a block.
 * setPurpose and the setters are called before it opens. Each show then rebuilds titles, visible
 * rows and box texts from those fields in prepareForShow. While the user types, each box is read
 * live into its field. OK reads every visible box again and writes the fields only when all of
 * them are complete.
 */
#include "ui/memory/fill_move_dialog.h"

#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "widgets/radio_group.h"
#include "model/memory/number_box.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>


namespace {

// The value is padded with zeros to the given hex digits, then "H" is added and the result is
// upper-cased: Hex(255, 4) gives "00FFH".
QString Hex(int value, int digits)
{
    return QStringLiteral("%1H").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QLineEdit* Edit(QWidget* parent, const char* name, int x, int y)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, 89, 21);
    return e;
}

QLabel* Label(QWidget* parent, const char* text, int x, int y)
{
    auto* l = new QLabel(QLatin1String(text), parent);
    l->setGeometry(x, y, 100, 16);
    return l;
}

} // namespace

// The fill row and the target row share one place (y 66 and 70), so prepareForShow shows at most
// one of them, chosen by purpose.
FillMoveDialog::FillMoveDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fill"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(SongFont(12));
    setFixedSize(268, 159);

    startLabel_ = Label(this, "Start Address", 12, 14);
    startEdit_ = Edit(this, "startEdit", 112, 10);
    endLabel_ = Label(this, "End Address", 12, 42);
    endEdit_ = Edit(this, "endEdit", 112, 38);
    fillLabel_ = Label(this, "Fill Value", 12, 70);
    fillEdit_ = Edit(this, "fillEdit", 112, 66);
    targetLabel_ = Label(this, "Target Address", 12, 70);
    targetEdit_ = Edit(this, "targetEdit", 112, 66);
    targetLabel_->setBuddy(targetEdit_);
    targetLabel_->hide();
    targetEdit_->hide();

    fillMode_ = new QGroupBox(QStringLiteral("FillMode"), this);
    fillMode_->setGeometry(12, 94, 150, 58);
    fillModeItems_ = new QButtonGroup(this);
    auto* constant = new QRadioButton(QStringLiteral("byte constant"), fillMode_);
    constant->setGeometry(10, 16, 130, 18);
    auto* increase = new QRadioButton(QStringLiteral("byte increase"), fillMode_);
    increase->setGeometry(10, 35, 130, 18);
    fillModeItems_->addButton(constant, 0);
    fillModeItems_->addButton(increase, 1);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setGeometry(180, 98, 75, 25);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setGeometry(180, 128, 75, 25);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    // All three address boxes share addressEdited, which tells them apart by pointer.
    for (QLineEdit* box : {startEdit_, endEdit_, targetEdit_})
        connect(box, &QLineEdit::textChanged, this, [this, box] { addressEdited(box); });
    connect(fillEdit_, &QLineEdit::textChanged, this, [this] { fillValueEdited(); });
    connect(fillModeItems_, &QButtonGroup::idClicked, this, [this] { fillModeClicked(); });
}

// Picks the field that belongs to the box; any box that is neither start nor end counts as the
// target. The field is also the reading's fallback, and the result is written back at once.
void FillMoveDialog::addressEdited(QLineEdit* box)
{
    int32_t& field = box == startEdit_ ? startAddress_ : box == endEdit_ ? endAddress_ : targetAddress_;
    const auto r = numbox::ReadBox(numbox::BoxKind::Address, box->text().toStdU16String(), field);
    field = r.value;
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

void FillMoveDialog::fillValueEdited()
{
    const auto r = numbox::ReadBox(numbox::BoxKind::Fill, fillEdit_->text().toStdU16String(), fillValue_);
    fillValue_ = uint8_t(r.value);
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

// checkedId is -1 while no button is checked, and that counts as 0, byte constant.
void FillMoveDialog::fillModeClicked() { fillKind_ = uint8_t(std::max(fillModeItems_->checkedId(), 0)); }

// This runs after the base show on every opening, so each opening rebuilds the controls from the
// fields set beforehand.
void FillMoveDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    prepareForShow();
}

void FillMoveDialog::prepareForShow()
{
    // Goto hides the end row; only fill shows the fill value and the mode box; only move shows the
    // target.
    const bool go = purpose_ == puGoto, fill = purpose_ == puFill, move = purpose_ == puMove;
    setWindowTitle(go ? QStringLiteral("转到指定地址") : fill ? QStringLiteral("块填充") : QStringLiteral("块移动"));
    startLabel_->setText(go ? QStringLiteral("Goto Address") : QStringLiteral("Start Address"));
    endLabel_->setVisible(!go);
    endEdit_->setVisible(!go);
    fillLabel_->setVisible(fill);
    fillEdit_->setVisible(fill);
    fillMode_->setVisible(fill);
    targetLabel_->setVisible(move);
    targetEdit_->setVisible(move);

    // Each opening starts in byte constant mode, whatever was chosen last time.
    SelectRadioItem(*fillModeItems_, 0);
    fillKind_ = 0;
    // Negative addresses become 0, then the pair is put in order: a start of 200H and an end of
    // 100H open as 100H to 200H.
    startAddress_ = std::max(startAddress_, 0);
    endAddress_ = std::max(endAddress_, 0);
    if (endAddress_ < startAddress_)
        std::swap(startAddress_, endAddress_);
    // Setting a text reads it back into its field, so read the values first.
    const int32_t start = startAddress_, end = endAddress_;
    const uint8_t fillValue = fillValue_;
    // Addresses get four digits and the fill value two; for example, a fill value of 5 shows as
    // 05H.
    startEdit_->setText(Hex(start, 4));
    endEdit_->setText(Hex(end, 4));
    targetEdit_->setText(Hex(start, 4)); // a move targets the start unless the user changes it
    fillEdit_->setText(Hex(fillValue, 2));
    startEdit_->setFocus();
    startEdit_->selectAll();
}

void FillMoveDialog::accept()
{
    struct Box {
        QLineEdit* edit;
        numbox::BoxKind kind;
        int value;
    };
    // Only the boxes shown for the purpose are checked, in screen order, each with its own field
    // as the fallback. Goto checks one box; fill and move check three each.
    std::vector<Box> boxes{{startEdit_, numbox::BoxKind::Address, startAddress_}};
    if (purpose_ != puGoto)
        boxes.push_back({endEdit_, numbox::BoxKind::Address, endAddress_});
    if (purpose_ == puFill)
        boxes.push_back({fillEdit_, numbox::BoxKind::Fill, fillValue_});
    if (purpose_ == puMove)
        boxes.push_back({targetEdit_, numbox::BoxKind::Address, targetAddress_});
    for (Box& b : boxes) {
        const auto r = numbox::ReadBox(b.kind, b.edit->text().toStdU16String(), b.value);
        // The first incomplete box gets a warning, takes focus with its text selected, and stops
        // OK before any field is written. A partial reading names the text in upper case.
        if (!r.complete()) {
            prompts().message(MsgKind::Warning, r.status == numbox::ReadStatus::Partial
                                                    ? "Error Number " + b.edit->text().toUpper()
                                                    : QString::fromStdU16String(r.warning));
            b.edit->setFocus();
            b.edit->selectAll();
            return;
        }
        b.value = r.value;
    }
    // Fields are written only after every box has read completely. The loop matches boxes by
    // pointer because their positions in the list differ by purpose.
    startAddress_ = boxes[0].value;
    for (const Box& b : boxes) {
        if (b.edit == endEdit_)
            endAddress_ = b.value;
        else if (b.edit == fillEdit_)
            fillValue_ = uint8_t(b.value);
        else if (b.edit == targetEdit_)
            targetAddress_ = b.value;
    }
    QDialog::accept();
}

// QButtonGroup gives null for any id other than 0 or 1.
QAbstractButton* FillMoveDialog::fillModeButton(int kind) const { return fillModeItems_->button(kind); }
