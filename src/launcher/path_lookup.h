#pragma once
// Finding an executable on the search path.

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantomel {

struct Lookup {
    std::string path;            // empty when nothing was found
    std::optional<Error> error;  // also set when the match lies in a relative entry
};

// The first entry of the colon-separated `searchPath` (an empty entry is the
// current directory) holding an executable file named `program` wins.
Lookup lookPath(std::string_view program, std::string_view searchPath);

// The same over $PATH.
Lookup lookPath(std::string_view program);

}  // namespace vantomel
