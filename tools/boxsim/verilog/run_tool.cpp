/*
 * Runs an external program with its standard output and standard error on two pipes, reading both
 * until each closes. It then reaps the child and returns its exit code. The child's environment is
 * this process's own, with its locale variables replaced by C.UTF-8. Every argument and
 * environment string is built before fork, so the child only rewires descriptors and calls exec.
 */
#include "run_tool.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace boxsim::verilog {

namespace {

// The environment with a fixed locale; made before fork, where the child may not allocate.
std::vector<std::string> ToolEnvironment()
{
    // Any LANG, LC_ALL or LANGUAGE entry is dropped. The two appended below are then the only
    // locale settings, and LC_ALL outranks any LC_* still present.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string v = *e;
        if (v.rfind("LANG=", 0) == 0 || v.rfind("LC_ALL=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("LANG=C.UTF-8");
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

} // namespace

int RunTool(const std::vector<std::string>& argv, ToolOutput& output)
{
    if (argv.empty())
        return -1;
    // args and envp point into argv and env, which both live until this function returns, past
    // execvpe.
    std::vector<std::string> env = ToolEnvironment();
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // With O_CLOEXEC the pipe ends vanish in the child on exec. The tool then keeps only the dup2
    // copies on 1 and 2, which dup2 leaves open across exec.
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        return -1;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        execvpe(args[0], args.data(), envp.data());
        // Reached only when exec failed; the parent then sees exit status 127, not -1.
        _exit(127);
    }
    // The parent's write ends must close, or read would never return 0 and the loop below would
    // not end.
    close(out[1]);
    close(err[1]);
    // Both pipes at once: a tool that fills one while we wait on the other would hang.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&output.out, &output.err};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        // A poll failure other than EINTR ends the loop, and the descriptors still open are closed
        // just below.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or an error closes that pipe; poll ignores a negative fd, so the other
            // pipe is still served.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            into[i]->append(buf, size_t(n));
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int status = 0;
    // Retries on EINTR only. A child ended by a signal gives -1.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace boxsim::verilog
