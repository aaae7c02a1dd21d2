/*
 * Builds the 外部设备 view: one fixed-position panel per device from the Places table, each with a
 * chip picture that opens a schematic, a check box that switches the device, and a value label for
 * each of its lines. A check box toggle posts stopBoard to the link thread, lets SwitchDevice
 * decide on the Selection, and then sets the box back to what the selection holds. showSelection
 * copies the selection into the boxes and the RAM/ROM buttons with their signals blocked, and
 * showDeviceLevels fills the value labels of checked devices from the board state. The panels must
 * exist before showSelection runs, hence the constructor's order.
 */
#include "ui/resources/devices_view.h"

#include "model/board/board_state.h"
#include "model/board/box_state.h"
#include "model/board/slots.h"
#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "link/box_link.h"
#include "link/link_thread.h"
#include "ui/resources/picture_viewer.h"
#include "model/resources/devices.h"
#include "model/resources/selection.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

#include <functional>


namespace {

// Pixel geometry of the form; the left column starts at x 16 and the right at x 336, with the
// divider at x 324 between them.
constexpr int FormWidth = 669, FormHeight = 533;
constexpr int LeftX = 16, LeftWidth = 297, RightX = 336, RightWidth = 273;
constexpr int PanelHeight = 73;
constexpr int CaptionX = 77, FirstRowY = 26, RowPitch = 15, RowHeight = 13;
constexpr int BevelX = 64, BevelY = 22;
constexpr int ColumnGap = 12;

// One device's tag and its rectangle on devicesFrame_.
struct PanelPlace {
    int tag;
    int x, y, width, height;
};
const PanelPlace Places[] = {
    {devSPK, LeftX, 24, LeftWidth, 49},   {devPAD, LeftX, 84, LeftWidth, PanelHeight},
    {devSAD, LeftX, 168, LeftWidth, PanelHeight}, {devPDA, LeftX, 252, LeftWidth, PanelHeight},
    {devSDA, LeftX, 338, LeftWidth, 58},  {devVGA, LeftX, 408, LeftWidth, PanelHeight},
    {devPS2, RightX, 24, RightWidth, 58}, {dev93C, RightX, 104, RightWidth, PanelHeight},
    {dev24C, RightX, 200, RightWidth, PanelHeight}, {dev8x8, RightX, 296, RightWidth, 58},
    {devMEM, RightX, 376, RightWidth, 105},
};

// The small picture at the left of a device panel: the chip with its name. A click opens the
// device's schematic.
class DevicePicture : public QWidget {
public:
    // device_ is held by reference, so the DeviceInfo passed in must outlive the widget.
    DevicePicture(const DeviceInfo& device, std::function<void(int)> clicked, QWidget* parent)
        : QWidget(parent), device_(device), clicked_(std::move(clicked))
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("原理图"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect body = rect().adjusted(8, 4, -8, -4);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        // Pins on both long sides.
        const int pins = std::max(2, std::min(6, body.height() / 7));
        for (int i = 0; i < pins; ++i) {
            // Pins are spaced evenly: 3 pins on a 40 px body sit 10, 20 and 30 px below its top.
            const int y = body.top() + (i + 1) * body.height() / (pins + 1);
            p.drawLine(body.left() - 5, y, body.left(), y);
            p.drawLine(body.right(), y, body.right() + 5, y);
        }
        p.setBrush(QColor(40, 40, 48));
        p.drawRoundedRect(body, 2, 2);
        p.setPen(QColor(235, 235, 235));
        QFont f = SongFont(9);
        p.setFont(f);
        QString name = QString::fromUtf8(device_.chip);
        // A name starting ADC or DAC loses those three letters, so "ADCxxxx" is drawn as "xxxx" in
        // the small chip.
        if (name.startsWith(QLatin1String("ADC")) || name.startsWith(QLatin1String("DAC")))
            name = name.mid(3);
        p.drawText(body, Qt::AlignCenter | Qt::TextWordWrap, name);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts only when the left button is released inside the picture, so dragging off it
        // cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            clicked_(device_.pictureTag);
    }

private:
    const DeviceInfo& device_;
    std::function<void(int)> clicked_;
};

// A raised line or frame used to separate the picture column from the caption area.
QFrame* Bevel(QWidget* parent, QFrame::Shape shape, const QRect& geometry)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Raised);
    f->setGeometry(geometry);
    return f;
}

} // namespace

DevicesView::DevicesView(LinkRequests& requests, BoardState& board, Selection& selection, QWidget* parent)
    : QWidget(parent), requests_(requests), board_(board), selection_(selection)
{
    setObjectName(QStringLiteral("DevicesView"));
    setWindowTitle(QStringLiteral("外部设备"));
    resize(FormWidth, FormHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0)); // clSilver
    setPalette(pal);
    // Parented to the top-level window, so an open viewer never keeps the program alive.
    pictureViewer_ = std::make_unique<PictureViewer>(window());
    buildDevicePanels();
    // Built when first shown: the devices switched on as they stand now.
    showSelection();
}

DevicesView::~DevicesView() = default;

void DevicesView::buildDevicePanels()
{
    devicesFrame_ = new QFrame(this);
    devicesFrame_->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    devicesFrame_->setGeometry(0, 0, FormWidth, FormHeight);
    devicesFrame_->setFont(SongFont(12));

    auto* divider = new QFrame(devicesFrame_);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setGeometry(324, 16, 2, 474);

    for (const PanelPlace& place : Places) {
        const DeviceInfo& d = *DeviceOf(place.tag);
        auto* panel = new QFrame(devicesFrame_);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setGeometry(place.x, place.y, place.width, place.height);
        // panels_, boxes_ and valueLabels_ are indexed by device tag, pictures_ by picture tag.
        panels_[size_t(d.tag)] = panel;

        auto* picture = new DevicePicture(d, [this](int pictureTag) { pictureClicked(pictureTag); }, panel);
        // The picture's height is capped at 58 px so tall panels such as the memory one keep a
        // chip-sized picture.
        picture->setGeometry(2, 2, BevelX - 4, std::min(place.height - 4, 58));
        pictures_[size_t(d.pictureTag)] = picture;

        auto* box = new QCheckBox(QString::fromUtf8(d.caption), panel);
        box->move(72, 4);
        box->adjustSize();
        boxes_[size_t(d.tag)] = box;
        connect(box, &QCheckBox::toggled, this, [this, tag = d.tag](bool on) { deviceToggled(tag, on); });

        Bevel(panel, QFrame::HLine, QRect(BevelX, BevelY - 1, place.width - BevelX - 2, 2));
        Bevel(panel, QFrame::VLine, QRect(BevelX - 1, 2, 2, place.height - 4));

        // Line captions in rows 15 px apart; a panel too low for all rows continues them in a
        // second column.
        const int rows = std::max(1, (place.height - FirstRowY - 2) / RowPitch);
        // Rows that fit are (height - 28) / 15, at least 1: a 73 px panel gets 3 rows, a 49 px
        // panel 1, the 105 px memory panel 5.
        int x = CaptionX, row = 0, columnRight = CaptionX;
        for (const DeviceLine& line : d.lines) {
            // A full column starts another to the right of the widest value label so far plus
            // ColumnGap.
            if (row == rows) {
                row = 0;
                x = columnRight + ColumnGap;
            }
            auto* caption = new QLabel(QString::fromUtf8(line.caption), panel);
            caption->move(x, FirstRowY + row * RowPitch);
            caption->adjustSize();
            auto* value = new QLabel(QStringLiteral("0"), panel);
            // Labels are pushed in the order of d.lines, which showDeviceLevels relies on when it
            // indexes them by line.
            valueLabels_[size_t(d.tag)].push_back(value);
            value->move(caption->geometry().right() + 1, caption->y());
            // Room for the widest text the label shows.
            const QString widest = line.kind == LineKind::Level       ? QStringLiteral("0")
                                   : line.kind == LineKind::LevelPair ? QStringLiteral("00")
                                                                      : QStringLiteral("FFH");
            // Sized for the widest text the line's kind shows, plus 2 px, so a changing value
            // never gets clipped.
            value->resize(value->fontMetrics().horizontalAdvance(widest) + 2, caption->height());
            columnRight = std::max(columnRight, value->geometry().right());
            ++row;
        }
    }

    // Only the memory panel has the RAM/ROM choice; RAM is the default until showSelection reads
    // the mask.
    QFrame* memoryPanel = panels_[devMEM];
    ramButton_ = new QRadioButton(QStringLiteral("RAM"), memoryPanel);
    ramButton_->move(150, 4);
    ramButton_->adjustSize();
    romButton_ = new QRadioButton(QStringLiteral("ROM"), memoryPanel);
    romButton_->move(205, 4);
    romButton_->adjustSize();
    ramButton_->setChecked(true);
    // clicked, not toggled, so setChecked in showSelection can never change the mask.
    connect(ramButton_, &QRadioButton::clicked, this, &DevicesView::ramClicked);
    connect(romButton_, &QRadioButton::clicked, this, &DevicesView::romClicked);
}

void DevicesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bevelled panel fills the view; the device panels keep their places on it.
    devicesFrame_->setGeometry(rect());
}

QCheckBox* DevicesView::deviceBox(int tag) const
{
    // Tags outside FirstDeviceTag..LastDeviceTag give nullptr rather than reading past the array.
    return tag >= FirstDeviceTag && tag <= LastDeviceTag ? boxes_[size_t(tag)] : nullptr;
}

QFrame* DevicesView::devicePanel(int tag) const
{
    return tag >= FirstDeviceTag && tag <= LastDeviceTag ? panels_[size_t(tag)] : nullptr;
}

QLabel* DevicesView::valueLabel(int tag, int line) const
{
    if (tag < FirstDeviceTag || tag > LastDeviceTag)
        return nullptr;
    const std::vector<QLabel*>& labels = valueLabels_[size_t(tag)];
    return line >= 0 && line < int(labels.size()) ? labels[size_t(line)] : nullptr;
}

QWidget* DevicesView::picture(int pictureTag) const
{
    // Picture tags outside 1..11 give nullptr.
    return pictureTag >= 1 && pictureTag <= 11 ? pictures_[size_t(pictureTag)] : nullptr;
}

void DevicesView::setBox(int tag, bool checked)
{
    // Programmatic changes never run the click handler: the one rule below decides.
    const QSignalBlocker block(boxes_[size_t(tag)]);
    boxes_[size_t(tag)]->setChecked(checked);
}

void DevicesView::deviceToggled(int tag, bool checked)
{
    // An unknown tag changes nothing and posts nothing.
    if (!deviceBox(tag))
        return;
    // A running experiment stops whatever the answer: the wiring on screen may differ now.
    requests_.post({[](BoxLink& link, const std::atomic<bool>&) { link.stopBoard(); }, {}});
    // SwitchDevice may refuse, so the box is then set from devicesOn: a refused click returns the
    // box to its earlier state.
    const DeviceChange r = SwitchDevice(selection_, board_.keyPinOwner, tag, checked);
    setBox(tag, (selection_.devicesOn & DeviceBit(tag)) != 0);
    if (!r.accepted)
        prompts().message(MsgKind::Error, QString::fromStdString(r.message));
}

void DevicesView::showDevices()
{
    // The mask is applied to the selection first, so showSelection then shows the result.
    BringDevicesInLine(requests_, board_, selection_);
    showSelection();
}

void DevicesView::showSelection()
{
    {
        const QSignalBlocker a(ramButton_), b(romButton_);
        // RomBit in deviceMask selects ROM; both buttons are set with signals blocked so neither
        // click handler runs.
        const bool rom = selection_.deviceMask & RomBit;
        romButton_->setChecked(rom);
        ramButton_->setChecked(!rom);
    }
    for (int tag = FirstDeviceTag; tag <= LastDeviceTag; ++tag)
        setBox(tag, (selection_.devicesOn & DeviceBit(tag)) != 0);
}

void BringDevicesInLine(LinkRequests& requests, BoardState& board, Selection& selection)
{
    // One stopBoard is posted per switch ApplyDeviceMask reports; an empty list posts nothing and
    // shows no message.
    for (const DeviceSwitch& s : ApplyDeviceMask(selection, board.keyPinOwner)) {
        // As a click on the box: the experiment stops, a refusal is said.
        requests.post({[](BoxLink& link, const std::atomic<bool>&) { link.stopBoard(); }, {}});
        if (!s.change.accepted)
            prompts().message(MsgKind::Error, QString::fromStdString(s.change.message));
    }
}

void DevicesView::showDeviceLevels()
{
    for (const DeviceInfo& d : Devices()) {
        // An unchecked device's labels keep the last values shown for it.
        if (!boxes_[size_t(d.tag)]->isChecked())
            continue;
        for (size_t i = 0; i < d.lines.size(); ++i)
            valueLabels_[size_t(d.tag)][i]->setText(QString::fromStdString(LineText(d.lines[i], board_.boxState)));
    }
}

void DevicesView::ramClicked()
{
    // Only the mask changes here; nothing is sent to the box until devices are brought in line.
    selection_.deviceMask &= ~RomBit;
}

void DevicesView::romClicked()
{
    selection_.deviceMask |= RomBit;
}

void DevicesView::pictureClicked(int pictureTag)
{
    const char* name = DevicePictures(pictureTag);
    // An empty name means the tag has no schematic, so the viewer stays closed.
    if (!*name)
        return;
    pictureViewer_->showPicture(QString::fromLatin1(name), QStringLiteral("原理图"));
}
