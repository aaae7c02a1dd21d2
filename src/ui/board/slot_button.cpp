/*
 * Paints a diagram slot's button itself: a bevel for raised buttons, then the stored picture
 * either alone or centred above the button text. setGlyph swaps the picture and schedules a
 * repaint.
 */
#include "ui/board/slot_button.h"

#include <QPainter>

SlotButton::SlotButton(bool flat, QWidget* parent)
    : QAbstractButton(parent), flat_(flat)
{
    // Clicks never take keyboard focus from other widgets.
    setFocusPolicy(Qt::NoFocus);
}

void SlotButton::setGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    update();
}

void SlotButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const QRect r = rect();
    const bool sunken = isDown();
    if (!flat_) {
        g.fillRect(r.adjusted(1, 1, -1, -1), palette().button());
        // A raised button has white top and left edges and dark grey bottom and right edges.
        // Pressing swaps them so the button looks sunken.
        QColor tl = sunken ? QColor(128, 128, 128) : Qt::white;
        QColor br = sunken ? Qt::white : QColor(64, 64, 64);
        g.setPen(tl);
        g.drawLine(r.topLeft(), r.topRight());
        g.drawLine(r.topLeft(), r.bottomLeft());
        g.setPen(br);
        g.drawLine(r.bottomLeft(), r.bottomRight());
        g.drawLine(r.topRight(), r.bottomRight());
    }
    // A pressed raised button shifts its contents 1 px right and down. Flat buttons never move.
    const int d = (!flat_ && sunken) ? 1 : 0;
    const QString caption = text();
    if (caption.trimmed().isEmpty()) {
        g.drawPixmap((r.width() - glyph_.width()) / 2 + d, (r.height() - glyph_.height()) / 2 + d, glyph_);
        return;
    }
    // Picture above the caption, the pair centred.
    const QFontMetrics fm(font());
    const int spacing = 2;
    const int total = glyph_.height() + spacing + fm.height();
    // Example: a 41 px button with a 16 px picture and a 14 px text line gives total 32 and top
    // (41 - 32) / 2 = 4, with the text at 22.
    const int top = (r.height() - total) / 2 + d;
    g.drawPixmap((r.width() - glyph_.width()) / 2 + d, top, glyph_);
    g.setPen(palette().color(QPalette::ButtonText));
    g.drawText(QRect(d, top + glyph_.height() + spacing, r.width(), fm.height()), Qt::AlignHCenter, caption);
}
