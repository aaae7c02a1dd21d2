#include "ui/panel/port_dialog.h"

#include "drawing/fonts.h"
#include "widgets/radio_group.h"
#include "link/serial_port.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The device path "串口n" opens (TOLMERA_COMn, else /dev/ttyS<n-1>).
QString DeviceOf(int item)
{
    return QString::fromLocal8Bit(DevicePathOf("COM" + std::to_string(item + 1)).c_str());
}
} // namespace


PortDialog::PortDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    // A line under the choices names the device of the selected port.
    setFixedSize(143, 199);
    setFont(SongFont(12));

    portGroup = new QGroupBox(QStringLiteral("选择串口"), this);
    portGroup->setGeometry(8, 6, 127, 104);
    group_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        portButtons[i] = new QRadioButton(QStringLiteral("串口%1").arg(i + 1), portGroup);
        portButtons[i]->setGeometry(16, 20 + 20 * i, 100, 18);
        group_->addButton(portButtons[i], i);
    }

    DeviceLine = new QLabel(this);
    DeviceLine->setObjectName(QStringLiteral("DeviceLine"));
    DeviceLine->setGeometry(10, 113, 123, 16);
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool) { ShowDevices(); });

    okButton = new QPushButton(QStringLiteral("连接Tolm实验仪"), this);
    okButton->setGeometry(8, 136, 127, 25);
    okButton->setDefault(true);
    okButton->setAutoDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    Cancel = new QPushButton(QStringLiteral("不连接实验仪"), this);
    Cancel->setGeometry(8, 168, 127, 25);
    Cancel->setAutoDefault(false);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int PortDialog::selectedPort() const { return group_->checkedId(); }

void PortDialog::ShowDevices()
{
    for (int i = 0; i < 4; ++i)
        portButtons[i]->setToolTip(portButtons[i]->text() + QStringLiteral(": ") + DeviceOf(i));
    const int item = selectedPort();
    const QString device = item >= 0 ? DeviceOf(item) : QString();
    // A long path (/dev/serial/by-id/...) keeps its end, where the adapter is named.
    DeviceLine->setText(DeviceLine->fontMetrics().elidedText(device, Qt::ElideLeft, DeviceLine->width()));
    DeviceLine->setToolTip(device);
}

void PortDialog::showEvent(QShowEvent* event)
{
    ShowDevices();
    QDialog::showEvent(event);
}

void PortDialog::selectPort(int index)
{
    SelectRadioItem(*group_, index);
}
