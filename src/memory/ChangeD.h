#pragma once
#include <QDialog>

class TChangeF : public QDialog {
    Q_OBJECT
public:
    explicit TChangeF(QWidget* parent = nullptr);
};

extern TChangeF* ChangeF;
