#include "launcher/version_probe.h"

#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "launcher/child_process.h"

namespace vantomel {
namespace {

// More than any version line; the rest is read and dropped.
constexpr size_t keptOutput = 4096;

// The probes running now, so that the program's end can stop them.
struct RunningProbes {
    std::mutex mutex;
    std::condition_variable reaped;
    std::set<ChildProcess*> children;
    bool ending = false;
};

RunningProbes& runningProbes() {
    static RunningProbes* probes = new RunningProbes;  // never destroyed: detached threads use it
    return *probes;
}

}  // namespace

ProbeResult probeVersion(const std::string& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    RunningProbes& probes = runningProbes();
    std::unique_lock lock(probes.mutex);
    if (probes.ending) return {};
    auto spawned = ChildProcess::spawn({path, {"--version"}, ChildOutput::pipe, {}});
    if (!spawned) return {};
    ChildProcess& child = spawned.value();
    probes.children.insert(&child);
    lock.unlock();

    std::string output;
    bool exited = child.waitExit(deadline, &output, keptOutput);

    lock.lock();
    if (!exited) child.signal(SIGKILL);
    int status = child.reap();
    probes.children.erase(&child);
    probes.reaped.notify_all();
    lock.unlock();

    if (!exited) return {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {true, std::nullopt};
    return {true, parseVersionOutput(output)};
}

void endVersionProbes() {
    RunningProbes& probes = runningProbes();
    std::unique_lock lock(probes.mutex);
    probes.ending = true;
    for (ChildProcess* child : probes.children) child->signal(SIGKILL);
    probes.reaped.wait_for(lock, std::chrono::seconds(1), [&] { return probes.children.empty(); });
}

}  // namespace vantomel
