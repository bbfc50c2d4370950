#include "launcher/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/system_error.h"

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

int pidfdSendSignal(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// The spawn's file actions and attributes, every call's result checked: a
// child set up only in part could keep our descriptors or blocked signals.
class SpawnSetup {
  public:
    SpawnSetup() {
        actionsMade_ = ::posix_spawn_file_actions_init(&actions) == 0;
        attributesMade_ = ::posix_spawnattr_init(&attributes) == 0;
    }
    ~SpawnSetup() {
        if (actionsMade_) ::posix_spawn_file_actions_destroy(&actions);
        if (attributesMade_) ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0 or the first failure's error number.
    int make(ChildOutput output, int pipeEnd) {
        if (!actionsMade_ || !attributesMade_) return ENOMEM;
        int err =
            ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (output == ChildOutput::pipe) {
            if (!err) err = ::posix_spawn_file_actions_adddup2(&actions, pipeEnd, STDOUT_FILENO);
            if (!err) err = ::posix_spawn_file_actions_adddup2(&actions, pipeEnd, STDERR_FILENO);
        } else {
            if (!err)
                err = ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                                         O_WRONLY, 0);
            if (!err)
                err = ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        // Whatever a library opened without close-on-exec stays with us.
        if (!err) err = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

        // The child starts with default signal handling and nothing blocked,
        // whatever SDL or this thread had set up.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (!err) err = ::posix_spawnattr_setsigmask(&attributes, &none);
        if (!err) err = ::posix_spawnattr_setsigdefault(&attributes, &all);
        if (!err)
            err = ::posix_spawnattr_setflags(&attributes,
                                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return err;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

  private:
    bool actionsMade_ = false;
    bool attributesMade_ = false;
};

std::string_view nameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// Our environment with `overrides` in place of any entries of the same names.
std::vector<std::string> childEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const std::string& o : overrides) replaced = replaced || nameOf(*e) == nameOf(o);
        if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

std::vector<char*> pointersTo(std::vector<std::string>& items) {
    std::vector<char*> pointers;
    pointers.reserve(items.size() + 1);
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads what the pipe holds now, keeping up to `keep` bytes; false at its end.
bool readAvailable(int fd, std::string* output, size_t keep) {
    std::array<char, 4096> buffer;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            if (output) {
                size_t room = keep - std::min(keep, output->size());
                output->append(buffer.data(), std::min(room, static_cast<size_t>(n)));
            }
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd output, bool ours)
    : pid_(pid), pidfd_(std::move(pidfd)), output_(std::move(output)), ours_(ours) {}

Expected<ChildProcess> ChildProcess::spawn(const ChildLaunch& launch) {
    UniqueFd readEnd, writeEnd;
    if (launch.output == ChildOutput::pipe) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return Error{errorText(errno)};
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
    }
    SpawnSetup setup;
    if (int err = setup.make(launch.output, writeEnd.get())) return Error{errorText(err)};

    std::vector<std::string> argvText{launch.path};
    argvText.insert(argvText.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envText = childEnvironment(launch.env);
    std::vector<char*> argv = pointersTo(argvText), envp = pointersTo(envText);

    pid_t pid = -1;
    int err = ::posix_spawn(&pid, launch.path.c_str(), &setup.actions, &setup.attributes,
                            argv.data(), envp.data());
    if (err != 0) return Error{errorText(err)};
    if (readEnd) ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
    return ChildProcess(pid, UniqueFd(openPidfd(pid)), std::move(readEnd), true);
}

std::optional<ChildProcess> ChildProcess::adopt(pid_t pid) {
    UniqueFd pidfd(openPidfd(pid));
    if (!pidfd) return std::nullopt;
    return ChildProcess(pid, std::move(pidfd), UniqueFd(), false);
}

bool ChildProcess::exited() {
    if (reaped_) return true;
    if (pidfd_) {
        pollfd fd{pidfd_.get(), POLLIN, 0};
        return ::poll(&fd, 1, 0) == 1;
    }
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
}

void ChildProcess::readOutput(std::string& output, size_t keep) {
    // A pipe at its end reports POLLHUP for ever: it is closed then. The
    // process's end is told by its pidfd, not the pipe: its own children
    // may hold the pipe.
    if (output_ && !readAvailable(output_.get(), &output, keep)) output_.reset();
}

int ChildProcess::signal(int signal) {
    if (exited()) return ESRCH;
    if (pidfd_) {
        if (pidfdSendSignal(pidfd_.get(), signal) == 0) return 0;
        // A sandbox's filter may refuse the call itself; the pid still names
        // this process while it has not exited (and, if ours, not been reaped).
        if (errno != ENOSYS && errno != EPERM) return errno;
    }
    return ::kill(pid_, signal) == 0 ? 0 : errno;
}

int ChildProcess::reap() {
    int status = 0;
    if (!ours_ || reaped_) return status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
}

}  // namespace vantomel
