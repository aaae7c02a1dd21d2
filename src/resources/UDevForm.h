#pragma once
#include <QWidget>

class TDevForm : public QWidget {
    Q_OBJECT
public:
    explicit TDevForm(QWidget* parent = nullptr);
};

extern TDevForm* DevForm;
