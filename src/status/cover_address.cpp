/*
 * Checks a cover's URL in steps, each refusal with its own reason, and builds the request's parts
 * from what passes. The host returned is `server` itself, never the URL's.
 */
#include "status/cover_address.h"

#include <boost/url/parse.hpp>

#include "core/host_name.h"

namespace vantomel {

Expected<CoverAddress> coverAddress(const std::string& url, const std::string& server) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) return Error{"not an address"};
    const boost::urls::url_view& u = parsed.value();
    if (u.scheme_id() != boost::urls::scheme::http) return Error{"not an http address"};
    if (u.has_userinfo()) return Error{"an address with a user in it"};
    const std::string host = u.host_address();
    // Compared still encoded and in full, so a longer path or a percent-encoded spelling falls
    // under the host check.
    const bool cache = u.encoded_path() == "/__image_cache";
    if (!cache && !sameHost(host, server)) return Error{"not on the server connected to"};
    // An empty path becomes "/", as a request needs one.
    std::string target = u.encoded_path().empty() ? "/" : std::string(u.encoded_path());
    if (u.has_query()) target += "?" + std::string(u.encoded_query());
    std::string port = u.port().empty() ? "80" : std::string(u.port());
    return CoverAddress{server, std::move(port), std::move(target)};
}

}  // namespace vantomel
