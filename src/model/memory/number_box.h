#pragma once
// How the edit boxes of the value and address dialogs read their text, on every change.
// Hexadecimal when an "H" follows the digits, decimal otherwise.
#include <string>

namespace numbox {

enum class BoxKind {
    Value,   // one byte: at most 5 characters, the two digits before "H"
    Address, // at most 6 characters, the four digits before "H"; bad text gives address 0
    Fill,    // one byte: at most 4 characters; too long gives 0
};

enum class ReadStatus {
    Ok,          // a complete value
    Partial,     // no value yet (such as "1F" on its way to "1FH"); no warning
    TooLong,     // warning "Number too long "
    ErrorNumber, // warning "Error Number " + text
    ErrorHex,    // warning "Error Hex Number " + the digits taken
};

struct Reading {
    ReadStatus status = ReadStatus::Ok;
    int value = 0;           // the field after this change (kept, new, or reset)
    std::u16string warning;  // the warning to show at once; empty for none
    bool complete() const { return status == ReadStatus::Ok; }
};

// Reads text for a box of the given kind; `previous` is what the field held before.
Reading ReadBox(BoxKind kind, const std::u16string& text, int previous);

// A signed decimal integer with leading blanks, or hexadecimal after "$"; false on anything else
// or on a number outside 32 bits.
bool ConvertInteger(const std::u16string& text, int& value);

} // namespace numbox
