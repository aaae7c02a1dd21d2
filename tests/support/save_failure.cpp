/*
 * Scoped guards that make file writes fail even as root: one lowers the process's file-size limit
 * with SIGXFSZ ignored, the other moves a root thread's file-system identity to 65534; each
 * destructor restores what its constructor saved.
 */
#include "support/save_failure.h"

#include <csignal>
#include <sys/fsuid.h>
#include <unistd.h>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

AsOrdinaryUser::AsOrdinaryUser()
{
    if (geteuid() == 0) {
        setfsgid(65534);
        setfsuid(65534);
    }
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (geteuid() == 0) {
        setfsuid(0);
        setfsgid(0);
    }
}
