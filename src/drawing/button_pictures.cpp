/*
 * Draws the control panel's 16 x 16 button pictures and the 24 x 24 help picture with QPainter on
 * transparent pixmaps. MenuImg keeps one slot per picture index plus one trailing slot, fills a
 * slot through draw the first time its index is asked for, and returns references into that
 * never-freed array. HelpImg does the same for its single pixmap. The helpers arrow, chip and plug
 * draw shapes that several cases of draw share, so the two memory pictures differ only in where
 * their arrow sits.
 */
#include "drawing/button_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>

namespace {

const QColor kOutline(40, 40, 40);

// A square pixmap filled transparent, so only the strokes show on the button.
QPixmap blank(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// With up true, d is 1 and the points run down in screen y from the tip, so the arrow points up.
// With up false the body hangs above the tip: for tip (8, 9) the head spans x 4..12 at y 5 and the
// shaft ends at y 2.
void arrow(QPainter& p, QPointF tip, bool up, const QColor& c)
{
    // A block arrow 8 wide, 7 high, tip at `tip`.
    double d = up ? 1 : -1;
    QPolygonF a;
    a << tip << tip + QPointF(4, 4 * d) << tip + QPointF(1.5, 4 * d) << tip + QPointF(1.5, 7 * d)
      << tip + QPointF(-1.5, 7 * d) << tip + QPointF(-1.5, 4 * d) << tip + QPointF(-4, 4 * d);
    p.setPen(QPen(c.darker(150), 0.8));
    p.setBrush(c);
    p.drawPolygon(a);
}

void chip(QPainter& p, QRectF body)
{
    p.setPen(QPen(kOutline, 1));
    for (double y = body.top() + 1.5; y < body.bottom(); y += 2.5) {
        p.drawLine(QPointF(body.left() - 2, y), QPointF(body.left(), y));
        p.drawLine(QPointF(body.right(), y), QPointF(body.right() + 2, y));
    }
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(body);
}

// x is the plug's front. With gap 0 the prongs span 10.5..13, inside the socket at 10.5..14.5.
// With gap 4 they span 6.5..9, clear of it. The cable always ends at x 1, so it runs from 5.5 with
// gap 0 and only from 1.5 with gap 4.
void plug(QPainter& p, double gap, const QColor& cable)
{
    // Socket on the right, plug on the left; `gap` pixels between them.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(10.5, 4.5, 4, 7)); // socket
    double x = 10.5 - gap;
    p.setBrush(cable);
    p.drawRect(QRectF(x - 5, 5.5, 5, 5)); // plug body
    p.setPen(QPen(kOutline, 1.2));
    p.drawLine(QPointF(x, 6.8), QPointF(x + 2.5, 6.8)); // prongs
    p.drawLine(QPointF(x, 9.2), QPointF(x + 2.5, 9.2));
    p.setPen(QPen(cable.darker(130), 2));
    p.drawLine(QPointF(x - 5, 8), QPointF(1, 8)); // cable
}

// An index with no case falls through to default and comes back as the blank transparent pixmap.
QPixmap draw(int index)
{
    QPixmap pm = blank(MenuImgSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case mpConfigBoard: {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(40, 130, 60)); // a green board
        p.drawRect(QRectF(1.5, 10.5, 13, 4));
        p.setBrush(QColor(230, 200, 80));
        // Pads at x 3, 6, 9 and 12 along the board strip.
        for (double x = 3; x < 14; x += 3)
            p.drawRect(QRectF(x, 11.5, 1.5, 2));
        // Pointing down, with its tip at y 9 just above the board's top edge at 10.5.
        arrow(p, QPointF(8, 9), false, QColor(30, 100, 220));
        break;
    }
    case mpOpen: {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(235, 190, 70));
        p.drawRect(QRectF(1.5, 4.5, 11, 9));
        p.drawRect(QRectF(1.5, 3, 5, 1.5));
        p.setBrush(QColor(250, 220, 120));
        QPolygonF flap;
        flap << QPointF(3.5, 7.5) << QPointF(15, 7.5) << QPointF(12.5, 13.5) << QPointF(1.5, 13.5);
        p.drawPolygon(flap);
        break;
    }
    case mpSave: {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(50, 80, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5)); // label
        p.setBrush(QColor(180, 180, 190));
        p.drawRect(QRectF(4.5, 9.5, 7, 5)); // shutter
        break;
    }
    case mpRunning: {
        QPolygonF play;
        play << QPointF(4, 2) << QPointF(14, 8) << QPointF(4, 14);
        p.setPen(QPen(QColor(0, 110, 0), 1));
        p.setBrush(QColor(30, 180, 40));
        p.drawPolygon(play);
        break;
    }
    case mpStopped: {
        p.setPen(QPen(QColor(120, 20, 20), 1));
        p.setBrush(QColor(200, 50, 40));
        p.drawRect(QRectF(3.5, 2.5, 3.5, 11));
        p.drawRect(QRectF(9, 2.5, 3.5, 11));
        break;
    }
    case mpConnected: plug(p, 0, QColor(30, 170, 40)); break;
    case mpUnplugged: plug(p, 4, QColor(200, 50, 40)); break;
    case mpMemUp:
        chip(p, QRectF(4.5, 8.5, 7, 6.5));
        arrow(p, QPointF(8, 0.5), true, QColor(30, 100, 220));
        break;
    case mpMemDown:
        chip(p, QRectF(4.5, 8.5, 7, 6.5));
        arrow(p, QPointF(8, 7.5), false, QColor(30, 100, 220));
        break;
    case mpNew: {
        QPolygonF page;
        page << QPointF(3.5, 1.5) << QPointF(9.5, 1.5) << QPointF(12.5, 4.5) << QPointF(12.5, 14.5)
             << QPointF(3.5, 14.5);
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(page);
        p.drawPolyline(QPolygonF() << QPointF(9.5, 1.5) << QPointF(9.5, 4.5) << QPointF(12.5, 4.5));
        p.setPen(QPen(QColor(230, 180, 0), 1.2));
        p.drawLine(QPointF(1, 3), QPointF(5, 7)); // a spark: something new
        p.drawLine(QPointF(5, 3), QPointF(1, 7));
        break;
    }
    default: break;
    }
    return pm;
}

} // namespace

// An index outside 0..MenuImgCount-1 gets the extra last slot, which is never drawn and so stays a
// null pixmap.
const QPixmap& MenuImg(int index)
{
    // Kept until the process ends: a pixmap must not outlive the application object's teardown.
    static auto* cache = new std::array<QPixmap, MenuImgCount + 1>;
    if (index < 0 || index >= MenuImgCount)
        return (*cache)[MenuImgCount];
    QPixmap& pm = (*cache)[size_t(index)];
    // A null slot has not been drawn yet. Once draw fills it with a 16 x 16 pixmap, later calls
    // return it without drawing.
    if (pm.isNull())
        pm = draw(index);
    return pm;
}

// Same draw-on-first-use scheme as MenuImg, with one never-freed pixmap; the painter draws
// straight into the cached pixmap.
const QPixmap& HelpImg()
{
    static auto* cached = new QPixmap;
    QPixmap& pm = *cached;
    if (!pm.isNull())
        return pm;
    pm = blank(24);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(40, 90, 180)); // cover
    p.drawRoundedRect(QRectF(3.5, 2.5, 17, 19), 1.5, 1.5);
    p.setBrush(Qt::white); // page edges
    p.drawRect(QRectF(5.5, 18.5, 15, 2));
    p.setPen(QPen(Qt::white, 2));
    // Starts from the painter's default font, so only the pixel size and weight are set here.
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(5, 3, 15, 15), Qt::AlignCenter, QStringLiteral("?"));
    return pm;
}
