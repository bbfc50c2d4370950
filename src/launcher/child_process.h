#pragma once
// One child process and its one owner: started from an argument vector,
// waited for with a deadline while its output is read, signalled, reaped.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/unique_fd.h"

namespace vantomel {

enum class ChildOutput {
    pipe,     // standard output and error into one pipe that this process reads
    discard,  // both to /dev/null, which never closes on a child that outlives us
};

struct ChildLaunch {
    std::string path;
    std::vector<std::string> args;  // the program's own name is added first
    ChildOutput output = ChildOutput::discard;
    std::vector<std::string> env;  // "NAME=value" entries over our environment
};

class ChildProcess {
  public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    // Input from /dev/null, default signal handling, no other descriptor.
    // The error is the system's reason, as strerror gives it.
    static Expected<ChildProcess> spawn(const ChildLaunch& launch);

    // A process that is not our child (it cannot be reaped), held by a pidfd,
    // which keeps its pid from being mistaken for a later process's; nullopt
    // when no pidfd can be opened for it.
    static std::optional<ChildProcess> adopt(pid_t pid);

    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;

    pid_t pid() const { return pid_; }

    // Waits until the process exits or the deadline passes, reading its
    // output as it comes so that it never blocks on a full pipe; up to `keep`
    // bytes of it go into `output`. True once it has exited. Never reaps.
    bool waitExit(Deadline deadline, std::string* output = nullptr, size_t keep = 0);

    // Whether it has exited, without waiting.
    bool exited();

    // Sends `signal`; 0, or the errno of the failure (ESRCH once it has
    // exited, even before it is reaped).
    int signal(int signal);

    // Reaps our exited child: its wait status.
    int reap();

  private:
    ChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd output, bool ours);

    pid_t pid_ = -1;
    UniqueFd pidfd_;   // empty where the kernel has no pidfd
    UniqueFd output_;  // the read end of the output pipe, if any
    bool ours_ = true;
    bool reaped_ = false;
};

// Runs `body` on a detached thread that leaves every signal to the UI
// thread; the error is why no thread could be made.
Status runDetached(std::function<void()> body);

}  // namespace vantomel
