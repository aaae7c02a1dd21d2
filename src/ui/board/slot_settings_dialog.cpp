/*
 * Base of the slot settings dialogs: fixed size, grey background, Song font, and helpers that
 * subclasses call in their constructors to add the connection radio group, the signal name edit
 * and OK/Cancel. Every show calls prepareForShow so the subclass loads its controls from slot_.
 * The radio group, whether clicked or set through setConnectionItem, leads into connectionClicked.
 * Edits of the name are written straight into slot_.sigName.
 */
#include "ui/board/slot_settings_dialog.h"

#include "drawing/fonts.h"
#include "files/gbk.h"
#include "widgets/dialog_buttons.h"
#include "widgets/gbk_name_edit.h"
#include "widgets/radio_group.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

SlotSettingsDialog::SlotSettingsDialog(const QString& title, QSize size, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setFixedSize(size);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(SongFont(12));
}

void SlotSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // This runs after the base show handling, each time the dialog appears and not only the first.
    prepareForShow();
}

void SlotSettingsDialog::addConnectionGroup(const QRect& box, std::initializer_list<const char*> texts,
                                            const QRect& first, int pitch)
{
    auto* group = new QGroupBox(QStringLiteral("连接类型"), this);
    group->setGeometry(box);
    connectionButtons_ = new QButtonGroup(this);
    int id = 0;
    for (const char* text : texts) {
        auto* button = new QRadioButton(QString::fromUtf8(text), group);
        // Item id n goes pitch * n px below the first item's rectangle.
        button->setGeometry(first.translated(0, pitch * id));
        connectionButtons_->addButton(button, id++);
    }
    // idClicked comes only from user clicks, not from buttons checked in code, so
    // setConnectionItem calls connectionClicked itself.
    connect(connectionButtons_, &QButtonGroup::idClicked, this, [this] { connectionClicked(); });
}

QRadioButton* SlotSettingsDialog::connectionButton(int item) const
{
    return static_cast<QRadioButton*>(connectionButtons_->button(item));
}

// Returns -1 when no item is checked.
int SlotSettingsDialog::connectionItem() const { return connectionButtons_->checkedId(); }

void SlotSettingsDialog::setConnectionItem(int item)
{
    // Re-selecting the current item does nothing and does not rerun connectionClicked.
    // uncheckConnection makes the next call go through.
    if (item == connectionItem())
        return;
    SelectRadioItem(*connectionButtons_, item);
    connectionClicked();
}

void SlotSettingsDialog::uncheckConnection() { SelectRadioItem(*connectionButtons_, -1); }

void SlotSettingsDialog::addNameEdit(const QRect& label, const QRect& edit)
{
    nameLabel_ = new QLabel(QStringLiteral("信号名"), this);
    nameLabel_->setGeometry(label);
    nameEdit_ = new GbkNameEdit(SigNameBytes, this);
    nameEdit_->setGeometry(edit);
    // textEdited fires only for user edits, so the setText in showName does not write back into
    // slot_. WriteShortString fills the SigNameBytes-long field.
    connect(nameEdit_, &QLineEdit::textEdited, this,
            [this] { WriteShortString(slot_.sigName, SigNameBytes, nameEdit_->text()); });
}

void SlotSettingsDialog::showName() { nameEdit_->setText(ReadShortString(slot_.sigName, SigNameBytes)); }

void SlotSettingsDialog::addOkCancelButtons(int okLeft, int cancelLeft, int top)
{
    AddOkCancelButtons(this, okLeft, cancelLeft, top, okButton_, cancelButton_);
}
