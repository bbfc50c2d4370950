#pragma once
// A short name that tells settings files apart: "vantomel-" and 16 hex
// digits of a hash of the path. It names the window's socket and lock, and
// the autostart entry, of one settings file; it guards nothing.

#include <string>
#include <string_view>

namespace vantomel {

std::string settingsFileTag(std::string_view settingsFile);

}  // namespace vantomel
