/*
 * Moves the box's memory to and from the outside. ReadMemoryFile loads a raw image of up to
 * MemorySize bytes; an empty file gives an empty image and still succeeds. ReadBoxMemory and
 * WriteBoxMemory copy the core's memory under the simulator's lock through WithCore, so they can
 * run while the box serves requests.
 */
#include "box_memory.h"

#include "box_sim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace boxsim {

bool ReadMemoryFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read memory file " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(BoxCore::MemorySize, 0);
    // The buffer is MemorySize bytes, so the tail of a longer file is never read; the image is
    // then cut to the bytes actually read.
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read memory file " + path;
        return false;
    }
    bytes.resize(n);
    return true;
}

std::vector<uint8_t> ReadBoxMemory(BoxSim& box)
{
    std::vector<uint8_t> out;
    box.WithCore([&](BoxCore& core) { out.assign(core.memory.begin(), core.memory.end()); });
    return out;
}

void WriteBoxMemory(BoxSim& box, const std::vector<uint8_t>& bytes)
{
    box.WithCore([&](BoxCore& core) {
        // Copies min(size, 32768) bytes; the rest of the memory keeps its contents.
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), core.memory.size()), core.memory.begin());
    });
}

} // namespace boxsim
