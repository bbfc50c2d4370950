#include "discovery/network_servers.h"

#include <atomic>

#include "discovery/avahi_browser.h"

namespace vantomel {
namespace {

// Started once, once the window is open, and read by the UI thread and the
// thread that watches the server's status. Never freed: the program ends
// without running destructors, and a watching thread may still read it as
// a test's process exits.
std::atomic<AvahiBrowser*> browser{nullptr};

}  // namespace

void startServerDiscovery(std::function<void()> changed) {
    if (!browser.load()) browser = new AvahiBrowser(std::move(changed));
}

std::vector<FoundServer> foundServers() {
    AvahiBrowser* b = browser.load();
    return b ? b->servers() : std::vector<FoundServer>{};
}

std::vector<ControlService> foundControlServices() {
    AvahiBrowser* b = browser.load();
    return b ? b->controlServices() : std::vector<ControlService>{};
}

}  // namespace vantomel
