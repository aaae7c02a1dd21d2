#include "ui/panel/port_dialog.h"

#include "drawing/fonts.h"
#include "link/serial_port.h"
#include "ports/found_ports.h"
#include "ports/port_monitor.h"
#include "ports/port_probe.h"
#include "widgets/radio_group.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int ComPorts = 4;
// The narrowest the dialog gets: its size when it offered 串口1..串口4 alone.
constexpr int MinimumWidth = 143;
const char* const RememberedKey = "port/device";

QSettings ProgramSettings()
{
    // ~/.config/tolmera/tolmera.conf
    return QSettings(QStringLiteral("tolmera"), QStringLiteral("tolmera"));
}

QString FromLocal(const std::string& s)
{
    return QString::fromLocal8Bit(s.c_str());
}

// 串口n: TOLMERA_COMn, else /dev/ttyS<n-1>, read afresh each time.
PortChoice ComChoice(int n)
{
    PortChoice c;
    c.label = QStringLiteral("串口%1").arg(n);
    c.comPort = n;
    c.leadsTo = FromLocal(DevicePathOf("COM" + std::to_string(n)));
    // Messages name it as the system does: below /dev ("ttyS0", "pts/3"), else by its path.
    c.name = c.leadsTo.startsWith(QLatin1String("/dev/")) ? c.leadsTo.mid(5) : c.leadsTo;
    return c;
}

PortChoice FoundChoice(const FoundPort& port)
{
    PortChoice c;
    c.label = QString::fromStdString(PortLabel(port));
    c.device = FromLocal(port.stableName);
    c.leadsTo = c.device;
    c.name = FromLocal(port.name);
    return c;
}

std::vector<PortChoice> FoundChoices()
{
    std::vector<PortChoice> found;
    for (const FoundPort& port : FindSerialPorts())
        found.push_back(FoundChoice(port));
    return found;
}

} // namespace

PortDialog::PortDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFont(SongFont(12));

    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size its contents ask for: it grows to fit the names.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    portGroup_ = new QGroupBox(QStringLiteral("选择串口"), this);
    choiceLayout_ = new QVBoxLayout(portGroup_);
    choiceLayout_->setContentsMargins(14, 4, 8, 4);
    choiceLayout_->setSpacing(2);
    layout->addWidget(portGroup_);
    group_ = new QButtonGroup(this);

    // Says where the selected choice leads.
    deviceLine_ = new QLabel(this);
    deviceLine_->setObjectName(QStringLiteral("DeviceLine"));
    layout->addWidget(deviceLine_);
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool) { ShowDevices(); });

    findButton_ = new QPushButton(QStringLiteral("查找实验仪"), this);
    findButton_->setMinimumHeight(25);
    findButton_->setAutoDefault(false);
    connect(findButton_, &QPushButton::clicked, this, [this] { findBox(); });
    layout->addWidget(findButton_);
    searchLine_ = new QLabel(this);
    searchLine_->setObjectName(QStringLiteral("SearchLine"));
    searchLine_->setWordWrap(true);
    searchLine_->hide(); // until a search says something
    layout->addWidget(searchLine_);

    okButton_ = new QPushButton(QStringLiteral("连接Tolm实验仪"), this);
    okButton_->setMinimumHeight(25);
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(okButton_);

    cancelButton_ = new QPushButton(QStringLiteral("不连接实验仪"), this);
    cancelButton_->setMinimumHeight(25);
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancelButton_);

    // 串口1..串口4 alone until the ports are found: discovery waits for the dialog to open.
    rebuild({}, QString(), -1);
}

PortDialog::~PortDialog()
{
    // A search under way reports no more; the port it is trying ends on the link thread.
    search_.reset();
}

void PortDialog::rebuild(std::vector<PortChoice> found, const QString& keepDevice, int keepPort)
{
    for (QRadioButton* b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    buttons_.clear();
    choices_.clear();
    for (int n = 1; n <= ComPorts; ++n)
        choices_.push_back(ComChoice(n));
    foundCount_ = int(found.size());
    for (PortChoice& c : found)
        choices_.push_back(std::move(c));
    for (const PortChoice& c : added_)
        choices_.push_back(c);

    const QFontMetrics metrics(font());
    int widest = 0;
    for (size_t i = 0; i < choices_.size(); ++i) {
        auto* b = new QRadioButton(choices_[i].label, portGroup_);
        b->setMinimumHeight(18);
        choiceLayout_->addWidget(b);
        b->show(); // now, also while the dialog is open
        group_->addButton(b, int(i));
        buttons_.push_back(b);
        widest = std::max(widest, metrics.horizontalAdvance(choices_[i].label));
    }
    // The line under the choices is as wide as the group of choices (radio mark and margins
    // added); a longer path keeps its end.
    const int lineWidth = std::max(MinimumWidth - 20, widest + 44);
    deviceLine_->setFixedWidth(lineWidth);
    searchLine_->setFixedWidth(lineWidth);
    deviceLine_->setFixedHeight(16);
    okButton_->setMinimumWidth(MinimumWidth - 16);
    // The new size now, not at the next turn of the event loop.
    layout()->activate();

    if (keepDevice.isEmpty() || !selectDevice(keepDevice))
        selectPort(keepPort);
    ShowDevices();
}

void PortDialog::findPorts(int portNumber)
{
    rebuild(FoundChoices(), QString(), portNumber - 1);
    const QString remembered = rememberedDevice();
    if (!remembered.isEmpty())
        selectDevice(remembered);
}

void PortDialog::refreshPorts()
{
    const PortChoice* c = selectedChoice();
    const QString device = c && c->comPort == 0 ? c->device : QString();
    rebuild(FoundChoices(), device, selectedPort());
}

QRadioButton* PortDialog::choiceButton(int i) const
{
    return i >= 0 && i < int(buttons_.size()) ? buttons_[size_t(i)] : nullptr;
}

int PortDialog::selectedPort() const
{
    const int id = group_->checkedId();
    return id >= 0 && id < ComPorts ? id : -1;
}

void PortDialog::selectPort(int index)
{
    SelectRadioItem(*group_, index >= 0 && index < ComPorts ? index : -1);
}

bool PortDialog::selectDevice(const QString& device)
{
    for (size_t i = ComPorts; i < choices_.size(); ++i)
        if (choices_[i].device == device) {
            SelectRadioItem(*group_, int(i));
            return true;
        }
    return false;
}

const PortChoice* PortDialog::selectedChoice() const
{
    const int id = group_->checkedId();
    return id >= 0 && id < int(choices_.size()) ? &choices_[size_t(id)] : nullptr;
}

QString PortDialog::rememberedDevice()
{
    return ProgramSettings().value(QLatin1String(RememberedKey)).toString();
}

void PortDialog::rememberChoice() const
{
    const PortChoice* c = selectedChoice();
    const QString device = c && c->comPort == 0 ? c->device : QString();
    if (device == rememberedDevice())
        return; // nothing written when nothing changed
    QSettings settings = ProgramSettings();
    if (device.isEmpty())
        settings.remove(QLatin1String(RememberedKey));
    else
        settings.setValue(QLatin1String(RememberedKey), device);
}

void PortDialog::addChoice(const PortChoice& choice)
{
    added_.push_back(choice);
    std::vector<PortChoice> found(choices_.begin() + ComPorts, choices_.end() - std::ptrdiff_t(added_.size() - 1));
    const PortChoice* c = selectedChoice();
    const QString device = c && c->comPort == 0 ? c->device : QString();
    rebuild(std::move(found), device, selectedPort());
}

void PortDialog::setLeadsTo(const QString& device, const QString& leadsTo)
{
    for (PortChoice& c : added_)
        if (c.device == device)
            c.leadsTo = leadsTo;
    for (size_t i = ComPorts + size_t(foundCount_); i < choices_.size(); ++i)
        if (choices_[i].device == device)
            choices_[i].leadsTo = leadsTo;
    ShowDevices();
}

void PortDialog::ShowDevices()
{
    for (size_t i = 0; i < choices_.size(); ++i) {
        if (i < ComPorts)
            choices_[i] = ComChoice(int(i) + 1); // the environment may have changed
        buttons_[i]->setToolTip(choices_[i].label + QStringLiteral(": ") + choices_[i].leadsTo);
    }
    const PortChoice* c = selectedChoice();
    const QString leads = c ? c->leadsTo : QString();
    // A long path (/dev/serial/by-id/...) keeps its end, where the adapter is named.
    deviceLine_->setText(deviceLine_->fontMetrics().elidedText(leads, Qt::ElideLeft, deviceLine_->width()));
    deviceLine_->setToolTip(leads);
}

void PortDialog::watchPorts(bool on)
{
    delete notifier_;
    notifier_ = nullptr;
    monitor_.reset();
    if (!on)
        return;
    monitor_ = std::make_unique<PortMonitor>();
    if (monitor_->fd() < 0)
        return;
    // The monitor's descriptor on the GUI thread's event loop: the list follows plugging.
    notifier_ = new QSocketNotifier(monitor_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (monitor_ && monitor_->takeEvents())
            refreshPorts();
    });
}

void PortDialog::showEvent(QShowEvent* event)
{
    // Watching starts before the ports are read, so a port plugged in meanwhile is not missed.
    watchPorts(true);
    refreshPorts();
    QDialog::showEvent(event);
}

void PortDialog::hideEvent(QHideEvent* event)
{
    watchPorts(false);
    if (search_)
        search_->cancel(); // it ends by itself with the port under way
    QDialog::hideEvent(event);
}

// ---- 查找实验仪 -----------------------------------------------------------------------------

void PortDialog::findBox()
{
    if (search_) {
        searchCancelled_ = true;
        search_->cancel();
        return;
    }
    if (!requests_)
        return;
    searched_.clear();
    notOpened_.clear();
    foundModel_.clear();
    searchCancelled_ = false;
    for (size_t i = ComPorts; i < ComPorts + size_t(foundCount_); ++i)
        searched_.push_back(choices_[i]);
    // 串口n where the user named a device; the bare /dev/ttySn are mostly placeholders.
    for (int n = 1; n <= ComPorts; ++n) {
        const PortChoice& c = choices_[size_t(n - 1)];
        const bool named = std::getenv(("TOLMERA_COM" + std::to_string(n)).c_str()) != nullptr;
        const bool listed = std::any_of(searched_.begin(), searched_.end(),
                                        [&](const PortChoice& f) { return f.device == c.leadsTo; });
        if (named && !c.leadsTo.isEmpty() && !listed)
            searched_.push_back(c);
    }
    std::vector<std::string> devices;
    for (const PortChoice& c : searched_)
        devices.push_back((c.comPort ? c.leadsTo : c.device).toLocal8Bit().toStdString());

    const int id = ++searchId_;
    // The search reports from the link thread; each report is posted here, and one from an
    // earlier search is dropped.
    auto post = [this, id](std::function<void()> work) {
        QMetaObject::invokeMethod(this, [this, id, work = std::move(work)] {
            if (id == searchId_)
                work();
        }, Qt::QueuedConnection);
    };
    PortSearch::Events events;
    events.trying = [post, this](int index) { post([this, index] { searchTrying(index); }); };
    events.outcome = [post, this](int index, const ProbeOutcome& outcome) {
        post([this, index, outcome] { searchOutcome(index, outcome); });
    };
    events.finished = [post, this](int found) { post([this, found] { searchFinished(found); }); };
    findButton_->setText(QStringLiteral("取消"));
    searchLine_->show();
    searchLine_->setText(QStringLiteral("正在查找实验仪"));
    search_ = std::make_unique<PortSearch>(*requests_, std::move(devices), std::move(events));
}

void PortDialog::searchTrying(int index)
{
    searchLine_->setText(QStringLiteral("正在查找实验仪: %1 (%2/%3)")
                             .arg(searched_[size_t(index)].name)
                             .arg(index + 1)
                             .arg(searched_.size()));
}

void PortDialog::searchOutcome(int, const ProbeOutcome& outcome)
{
    if (outcome.kind == ProbeOutcome::NotOpened)
        notOpened_ << QString::fromLocal8Bit(outcome.reason.c_str());
    if (outcome.kind == ProbeOutcome::Answered)
        foundModel_ = QString::fromStdString(ModelName(outcome.model));
}

void PortDialog::selectChoice(const PortChoice& c)
{
    if (c.comPort)
        selectPort(c.comPort - 1);
    else
        selectDevice(c.device);
}

void PortDialog::searchFinished(int found)
{
    search_.reset(); // its last job has run: this was its last word
    findButton_->setText(QStringLiteral("查找实验仪"));
    QStringList lines;
    if (found >= 0) {
        const PortChoice& c = searched_[size_t(found)];
        lines << QStringLiteral("%1实验仪在 %2").arg(foundModel_, c.name);
        selectChoice(c);
    } else if (searchCancelled_) {
        lines << QStringLiteral("查找已取消");
    } else if (searched_.empty()) {
        lines << QStringLiteral("没有可查找的串口");
    } else {
        lines << QStringLiteral("没有找到实验仪");
    }
    lines << notOpened_;
    searchLine_->setText(lines.join(QLatin1Char('\n')));
    searchLine_->setToolTip(searchLine_->text());
    layout()->activate();
}
