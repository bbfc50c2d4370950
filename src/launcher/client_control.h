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

// Once the window is open: has the launcher's worker watch the client found
// at start-up, if any, so that its end is seen as a started client's is.
void watchFoundClient(const AppState& state);

// `wake` is called from the launcher's worker when it refused a Start, when
// a client ended by itself and when more is known of that end (see
// ClientCommand::ended), so that the window shows it at once; nullptr for none.
void wakeOnClientChange(std::function<void()> wake);

// `told` is called on the UI thread each time clientCmd gets a client or
// loses one: with the server it was started with and its name, or with
// null. The found client is told once the window is open (watchFoundClient).
void onHeldClientChange(std::function<void(const Uri* server, const std::string& name)> told);

// Empties clientCmd when its Start was refused on the worker. For the UI
// thread, once per frame before the status is shown.
void forgetRefusedClient(AppState& state);

// Stop: kills the client held in clientCmd, if any, and empties clientCmd.
void stopClient(AppState& state);

// Start, when no client is held: rebuilds the server address from the
// scheme and the host and port fields and hands the launcher's worker the
// command line this snapclient's version understands (decided there if the
// version is still to come) and a copy of the settings, which it saves and
// then launches snapclient with. Not finding snapclient is fatal.
void startClient(AppState& state);

// Looks snapclient up on the search path and has the worker ask its
// version, so that the first Start finds it known.
void findClientVersion();

// Looks snapclient up on the search path and has the worker read its ALSA
// devices and the sound server, so that the first Start can choose where it
// plays. Each Start reads them again for the next.
void findClientDevices();

// At the end: no more wakes; the Starts still waiting on a version are
// finished, the version probes still running killed and reaped, and the
// worker joined. Clients keep running.
void endLauncher();

// The address the host and port fields make, unless it reads back as other
// fields; the check that Start makes, and that a server found must pass.
Expected<Uri> serverFromFields(const AppState& state);

// "scheme://host:port" from the fields; an IPv6 host gets its brackets back.
std::string rebuiltServerText(const AppState& state);

// The client's nine arguments, as a client 0.33 or newer gets them.
std::vector<std::string> clientArgs(const AppState& state);

}  // namespace vantomel
