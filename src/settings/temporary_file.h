#pragma once
// The file a save writes beside its target before renaming it over it.

#include <string>

#include "core/unique_fd.h"

namespace vantomel {

// A new file in the directory `dir` for the target `fileName`: unnamed
// (O_TMPFILE) where the file system has them, so a save killed while writing
// leaves nothing; else named ".NAME.tmp-XXXXXXXX" from the start. `name` is
// left empty for an unnamed file. On failure the descriptor is invalid and
// errno tells why.
UniqueFd createTemporary(int dir, const std::string& fileName, std::string& name);

// Gives an unnamed temporary file a name, just before its rename; one that
// has a name already keeps it.
bool nameTemporary(int fd, int dir, const std::string& fileName, std::string& name);

// Removes the target's temporary files that saves killed before their rename
// left, and only those: the ones more than a minute old.
void removeStaleTemporaries(int dir, const std::string& fileName);

}  // namespace vantomel
