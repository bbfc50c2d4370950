#include "settings/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <string_view>

namespace vantomel {
namespace {

constexpr std::string_view tempAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t tempSuffixLength = 8;

std::string tempPrefix(const std::string& fileName) {
    return "." + fileName + ".tmp-";
}

std::string tempName(const std::string& fileName) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string name = tempPrefix(fileName);
    for (size_t i = 0; i < tempSuffixLength; ++i) name += tempAlphabet[rng() % tempAlphabet.size()];
    return name;
}

bool isTempName(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + tempSuffixLength &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of(tempAlphabet, prefix.size()) == std::string::npos;
}

}  // namespace

UniqueFd createTemporary(int dir, const std::string& fileName, std::string& name) {
    name.clear();
    int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno == ENOSPC || errno == EDQUOT) return UniqueFd(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = tempName(fileName);
        fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return UniqueFd(fd);
        if (errno != EEXIST) break;
    }
    const int err = errno;
    name.clear();
    errno = err;
    return UniqueFd();
}

bool nameTemporary(int fd, int dir, const std::string& fileName, std::string& name) {
    if (!name.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = tempName(fileName);
        if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST) continue;
        // Without /proc, the descriptor itself; that needs CAP_DAC_READ_SEARCH.
        if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

// A temporary file has a name only from just before its rename, a matter of
// microseconds (or, where files cannot be unnamed, for the few milliseconds
// of its save), so one a minute old was left by a save that was killed.
// Younger ones may be another instance's save going on right now, and stay.
void removeStaleTemporaries(int dir, const std::string& fileName) {
    constexpr std::time_t staleAfter = 60;
    const std::string prefix = tempPrefix(fileName);
    const std::time_t now = std::time(nullptr);
    DIR* listing = ::fdopendir(::dup(dir));
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (isTempName(name, prefix) &&
            ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime > staleAfter) {
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

}  // namespace vantomel
