#include "launcher/child_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace vantomel {
namespace {

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup(int outputFd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
        // Whatever a library opened without close-on-exec stays with us.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

        // The child starts with default signal handling and nothing blocked,
        // whatever SDL or this thread had set up.
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

Expected<SpawnedChild> spawnChild(const std::string& path, const std::vector<std::string>& args) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return Error{std::strerror(errno)};
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnedChild child;
    SpawnSetup setup(output[1]);
    int err = ::posix_spawn(&child.pid, path.c_str(), &setup.actions, &setup.attributes,
                            argv.data(), environ);
    ::close(output[1]);
    if (err != 0) {
        ::close(output[0]);
        return Error{std::strerror(err)};
    }
    child.output = output[0];
    child.pidfd = openPidfd(child.pid);
    return child;
}

int signalChild(const SpawnedChild& child, int signal) {
#ifdef SYS_pidfd_send_signal
    if (child.pidfd >= 0)
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, child.pidfd, signal, nullptr, 0));
#endif
    // Without a pidfd the pid is still safe to signal as long as the caller
    // has not reaped the child: its pid cannot have been reused yet.
    return ::kill(child.pid, signal);
}

void runDetached(std::function<void()> body) {
    std::thread([body = std::move(body)] {
        // Signals are for the UI thread; these threads only wait.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        body();
    }).detach();
}

}  // namespace vantomel
