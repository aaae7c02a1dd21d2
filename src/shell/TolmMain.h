#pragma once
#include <QWidget>

class TTolmForm : public QWidget {
    Q_OBJECT
public:
    explicit TTolmForm(QWidget* parent = nullptr);
};

extern TTolmForm* TolmForm;
