/*
 * Picks the directory from the environment if that names an absolute, existing one, and otherwise
 * makes or checks one under /tmp named by the effective user id.
 */
#include "instance/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/system_error.h"
#include "core/text_format.h"

namespace vantomel {
namespace {

bool isDirectory(const char* path) {
    struct stat s;
    return ::stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

Expected<std::string> privateTmpDir() {
    const std::string path = "/tmp/vantomel-" + std::to_string(::geteuid());
    // An existing directory is no error, but its owner and mode are unknown until the checks
    // below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Error{"error making " + quote(path) + ": " + errorText(errno)};
    // lstat: a symbolic link planted under that name is refused, not followed.
    struct stat s;
    if (::lstat(path.c_str(), &s) != 0)
        return Error{"error reading " + quote(path) + ": " + errorText(errno)};
    // The mask keeps the group and other bits: 0750 leaves 050 and is refused, 0700 leaves none.
    if (!S_ISDIR(s.st_mode) || s.st_uid != ::geteuid() || (s.st_mode & 077) != 0)
        return Error{quote(path) + " is not a directory of this user's alone"};
    return path;
}

}  // namespace

Expected<std::string> runtimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir == '/' && isDirectory(dir)) return std::string(dir);
    return privateTmpDir();
}

}  // namespace vantomel
