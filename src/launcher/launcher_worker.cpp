#include "launcher/launcher_worker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>

#include "core/log.h"
#include "core/system_error.h"
#include "core/thread_start.h"
#include "launcher/device_list.h"

namespace vantomel {
namespace {

using Clock = std::chrono::steady_clock;

// Where the kernel gives no pidfd, an exit is looked for this often.
constexpr std::chrono::milliseconds exitCheck{50};
// How long a client just spawned has to itself before the devices are read.
constexpr std::chrono::milliseconds clientSettling{200};
// How long the end waits for killed probes to be gone.
constexpr std::chrono::seconds probeReapLimit{1};

// A client asked its version or its devices.
struct Probe {
    ChildProcess child;
    Clock::time_point deadline;
    size_t kept;  // of its output
    // Called once: with the wait status of a probe that exited in time, or
    // with nullopt for one that did not, or that the end cut short.
    using Finish = std::function<void(std::optional<int> status, const std::string& output)>;
    Finish finish;
    std::string output;
    bool killed = false;  // past its deadline: no answer, whatever it says
};

// What the worker's thread alone holds.
class Loop {
  public:
    explicit Loop(int wake) : wake_(wake) {}

    using Job = std::variant<StartJob, ProbeJob, WatchJob, ScanJob>;

    void take(std::deque<Job>& jobs, bool ending) {
        for (auto& job : jobs) {
            if (auto* start = std::get_if<StartJob>(&job)) {
                starts_.push_back(std::move(*start));
            } else if (auto* watch = std::get_if<WatchJob>(&job)) {
                if (!ending) clients_.push_back(std::move(watch->command));
            } else {
                asks_.push_back(std::move(job));
            }
        }
        jobs.clear();
    }

    // The probes and reads handed over, once the Starts that came with them
    // have spawned their clients. A read of the devices waits until a
    // client just spawned has had its time to start: spawned at once, it
    // held that client's exec back by some milliseconds.
    void spawnAsks(bool ending) {
        const bool settling = !ending && Clock::now() < readsAfter_;
        std::vector<Job> later;
        for (Job& job : asks_) {
            if (auto* probe = std::get_if<ProbeJob>(&job)) {
                spawnProbe(std::move(*probe), ending);
            } else if (settling) {
                later.push_back(std::move(job));
            } else {
                spawnScan(std::get<ScanJob>(std::move(job)), ending);
            }
        }
        asks_ = std::move(later);
    }

    // Each Start whose decision can be made now: decide, save, spawn.
    void advanceStarts() {
        for (auto it = starts_.begin(); it != starts_.end();) {
            if (!it->decided && !it->version.ready() && Clock::now() < it->version.due()) {
                ++it;
                continue;
            }
            runStart(*it);
            it = starts_.erase(it);
        }
    }

    bool startsWaiting() const { return !starts_.empty(); }

    // Waits for the next thing to do: a job, a child's exit or output, a
    // probe's deadline, a Start's version falling due.
    void wait() {
        std::vector<pollfd> fds{{wake_, POLLIN, 0}};
        std::optional<Clock::time_point> next;
        bool pidless = false;
        auto soonest = [&](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
        for (Probe& probe : probes_) {
            fds.push_back({probe.child.outputFd(), POLLIN, 0});  // -1 is skipped
            fds.push_back({probe.child.pidfd(), POLLIN, 0});
            pidless = pidless || probe.child.pidfd() < 0;
            if (!probe.killed) soonest(probe.deadline);
        }
        for (auto& client : clients_) {
            fds.push_back({client->pidfd(), POLLIN, 0});
            pidless = pidless || client->pidfd() < 0;
        }
        for (const StartJob& start : starts_) {
            if (!start.decided) soonest(start.version.due());
        }
        if (pidless) soonest(Clock::now() + exitCheck);
        if (!asks_.empty()) soonest(readsAfter_);

        int timeout = -1;
        if (next) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            // Nothing to wait on that works: look again in a moment rather than spin.
            ::usleep(10 * 1000);
        }
        if (fds[0].revents & POLLIN) {
            eventfd_t count;
            ::eventfd_read(wake_, &count);
        }

        size_t at = 1;
        for (auto it = probes_.begin(); it != probes_.end(); at += 2) {
            Probe& probe = *it;
            if (fds[at].revents) probe.child.readOutput(probe.output, probe.kept);
            if (exitedBy(fds[at + 1], probe.child)) {
                // What it wrote before it exited is in the pipe by now.
                probe.child.readOutput(probe.output, probe.kept);
                int status = probe.child.reap();
                probe.finish(probe.killed ? std::nullopt : std::optional(status), probe.output);
                it = probes_.erase(it);
                continue;
            }
            if (!probe.killed && Clock::now() >= probe.deadline) {
                probe.child.signal(SIGKILL);
                probe.killed = true;
            }
            ++it;
        }
        for (auto it = clients_.begin(); it != clients_.end(); ++at) {
            if ((fds[at].revents & POLLIN) || ((*it)->pidfd() < 0 && (*it)->exited())) {
                std::shared_ptr<ClientCommand> client = std::move(*it);
                it = clients_.erase(it);
                clientEnded(client);
            } else {
                ++it;
            }
        }
    }

    // The probes still running are killed and, once gone, reaped: none
    // outlives the program. Clients are let go, running.
    void end() {
        for (Probe& probe : probes_) probe.child.signal(SIGKILL);
        const auto limit = Clock::now() + probeReapLimit;
        while (!probes_.empty() && Clock::now() < limit) {
            std::vector<pollfd> fds;
            for (Probe& probe : probes_) fds.push_back({probe.child.pidfd(), POLLIN, 0});
            ::poll(fds.data(), fds.size(), static_cast<int>(exitCheck.count()));
            for (size_t i = probes_.size(); i-- > 0;) {
                if (!exitedBy(fds[i], probes_[i].child)) continue;
                probes_[i].child.reap();
                probes_[i].finish(std::nullopt, probes_[i].output);
                probes_.erase(probes_.begin() + static_cast<long>(i));
            }
        }
        // One that even SIGKILL has not ended within the limit (stuck in
        // the kernel) is left to be reaped by init once we have gone.
        for (Probe& probe : probes_) probe.finish(std::nullopt, probe.output);
        probes_.clear();
        clients_.clear();
    }

  private:
    static bool exitedBy(const pollfd& fd, ChildProcess& child) {
        return fd.fd >= 0 ? (fd.revents & POLLIN) != 0 : child.exited();
    }

    // Starts `launch` as a probe that has `limit` to exit and whose output
    // is kept up to `kept` bytes; false if it could not be started.
    bool addProbe(const ChildLaunch& launch, std::chrono::milliseconds limit, size_t kept,
                  Probe::Finish finish) {
        auto spawned = ChildProcess::spawn(launch);
        if (!spawned) return false;
        probes_.push_back(
            {std::move(spawned.value()), Clock::now() + limit, kept, std::move(finish), {}});
        return true;
    }

    void spawnProbe(ProbeJob job, bool ending) {
        const auto answer = std::move(job.answer);
        const bool started =
            !ending &&
            addProbe(versionProbeLaunch(job.path), versionTimeLimit, versionOutputKept,
                     [answer](std::optional<int> status, const std::string& output) {
                         answer->set_value(status ? probeAnswer(*status, output) : ProbeResult{});
                     });
        if (!started) answer->set_value({});  // asked again at the next Start
    }

    // The list, and the sound server once the list is in.
    void spawnScan(ScanJob job, bool ending) {
        const auto answer = std::move(job.answer);
        const bool started =
            !ending &&
            addProbe(deviceListLaunch(job.path), deviceListTimeLimit, deviceListOutputKept,
                     [answer](std::optional<int> status, const std::string& output) {
                         answer->set_value({status ? listedDevices(*status, output) : std::nullopt,
                                            runningSoundServer()});
                     });
        if (!started) answer->set_value({std::nullopt, runningSoundServer()});
    }

    // A client that ended by itself is reaped and the window told; for one
    // that may have failed and was started before its devices were known,
    // they are looked at, on the chance that none is the "pipe" it was told
    // to play to.
    void clientEnded(const std::shared_ptr<ClientCommand>& client) {
        if (!client->reap()) return;  // stopped: the window holds it no more
        if (std::optional<ClientEnd> end = client->ended();
            end && mayHaveFailed(*end) && !end->pipeDeviceFound) {
            spawnDeviceList(client);
        }
        client->reportChange();
    }

    // A list that cannot be had, in time or at all, tells nothing.
    void spawnDeviceList(const std::shared_ptr<ClientCommand>& client) {
        if (client->path().empty()) return;
        static_cast<void>(addProbe(
            deviceListLaunch(client->path()), deviceListTimeLimit, deviceListOutputKept,
            [client](std::optional<int> status, const std::string& output) {
                std::optional<bool> found = status ? pipeDeviceIn(*status, output) : std::nullopt;
                if (!found) return;
                client->setPipeDeviceFound(*found);
                client->reportChange();
            }));
    }

    void runStart(StartJob& start) {
        if (!start.decided && !start.command->decide()) {
            if (start.command->refused()) start.command->reportChange();
            return;
        }
        // Saved before the child is created; a failed save still starts it.
        if (Status failed = persistSettings(start.settings); !failed.ok()) {
            logLine("error saving settings: " + failed.error().message);
        }
        if (start.command->launch()) {
            clients_.push_back(std::move(start.command));
            readsAfter_ = Clock::now() + clientSettling;
        }
    }

    int wake_;
    std::vector<Probe> probes_;
    std::vector<StartJob> starts_;
    std::vector<Job> asks_;         // probes and reads handed over, not yet spawned
    Clock::time_point readsAfter_;  // no read of the devices before this
    std::vector<std::shared_ptr<ClientCommand>> clients_;
};

}  // namespace

LauncherWorker::~LauncherWorker() {
    end();
}

Status LauncherWorker::post(StartJob job) {
    return post(Job(std::move(job)));
}

Status LauncherWorker::post(ProbeJob job) {
    return post(Job(std::move(job)));
}

Status LauncherWorker::post(WatchJob job) {
    return post(Job(std::move(job)));
}

Status LauncherWorker::post(ScanJob job) {
    return post(Job(std::move(job)));
}

Status LauncherWorker::post(Job job) {
    std::lock_guard lock(mutex_);
    if (ending_) return Error{"the launcher has ended"};
    if (!thread_.joinable()) {
        wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake_) return Error{errorText(errno)};
        Expected<std::thread> started = startThread([this] { run(); });
        if (!started) return started.error();
        thread_ = std::move(started.value());
    }
    jobs_.push_back(std::move(job));
    ::eventfd_write(wake_.get(), 1);
    return {};
}

void LauncherWorker::end() {
    {
        std::lock_guard lock(mutex_);
        if (ending_ || !thread_.joinable()) return;
        ending_ = true;
        ::eventfd_write(wake_.get(), 1);
    }
    thread_.join();
    // A job after the end starts a thread anew (a test's next Start).
    std::lock_guard lock(mutex_);
    thread_ = std::thread();
    wake_.reset();
    ending_ = false;
}

void LauncherWorker::run() {
    Loop loop(wake_.get());
    std::deque<Job> jobs;
    for (;;) {
        bool ending;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
            ending = ending_;
        }
        loop.take(jobs, ending);
        loop.advanceStarts();
        loop.spawnAsks(ending);
        // A Start clicked just before the window closed still runs, once
        // its version is in: the label read "Running".
        if (ending && !loop.startsWaiting()) break;
        loop.wait();
    }
    loop.end();
}

LauncherWorker& launcherWorker() {
    static LauncherWorker worker;
    return worker;
}

}  // namespace vantomel
