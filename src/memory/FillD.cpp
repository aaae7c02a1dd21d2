/*
 * Runs the goto, fill and move dialog: one form whose Purpose decides which address, fill-value
 * and mode controls show and which of them OK reads. Each box's textChanged handler reads it
 * through numbox::ReadBox into its field at once and warns on bad input. FormShow, run on every
 * show, normalises the fields and writes them back as hex. accept rereads every box the purpose
 * uses and assigns the fields only when all of them read complete.
 */
#include "memory/FillD.h"

#include "common/fonts.h"
#include "common/prompts.h"
#include "common/radio_group.h"
#include "memory/number_box.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TFillForm* FillForm = nullptr;

namespace {

// Formats as upper-case hex with a trailing H, zero-padded to digits: Hex(255, 4) gives 00FFH.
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

TFillForm::TFillForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fill"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(SongFont(12));
    setFixedSize(268, 159);

    StartS = Label(this, "Start Address", 12, 14);
    StartE = Edit(this, "StartE", 112, 10);
    EndS = Label(this, "End Address", 12, 42);
    EndE = Edit(this, "EndE", 112, 38);
    FillS = Label(this, "Fill Value", 12, 70);
    FillE = Edit(this, "FillE", 112, 66);
    // The target row shares the fill row's position; FormShow shows at most one of them, fill for
    // puFill and target for puMove.
    TLabel = Label(this, "Target Address", 12, 70);
    TargetE = Edit(this, "TargetE", 112, 66);
    TLabel->setBuddy(TargetE);
    TLabel->hide();
    TargetE->hide();

    FillMode = new QGroupBox(QStringLiteral("FillMode"), this);
    FillMode->setGeometry(12, 94, 150, 58);
    FillModeItems = new QButtonGroup(this);
    auto* constant = new QRadioButton(QStringLiteral("byte constant"), FillMode);
    constant->setGeometry(10, 16, 130, 18);
    auto* increase = new QRadioButton(QStringLiteral("byte increase"), FillMode);
    increase->setGeometry(10, 35, 130, 18);
    FillModeItems->addButton(constant, 0);
    FillModeItems->addButton(increase, 1);

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setGeometry(180, 98, 75, 25);
    OkBtn->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setGeometry(180, 128, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Start, end and target share one handler and are told apart by the box pointer.
    for (QLineEdit* box : {StartE, EndE, TargetE})
        connect(box, &QLineEdit::textChanged, this, [this, box] { AddrChange(box); });
    connect(FillE, &QLineEdit::textChanged, this, [this] { FillEChange(); });
    connect(FillModeItems, &QButtonGroup::idClicked, this, [this] { FillModeClick(); });
}

void TFillForm::AddrChange(QLineEdit* box)
{
    // Any box that is neither StartE nor EndE writes TargetAddr.
    int32_t& field = box == StartE ? StartAddr : box == EndE ? EndAddr : TargetAddr;
    const auto r = numbox::ReadBox(numbox::BoxKind::Address, box->text().toStdU16String(), field);
    field = r.value;
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

void TFillForm::FillEChange()
{
    const auto r = numbox::ReadBox(numbox::BoxKind::Fill, FillE->text().toStdU16String(), FillValue);
    FillValue = uint8_t(r.value);
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

// checkedId is -1 while no button is checked, and that case counts as mode 0.
void TFillForm::FillModeClick() { FillKind = uint8_t(std::max(FillModeItems->checkedId(), 0)); }

void TFillForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFillForm::FormShow()
{
    // Goto hides everything but the start box; fill adds end, fill value and mode; move adds end
    // and target.
    const bool go = Purpose == puGoto, fill = Purpose == puFill, move = Purpose == puMove;
    setWindowTitle(go ? QStringLiteral("转到指定地址") : fill ? QStringLiteral("块填充") : QStringLiteral("块移动"));
    StartS->setText(go ? QStringLiteral("Goto Address") : QStringLiteral("Start Address"));
    EndS->setVisible(!go);
    EndE->setVisible(!go);
    FillS->setVisible(fill);
    FillE->setVisible(fill);
    FillMode->setVisible(fill);
    TLabel->setVisible(move);
    TargetE->setVisible(move);

    // Each show starts again from constant fill.
    SelectRadioItem(*FillModeItems, 0);
    FillKind = 0;
    // Negative addresses become 0 and a reversed range is swapped, so start 200H with end 100H
    // shows 100H to 200H.
    StartAddr = std::max(StartAddr, 0);
    EndAddr = std::max(EndAddr, 0);
    if (EndAddr < StartAddr)
        std::swap(StartAddr, EndAddr);
    // Setting a text reads it back into its field, so read the values first.
    const int32_t start = StartAddr, end = EndAddr;
    const uint8_t fillValue = FillValue;
    StartE->setText(Hex(start, 4));
    EndE->setText(Hex(end, 4));
    TargetE->setText(Hex(start, 4)); // a move targets the start unless the user changes it
    FillE->setText(Hex(fillValue, 2));
    StartE->setFocus();
    StartE->selectAll();
}

void TFillForm::accept()
{
    struct Box {
        QLineEdit* edit;
        numbox::BoxKind kind;
        int value;
    };
    // Boxes are read in screen order (start, end, fill, target), limited to those the purpose
    // uses; each starts from its field's current value.
    std::vector<Box> boxes{{StartE, numbox::BoxKind::Address, StartAddr}};
    if (Purpose != puGoto)
        boxes.push_back({EndE, numbox::BoxKind::Address, EndAddr});
    if (Purpose == puFill)
        boxes.push_back({FillE, numbox::BoxKind::Fill, FillValue});
    if (Purpose == puMove)
        boxes.push_back({TargetE, numbox::BoxKind::Address, TargetAddr});
    for (Box& b : boxes) {
        const auto r = numbox::ReadBox(b.kind, b.edit->text().toStdU16String(), b.value);
        // The first incomplete box stops OK: its warning is shown, it gets the focus with its text
        // selected, and no field is assigned.
        if (!r.Complete()) {
            prompts().message(MsgKind::Warning, r.status == numbox::ReadStatus::Partial
                                                    ? "Error Number " + b.edit->text().toUpper()
                                                    : QString::fromStdU16String(r.warning));
            b.edit->setFocus();
            b.edit->selectAll();
            return;
        }
        b.value = r.value;
    }
    // The start is always boxes[0]; the others are matched back to their fields by edit pointer.
    StartAddr = boxes[0].value;
    for (const Box& b : boxes) {
        if (b.edit == EndE)
            EndAddr = b.value;
        else if (b.edit == FillE)
            FillValue = uint8_t(b.value);
        else if (b.edit == TargetE)
            TargetAddr = b.value;
    }
    QDialog::accept();
}
