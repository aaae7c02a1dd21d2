#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

// Text in records and files is code page 936 (GBK); these are the only conversions.
QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

// Byte length of text in GBK.
int GbkLength(const QString& text);

// The longest prefix of text whose GBK form fits in maxBytes; a two-byte character is never cut.
QString TruncateToGbk(const QString& text, int maxBytes);

// Length-prefixed short strings: byte 0 holds the length, bytes 1..capacity the characters.
// A stored length above capacity is read as capacity, so a damaged record never reads past itself.
QString ReadShortString(const uint8_t* record, int capacity);
void WriteShortString(uint8_t* record, int capacity, const QString& text);
