#pragma once
#include <QWidget>

class TAnaForm : public QWidget {
    Q_OBJECT
public:
    explicit TAnaForm(QWidget* parent = nullptr);
};

extern TAnaForm* AnaForm;
