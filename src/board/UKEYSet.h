#pragma once
#include <QDialog>

class TFKEYSet : public QDialog {
    Q_OBJECT
public:
    explicit TFKEYSet(QWidget* parent = nullptr);
};

extern TFKEYSet* FKEYSet;
