#pragma once
// One child process: started from an argument vector, its output read,
// signalled, reaped. The launcher's worker waits on it (launcher_worker.h).

#include <sys/types.h>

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

    // Whether it is our child, whose wait status reap() gives.
    bool ours() const { return ours_; }

    // What poll() waits on: the pidfd, readable once the process has exited
    // (-1 where the kernel has none: then exited() must be asked), and the
    // read end of its output pipe (-1 when it has none, or once it ended).
    int pidfd() const { return pidfd_.get(); }
    int outputFd() const { return output_.get(); }

    // Reads what the output pipe holds now, keeping up to `keep` bytes of it
    // in `output`; at the pipe's end the pipe is closed. Never blocks.
    void readOutput(std::string& output, size_t keep);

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

}  // namespace vantomel
