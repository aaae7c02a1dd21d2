// The raw data file reader against any bytes, called as the memory editor calls it: the file's
// first 32 KB land at address 0000H on, a shorter file changes only its own length of the image,
// nothing is written past the image, and what was read saves through our own writer and reads
// back unchanged. The file is the input as it is.
#include "files/data_file.h"
#include "model/memory/memory_image.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A folder of this process's own (libFuzzer's -fork and -jobs run several at once), on tmpfs
// when there is one, so the writer's fsync costs nothing.
const fs::path& workDir()
{
    // Never destroyed: the clean-up at exit still needs the name.
    static const fs::path* dir = [] {
        std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string()) +
                           "/data_file_fuzz.XXXXXX";
        check(mkdtemp(tmpl.data()) != nullptr);
        std::atexit([] { std::error_code e; fs::remove_all(workDir(), e); });
        return new fs::path(tmpl);
    }();
    return *dir;
}

// What the image holds before a read. Byte loops in the target would be traced by the fuzzer's
// instrumentation and cost more than the reader itself, hence whole-buffer copies and compares.
std::vector<uint8_t> pattern(uint8_t seed)
{
    std::vector<uint8_t> p(MemorySize);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(i * 31 + seed);
    return p;
}

bool putFile(const fs::path& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path in = workDir() / "in.dat";
    check(putFile(in, data, size));

    // Exactly the image's size on the heap, so a write past its end is caught.
    static const std::vector<uint8_t> before = pattern(7);
    static const std::vector<uint8_t> otherBefore = pattern(8);
    std::vector<uint8_t> image(before);
    const FileResult r = ReadDataFile(QString::fromStdString(in.string()), image.data(), MemorySize);
    check(r.ok && r.error.isEmpty());
    // Each length takes its own branch, so the fuzzer keeps an empty, a short, an exact and an
    // over-long file in its corpus instead of reducing them all to a few bytes.
    if (size == 0) {
        check(image == before);
    } else if (size < size_t(MemorySize)) {
        check(std::memcmp(image.data(), data, size) == 0);
        check(std::memcmp(image.data() + size, before.data() + size, MemorySize - size) == 0);
    } else if (size == size_t(MemorySize)) {
        check(std::memcmp(image.data(), data, MemorySize) == 0);
    } else {
        // Only the first 32 KB: the rest of the file has no address.
        check(std::memcmp(image.data(), data, MemorySize) == 0);
    }

    // What was read saves whole, as a new file without a backup, and reads back unchanged.
    const fs::path out = workDir() / "out.dat";
    const fs::path backup = workDir() / "out.BAK";
    std::error_code e;
    fs::remove(out, e);
    fs::remove(backup, e);
    const FileResult w = WriteDataFile(QString::fromStdString(out.string()), image.data(), MemorySize);
    check(w.ok && w.error.isEmpty());
    struct stat st {};
    check(::stat(out.c_str(), &st) == 0 && st.st_size == MemorySize);
    check(!fs::exists(backup));
    std::vector<uint8_t> back(otherBefore);
    const FileResult rb = ReadDataFile(QString::fromStdString(out.string()), back.data(), MemorySize);
    check(rb.ok && back == image);
    return 0;
}
