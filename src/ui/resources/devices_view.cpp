#include "ui/resources/devices_view.h"

#include "model/board/board_state.h"
#include "model/board/box_state.h"
#include "model/board/slots.h"
#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "link/box_link.h"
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


namespace {

constexpr int FormWidth = 669, FormHeight = 533;
constexpr int LeftX = 16, LeftWidth = 297, RightX = 336, RightWidth = 273;
constexpr int PanelHeight = 73;
constexpr int CaptionX = 77, FirstRowY = 26, RowPitch = 15, RowHeight = 13;
constexpr int BevelX = 64, BevelY = 22;
constexpr int ColumnGap = 12;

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
    DevicePicture(const DeviceInfo& device, DevicesView* form, QWidget* parent)
        : QWidget(parent), FDevice(device), FForm(form)
    {
        setObjectName(QStringLiteral("img") + QString::fromLatin1(device.box + 2));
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
            const int y = body.top() + (i + 1) * body.height() / (pins + 1);
            p.drawLine(body.left() - 5, y, body.left(), y);
            p.drawLine(body.right(), y, body.right() + 5, y);
        }
        p.setBrush(QColor(40, 40, 48));
        p.drawRoundedRect(body, 2, 2);
        p.setPen(QColor(235, 235, 235));
        QFont f = SongFont(9);
        p.setFont(f);
        QString name = QString::fromUtf8(FDevice.chip);
        if (name.startsWith(QLatin1String("ADC")) || name.startsWith(QLatin1String("DAC")))
            name = name.mid(3);
        p.drawText(body, Qt::AlignCenter | Qt::TextWordWrap, name);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            FForm->pictureClicked(FDevice.pictureTag);
    }

private:
    const DeviceInfo& FDevice;
    DevicesView* FForm;
};

QFrame* Bevel(QWidget* parent, QFrame::Shape shape, const QRect& geometry)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Raised);
    f->setGeometry(geometry);
    return f;
}

} // namespace

DevicesView::DevicesView(BoxLink& link, BoardState& board, Selection& selection, QWidget* parent)
    : QWidget(parent), link_(link), board_(board), selection_(selection)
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
}

DevicesView::~DevicesView() = default;

void DevicesView::buildDevicePanels()
{
    devicesFrame = new QFrame(this);
    devicesFrame->setObjectName(QStringLiteral("devicesFrame"));
    devicesFrame->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    devicesFrame->setGeometry(0, 0, FormWidth, FormHeight);
    devicesFrame->setFont(SongFont(12));

    auto* divider = new QFrame(devicesFrame);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setGeometry(324, 16, 2, 474);

    QFrame** panels[] = {&pnMEM, &pnPAD, &pn8x8, &pnSPK, &pnSAD, &pnPDA,
                         &pnSDA, &pnVGA, &pnPS2, &pn93C, &pn24C};
    QCheckBox** boxes[] = {&cbMEM, &cbPAD, &cb8x8, &cbSPK, &cbSAD, &cbPDA,
                           &cbSDA, &cbVGA, &cbPS2, &cb93C, &cb24C};

    for (const PanelPlace& place : Places) {
        const DeviceInfo& d = *DeviceOf(place.tag);
        const int index = d.tag - FirstDeviceTag;
        auto* panel = new QFrame(devicesFrame);
        panel->setObjectName(QString::fromLatin1(d.panel));
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setGeometry(place.x, place.y, place.width, place.height);
        *panels[index] = panel;

        auto* picture = new DevicePicture(d, this, panel);
        picture->setGeometry(2, 2, BevelX - 4, std::min(place.height - 4, 58));
        FPictures[d.pictureTag] = picture;

        auto* box = new QCheckBox(QString::fromUtf8(d.caption), panel);
        box->setObjectName(QString::fromLatin1(d.box));
        box->setProperty("tag", d.tag);
        box->move(72, 4);
        box->adjustSize();
        *boxes[index] = box;
        FBoxes[d.tag] = box;
        connect(box, &QCheckBox::toggled, this, [this, tag = d.tag](bool on) { deviceToggled(tag, on); });

        Bevel(panel, QFrame::HLine, QRect(BevelX, BevelY - 1, place.width - BevelX - 2, 2));
        Bevel(panel, QFrame::VLine, QRect(BevelX - 1, 2, 2, place.height - 4));

        // Line captions in rows 15 px apart; a panel too low for all rows continues them in a
        // second column.
        const int rows = std::max(1, (place.height - FirstRowY - 2) / RowPitch);
        int x = CaptionX, row = 0, columnRight = CaptionX;
        for (const DeviceLine& line : d.lines) {
            if (row == rows) {
                row = 0;
                x = columnRight + ColumnGap;
            }
            auto* caption = new QLabel(QString::fromUtf8(line.caption), panel);
            caption->move(x, FirstRowY + row * RowPitch);
            caption->adjustSize();
            auto* value = new QLabel(panel);
            value->setObjectName(QString::fromLatin1(line.label));
            value->move(caption->geometry().right() + 1, caption->y());
            // Room for the widest text the label shows.
            const QString widest = line.kind == LineKind::Level       ? QStringLiteral("0")
                                   : line.kind == LineKind::LevelPair ? QStringLiteral("00")
                                                                      : QStringLiteral("FFH");
            value->resize(value->fontMetrics().horizontalAdvance(widest) + 2, caption->height());
            columnRight = std::max(columnRight, value->geometry().right());
            ++row;
        }
    }

    ramButton = new QRadioButton(QStringLiteral("RAM"), pnMEM);
    ramButton->setObjectName(QStringLiteral("ramButton"));
    ramButton->move(150, 4);
    ramButton->adjustSize();
    romButton = new QRadioButton(QStringLiteral("ROM"), pnMEM);
    romButton->setObjectName(QStringLiteral("romButton"));
    romButton->move(205, 4);
    romButton->adjustSize();
    ramButton->setChecked(true);
    connect(ramButton, &QRadioButton::clicked, this, &DevicesView::ramClicked);
    connect(romButton, &QRadioButton::clicked, this, &DevicesView::romClicked);

    for (QLabel* l : findChildren<QLabel*>())
        if (!l->objectName().isEmpty())
            l->setText(QStringLiteral("0"));
    selection_.deviceMask = 0;
}

void DevicesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bevelled panel fills the view; the device panels keep their places on it.
    devicesFrame->setGeometry(rect());
}

QCheckBox* DevicesView::Box(int tag) const
{
    return tag >= FirstDeviceTag && tag <= LastDeviceTag ? FBoxes[tag] : nullptr;
}

QLabel* DevicesView::ValueLabel(const QString& name) const
{
    return findChild<QLabel*>(name);
}

QWidget* DevicesView::Picture(int pictureTag) const
{
    return pictureTag >= 1 && pictureTag <= 11 ? FPictures[pictureTag] : nullptr;
}

void DevicesView::setBox(int tag, bool checked)
{
    // Programmatic changes never run the click handler: the one rule below decides.
    const QSignalBlocker block(FBoxes[tag]);
    FBoxes[tag]->setChecked(checked);
}

void DevicesView::deviceToggled(int tag, bool checked)
{
    if (!Box(tag))
        return;
    // A running experiment stops whatever the answer: the wiring on screen may differ now.
    link_.stopBoard();
    const DeviceChange r = ChangeDevice(selection_.deviceMask, board_.keyPinOwner, tag, checked);
    setBox(tag, (selection_.deviceMask & DeviceBit(tag)) != 0);
    if (!r.accepted)
        prompts().message(MsgKind::Error, QString::fromStdString(r.message));
}

void DevicesView::ShowDevices()
{
    {
        const QSignalBlocker a(ramButton), b(romButton);
        const bool rom = selection_.deviceMask & RomBit;
        romButton->setChecked(rom);
        ramButton->setChecked(!rom);
    }
    // Each box that changes is tested against the boxes as they stand at that moment, so the
    // word the rule works on holds the boxes' present states; the wanted states come from
    // the device mask, in the order of the boxes.
    const int32_t wanted = selection_.deviceMask;
    int32_t shown = 0;
    for (int tag = FirstDeviceTag; tag <= LastDeviceTag; ++tag)
        if (FBoxes[tag]->isChecked())
            shown |= DeviceBit(tag);
    int32_t deviceBoxBits = 0;
    for (int tag = FirstDeviceTag; tag <= LastDeviceTag; ++tag)
        deviceBoxBits |= DeviceBit(tag);
    selection_.deviceMask = (wanted & ~deviceBoxBits) | shown;
    for (int tag = FirstDeviceTag; tag <= LastDeviceTag; ++tag) {
        const bool want = (wanted & DeviceBit(tag)) != 0;
        if (FBoxes[tag]->isChecked() != want)
            deviceToggled(tag, want);
    }
}

void DevicesView::ShowDeviceLevels()
{
    for (const DeviceInfo& d : Devices()) {
        if (!FBoxes[d.tag]->isChecked())
            continue;
        for (const DeviceLine& line : d.lines)
            if (QLabel* l = ValueLabel(QString::fromLatin1(line.label)))
                l->setText(QString::fromStdString(LineText(line, board_.boxState)));
    }
}

void DevicesView::ramClicked()
{
    selection_.deviceMask &= ~RomBit;
}

void DevicesView::romClicked()
{
    selection_.deviceMask |= RomBit;
}

void DevicesView::pictureClicked(int pictureTag)
{
    const char* name = DevicePictures(pictureTag);
    if (!*name)
        return;
    pictureViewer_->ShowPicture(QString::fromLatin1(name), QStringLiteral("原理图"));
}
