/*
 * Declares a QWidget subclass that has only a parent-taking constructor, and an extern global
 * pointer to that type which other files can use to reach the form.
 */
#pragma once
#include <QWidget>

class TStrucForm : public QWidget {
    Q_OBJECT
public:
    explicit TStrucForm(QWidget* parent = nullptr);
};

extern TStrucForm* StrucForm;
