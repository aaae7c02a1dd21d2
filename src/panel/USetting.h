#pragma once
#include <QDialog>

class TSeting : public QDialog {
    Q_OBJECT
public:
    explicit TSeting(QWidget* parent = nullptr);
};

extern TSeting* Seting;
