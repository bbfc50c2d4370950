#pragma once
// The snapservers announced on the network, for the servers menu, and
// their control ports.

#include <functional>
#include <vector>

#include "discovery/found_server.h"

namespace vantomel {

// Starts listing them in the background; nothing waits for avahi-daemon.
// `changed` is called from another thread after each change of either list.
void startServerDiscovery(std::function<void()> changed);

// The servers found so far: none before the start, or without avahi-daemon.
std::vector<FoundServer> foundServers();

// The control ports found so far: none before the start, or without avahi-daemon.
std::vector<ControlService> foundControlServices();

}  // namespace vantomel
