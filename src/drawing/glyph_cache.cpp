#include "drawing/glyph_cache.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// Random bytes can name thousands of Chinese characters; the cache starts again beyond this.
constexpr int MaxGlyphs = 8192;
} // namespace

void GlyphCache::SetFont(const QFont& font)
{
    FFont = font;
    const QFontMetrics m(font);
    FAscent = m.ascent();
    FHeight = m.height();
    FGlyphs.clear();
}

const GlyphCache::Glyph& GlyphCache::GlyphOf(char16_t c, QRgb colour, qreal dpr)
{
    const quint64 key = (quint64(colour) << 32) | (quint64(qRound(dpr * 16)) << 16) | c;
    auto it = FGlyphs.constFind(key);
    if (it != FGlyphs.constEnd())
        return *it;
    if (FGlyphs.size() >= MaxGlyphs)
        FGlyphs.clear();
    const QFontMetrics m(FFont);
    const QString text = QString(QChar(c));
    Glyph g;
    g.advance = m.horizontalAdvance(text);
    const int width = std::max(g.advance, m.boundingRect(text).right() + 1);
    QPixmap picture(QSize(std::max(width, 1), std::max(FHeight, 1)) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setFont(FFont);
        p.setPen(QColor::fromRgb(colour));
        p.drawText(QPoint(0, FAscent), text);
    }
    g.picture = picture;
    return *FGlyphs.insert(key, g);
}

int GlyphCache::Draw(QPainter& p, int x, int y, QStringView text, QColor colour)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (QChar ch : text) {
        const Glyph& g = GlyphOf(ch.unicode(), colour.rgb(), dpr);
        if (ch != QLatin1Char(' '))
            p.drawPixmap(x, y, g.picture);
        x += g.advance;
    }
    return x;
}
