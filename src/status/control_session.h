#pragma once
// The network thread's work: for as long as the program runs, watches the
// server of the client the window holds, one client at a time, and lets go
// of the last one's at once when told another or none.

#include <exception>
#include <string>
#include <vector>

#include "status/status_channel.h"

namespace vantomel {

// Runs on the calling thread until the channel is ended. One loop, with one
// io_context, serves every run of it in the process.
void runControlSession(StatusChannel& channel);

// No exception leaves a coroutine or the loop: one (memory running out) is
// logged, and what threw ends.
void logWatchEnd(const std::exception_ptr& thrown);

// The control port of a server whose client connects to `scheme` at `port`:
// for TCP the one `host` announces among `announced`, else 1705; for ws
// and wss the websocket on the client's own port.
std::string controlPortFor(const StatusTarget& target, const std::string& host,
                           const std::vector<AnnouncedServer>& announced);

}  // namespace vantomel
