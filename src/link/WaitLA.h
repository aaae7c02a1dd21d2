#pragma once
#include <QDialog>

class TFWaitLA : public QDialog {
    Q_OBJECT
public:
    explicit TFWaitLA(QWidget* parent = nullptr);
};

extern TFWaitLA* FWaitLA;
