#pragma once
#include <QWidget>

class TDevForm : public QWidget {
    Q_OBJECT
public:
    explicit TDevForm(QWidget* parent = nullptr);

    // The device check boxes and their live levels arrive with the devices view; until then the
    // view has nothing to bring in line.
    void ShowDevices() {}
    void ShowDeviceLevels() {}
};

extern TDevForm* DevForm;
