#include "core/uri.h"

#include <boost/url/parse.hpp>

namespace vantomel {

HostPort splitHostPort(std::string_view hostAndPort) {
    HostPort out{std::string(hostAndPort), ""};
    size_t colon = hostAndPort.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view rest = hostAndPort.substr(colon + 1);
        bool digits = rest.find_first_not_of("0123456789") == std::string_view::npos;
        if (digits) {
            out.host = std::string(hostAndPort.substr(0, colon));
            out.port = std::string(rest);
        }
    }
    if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']') {
        out.host = out.host.substr(1, out.host.size() - 2);
    }
    return out;
}

Expected<Uri> Uri::parse(std::string_view text) {
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) return Error{parsed.error().message()};
    // Boost.URL 1.81 reads "host:12ab" as port 12 and path "ab"; after an
    // authority the path must be empty or start with a slash.
    std::string_view path = parsed->encoded_path();
    if (parsed->has_authority() && !path.empty() && path.front() != '/') {
        return Error{"invalid port after host"};
    }
    Uri uri;
    uri.url_ = *parsed;
    return uri;
}

std::string Uri::text() const {
    return std::string(url_.buffer());
}

std::string Uri::scheme() const {
    return std::string(url_.scheme());
}

bool Uri::setScheme(std::string_view scheme) {
    // The parse result views into its input, which must outlive it.
    const std::string probe = std::string(scheme) + ":";
    auto valid = boost::urls::parse_uri_reference(probe);
    if (!valid || valid->scheme() != scheme) return false;
    url_.set_scheme(scheme);
    return true;
}

HostPort Uri::hostPort() const {
    return splitHostPort(url_.encoded_host_and_port());
}

}  // namespace vantomel
