#pragma once
// Ways to make a file save fail on a machine where the tests may run as root, so read-only
// folders do not stop a write.
#include <sys/resource.h>

// While alive, a write beyond `bytes` in any file fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// While alive, the file-system user of the calling thread is "nobody" (when it was root), so
// folder and file permissions stop its writes as they stop an ordinary user's.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
};
