#include "discovery/network_servers.h"

#include <memory>

#include "discovery/avahi_browser.h"

namespace vantomel {
namespace {

// Started once, before the window's loop, and read by the UI thread; it
// lives as long as the program, which ends without running destructors.
std::unique_ptr<AvahiBrowser> browser;

}  // namespace

void startServerDiscovery(std::function<void()> changed) {
    if (!browser) browser = std::make_unique<AvahiBrowser>(std::move(changed));
}

std::vector<FoundServer> foundServers() {
    return browser ? browser->servers() : std::vector<FoundServer>{};
}

std::vector<ControlService> foundControlServices() {
    return browser ? browser->controlServices() : std::vector<ControlService>{};
}

}  // namespace vantomel
