#include "launcher/client_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "core/text_format.h"

namespace vantomel {
namespace {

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

}  // namespace

ClientCommand::ClientCommand(std::string path, std::vector<std::string> args)
    : path_(std::move(path)),
      decide_([args = std::move(args)] { return ClientArgs(args); }),
      logsArgs_(false) {}

ClientCommand::ClientCommand(std::string path, std::function<ClientArgs()> decide)
    : path_(std::move(path)), decide_(std::move(decide)), logsArgs_(true) {}

ClientCommand::~ClientCommand() {
    if (child_.pidfd >= 0) ::close(child_.pidfd);
}

pid_t ClientCommand::pid() const {
    std::lock_guard lock(mutex_);
    return state_ == State::running ? child_.pid : -1;
}

bool ClientCommand::start(const ClientArgs& args, SpawnedChild& started) {
    // Spawning under the lock means a Stop either comes first, and the
    // child never starts, or comes after, and finds it to kill.
    std::lock_guard lock(mutex_);
    if (state_ != State::notStarted) return false;
    // The label keeps reading "Running" until Stop, as for a client that
    // ended by itself; the log line is the only word of a failure.
    if (!args) {
        logLine("error starting snapclient: " + args.error().message);
        state_ = State::neverStarted;
        return false;
    }
    if (logsArgs_) logLine(path_ + " " + listForm(args.value()));
    auto spawned = spawnChild(path_, args.value());
    if (!spawned) {
        logLine("error starting snapclient: " + spawned.error().message);
        state_ = State::neverStarted;
        return false;
    }
    child_ = started = spawned.value();
    state_ = State::running;
    return true;
}

void ClientCommand::run() {
    // Outside the lock: deciding may wait, and Stop must not wait with it.
    ClientArgs args = decide_();
    // This thread's copy of the descriptors; the pidfd stays open until the reap below.
    SpawnedChild child;
    if (!start(args, child)) return;

    // The output goes nowhere, but it is read as it comes so that the child
    // never blocks on a full pipe and nothing piles up in memory. The end is
    // taken from the process, not the pipe: its own children may hold the pipe.
    ::fcntl(child.output, F_SETFL, O_NONBLOCK);
    bool pipeOpen = true;
    for (;;) {
        // A pipe at its end reports POLLHUP for ever: it leaves the set.
        pollfd fds[2] = {{pipeOpen ? child.output : -1, POLLIN, 0}, {child.pidfd, POLLIN, 0}};
        int count = child.pidfd >= 0 ? 2 : 1;
        if (child.pidfd < 0 && !pipeOpen) break;
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pipeOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            pipeOpen = drain(child.output);
        if (count == 2 && (fds[1].revents & POLLIN)) break;
    }
    ::close(child.output);

    // Wait without reaping, then reap under the lock, so that Stop never
    // signals a process id that has been handed back to the system.
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    ::waitpid(child.pid, nullptr, 0);
    state_ = State::finished;
    if (child_.pidfd >= 0) ::close(child_.pidfd);
    child_ = {};
}

Status ClientCommand::kill() {
    std::lock_guard lock(mutex_);
    switch (state_) {
        case State::notStarted: state_ = State::cancelled; return {};
        case State::cancelled: return {};
        case State::neverStarted: return Error{"process was never started"};
        case State::finished: return Error{"process already finished"};
        case State::running:
            if (signalChild(child_, SIGKILL) != 0) {
                return Error{errno == ESRCH ? "process already finished" : std::strerror(errno)};
            }
            return {};
    }
    return {};
}

void runInBackground(std::shared_ptr<ClientCommand> command) {
    runDetached([command = std::move(command)] { command->run(); });
}

}  // namespace vantomel
