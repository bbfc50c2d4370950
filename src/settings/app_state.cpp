/*
 * Supplies the defaults and conversions behind the settings record, setting the address and its
 * two text fields together.
 */
#include "settings/app_state.h"

#include <unistd.h>

#include <cmath>
#include <limits>

namespace vantomel {

std::string machineHostName() {
    // The last byte is held back and stays zero, so a truncated name is still terminated.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

Uri defaultServerUri() {
    return Uri::parse("tcp://localhost:1704").value();
}

void setServerUri(AppState& state, Uri uri) {
    HostPort split = uri.hostPort();
    state.serverURI = std::move(uri);
    state.hostText = std::move(split.host);
    state.portText = std::move(split.port);
}

std::int64_t wholeMilliseconds(float latency) {
    using Limits = std::numeric_limits<std::int64_t>;
    if (std::isnan(latency)) return 0;
    // 2^63 is exactly representable as a float; anything at or past it saturates.
    constexpr float limit = 9223372036854775808.0f;
    if (latency >= limit) return Limits::max();
    // Strictly below, since -2^63 itself fits; casting a value out of range would be undefined.
    if (latency < -limit) return Limits::min();
    return static_cast<std::int64_t>(latency);
}

}  // namespace vantomel
