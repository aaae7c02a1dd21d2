#pragma once
#include <QFont>

// "宋体" and "MS Sans Serif" are not on Linux; both map to the CJK font the set-up installs,
// keeping the pixel sizes the forms were designed with.
void InstallFontSubstitutes();
QFont SongFont(int pixelSize, bool bold = false);
QFont SansSerifFont(int pixelSize, bool italic = false);
// A monospaced font with Chinese glyphs at twice the width of Latin ones, so hexadecimal
// columns and GBK text line up.
QFont MonoCjkFont(int pixelSize);
