/*
 * Creates a directory path from its first element down, one mkdir per prefix, so "/a/b" is made as
 * "/a" and then "/a/b".
 */
#include "settings/directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/text_format.h"

namespace vantomel {

Status makeDirectories(const std::string& path, mode_t mode) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), mode) == 0) continue;
        // Saved at once, because the stat below may overwrite errno and the error must report
        // mkdir's reason.
        int err = errno;
        struct stat st;
        if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return Error{sysError("mkdir", prefix, err)};
    }
    return {};
}

}  // namespace vantomel
