#include "ui/memory/find_dialog.h"

#include "files/gbk.h"
#include "model/memory/byte_search.h"
#include "widgets/prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

FindDialog::FindDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("查找"));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("查找内容"), this);
    patternEdit = new QLineEdit(this);
    patternEdit->setObjectName(QStringLiteral("patternEdit"));
    patternEdit->setMinimumWidth(260);
    label->setBuddy(patternEdit);
    hexButton = new QRadioButton(QStringLiteral("十六进制"), this);
    textButton = new QRadioButton(QStringLiteral("文本"), this);
    hexButton->setChecked(true);
    findButton = new QPushButton(QStringLiteral("查找"), this);
    findButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(hexButton);
    kinds->addWidget(textButton);
    kinds->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(findButton);
    buttons->addWidget(cancelButton);
    grid->addWidget(label, 0, 0);
    grid->addWidget(patternEdit, 0, 1);
    grid->addLayout(kinds, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(findButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FindDialog::accept()
{
    const QString text = patternEdit->text();
    if (textButton->isChecked()) {
        const QByteArray bytes = ToGbk(text);
        Pattern.assign(bytes.begin(), bytes.end());
    } else if (auto hex = memsearch::ParseHex(text.toStdString())) {
        Pattern = std::move(*hex);
    } else {
        Pattern.clear();
    }
    if (Pattern.empty()) {
        prompts().message(MsgKind::Warning, textButton->isChecked()
                                                ? QStringLiteral("请输入要查找的文本。")
                                                : "\"" + text + QStringLiteral("\" 不是十六进制字节，如 12 AB 00。"));
        patternEdit->setFocus();
        return;
    }
    QDialog::accept();
}
