#pragma once
// Asking a snapclient which version it is. The one place the program reads
// anything the client prints.

#include <chrono>
#include <string>

#include "launcher/client_version.h"

namespace vantomel {

// How long a client gets to answer --version.
inline constexpr std::chrono::milliseconds versionTimeLimit{1000};

// Runs `path --version` and reads its answer. A client that has not exited
// within `limit` is killed and reaped; it, a failure to start, an exit status
// other than 0 and text that does not parse all give nullopt.
FoundVersion probeVersion(const std::string& path,
                          std::chrono::milliseconds limit = versionTimeLimit);

}  // namespace vantomel
