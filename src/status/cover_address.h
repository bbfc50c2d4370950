#pragma once
// Where a stream's artUrl may be fetched from. The address is outside
// input: a server's stream must not make the panel contact any host it
// names, so only the server the panel is connected to is ever asked.

#include <string>

#include "core/error.h"

namespace vantomel {

struct CoverAddress {
    std::string host, port;
    std::string target;  // the path and query asked for
    bool operator==(const CoverAddress&) const = default;
};

// `server`: the host the control connection reached. An image of the
// server's own cache (path /__image_cache) is asked of it at the URL's
// port, whatever host the URL names, which is the server's name for
// itself and may not resolve here; any other URL only if it names that
// host. Plain http alone: the cache is served without TLS.
Expected<CoverAddress> coverAddress(const std::string& url, const std::string& server);

}  // namespace vantomel
