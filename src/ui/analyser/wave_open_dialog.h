#pragma once
// The dialog shown before a VCD or sigrok session is opened into a group: the file's signals
// (vectors bit by bit) to choose up to eight from, the group, the sample period, and what the
// choices lose, said before anything is read in. It is a view over WaveOpenChoices: every
// click goes into the model and the dialog shows what the model then says. Tests find its
// parts by object name: signalList, groupBox, periodBox, lossesLabel, openButton.
#include "model/analyser/wave_choice.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class WaveOpenDialog : public QDialog {
    Q_OBJECT
public:
    // `groupNames` names group 0 and group 1 as the window shows them.
    WaveOpenDialog(WaveOpenChoices& choices, const QString& fileName, const QString (&groupNames)[2],
                   QWidget* parent = nullptr);

private:
    void itemChanged(QTreeWidgetItem* item);
    void showChoices();

    WaveOpenChoices& choices_;
    QTreeWidget* list_;
    QComboBox* group_;
    QComboBox* period_;
    QLabel* chosen_;
    QLabel* losses_;
    QPushButton* open_;
    bool filling_ = false;
};
