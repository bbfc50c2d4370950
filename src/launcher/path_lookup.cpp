/*
 * Walks the search path entry by entry and stops at the first executable match, returning it
 * together with an error if its entry is relative; the one-argument form feeds $PATH through the
 * same walk.
 */
#include "launcher/path_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/text_format.h"

namespace vantomel {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // Any one of the owner, group and other execute bits is enough.
    return (st.st_mode & 0111) != 0;
}

}  // namespace

Lookup lookPath(std::string_view program, std::string_view searchPath) {
    std::string name = quote(program);
    size_t start = 0;
    // With "/bin:", start reaches 5, the size, so the trailing empty entry still gets its turn; an
    // empty path is ruled out first, or it would count as one such entry.
    while (!searchPath.empty() && start <= searchPath.size()) {
        size_t colon = searchPath.find(':', start);
        if (colon == std::string_view::npos) colon = searchPath.size();
        std::string dir(searchPath.substr(start, colon - start));
        start = colon + 1;
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + std::string(program);
        if (!isExecutableFile(candidate)) continue;
        if (dir.front() != '/') {
            // Running whatever the current directory happens to hold is how
            // a planted binary gets run; report it rather than use it.
            return {candidate,
                    Error{"exec: " + name +
                          ": cannot run executable found relative to current directory"}};
        }
        return {candidate, std::nullopt};
    }
    return {"", Error{"exec: " + name + ": executable file not found in $PATH"}};
}

Lookup lookPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    return lookPath(program, path ? path : "");
}

}  // namespace vantomel
