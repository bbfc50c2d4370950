#pragma once
// mkdir -p, for the settings directory and the autostart entry's alike.

#include <sys/types.h>

#include <string>

#include "core/error.h"

namespace vantomel {

// Every missing element of `path` created with `mode` (the umask applies);
// an element that exists must be a directory. The error names the element
// that could not be made: "mkdir PATH: REASON".
Status makeDirectories(const std::string& path, mode_t mode);

}  // namespace vantomel
