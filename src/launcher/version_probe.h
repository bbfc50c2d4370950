#pragma once
// Asking a snapclient which version it is. With its device list
// (device_list.h), all the program reads of what the client prints; the
// launcher's worker runs the probe.

#include <chrono>
#include <string>

#include "launcher/child_process.h"
#include "launcher/client_version.h"

namespace vantomel {

// How long a client gets to answer --version.
inline constexpr std::chrono::milliseconds versionTimeLimit{1000};

// More than any version line; the rest is read and dropped.
inline constexpr size_t versionOutputKept = 4096;

// What one `--version` gave.
struct ProbeResult {
    // False when no answer came: the client could not be started, or it had
    // not exited within the limit. Only an answer is worth keeping.
    bool answered = false;
    // The version it told; nullopt also for an answer that does not parse
    // or an exit status other than 0.
    FoundVersion version;
};

// `path --version`, its output into a pipe for the worker to read.
ChildLaunch versionProbeLaunch(const std::string& path);

// The answer of a probe that exited in time with this wait status and output.
ProbeResult probeAnswer(int status, const std::string& output);

}  // namespace vantomel
