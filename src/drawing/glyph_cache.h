#pragma once
// Text drawing for the memory grid from glyphs rendered once per character and colour: laying
// out a string costs far more than copying a few small pictures, and a full grid draws some
// thousand short strings.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStringView>

class QPainter;

class GlyphCache {
public:
    void setFont(const QFont& font);
    // Draws text with its top-left corner at (x, y) and returns the x after it.
    int draw(QPainter& p, int x, int y, QStringView text, QColor colour);
    int ascent() const { return ascent_; }

private:
    struct Glyph {
        QPixmap picture;
        int advance = 0;
    };
    const Glyph& glyphOf(char16_t c, QRgb colour, qreal dpr);

    QFont font_;
    int ascent_ = 0;
    int height_ = 0;
    QHash<quint64, Glyph> glyphs_;
};
