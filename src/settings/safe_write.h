#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantomel {

// Replaces the contents of the file at path as the plain open (read and
// write, create with 0666 less umask, truncate) followed by writing would,
// but all at once wherever it can: a regular file, or a missing one, gets a
// new file beside it, flushed to disk and renamed over it, so a full disk or
// a crash leaves either the old contents or the new. Anything else (a device,
// a FIFO, a file that cannot be renamed over with its owner, links and bits
// kept) is written in place, through the plain open.
// A symbolic link at path keeps pointing where it did; its target is written.
// Where the plain open fails, so does this, with "error opening config file:
// %s"; a later failure gives "error writing config file: %s". Both name path
// itself, never a temporary file.
Status replaceFileContents(const std::string& path, std::string_view contents);

}  // namespace vantomel
