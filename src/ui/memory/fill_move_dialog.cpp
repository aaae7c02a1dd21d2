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

FillMoveDialog::FillMoveDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fill"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(SongFont(12));
    setFixedSize(268, 159);

    startLabel = Label(this, "Start Address", 12, 14);
    startEdit = Edit(this, "startEdit", 112, 10);
    endLabel = Label(this, "End Address", 12, 42);
    endEdit = Edit(this, "endEdit", 112, 38);
    fillLabel = Label(this, "Fill Value", 12, 70);
    fillEdit = Edit(this, "fillEdit", 112, 66);
    targetLabel = Label(this, "Target Address", 12, 70);
    targetEdit = Edit(this, "targetEdit", 112, 66);
    targetLabel->setBuddy(targetEdit);
    targetLabel->hide();
    targetEdit->hide();

    FillMode = new QGroupBox(QStringLiteral("FillMode"), this);
    FillMode->setGeometry(12, 94, 150, 58);
    FillModeItems = new QButtonGroup(this);
    auto* constant = new QRadioButton(QStringLiteral("byte constant"), FillMode);
    constant->setGeometry(10, 16, 130, 18);
    auto* increase = new QRadioButton(QStringLiteral("byte increase"), FillMode);
    increase->setGeometry(10, 35, 130, 18);
    FillModeItems->addButton(constant, 0);
    FillModeItems->addButton(increase, 1);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setGeometry(180, 98, 75, 25);
    okButton->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setGeometry(180, 128, 75, 25);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    for (QLineEdit* box : {startEdit, endEdit, targetEdit})
        connect(box, &QLineEdit::textChanged, this, [this, box] { addressEdited(box); });
    connect(fillEdit, &QLineEdit::textChanged, this, [this] { fillValueEdited(); });
    connect(FillModeItems, &QButtonGroup::idClicked, this, [this] { fillModeClicked(); });
}

void FillMoveDialog::addressEdited(QLineEdit* box)
{
    int32_t& field = box == startEdit ? StartAddr : box == endEdit ? EndAddr : TargetAddr;
    const auto r = numbox::ReadBox(numbox::BoxKind::Address, box->text().toStdU16String(), field);
    field = r.value;
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

void FillMoveDialog::fillValueEdited()
{
    const auto r = numbox::ReadBox(numbox::BoxKind::Fill, fillEdit->text().toStdU16String(), FillValue);
    FillValue = uint8_t(r.value);
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

void FillMoveDialog::fillModeClicked() { FillKind = uint8_t(std::max(FillModeItems->checkedId(), 0)); }

void FillMoveDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    prepareForShow();
}

void FillMoveDialog::prepareForShow()
{
    const bool go = Purpose == puGoto, fill = Purpose == puFill, move = Purpose == puMove;
    setWindowTitle(go ? QStringLiteral("转到指定地址") : fill ? QStringLiteral("块填充") : QStringLiteral("块移动"));
    startLabel->setText(go ? QStringLiteral("Goto Address") : QStringLiteral("Start Address"));
    endLabel->setVisible(!go);
    endEdit->setVisible(!go);
    fillLabel->setVisible(fill);
    fillEdit->setVisible(fill);
    FillMode->setVisible(fill);
    targetLabel->setVisible(move);
    targetEdit->setVisible(move);

    SelectRadioItem(*FillModeItems, 0);
    FillKind = 0;
    StartAddr = std::max(StartAddr, 0);
    EndAddr = std::max(EndAddr, 0);
    if (EndAddr < StartAddr)
        std::swap(StartAddr, EndAddr);
    // Setting a text reads it back into its field, so read the values first.
    const int32_t start = StartAddr, end = EndAddr;
    const uint8_t fillValue = FillValue;
    startEdit->setText(Hex(start, 4));
    endEdit->setText(Hex(end, 4));
    targetEdit->setText(Hex(start, 4)); // a move targets the start unless the user changes it
    fillEdit->setText(Hex(fillValue, 2));
    startEdit->setFocus();
    startEdit->selectAll();
}

void FillMoveDialog::accept()
{
    struct Box {
        QLineEdit* edit;
        numbox::BoxKind kind;
        int value;
    };
    std::vector<Box> boxes{{startEdit, numbox::BoxKind::Address, StartAddr}};
    if (Purpose != puGoto)
        boxes.push_back({endEdit, numbox::BoxKind::Address, EndAddr});
    if (Purpose == puFill)
        boxes.push_back({fillEdit, numbox::BoxKind::Fill, FillValue});
    if (Purpose == puMove)
        boxes.push_back({targetEdit, numbox::BoxKind::Address, TargetAddr});
    for (Box& b : boxes) {
        const auto r = numbox::ReadBox(b.kind, b.edit->text().toStdU16String(), b.value);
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
    StartAddr = boxes[0].value;
    for (const Box& b : boxes) {
        if (b.edit == endEdit)
            EndAddr = b.value;
        else if (b.edit == fillEdit)
            FillValue = uint8_t(b.value);
        else if (b.edit == targetEdit)
            TargetAddr = b.value;
    }
    QDialog::accept();
}
