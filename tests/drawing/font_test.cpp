#include "drawing/fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

// Without a CJK font Chinese text silently renders as empty boxes; check a glyph really draws.
TEST(Fonts, ChineseGlyphsRender)
{
    QFont f = SongFont(24);
    QFontMetrics fm(f);
    EXPECT_TRUE(fm.inFontUcs4(U'结')) << "no CJK font installed (fonts-wqy-microhei)";

    auto render = [&](const QString& text) {
        QImage img(64, 32, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 64, 32), Qt::AlignCenter, text);
        return img;
    };
    // Two different characters must give two different pictures (boxes would be identical).
    EXPECT_NE(render(QStringLiteral("结")), render(QStringLiteral("构")));
}
