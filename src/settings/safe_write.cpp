#include "settings/safe_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string_view>

#include "core/text_format.h"

namespace vantomel {
namespace {

namespace fs = std::filesystem;

// Follows a chain of symbolic links to the file that really holds the data.
// A dangling link resolves to the path it names, which is then created.
std::string resolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return path;
        if (target.is_relative()) target = fs::path(path).parent_path() / target;
        path = target.string();
    }
    return path;
}

constexpr std::string_view tempAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t tempSuffixLength = 8;

std::string tempPrefix(const fs::path& target) {
    return "." + target.filename().string() + ".tmp-";
}

std::string tempNameBeside(const fs::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string suffix;
    for (size_t i = 0; i < tempSuffixLength; ++i)
        suffix += tempAlphabet[rng() % tempAlphabet.size()];
    return (target.parent_path() / (tempPrefix(target) + suffix)).string();
}

bool isTempName(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + tempSuffixLength &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of(tempAlphabet, prefix.size()) == std::string::npos;
}

// Temporaries that a save killed half-way left behind. A save holds a lock
// on its temporary for as long as it runs, so one that can be locked has no
// writer left; one still locked belongs to a save going on right now (in
// another instance) and stays.
void removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = tempPrefix(target);
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!isTempName(name, prefix) || !entry.is_regular_file(ec)) continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{sysError("write", path, errno)};
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Error writeError(const std::string& cause) {
    return Error{"error writing config file: " + cause};
}

}  // namespace

Status replaceFileContents(const std::string& path, std::string_view contents) {
    const fs::path target = resolveLinks(path);

    struct stat existing;
    const bool keepMode = ::stat(target.c_str(), &existing) == 0;

    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = tempNameBeside(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Error{"error opening config file: " + sysError("open", temp, errno)};
    // Held until the rename: while it is, no other save takes this file for stale.
    ::flock(fd, LOCK_EX);

    auto fail = [&](const std::string& cause) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return writeError(cause);
    };
    if (keepMode && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return fail(sysError("chmod", temp, errno));
    }
    if (Status s = writeAll(fd, contents, temp)) return fail(s->message);
    if (::fsync(fd) != 0) return fail(sysError("fsync", temp, errno));
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(sysError("close", temp, errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(sysError("rename", target.string(), errno));
    }

    // Make the rename itself durable; the data is already safe if this fails.
    int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    removeStaleTemporaries(target);
    return {};
}

}  // namespace vantomel
