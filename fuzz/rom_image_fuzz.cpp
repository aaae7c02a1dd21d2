// The ROM image readers (Intel HEX, MIF, COE, $readmemh) against arbitrary text. Byte 0 picks
// the format, byte 1 the block length; the rest is the file. A refused file names a line and a
// reason and gives no bytes; an accepted one stays inside its block and reads back unchanged
// after our own writer.
#include "files/rom_formats.h"

#include <algorithm>
#include <cstdlib>
#include <string>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const auto format = rom::Format(data[0] % 4);
    const int limit = 1 + (data[1] << 7) % 32768;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const rom::ReadResult r = rom::Read(format, text, limit);
    if (!r.ok) {
        check(r.line >= 1 && !r.reason.empty() && r.image.data.empty());
        return 0;
    }
    check(r.image.data.size() == size_t(limit) && r.image.given.size() == size_t(limit));
    check(std::count(r.image.given.begin(), r.image.given.end(), true) == r.image.count);
    const rom::ReadResult back = rom::Read(format, rom::Write(format, r.image.data.data(), limit), limit);
    check(back.ok && back.image.data == r.image.data && back.image.count == limit);
    return 0;
}
