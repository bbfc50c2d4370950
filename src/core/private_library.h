#pragma once
// What the program ships beside itself, found from the executable's own
// place: where it is installed, or where the build tree has it.

#include <string>
#include <string_view>

namespace vantomel {

// The first of these, relative to the executable's directory, that exists
// (a file or a directory), cleaned; empty when neither does.
std::string besideProgram(std::string_view installed, std::string_view built);

// A private library: in ../lib/vantomel/ once installed, beside the
// executable in the build tree.
std::string privateLibraryPath(std::string_view fileName);

}  // namespace vantomel
