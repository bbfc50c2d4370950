#pragma once
// What the Start and Stop buttons do.

#include <string>
#include <vector>

#include "core/error.h"
#include "settings/app_state.h"

namespace vantomel {

// Stop: kills the client held in clientCmd, if any, and empties clientCmd.
void stopClient(AppState& state);

// Start, when no client is held: rebuilds the server address from the
// scheme and the host and port fields, saves the settings and launches
// snapclient with them in the background. Not finding snapclient is fatal.
void startClient(AppState& state);

// "scheme://host:port" from the fields; an IPv6 host gets its brackets back.
std::string rebuiltServerText(const AppState& state);

// The client's nine arguments.
std::vector<std::string> clientArgs(const AppState& state);

}  // namespace vantomel
