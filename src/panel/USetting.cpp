/*
 * Builds the fixed-size port choice dialog. It holds four radio buttons in one button group whose
 * ids are the item indices 0..3, plus two buttons that accept or reject the dialog. ItemIndex and
 * SetItemIndex read and set the choice only through that group.
 */
#include "panel/USetting.h"

#include "common/fonts.h"
#include "common/radio_group.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

// Stays null until the program creates its dialog.
TSeting* Seting = nullptr;

TSeting::TSeting(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(143, 181);
    setFont(SongFont(12));

    Ports = new QGroupBox(QStringLiteral("选择串口"), this);
    Ports->setGeometry(8, 6, 127, 104);
    group_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        PortItems[i] = new QRadioButton(QStringLiteral("串口%1").arg(i + 1), Ports);
        PortItems[i]->setGeometry(16, 20 + 20 * i, 100, 18);
        // The id given here is what ItemIndex returns, so button i stands for item i.
        group_->addButton(PortItems[i], i);
    }

    OKBtn = new QPushButton(QStringLiteral("连接Tolm实验仪"), this);
    OKBtn->setGeometry(8, 118, 127, 25);
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    // Accept ends exec with QDialog::Accepted, so the caller can tell connecting from not
    // connecting.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    Cancel = new QPushButton(QStringLiteral("不连接实验仪"), this);
    Cancel->setGeometry(8, 150, 127, 25);
    Cancel->setAutoDefault(false);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// QButtonGroup::checkedId gives -1 while no button is checked.
int TSeting::ItemIndex() const { return group_->checkedId(); }

void TSeting::SetItemIndex(int index)
{
    SelectRadioItem(*group_, index);
}
