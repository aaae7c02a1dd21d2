/*
 * Converts between QString and GBK bytes through Qt's string encoders, and builds length-prefixed
 * short-string records on top of those conversions.
 */
#include "files/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>

QByteArray ToGbk(const QString& text)
{
    QStringEncoder enc("GBK");
    QByteArray out = enc.encode(text);
    return out;
}

QString FromGbk(const QByteArray& bytes)
{
    QStringDecoder dec("GBK");
    QString out = dec.decode(bytes);
    return out;
}

int GbkLength(const QString& text)
{
    return int(ToGbk(text).size());
}

QString TruncateToGbk(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    QStringEncoder enc("GBK");
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured as one step, so a character outside the basic plane is
        // never split.
        qsizetype step = (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
        int bytes = int(QByteArray(enc.encode(text.mid(end, step))).size());
        // Stops at the first character that would overflow: for "ab中" with maxBytes 3, a and b use
        // 2 bytes and 中 needs 2 more, giving "ab".
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        end += step;
    }
    return text.left(end);
}

QString ReadShortString(const uint8_t* record, int capacity)
{
    int len = std::min<int>(record[0], capacity);
    return FromGbk(QByteArray(reinterpret_cast<const char*>(record + 1), len));
}

void WriteShortString(uint8_t* record, int capacity, const QString& text)
{
    QByteArray bytes = ToGbk(TruncateToGbk(text, capacity));
    record[0] = uint8_t(bytes.size());
    // The whole area is zeroed first, so bytes past a shorter text keep no remains of an earlier
    // one.
    std::memset(record + 1, 0, size_t(capacity));
    std::memcpy(record + 1, bytes.constData(), size_t(bytes.size()));
}
