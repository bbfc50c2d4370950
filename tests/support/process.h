#pragma once
// Real processes for tests: shell commands with their output, and background
// children that are killed and reaped when the test is done with them.

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantomel::testing {

struct CommandResult {
    int status;  // exit status, or -1 if it did not exit normally
    std::string out;
};

// Runs `command` through /bin/sh and gathers its standard output.
CommandResult runCommand(const std::string& command);

// Polls `condition` every 20 ms until it holds or `seconds` pass.
bool waitFor(const std::function<bool()>& condition, double seconds);

// Environment changes for a child: a value sets, nullopt removes.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class Process {
  public:
    struct Options {
        EnvChanges env;
        std::string stdoutPath;     // empty: /dev/null
        std::string stderrPath;     // empty: inherited
        bool appendStderr = false;  // to what stderrPath holds, as a restart adds to its log
        int keepFd = -1;            // a descriptor the child keeps (e.g. for -displayfd)
    };
    Process(std::vector<std::string> argv, const Options& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once it has exited (128+N for signal N), or nullopt.
    std::optional<int> waitExit(double seconds);
    void kill();

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Whether a process with this pid exists and is not a zombie.
bool processAlive(pid_t pid);

// How many children of `parent` run `program` (by /proc/PID/exe), zombies not counted.
int childrenRunning(pid_t parent, const std::string& program);

// A field of /proc/PID/status, in its unit (KiB for the memory's); -1 if absent.
long statusField(pid_t pid, const std::string& field);

// The CPU time all threads of a process have used so far, in nanoseconds.
long long cpuTimeNs(pid_t pid, pid_t skippedTask = 0);
// Whether every thread of the process sleeps, waiting on something: none
// runs, none waits for a CPU, none is held in the kernel.
bool asleep(pid_t pid);
// How often the process's threads went to sleep and were woken since they
// began (their voluntary context switches).
long long wakeupsOf(pid_t pid, pid_t skippedTask = 0);

}  // namespace vantomel::testing
