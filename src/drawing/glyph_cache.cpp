/*
 * Caches one rendered pixmap and its advance for each character, colour and device pixel ratio, so
 * draw only copies pictures. setFont must come first: it fixes the font, ascent and cell height
 * and empties the cache, because every cached glyph was rendered in the old font.
 */
#include "drawing/glyph_cache.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// Random bytes can name thousands of Chinese characters; the cache starts again beyond this.
constexpr int MaxGlyphs = 8192;
} // namespace

void GlyphCache::setFont(const QFont& font)
{
    font_ = font;
    const QFontMetrics m(font);
    ascent_ = m.ascent();
    height_ = m.height();
    glyphs_.clear();
}

const GlyphCache::Glyph& GlyphCache::glyphOf(char16_t c, QRgb colour, qreal dpr)
{
    // The key holds the colour in the top 32 bits, the ratio in sixteenths in bits 16..31 and the
    // UTF-16 unit in the low 16 bits. A ratio of 1.5 stores 24.
    const quint64 key = (quint64(colour) << 32) | (quint64(qRound(dpr * 16)) << 16) | c;
    auto it = glyphs_.constFind(key);
    if (it != glyphs_.constEnd())
        return *it;
    // Once MaxGlyphs is reached, the whole cache is dropped instead of removing single entries.
    if (glyphs_.size() >= MaxGlyphs)
        glyphs_.clear();
    const QFontMetrics m(font_);
    const QString text = QString(QChar(c));
    Glyph g;
    g.advance = m.horizontalAdvance(text);
    // The picture is at least the advance wide, and wider when the glyph's ink runs past it.
    const int width = std::max(g.advance, m.boundingRect(text).right() + 1);
    QPixmap picture(QSize(std::max(width, 1), std::max(height_, 1)) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setFont(font_);
        p.setPen(QColor::fromRgb(colour));
        p.drawText(QPoint(0, ascent_), text);
    }
    g.picture = picture;
    return *glyphs_.insert(key, g);
}

int GlyphCache::draw(QPainter& p, int x, int y, QStringView text, QColor colour)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (QChar ch : text) {
        const Glyph& g = glyphOf(ch.unicode(), colour.rgb(), dpr);
        // A space is still looked up for its advance, but nothing is drawn for it.
        if (ch != QLatin1Char(' '))
            p.drawPixmap(x, y, g.picture);
        x += g.advance;
    }
    return x;
}
