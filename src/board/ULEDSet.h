#pragma once
#include <QDialog>

class TFLEDSet : public QDialog {
    Q_OBJECT
public:
    explicit TFLEDSet(QWidget* parent = nullptr);
};

extern TFLEDSet* FLEDSet;
