/*
 * Renders a device's schematic as a white RGB32 image. A board box sits on the left and the
 * device's chip box to its right, with one wire between them for each signal pin. Each wire is
 * labelled with its IO number in the board box and the pin name in the chip box. Pins come from
 * SignalPins for each line of the device. Each line's caption goes above its wires, and byte lines
 * get a dashed frame. The image grows taller with the pin and group counts. The dot matrix and the
 * speaker get a wider image with a drawing beside the chip. DrawNoImage draws a fixed crossed-out
 * frame with a caption.
 */
#include "drawing/device_schematics.h"

#include "drawing/fonts.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Layout in pixels. PinPitch separates wires, GroupGap is added before each group, and Top is
// where the wire area starts. NarrowWidth is the schematic's own width; wider images draw their
// extra picture to the right of it.
constexpr int PinPitch = 22;
constexpr int GroupGap = 16;
constexpr int Top = 70;
constexpr int BoxLeft = 30, BoxWidth = 130;
constexpr int ChipWidth = 150;
constexpr int NarrowWidth = 600;
const QColor Ink(0, 0, 0);
const QColor Wire(0, 0, 160);
const QColor Paper(255, 255, 255);
const QColor BoxFill(230, 240, 255);
const QColor ChipFill(255, 248, 220);

// The total number of wires the schematic draws; it sets the image and box heights.
int PinCount(const DeviceInfo& d)
{
    int n = 0;
    for (const DeviceLine& l : d.lines)
        n += int(SignalPins(l).size());
    return n;
}

// A group caption without its trailing colon and spaces.
QString GroupName(const DeviceLine& l)
{
    QString s = QString::fromUtf8(l.caption).trimmed();
    // Only one colon is removed, after trimming, so "Data: " becomes "Data".
    if (s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

// Byte and Byte7 lines are the ones framed as a BYTE group.
bool IsBus(const DeviceLine& l)
{
    return l.kind == LineKind::Byte || l.kind == LineKind::Byte7;
}

// The 8x8 matrix: rows on ROW[7..0], columns on COL[7..0], one LED at each crossing.
void DrawMatrix(QPainter& p, const QRect& area)
{
    // Nine cells across the shorter side: one for the labels and eight for the grid. The matrix
    // area is 200 x 220, which gives a cell of 22.
    const int cell = std::min(area.width(), area.height()) / 9;
    const QPoint origin(area.left() + cell, area.top() + cell);
    p.setFont(SongFont(11));
    // Labels count down from 7, matching ROW[7..0] and COL[7..0]. Each pass also draws row i's and
    // column i's wire through the cell centres.
    for (int i = 0; i < 8; ++i) {
        p.setPen(Ink);
        p.drawText(QRect(origin.x() + i * cell, area.top(), cell, cell), Qt::AlignCenter,
                   QStringLiteral("C%1").arg(7 - i));
        p.drawText(QRect(area.left(), origin.y() + i * cell, cell, cell), Qt::AlignCenter,
                   QStringLiteral("R%1").arg(7 - i));
        p.setPen(QPen(Wire, 1));
        p.drawLine(origin.x(), origin.y() + i * cell + cell / 2, origin.x() + 8 * cell,
                   origin.y() + i * cell + cell / 2);
        p.drawLine(origin.x() + i * cell + cell / 2, origin.y(), origin.x() + i * cell + cell / 2,
                   origin.y() + 8 * cell);
    }
    p.setPen(QPen(Ink, 1));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // A few LEDs lit, so the picture reads as a display.
            const bool lit = r == c || r + c == 7;
            p.setBrush(lit ? QColor(230, 30, 30) : QColor(120, 40, 40));
            p.drawEllipse(QPoint(origin.x() + c * cell + cell / 2, origin.y() + r * cell + cell / 2),
                          cell / 3, cell / 3);
        }
    // Clears the brush so outlines drawn later are not filled.
    p.setBrush(Qt::NoBrush);
}

// at is the left middle of the magnet. The cone widens from 24 to 60 px over 22 px. Three growing
// arcs each span 120 degrees facing right; Qt arc angles are in sixteenths of a degree.
void DrawSpeaker(QPainter& p, const QPoint& at)
{
    p.setPen(QPen(Ink, 2));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(at.x(), at.y() - 12, 14, 24);
    QPolygon cone;
    cone << QPoint(at.x() + 14, at.y() - 12) << QPoint(at.x() + 36, at.y() - 30)
         << QPoint(at.x() + 36, at.y() + 30) << QPoint(at.x() + 14, at.y() + 12);
    p.drawPolygon(cone);
    p.setBrush(Qt::NoBrush);
    for (int r = 0; r < 3; ++r)
        p.drawArc(QRect(at.x() + 30 + 8 * r, at.y() - 20 - 6 * r, 20 + 8 * r, 40 + 12 * r), -60 * 16,
                  120 * 16);
}

} // namespace

QImage DrawSchematic(const DeviceInfo& d)
{
    const bool matrix = d.tag == dev8x8;
    const int pins = PinCount(d);
    const int groups = int(d.lines.size());
    // The matrix gets width 820, the speaker 680 and all others 600; height never drops below 300.
    // For example, 10 pins in 2 groups give 70 + 220 + 32 + 50 = 372.
    const int width = matrix ? 820 : d.tag == devSPK ? 680 : NarrowWidth;
    const int height = std::max(300, Top + pins * PinPitch + groups * GroupGap + 50);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Paper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Title: the device as the devices view names it.
    p.setPen(Ink);
    p.setFont(SongFont(18, true));
    p.drawText(QRect(0, 10, width, 30), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromUtf8(d.caption) + QStringLiteral(" 原理图"));

    const int bodyTop = Top - 10;
    const int bodyBottom = Top + pins * PinPitch + groups * GroupGap;
    // The chip box's left edge is 410 and its right edge 560, 40 px inside the narrow width. The
    // wires run from x 160 to x 410.
    const int chipLeft = NarrowWidth - 40 - ChipWidth;
    const int wireFrom = BoxLeft + BoxWidth;

    // The box's side: the FPGA/CPLD board's IO lines.
    p.setPen(QPen(Ink, 2));
    p.setBrush(BoxFill);
    p.drawRect(BoxLeft, bodyTop, BoxWidth, bodyBottom - bodyTop);
    p.setBrush(ChipFill);
    p.drawRect(chipLeft, bodyTop, ChipWidth, bodyBottom - bodyTop);
    p.setBrush(Qt::NoBrush);
    p.setFont(SongFont(13, true));
    p.drawText(QRect(BoxLeft, bodyBottom + 4, BoxWidth, 20), Qt::AlignCenter,
               QStringLiteral("FPGA/CPLD"));
    p.drawText(QRect(chipLeft, bodyBottom + 4, ChipWidth, 20), Qt::AlignCenter,
               QString::fromUtf8(d.chip));
    // Only the memory device gets a size caption in the middle of its chip box.
    if (d.tag == devMEM)
        p.drawText(QRect(chipLeft, (bodyTop + bodyBottom) / 2 - 10, ChipWidth, 20),
                   Qt::AlignCenter, QStringLiteral("32K x 8"));

    // The first wire sits one GroupGap below Top, which leaves room for the first caption. y then
    // moves down one PinPitch per wire and one GroupGap after each group.
    int y = Top + GroupGap;
    for (const DeviceLine& line : d.lines) {
        const std::vector<SignalPin> list = SignalPins(line);
        // The caption band sits between the two boxes, from 23 to 7 px above the group's first
        // wire.
        const int groupTop = y - PinPitch / 2 - GroupGap + 4;
        // Group caption, as the devices view shows it, above its wires.
        p.setPen(QColor(90, 90, 90));
        p.setFont(SongFont(11));
        p.drawText(QRect(wireFrom, groupTop, chipLeft - wireFrom, GroupGap), Qt::AlignCenter,
                   GroupName(line));
        for (const SignalPin& pin : list) {
            p.setPen(QPen(Wire, 1.5));
            p.drawLine(wireFrom, y, chipLeft, y);
            p.setBrush(Wire);
            p.drawEllipse(QPoint(wireFrom, y), 3, 3);
            p.drawEllipse(QPoint(chipLeft, y), 3, 3);
            p.setBrush(Qt::NoBrush);
            p.setPen(Ink);
            p.setFont(SongFont(12));
            // The IO number is zero-padded to two digits, so io 5 shows as IO05, right-aligned
            // against the wire end.
            p.drawText(QRect(BoxLeft + 4, y - PinPitch / 2, BoxWidth - 10, PinPitch),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("IO%1").arg(pin.io, 2, 10, QLatin1Char('0')));
            p.drawText(QRect(chipLeft + 6, y - PinPitch / 2, ChipWidth - 10, PinPitch),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(pin.name));
            y += PinPitch;
        }
        if (IsBus(line)) {
            // The byte group: one state byte carries these lines together.
            const int top = y - int(list.size()) * PinPitch - PinPitch / 2 + 2;
            const int bottom = y - PinPitch / 2 - 2;
            p.setPen(QPen(QColor(160, 60, 0), 1, Qt::DashLine));
            p.drawRect(wireFrom + 14, top, chipLeft - wireFrom - 28, bottom - top);
            p.setFont(SongFont(11, true));
            p.drawText(QRect(wireFrom + 14, top - 15, chipLeft - wireFrom - 28, 14),
                       Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("BYTE %1").arg(line.a));
        }
        y += GroupGap;
    }

    // For the matrix, the drawing fills the 200 px right of the schematic, 220 px high from the
    // box top.
    if (matrix)
        DrawMatrix(p, QRect(NarrowWidth, bodyTop, width - NarrowWidth - 20, 220));
    if (d.tag == devSPK)
        DrawSpeaker(p, QPoint(chipLeft + ChipWidth + 4, Top + GroupGap));
    p.end();
    return image;
}

// A fixed 320 x 200 picture: a grey frame with both diagonals.
QImage DrawNoImage()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Paper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(180, 180, 180), 2));
    p.drawRect(10, 10, 300, 180);
    p.drawLine(10, 10, 310, 190);
    p.drawLine(310, 10, 10, 190);
    p.setPen(Ink);
    p.setFont(SongFont(20, true));
    // A white patch under the caption, so the diagonals do not run through the text.
    p.fillRect(QRect(80, 80, 160, 40), Paper);
    p.drawText(QRect(0, 80, 320, 40), Qt::AlignCenter, QStringLiteral("无图片"));
    p.end();
    return image;
}
