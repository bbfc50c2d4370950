#pragma once
// A snapserver announced on the network, as the servers menu lists it, and
// its control port.

#include <string>

namespace vantomel {

struct FoundServer {
    std::string host;     // without ".local", accepted by the host field's own check
    std::string port;     // decimal
    std::string caption;  // "host:port"
    // Numeric, as Avahi resolved it: a name without ".local" does not
    // resolve through getaddrinfo, this does.
    std::string address;

    bool operator==(const FoundServer&) const = default;
};

// A snapserver's control port, announced on the network.
struct ControlService {
    std::string host;     // the announcing host's name, without ".local"
    std::string address;  // its address as Avahi resolved it, numeric (avahi_address_snprint)
    std::string port;     // decimal
    bool operator==(const ControlService&) const = default;
};

}  // namespace vantomel
