#pragma once
// The client's command line, for each version of snapclient.

#include <cstdint>
#include <string>
#include <vector>

#include "core/uri.h"
#include "launcher/client_command.h"
#include "launcher/client_version.h"
#include "launcher/device_list.h"
#include "settings/app_state.h"

namespace vantomel {

// What a Start hands to the client, copied out of the application state so
// that the background task need not touch it.
struct LaunchSettings {
    std::string name;
    std::int64_t latency = 0;
    Uri server;
    // -s's argument: "pipe", or ALSA's "default" where the client's own list
    // names no device like "pipe".
    std::string soundcard{pipeDeviceName};
};

LaunchSettings launchSettings(const AppState& state,
                              std::string soundcard = std::string(pipeDeviceName));

// The nine arguments: what 0.33 and later understand, and what a client of
// a version that cannot be told gets.
std::vector<std::string> clientArgs(const LaunchSettings& settings);

// The arguments that this version of the client understands, or why it
// cannot reach the server.
ClientArgs clientArgsFor(const FoundVersion& version, const LaunchSettings& settings);

}  // namespace vantomel
