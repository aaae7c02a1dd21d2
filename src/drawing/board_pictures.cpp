/*
 * Draws the board pictures in code: seven-segment digits, LEDs, keys, a 4-to-16 decoder diagram
 * and a diagram of segment names. Each picture is kept in a function-local static and drawn on
 * first request. Digits are layered: a dark digit with every segment unlit, then a transparent
 * picture of one lit segment for each set bit of a mask. A decoded hex digit and individually
 * wired segments therefore share the same pictures.
 */
#include "drawing/board_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <array>

namespace {

const QColor Silver(192, 192, 192);
const QColor DarkGray(128, 128, 128);

// Segment outlines of a 37 x 51 digit; index 0..6 = a..g. Index 7 (the point) is a circle.
QPolygonF segmentPolygon(int seg, double scale = 1.0, QPointF offset = {})
{
    const double t = 2.5;
    auto horiz = [&](double x0, double x1, double y) {
        return QPolygonF({QPointF(x0, y), QPointF(x0 + t, y - t), QPointF(x1 - t, y - t),
                          QPointF(x1, y), QPointF(x1 - t, y + t), QPointF(x0 + t, y + t)});
    };
    auto vert = [&](double x, double y0, double y1) {
        return QPolygonF({QPointF(x, y0), QPointF(x + t, y0 + t), QPointF(x + t, y1 - t),
                          QPointF(x, y1), QPointF(x - t, y1 - t), QPointF(x - t, y0 + t)});
    };
    const double xl = 7.5, xr = 27.5, ya = 6.5, yg = 25.5, yd = 44.5;
    QPolygonF p;
    switch (seg) {
    case 0: p = horiz(xl + 1, xr - 1, ya); break;
    case 1: p = vert(xr, ya + 1, yg - 1); break;
    case 2: p = vert(xr, yg + 1, yd - 1); break;
    case 3: p = horiz(xl + 1, xr - 1, yd); break;
    case 4: p = vert(xl, yg + 1, yd - 1); break;
    case 5: p = vert(xl, ya + 1, yg - 1); break;
    default: p = horiz(xl + 1, xr - 1, yg); break;
    }
    // Points are scaled first and then offset, so the enlarged diagram can sit at any position.
    for (QPointF& pt : p)
        pt = pt * scale + offset;
    return p;
}

const QPointF PointCentre(32.5, 44.5);
const double PointRadius = 2.5;

void drawSegment(QPainter& g, int seg, const QColor& c, double scale = 1.0, QPointF offset = {})
{
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    // Index 7, the point, is drawn as a circle of radius 2.5 at (32.5, 44.5), scaled the same way
    // as the segments.
    if (seg == 7)
        g.drawEllipse(PointCentre * scale + offset, PointRadius * scale, PointRadius * scale);
    else
        g.drawPolygon(segmentPolygon(seg, scale, offset));
}

QPixmap transparent(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

// The unlit background for every digit: a dark face with all eight segments in a dim red.
QPixmap makeDarkDigit()
{
    QPixmap pm(37, 51);
    pm.fill(QColor(56, 56, 56));
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QColor(24, 24, 24));
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRectF(0.5, 0.5, 36, 50));
    for (int s = 0; s < 8; ++s)
        drawSegment(g, s, QColor(88, 44, 44));
    return pm;
}

// Only the lit segment is drawn, on a transparent background, so it can be laid over the dark
// digit.
QPixmap makeSegment(int seg)
{
    QPixmap pm = transparent(37, 51);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    drawSegment(g, seg, QColor(255, 32, 32));
    return pm;
}

QPixmap makeLed(int index)
{
    static const QColor lit[4] = {QColor(255, 40, 40), QColor(40, 255, 40), QColor(60, 90, 255),
                                  QColor(255, 255, 40)};
    static const QColor dark[4] = {QColor(110, 0, 0), QColor(0, 100, 0), QColor(0, 0, 120),
                                   QColor(110, 110, 0)};
    QPixmap pm = transparent(20, 20);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    // Indexes 0 to 3 are lit red, green, blue and yellow, 4 to 7 are the same colours dark, and 8
    // is grey.
    QColor base = index < 4 ? lit[index] : index < 8 ? dark[index - 4] : QColor(150, 150, 150);
    QRadialGradient grad(QPointF(8, 7), 9);
    // Lit LEDs get a white highlight, and the others get only a lighter version of their base
    // colour.
    grad.setColorAt(0, index < 4 ? Qt::white : base.lighter(140));
    grad.setColorAt(0.45, base);
    grad.setColorAt(1, base.darker(150));
    g.setPen(QPen(QColor(40, 40, 40), 1));
    g.setBrush(grad);
    g.drawEllipse(QRectF(2.5, 2.5, 15, 15));
    return pm;
}

void bevel(QPainter& g, QRect r, bool sunken)
{
    // A raised edge is light at the top and left and dark at the bottom and right, and a sunken
    // edge is the reverse.
    QColor tl = sunken ? DarkGray : Qt::white, br = sunken ? Qt::white : QColor(64, 64, 64);
    g.setPen(tl);
    g.drawLine(r.left(), r.top(), r.right(), r.top());
    g.drawLine(r.left(), r.top(), r.left(), r.bottom());
    g.setPen(br);
    g.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    g.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

QPixmap makeKey(int index)
{
    QPixmap pm(30, 20);
    // Index 0 is a blank key, 1 to 4 are raised keys with symbols, 5 to 8 are the same symbols
    // pressed, and 9 is a dark key with no symbol.
    const bool pressed = index >= 5 && index <= 8;
    pm.fill(index == 9 ? QColor(96, 96, 96) : pressed ? QColor(172, 172, 172) : QColor(208, 208, 208));
    QPainter g(&pm);
    bevel(g, QRect(0, 0, 30, 20), pressed);
    const int symbol = index >= 1 && index <= 4 ? index : pressed ? index - 4 : 0;
    const int d = pressed ? 1 : 0;
    g.setRenderHint(QPainter::Antialiasing);
    // Pressed keys draw their symbol one pixel down and to the right, which matches the sunken
    // bevel.
    g.translate(d, d);
    switch (symbol) {
    case 1:
    case 2: {
        const bool positive = symbol == 1;
        // Smaller y is higher up. Symbol 1 is a red pulse going low, high, low, and symbol 2 is a
        // green pulse going high, low, high.
        const int lo = 14, hi = 5;
        int y0 = positive ? lo : hi, y1 = positive ? hi : lo;
        g.setPen(QPen(positive ? QColor(220, 0, 0) : QColor(0, 150, 0), 2));
        g.drawPolyline(QPolygonF({QPointF(5, y0), QPointF(11, y0), QPointF(11, y1), QPointF(19, y1),
                                  QPointF(19, y0), QPointF(25, y0)}));
        break;
    }
    case 3:
    case 4: {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(symbol == 3 ? 15 : 11);
        g.setFont(f);
        QString text = symbol == 3 ? QStringLiteral("T") : QStringLiteral("Hex");
        QRect r(0, 0, 30, 20);
        if (symbol == 4) { // a dark edge keeps yellow readable on the grey key
            g.setPen(QColor(90, 70, 0));
            g.drawText(r.translated(1, 1), Qt::AlignCenter, text);
            g.setPen(QColor(255, 230, 0));
        } else {
            g.setPen(QColor(0, 0, 230));
        }
        g.drawText(r, Qt::AlignCenter, text);
        break;
    }
    default: break;
    }
    return pm;
}

// Each picture is drawn the first time it is asked for: start-up shows only a few of them (the
// dark LEDs, the blank keys), and the rest wait until a LED is lit or a key pressed.
template <size_t N, typename F> const QPixmap& cached(std::array<QPixmap, N>& store,
                                                      std::array<bool, N>& made, int index, F make)
{
    // An index out of range falls back to picture 0.
    if (index < 0 || index >= int(N))
        index = 0;
    const size_t i = size_t(index);
    if (!made[i]) {
        store[i] = make(index);
        made[i] = true;
    }
    return store[i];
}

} // namespace

// Only the low four bits of digit are used, so any int picks one of the 16 entries. In the result,
// bit i lights segment i and bit 7 lights the point.
uint8_t HexSegments(int digit)
{
    static const uint8_t masks[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                      0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};
    return masks[digit & 15];
}

// Index 0 is the dark digit, and index i from 1 to 8 is the lit segment i - 1.
const QPixmap& SEGRImg(int index)
{
    static std::array<QPixmap, 9> store;
    static std::array<bool, 9> made{};
    return cached(store, made, index, [](int i) { return i == 0 ? makeDarkDigit() : makeSegment(i - 1); });
}

QPixmap SegmentDigit(uint8_t mask)
{
    // Works on a copy, so the cached dark digit is never painted over.
    QPixmap pm = SEGRImg(0).copy();
    QPainter g(&pm);
    for (int i = 0; i < 8; ++i)
        if (mask & (1u << i))
            g.drawPixmap(0, 0, SEGRImg(i + 1));
    return pm;
}

const QPixmap& SEGImgs(int digit)
{
    static std::array<QPixmap, 16> store;
    static std::array<bool, 16> made{};
    // Composed from the segment pictures, so a decoded digit and the same segments wired one by
    // one look the same.
    return cached(store, made, digit, [](int i) { return SegmentDigit(HexSegments(i)); });
}

const QPixmap& LEDImgs(int index)
{
    static std::array<QPixmap, 9> store;
    static std::array<bool, 9> made{};
    return cached(store, made, index, makeLed);
}

const QPixmap& KEYImgs(int index)
{
    static std::array<QPixmap, 10> store;
    static std::array<bool, 10> made{};
    return cached(store, made, index, makeKey);
}

// Draws a 4-16 block whose four inputs are labelled Bit 3 to Bit 0 at y = 70, 94, 118 and 142. The
// sixteen outputs run at 12-pixel steps from y = 14 to y = 194, labelled 0 to F.
const QPixmap& HexDecoderPicture()
{
    static QPixmap pm;
    if (!pm.isNull())
        return pm;
    pm = QPixmap(105, 209);
    pm.fill(Silver);
    QPainter g(&pm);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    g.setFont(f);
    g.setPen(Qt::black);
    g.setBrush(QColor(255, 255, 225));
    const QRect block(38, 4, 40, 200);
    g.drawRect(block);
    g.drawText(QRect(block.left(), block.top() + 2, block.width(), 12), Qt::AlignCenter, QStringLiteral("4-16"));
    // Inputs Bit 3 .. Bit 0 from the top, matching the order of the pin lists.
    for (int i = 0; i < 4; ++i) {
        int y = 70 + 24 * i;
        g.drawLine(31, y, block.left(), y);
        g.drawText(QRect(0, y - 6, 31, 12), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Bit %1").arg(3 - i));
    }
    for (int o = 0; o < 16; ++o) {
        int y = 14 + 12 * o;
        // The block's right edge is 38 + 40 - 1 = 77, so each output line runs from 78 to 85 and
        // its label starts at 87.
        g.drawLine(block.right() + 1, y, block.right() + 8, y);
        g.drawText(QRect(block.right() + 10, y - 6, 14, 12), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(o, 16).toUpper());
    }
    return pm;
}

const QPixmap& SegmentNamesPicture()
{
    static QPixmap pm;
    if (!pm.isNull())
        return pm;
    pm = QPixmap(89, 121);
    pm.fill(Silver);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    // At 2.1 times the 37 x 51 digit plus the offset, the drawing ends near (80, 111) and fits the
    // 89 x 121 picture.
    const double scale = 2.1;
    const QPointF off(2, 4);
    for (int s = 0; s < 8; ++s)
        drawSegment(g, s, QColor(230, 60, 60), scale, off);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    static const char names[] = "abcdefg";
    // Each letter is centred on its own segment's bounding box.
    for (int s = 0; s < 7; ++s) {
        QRectF box = segmentPolygon(s, scale, off).boundingRect();
        g.drawText(box, Qt::AlignCenter, QString(QChar(names[s])));
    }
    g.setPen(Qt::black);
    // The point centre comes to (70.25, 97.45), so the "h" box spans x 75.25 to 87.25, just inside
    // the 89-pixel width.
    QPointF dp = PointCentre * scale + off;
    g.drawText(QRectF(dp.x() + 5, dp.y() - 8, 12, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("h"));
    return pm;
}
