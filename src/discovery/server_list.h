#pragma once
// The servers resolved so far, keyed by the announcement that brought each
// one, bounded, with every name checked before it can reach the host field.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "discovery/found_server.h"

namespace vantomel {

// One announcement: the same service comes once per interface and protocol.
struct ServiceKey {
    int interface = 0;
    int protocol = 0;
    std::string name, domain;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
    auto operator<=>(const ServiceKey&) const = default;
};

// The host field takes a name the menu offers; `checkedServer` refuses one
// that is not a host name the field accepts, with the reason.
struct CheckedServer {
    bool ok = false;
    FoundServer server;
    std::string reason;
};
CheckedServer checkedServer(const std::string& resolvedHost, std::uint16_t port);

class ServerList {
  public:
    // A flood of announcements keeps the menu this short.
    static constexpr std::size_t maxEntries = 32;

    // Whether one more announcement may be resolved: fewer than maxEntries
    // are kept or being resolved. Taken from then until forget().
    bool reserve(const ServiceKey& key);
    // The announcement resolved: kept if its name passes; a refused name is
    // logged the first time it is seen. True when the list changed.
    bool resolved(const ServiceKey& key, const std::string& host, std::uint16_t port);
    // The announcement withdrawn, or its resolving failed. True when the list changed.
    bool forget(const ServiceKey& key);
    // Everything gone (the daemon went away). True when the list changed.
    bool clear();

    // Each host and port once, in order of host, then port.
    std::vector<FoundServer> servers() const;

  private:
    std::map<ServiceKey, FoundServer> entries_;  // an empty host: still resolving
    std::set<std::string> refusedLogged_;        // bounded as the entries are
    bool floodLogged_ = false;
};

}  // namespace vantomel
