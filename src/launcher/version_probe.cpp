#include "launcher/version_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "launcher/child_spawn.h"

namespace vantomel {
namespace {

using Clock = std::chrono::steady_clock;

// More than any version line; the rest is read and dropped.
constexpr size_t keptOutput = 4096;

// Reads what the pipe holds now into `output`; false at end of file.
bool readAvailable(int fd, std::string& output) {
    std::array<char, 4096> buffer;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            size_t room = keptOutput - std::min(keptOutput, output.size());
            output.append(buffer.data(), std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

bool hasExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Waits for the child to exit while gathering its output; false if the
// deadline came first. Without a pidfd, once the output has ended, the exit
// is looked for every 10 ms.
bool gatherUntilExit(const SpawnedChild& child, Clock::time_point deadline, std::string& output) {
    bool pipeOpen = true;
    for (;;) {
        if (!pipeOpen && child.pidfd < 0 && hasExited(child.pid)) return true;
        int timeout = millisecondsUntil(deadline);
        if (timeout == 0) return false;
        if (!pipeOpen && child.pidfd < 0) timeout = std::min(timeout, 10);
        // A pipe at its end reports POLLHUP for ever: it leaves the set.
        pollfd fds[2] = {{pipeOpen ? child.output : -1, POLLIN, 0}, {child.pidfd, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            pipeOpen = readAvailable(child.output, output);
        if (fds[1].revents & POLLIN) {
            // What it wrote before it exited is in the pipe by now.
            if (pipeOpen) readAvailable(child.output, output);
            return true;
        }
    }
}

}  // namespace

FoundVersion probeVersion(const std::string& path, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    auto spawned = spawnChild(path, {"--version"});
    if (!spawned) return std::nullopt;
    SpawnedChild child = spawned.value();
    ::fcntl(child.output, F_SETFL, O_NONBLOCK);

    std::string output;
    bool exited = gatherUntilExit(child, deadline, output);
    if (!exited) signalChild(child, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.output);
    if (child.pidfd >= 0) ::close(child.pidfd);

    if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return parseVersionOutput(output);
}

}  // namespace vantomel
