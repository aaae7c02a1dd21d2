#pragma once
#include <QDialog>

class QPushButton;

// Shown while the capture thread waits for the box to fill its sample memory.
class TFWaitLA : public QDialog {
    Q_OBJECT
public:
    explicit TFWaitLA(QWidget* parent = nullptr);

    QPushButton* Button1;
};

extern TFWaitLA* FWaitLA;
