#pragma once

#include <string>

#include "core/error.h"

namespace vantomel {

// The settings directory: $XDG_DATA_DIR as it stands, else
// $HOME/.config/vantomel, cleaned. Worked out anew on every call.
Expected<std::string> configDir();

// The settings file inside the settings directory.
Expected<std::string> configFilePath();

}  // namespace vantomel
