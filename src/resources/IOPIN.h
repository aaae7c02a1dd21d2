#pragma once
#include <QWidget>

class TIOForm : public QWidget {
    Q_OBJECT
public:
    explicit TIOForm(QWidget* parent = nullptr);
};

extern TIOForm* IOForm;
