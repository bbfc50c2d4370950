/*
 * Runs shell commands and background children for tests, and reads the state of processes from
 * /proc. A Process forks in its constructor, and its exit status is collected once, by running()
 * or kill(), and kept in status_. waitExit() is waitFor() polling running(), so a child is reaped
 * as a side effect of asking about it. The /proc readers keep no state and take a bare pid, so
 * they also serve processes that no Process owns.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantomel::testing {

// Reads to end of file before pclose(), so a command with much output cannot block on a full pipe.
// A background child that inherits the output delays the return until it closes it.
CommandResult runCommand(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The condition is tested before the deadline, so it runs at least once even with 0 seconds.
bool waitFor(const std::function<bool()>& condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Process::Process(std::vector<std::string> argv, const Options& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // A name in options.env drops the inherited entry whether it has a value or not; the loop
        // below adds back only those with one. {"PATH": "/x", "LANG": nullopt} leaves PATH=/x and
        // no LANG.
        if (!options.env.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : options.env) {
        if (value) env.push_back(name + "=" + *value);
    }
    // These point into the strings of env and argv, so neither vector may change from here to the
    // exec.
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        int out = ::open(options.stdoutPath.empty() ? "/dev/null" : options.stdoutPath.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        if (!options.stderrPath.empty()) {
            int err =
                ::open(options.stderrPath.c_str(),
                       O_WRONLY | O_CREAT | (options.appendStderr ? O_APPEND : O_TRUNC), 0644);
            ::dup2(err, 2);
        }
        // The parent's open pipes and sockets must not stay open in the child. The default keepFd
        // of -1 matches no descriptor.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != options.keepFd) ::close(fd);
        }
        ::setpgid(0, 0);  // its own group, so kill() takes its children too
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
}

Process::~Process() {
    kill();
}

bool Process::running() {
    // A child can be waited for only once, so a stored status ends the matter.
    if (status_ || pid_ <= 0) return false;
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> Process::waitExit(double seconds) {
    // On a timeout the child is left running and the result is nullopt.
    waitFor([&] { return !running(); }, seconds);
    return status_;
}

void Process::kill() {
    // After a failed fork or an earlier kill() pid_ is -1, and negating that would signal process
    // 1.
    if (pid_ <= 0) return;
    // The whole group: whatever the child started (a client left running
    // after its parent exited, say) goes too.
    ::kill(-pid_, SIGKILL);
    // The child may not have reached setpgid() yet, and then the group signal finds no group. If
    // it has already exited, running() reaps it and keeps its real status.
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
        status_ = 128 + SIGKILL;
    }
    pid_ = -1;
}

bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The last parenthesis ends the name even if the name holds one: in "12 (a) b) S 1" the state
    // is two characters after it.
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

int childrenRunning(pid_t parent, const std::string& program) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "PID (COMM) STATE PPID ...": the name may hold spaces and parentheses.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        // The link holds the resolved path, so `program` must be absolute and free of symlinks. A
        // process that vanishes during the scan gives an empty path and is not counted.
        if (ppid == parent && state != "Z" &&
            std::filesystem::read_symlink(entry.path() / "exe", ec) == program) {
            ++n;
        }
    }
    return n;
}

namespace {

// Calls `read` with the /proc folder of each of the process's threads but
// `skippedTask`; false if they could not be listed.
bool forEachTask(pid_t pid, pid_t skippedTask,
                 const std::function<void(const std::filesystem::path&)>& read) {
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        if (task.path().filename() != std::to_string(skippedTask)) read(task.path());
    }
    return !ec;
}

}  // namespace

long statusField(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // The colon makes the whole name match, and stol() skips the blanks and stops at the unit:
        // "VmRSS:   5120 kB" gives 5120.
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

long long cpuTimeNs(pid_t pid, pid_t skippedTask) {
    long long total = 0;
    // Only threads that still exist are listed, so the sum can fall when one exits between two
    // readings.
    forEachTask(pid, skippedTask, [&](const std::filesystem::path& task) {
        std::ifstream stat(task / "schedstat");
        long long ns = 0;
        if (stat >> ns) total += ns;
    });
    return total;
}

bool asleep(pid_t pid) {
    bool all = true;
    const bool listed = forEachTask(pid, 0, [&](const std::filesystem::path& task) {
        // The state follows the command's name, which is in parentheses and
        // may hold spaces of its own.
        std::ifstream file(task / "stat");
        std::string stat;
        std::getline(file, stat);
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S')
            all = false;
    });
    // A process that cannot be listed counts as not asleep, though no thread cleared `all`.
    return listed && all;
}

long long wakeupsOf(pid_t pid, pid_t skippedTask) {
    long long total = 0;
    forEachTask(pid, skippedTask, [&](const std::filesystem::path& task) {
        std::ifstream status(task / "status");
        // Matching at the start of the line keeps out "nonvoluntary_ctxt_switches:", which
        // contains the same words.
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
        }
    });
    return total;
}

}  // namespace vantomel::testing
