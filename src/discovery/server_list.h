#pragma once
// The servers resolved so far, and their control ports, keyed by the
// announcement that brought each one, bounded, with every name checked
// before it can reach the host field.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "discovery/found_server.h"

namespace vantomel {

// The types browsed: a snapserver's audio stream, and its control port as
// 0.32 and earlier announce it and as 0.33 and later do.
inline constexpr const char* streamType = "_snapcast._tcp";
inline constexpr const char* jsonRpcType = "_snapcast-jsonrpc._tcp";
inline constexpr const char* controlType = "_snapcast-ctrl._tcp";

// One announcement: the same service comes once per interface and protocol,
// and a server gives each of its types the same name.
struct ServiceKey {
    int interface = 0;
    int protocol = 0;
    std::string name, domain;
    std::string type = streamType;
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
    // A flood of announcements keeps the menu this short, and as many
    // control ports are kept.
    static constexpr std::size_t maxEntries = 32;

    // Whether one more announcement may be resolved: fewer than maxEntries
    // of its kind (a stream, a control port) are kept or being resolved.
    // Taken from then until forget().
    bool reserve(const ServiceKey& key);
    // The announcement resolved, at `address` (numeric): kept if its name
    // passes; a refused name is logged the first time it is seen. True when
    // the list changed.
    bool resolved(const ServiceKey& key, const std::string& host, const std::string& address,
                  std::uint16_t port);
    // The announcement withdrawn, or its resolving failed. True when the list changed.
    bool forget(const ServiceKey& key);
    // Everything gone (the daemon went away). True when the list changed.
    bool clear();

    // Each host and port once, in order of host, then port; the address is
    // the first announcement's, in the order of interface and protocol.
    std::vector<FoundServer> servers() const;
    std::vector<ControlService> controlServices() const;

  private:
    // The announcements of one kind, and what was said of them.
    struct Kind {
        std::map<ServiceKey, FoundServer> entries;  // an empty host: still resolving
        std::set<std::string> refusedLogged;        // bounded as the entries are
        bool floodLogged = false;
    };
    Kind& kindOf(const ServiceKey& key);
    static std::vector<FoundServer> listed(const Kind& kind);

    Kind streams_, controls_;
};

}  // namespace vantomel
