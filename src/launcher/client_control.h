#pragma once
// What the Start and Stop buttons do.

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "settings/app_state.h"

namespace vantomel {

// At start-up: holds in clientCmd a client that a window of the same
// settings file started and that still runs, if there is one.
void findRunningClient(AppState& state);

// `wake` is called from a background task whose Start was refused, so that
// the window shows it at once; set once, before the first Start.
void wakeOnRefusal(std::function<void()> wake);

// Empties clientCmd when its Start was refused in the background. For the
// UI thread, once per frame before the status is shown.
void forgetRefusedClient(AppState& state);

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

// The address the host and port fields make, unless it reads back as other
// fields; the check that Start makes, and that a server found must pass.
Expected<Uri> serverFromFields(const AppState& state);

// "scheme://host:port" from the fields; an IPv6 host gets its brackets back.
std::string rebuiltServerText(const AppState& state);

// The client's nine arguments, as a client 0.33 or newer gets them.
std::vector<std::string> clientArgs(const AppState& state);

}  // namespace vantomel
