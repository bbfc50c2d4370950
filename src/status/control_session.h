#pragma once
// The network thread's work: watches what the server's control port says
// of one client, for as long as the window holds it, and carries the
// user's volume changes to it. Reconnects with a back-off; gives up only
// on a server that asks for authentication.

#include <string>
#include <vector>

#include "status/status_channel.h"

namespace vantomel {

// Runs on the calling thread until the channel is stopped. No exception
// leaves it: one (memory running out) is logged, and the watch ends.
void runControlSession(StatusChannel& channel);

// The control port of a server whose client connects to `scheme` at `port`:
// for TCP the one `host` announces among `announced`, else 1705; for ws
// and wss the websocket on the client's own port.
std::string controlPortFor(const StatusTarget& target, const std::string& host,
                           const std::vector<AnnouncedServer>& announced);

}  // namespace vantomel
