#pragma once
#include <QDialog>

class TChgNForm : public QDialog {
    Q_OBJECT
public:
    explicit TChgNForm(QWidget* parent = nullptr);
};

extern TChgNForm* ChgNForm;
