#include "ui/board/slot_button.h"

#include <QPainter>

SlotButton::SlotButton(int tag, bool flat, QWidget* parent)
    : QAbstractButton(parent), Tag(tag), Flat(flat)
{
    setFocusPolicy(Qt::NoFocus);
}

void SlotButton::setGlyph(const QPixmap& glyph)
{
    FGlyph = glyph;
    update();
}

void SlotButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const QRect r = rect();
    const bool sunken = isDown();
    if (!Flat) {
        g.fillRect(r.adjusted(1, 1, -1, -1), palette().button());
        QColor tl = sunken ? QColor(128, 128, 128) : Qt::white;
        QColor br = sunken ? Qt::white : QColor(64, 64, 64);
        g.setPen(tl);
        g.drawLine(r.topLeft(), r.topRight());
        g.drawLine(r.topLeft(), r.bottomLeft());
        g.setPen(br);
        g.drawLine(r.bottomLeft(), r.bottomRight());
        g.drawLine(r.topRight(), r.bottomRight());
    }
    const int d = (!Flat && sunken) ? 1 : 0;
    const QString caption = text();
    if (caption.trimmed().isEmpty()) {
        g.drawPixmap((r.width() - FGlyph.width()) / 2 + d, (r.height() - FGlyph.height()) / 2 + d, FGlyph);
        return;
    }
    // Picture above the caption, the pair centred.
    const QFontMetrics fm(font());
    const int spacing = 2;
    const int total = FGlyph.height() + spacing + fm.height();
    const int top = (r.height() - total) / 2 + d;
    g.drawPixmap((r.width() - FGlyph.width()) / 2 + d, top, FGlyph);
    g.setPen(palette().color(QPalette::ButtonText));
    g.drawText(QRect(d, top + FGlyph.height() + spacing, r.width(), fm.height()), Qt::AlignHCenter, caption);
}
