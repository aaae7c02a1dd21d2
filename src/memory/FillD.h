/*
 * Declares the fill dialog class and the global pointer to its instance.
 */
#pragma once
#include <QDialog>

class TFillForm : public QDialog {
    Q_OBJECT
public:
    explicit TFillForm(QWidget* parent = nullptr);
};

extern TFillForm* FillForm;
