/*
 * Compares host names after taking off one trailing dot and then a ".local" suffix in whatever
 * case.
 */
#include "core/host_name.h"

#include <strings.h>

namespace vantomel {

std::string withoutLocal(std::string_view host) {
    if (host.ends_with('.')) host.remove_suffix(1);
    constexpr std::string_view local = ".local";
    // Strictly longer, so that a bare ".local" keeps its text instead of becoming empty.
    if (host.size() > local.size() &&
        ::strncasecmp(host.data() + host.size() - local.size(), local.data(), local.size()) == 0)
        host.remove_suffix(local.size());
    return std::string(host);
}

bool sameHost(std::string_view a, std::string_view b) {
    const std::string plainA = withoutLocal(a), plainB = withoutLocal(b);
    return plainA.size() == plainB.size() && ::strcasecmp(plainA.c_str(), plainB.c_str()) == 0;
}

}  // namespace vantomel
