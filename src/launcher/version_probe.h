#pragma once
// Asking a snapclient which version it is. The one place the program reads
// anything the client prints.

#include <chrono>
#include <string>

#include "launcher/client_version.h"

namespace vantomel {

// How long a client gets to answer --version.
inline constexpr std::chrono::milliseconds versionTimeLimit{1000};

// What one `--version` gave.
struct ProbeResult {
    // False when no answer came: the client could not be started, or it had
    // not exited within the limit. Only an answer is worth keeping.
    bool answered = false;
    // The version it told; nullopt also for an answer that does not parse
    // or an exit status other than 0.
    FoundVersion version;
};

// Runs `path --version` and reads its answer. A client that has not exited
// within `limit`, or by the time endVersionProbes() runs, is killed and reaped.
ProbeResult probeVersion(const std::string& path,
                         std::chrono::milliseconds limit = versionTimeLimit);

// Kills the probes still running and waits (a second at most) until they
// are reaped, so that none outlives the program.
void endVersionProbes();

}  // namespace vantomel
