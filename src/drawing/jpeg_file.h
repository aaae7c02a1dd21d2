#pragma once
// JPEG pictures through libjpeg, with an error manager of our own: libjpeg's default handler ends
// the whole program on a damaged file, ours turns every error (and every warning, which is how
// libjpeg reports a file cut short) into a refusal that the caller reports.
#include <QImage>
#include <QString>

// Decodes the JPEG file at path into out (RGB32). false with a reason when the file cannot be
// read, is not a JPEG picture, is damaged or cut short, or is larger than MaxJpegPixels.
bool ReadJpegFile(const QString& path, QImage& out, QString& error);
// The same for bytes already in memory.
bool DecodeJpeg(const QByteArray& data, QImage& out, QString& error);

// A picture this large (in pixels) is refused before any memory is taken for it.
constexpr qint64 MaxJpegPixels = qint64(64) * 1024 * 1024;

// Encodes image as a baseline JPEG of the given quality (1..100).
bool EncodeJpeg(const QImage& image, int quality, QByteArray& out, QString& error);
