#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantomel {

// Replaces the contents of the file at path all at once: the new text goes to
// a temporary file beside it, is flushed to disk, and is renamed over the old
// one, so a full disk or a crash leaves either the old file or the new one.
// A symbolic link at path keeps pointing where it did; its target is replaced.
// An existing file keeps its permission bits; a new one gets 0666 less umask.
// A failed open gives "error opening config file: %s", any later failure
// "error writing config file: %s"; either way the old file is untouched.
Status replaceFileContents(const std::string& path, std::string_view contents);

}  // namespace vantomel
