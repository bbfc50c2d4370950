#include "launcher/client_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/log.h"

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

int sendSignal(int pidfd, pid_t pid, int signal) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#endif
    // Without a pidfd the pid is still safe to signal: the child is reaped
    // only under the same lock, so it cannot have been reused yet.
    return ::kill(pid, signal);
}

// Reads and throws away whatever is in the pipe; false at end of file.
bool drain(int fd) {
    std::array<char, 4096> sink;
    for (;;) {
        ssize_t n = ::read(fd, sink.data(), sink.size());
        if (n > 0) continue;
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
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

ClientCommand::ClientCommand(std::string path, std::vector<std::string> args)
    : path_(std::move(path)), args_(std::move(args)) {}

ClientCommand::~ClientCommand() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

pid_t ClientCommand::pid() const {
    std::lock_guard lock(mutex_);
    return state_ == State::running ? pid_ : -1;
}

void ClientCommand::run() {
    int output[2];
    pid_t pid = -1;
    int pidfd = -1;  // this thread's copy; it stays open until the reap below
    {
        // Spawning under the lock means a Stop either comes first, and the
        // child never starts, or comes after, and finds it to kill.
        std::lock_guard lock(mutex_);
        if (state_ != State::notStarted) return;
        if (::pipe2(output, O_CLOEXEC) != 0) {
            logLine(std::string("error starting snapclient: ") + std::strerror(errno));
            state_ = State::neverStarted;
            return;
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path_.c_str()));
        for (const std::string& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        SpawnSetup setup(output[1]);
        int err = ::posix_spawn(&pid, path_.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                environ);
        ::close(output[1]);
        if (err != 0) {
            // The label keeps reading "Running" until Stop, as for a client
            // that ended by itself; this line is the only word of it.
            logLine(std::string("error starting snapclient: ") + std::strerror(err));
            ::close(output[0]);
            state_ = State::neverStarted;
            return;
        }
        pid_ = pid;
        pidfd_ = pidfd = openPidfd(pid);
        state_ = State::running;
    }

    // The output goes nowhere, but it is read as it comes so that the child
    // never blocks on a full pipe and nothing piles up in memory. The end is
    // taken from the process, not the pipe: its own children may hold the pipe.
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    bool pipeOpen = true;
    for (;;) {
        pollfd fds[2] = {{output[0], static_cast<short>(pipeOpen ? POLLIN : 0), 0},
                         {pidfd, POLLIN, 0}};
        int count = pidfd >= 0 ? 2 : 1;
        if (pidfd < 0 && !pipeOpen) break;
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pipeOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            pipeOpen = drain(output[0]);
        if (count == 2 && (fds[1].revents & POLLIN)) break;
    }
    ::close(output[0]);

    // Wait without reaping, then reap under the lock, so that Stop never
    // signals a process id that has been handed back to the system.
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    ::waitpid(pid, nullptr, 0);
    state_ = State::finished;
    pid_ = -1;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
}

Status ClientCommand::kill() {
    std::lock_guard lock(mutex_);
    switch (state_) {
        case State::notStarted: state_ = State::cancelled; return {};
        case State::cancelled: return {};
        case State::neverStarted: return Error{"process was never started"};
        case State::finished: return Error{"process already finished"};
        case State::running:
            if (sendSignal(pidfd_, pid_, SIGKILL) != 0) {
                return Error{errno == ESRCH ? "process already finished" : std::strerror(errno)};
            }
            return {};
    }
    return {};
}

void runInBackground(std::shared_ptr<ClientCommand> command) {
    std::thread([command = std::move(command)] {
        // Signals are for the UI thread; this one only waits.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        command->run();
    }).detach();
}

}  // namespace vantomel
