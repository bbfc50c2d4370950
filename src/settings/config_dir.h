#pragma once

#include <string>

#include "core/error.h"

namespace vantomel {

// The user's configuration home as the settings and the autostart entry
// both find it: $HOME/.config, cleaned; the error when HOME is unset or
// empty is "unable to locate user home directory".
Expected<std::string> homeConfigDir();

// The settings directory: $XDG_DATA_DIR as it stands, else
// $HOME/.config/vantomel, cleaned. Worked out anew on every call.
Expected<std::string> configDir();

// The settings file inside the settings directory.
Expected<std::string> configFilePath();

}  // namespace vantomel
