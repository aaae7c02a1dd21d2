#pragma once
#include <QWidget>

class TLAForm : public QWidget {
    Q_OBJECT
public:
    explicit TLAForm(QWidget* parent = nullptr);
};

extern TLAForm* LAForm;
