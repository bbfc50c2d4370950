#pragma once
// The login step: what the autostart entry runs. It starts the client of
// the entry's settings file as a Start with the saved settings would, and
// ends; no window opens.

#include <string_view>

namespace vantomel {

// The exit status: 0 once the client is started, or found running for this
// settings file already; 1 when nothing could be started, with the reason logged.
int startClientAtLogin(std::string_view tag);

}  // namespace vantomel
