#pragma once
// One rule for when two spellings name the same host: the host field, an
// announcement on the network and the watch of a server all compare by it.

#include <string>
#include <string_view>

namespace vantomel {

// The name without its trailing dot or its ".local", case kept: as the
// servers menu shows it.
std::string withoutLocal(std::string_view host);

// Whether two names are one host: DNS names ignore case, and "studio",
// "studio.local" and "studio.local." are the same on a network that
// announces it.
bool sameHost(std::string_view a, std::string_view b);

}  // namespace vantomel
