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
// snapclient with them in the background, with the command line its version
// understands. Not finding snapclient is fatal.
void startClient(AppState& state);

// Looks snapclient up on the search path and starts finding its version in
// the background, so that the first Start finds it known.
void findClientVersion();

// "scheme://host:port" from the fields; an IPv6 host gets its brackets back.
std::string rebuiltServerText(const AppState& state);

// The client's nine arguments, as a client 0.33 or newer gets them.
std::vector<std::string> clientArgs(const AppState& state);

}  // namespace vantomel
