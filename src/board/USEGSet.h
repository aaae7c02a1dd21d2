#pragma once
#include <QDialog>

class TFSEGSet : public QDialog {
    Q_OBJECT
public:
    explicit TFSEGSet(QWidget* parent = nullptr);
};

extern TFSEGSet* FSEGSet;
