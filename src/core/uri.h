#pragma once
// The server address: a parsed URI record with the host/port split.

#include <boost/url/url.hpp>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vantomel {

struct HostPort {
    std::string host;
    std::string port;
};

// Splits a host component at its last colon when what follows is empty or
// all digits, then strips the square brackets of an IPv6 literal.
HostPort splitHostPort(std::string_view hostAndPort);

class Uri {
  public:
    // Parses a URI or relative reference; relative ones have an empty scheme.
    static Expected<Uri> parse(std::string_view text);

    std::string text() const;
    std::string scheme() const;
    // False only for a scheme that is not valid URI syntax.
    bool setScheme(std::string_view scheme);
    HostPort hostPort() const;

    bool operator==(const Uri& other) const { return text() == other.text(); }

  private:
    boost::urls::url url_;
};

}  // namespace vantomel
