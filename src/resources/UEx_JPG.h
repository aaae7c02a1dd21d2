/*
 * Declares a fixed-size dialog class and the global pointer that reaches it.
 */
#pragma once
#include <QDialog>

class TFEx_JPG : public QDialog {
    Q_OBJECT
public:
    explicit TFEx_JPG(QWidget* parent = nullptr);
};

extern TFEx_JPG* FEx_JPG;
