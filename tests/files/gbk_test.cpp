/*
 * Checks the GBK helpers: encoding and decoding a known string, cutting text to a byte limit only
 * at whole characters, and the short-string record, whose first byte holds the byte count of the
 * text stored after it.
 */
#include "files/gbk.h"

#include <gtest/gtest.h>

TEST(Gbk, KnownBytesRoundTrip)
{
    QByteArray b = ToGbk(QStringLiteral("存储器"));
    EXPECT_EQ(b, QByteArray::fromHex("B4E6B4A2C6F7"));
    EXPECT_EQ(FromGbk(b), QStringLiteral("存储器"));
}

TEST(Gbk, TruncationNeverCutsATwoByteCharacter)
{
    // Each case gives the input, the byte limit, the expected text and its GBK length. Where a
    // two-byte character would cross the limit it is dropped whole, so "A" plus four characters
    // gives 1 + 8 = 9 bytes, and a tenth byte is never half a character.
    struct Case { QString in; int limit; QString out; int bytes; };
    const Case cases[] = {
        {QStringLiteral("ABCDEFGHIJ"), 10, QStringLiteral("ABCDEFGHIJ"), 10},
        {QStringLiteral("ABCDEFGHIJK"), 10, QStringLiteral("ABCDEFGHIJ"), 10},
        {QStringLiteral("五个汉字啊"), 10, QStringLiteral("五个汉字啊"), 10},
        {QStringLiteral("六个汉字啊呀"), 10, QStringLiteral("六个汉字啊"), 10},
        {QStringLiteral("A五个汉字啊"), 10, QStringLiteral("A五个汉字"), 9}, // never 9 + half of one
        {QStringLiteral("ABCDEFGHI汉"), 10, QStringLiteral("ABCDEFGHI"), 9},
        {QString(), 10, QString(), 0},
    };
    for (const Case& c : cases) {
        QString t = TruncateToGbk(c.in, c.limit);
        EXPECT_EQ(t, c.out) << c.in.toStdString();
        EXPECT_EQ(GbkLength(t), c.bytes) << c.in.toStdString();
    }
}

TEST(Gbk, ShortStringsRoundTripAtTheLimitAndSurviveADamagedLength)
{
    // One length byte followed by ten bytes of text.
    uint8_t rec[11];
    WriteShortString(rec, 10, QStringLiteral("信号名称长"));
    EXPECT_EQ(rec[0], 10);
    EXPECT_EQ(ReadShortString(rec, 10), QStringLiteral("信号名称长"));

    WriteShortString(rec, 10, QStringLiteral("X信号名称长"));
    EXPECT_EQ(rec[0], 9);
    EXPECT_EQ(ReadShortString(rec, 10), QStringLiteral("X信号名称"));

    rec[0] = 200; // damaged length byte: read no further than the record
    EXPECT_EQ(GbkLength(ReadShortString(rec, 10)), 10);
}
