#pragma once
// A snapserver announced on the network, as the servers menu lists it.

#include <string>

namespace vantomel {

struct FoundServer {
    std::string host;     // without ".local", accepted by the host field's own check
    std::string port;     // decimal
    std::string caption;  // "host:port"

    bool operator==(const FoundServer&) const = default;
};

}  // namespace vantomel
