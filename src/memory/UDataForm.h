#pragma once
#include <QWidget>

class TDataBase : public QWidget {
    Q_OBJECT
public:
    explicit TDataBase(QWidget* parent = nullptr);
};

extern TDataBase* DataBase;
