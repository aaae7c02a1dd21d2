/*
 * Supplies the forms' fonts. Each helper builds a QFont at a pixel size from one of two WenQuanYi
 * families, and InstallFontSubstitutes maps the form font names onto these families through Qt's
 * substitution table.
 */
#include "drawing/fonts.h"

#include <QStringList>

namespace {
const char* const CjkFamily = "WenQuanYi Micro Hei";
const char* const MonoCjkFamily = "WenQuanYi Micro Hei Mono";
}

void InstallFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("宋体"), CjkFamily);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), CjkFamily);
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"));
}

QFont SongFont(int pixelSize, bool bold)
{
    QFont f(QString::fromLatin1(CjkFamily));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Same family as SongFont; the flag here sets italic, not bold.
QFont SansSerifFont(int pixelSize, bool italic)
{
    QFont f(QString::fromLatin1(CjkFamily));
    f.setPixelSize(pixelSize);
    f.setItalic(italic);
    return f;
}

QFont MonoCjkFont(int pixelSize)
{
    QFont f(QString::fromLatin1(MonoCjkFamily));
    // The family list lets Qt fall back to DejaVu Sans Mono when the CJK mono family is not
    // installed.
    f.setFamilies(QStringList() << QString::fromLatin1(MonoCjkFamily) << QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    return f;
}
