#pragma once
// The launcher's one thread, owner of every child it starts: the clients and
// the probes that ask a client its version or its devices. It watches a
// client another window started too. It waits on all their pidfds and output
// pipes, and on the UI thread's requests, in one poll(), and is joined at
// the end.

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/unique_fd.h"
#include "launcher/client_command.h"
#include "launcher/sound_scan.h"
#include "launcher/version_cache.h"
#include "launcher/version_probe.h"
#include "settings/settings_file.h"

namespace vantomel {

// One Start, handed over by the UI thread: decided there already when the
// client's version was known, else decided here once it is (or is due).
// Then the settings are saved, then the client is started.
struct StartJob {
    std::shared_ptr<ClientCommand> command;
    bool decided = false;
    VersionAnswer version;
    SettingsSave settings;
};

// A `--version` to ask; its answer is set once the probe is over.
struct ProbeJob {
    std::string path;
    std::shared_ptr<std::promise<ProbeResult>> answer;
};

// A client found running at start-up, whose end is to be seen as a
// started one's is.
struct WatchJob {
    std::shared_ptr<ClientCommand> command;
};

class LauncherWorker {
  public:
    LauncherWorker() = default;
    ~LauncherWorker();  // end()
    LauncherWorker(const LauncherWorker&) = delete;
    LauncherWorker& operator=(const LauncherWorker&) = delete;

    // Hand a job over, starting the thread at the first; the error is why
    // no thread could be made, or that the worker is ending.
    Status post(StartJob job);
    Status post(ProbeJob job);
    Status post(WatchJob job);
    Status post(ScanJob job);

    // Finishes the Starts still waiting on a version (a second or so at
    // most), kills and reaps the probes still running, and joins the
    // thread. Clients keep running: they are let go, not stopped. A job
    // handed over afterwards starts the thread again.
    void end();

  private:
    using Job = std::variant<StartJob, ProbeJob, WatchJob, ScanJob>;
    Status post(Job job);
    void run();

    std::mutex mutex_;  // guards the fields below
    std::deque<Job> jobs_;
    bool ending_ = false;
    UniqueFd wake_;  // an eventfd: written for each job and for the end
    std::thread thread_;
};

// The program's one launcher worker.
LauncherWorker& launcherWorker();

}  // namespace vantomel
