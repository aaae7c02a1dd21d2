#include "model/memory/block_ops.h"

#include <algorithm>
#include <cstring>

namespace memops {

int ClampAddress(int address, int imageSize) { return std::clamp(address, 0, imageSize - 1); }

Written FillBlock(uint8_t* image, int imageSize, int start, int end, uint8_t value, FillKind kind)
{
    int s = ClampAddress(start, imageSize);
    int e = ClampAddress(end, imageSize);
    if (e < s)
        std::swap(s, e);
    for (int a = s; a <= e; ++a)
        image[a] = kind == fkIncrease ? uint8_t(value + (a - s)) : value;
    return {s, e - s + 1};
}

Written MoveBlock(uint8_t* image, int imageSize, int start, int end, int target)
{
    int s = ClampAddress(start, imageSize);
    int e = ClampAddress(end, imageSize);
    if (e < s)
        std::swap(s, e);
    const int t = ClampAddress(target, imageSize);
    const int n = std::min(e - s + 1, imageSize - t);
    // memmove copies as if through a temporary, which is what either direction of the copy
    // amounts to.
    std::memmove(image + t, image + s, size_t(n));
    return {t, n};
}

} // namespace memops
