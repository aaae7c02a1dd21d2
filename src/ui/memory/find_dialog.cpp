/*
 * A find dialog that turns its typed text into the byte pattern to search for. In text mode the
 * pattern is the bytes ToGbk makes of the text; otherwise it is the bytes ParseHex reads from it.
 * OK keeps the dialog open with a warning whenever the pattern comes out empty, so after
 * acceptance the pattern holds at least one byte.
 */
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
    patternEdit_ = new QLineEdit(this);
    patternEdit_->setObjectName(QStringLiteral("patternEdit"));
    patternEdit_->setMinimumWidth(260);
    label->setBuddy(patternEdit_);
    hexButton_ = new QRadioButton(QStringLiteral("十六进制"), this);
    textButton_ = new QRadioButton(QStringLiteral("文本"), this);
    // A new dialog starts in hex mode.
    hexButton_->setChecked(true);
    findButton_ = new QPushButton(QStringLiteral("查找"), this);
    findButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(hexButton_);
    kinds->addWidget(textButton_);
    kinds->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(findButton_);
    buttons->addWidget(cancelButton_);
    grid->addWidget(label, 0, 0);
    grid->addWidget(patternEdit_, 0, 1);
    grid->addLayout(kinds, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(findButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void FindDialog::accept()
{
    const QString text = patternEdit_->text();
    if (textButton_->isChecked()) {
        // Text mode has no parse step; only an empty result from the conversion is refused below.
        const QByteArray bytes = ToGbk(text);
        pattern_.assign(bytes.begin(), bytes.end());
    } else if (auto hex = memsearch::ParseHex(text.toStdString())) {
        pattern_ = std::move(*hex);
    } else {
        pattern_.clear();
    }
    if (pattern_.empty()) {
        // The warning depends on the mode: text mode asks for text, while hex mode quotes what was
        // typed.
        prompts().message(MsgKind::Warning, textButton_->isChecked()
                                                ? QStringLiteral("请输入要查找的文本。")
                                                : "\"" + text + QStringLiteral("\" 不是十六进制字节，如 12 AB 00。"));
        patternEdit_->setFocus();
        return;
    }
    QDialog::accept();
}
