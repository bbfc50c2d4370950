#pragma once
// The program's private libraries: beside the executable in the build tree,
// in ../lib/vantomel/ once installed, found from the executable's own place.

#include <string>
#include <string_view>

namespace vantomel {

// The library's path, or empty when it is in neither place.
std::string privateLibraryPath(std::string_view fileName);

}  // namespace vantomel
