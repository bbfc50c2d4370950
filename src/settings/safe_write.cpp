#include "settings/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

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

std::string tempNameBeside(const fs::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += alphabet[rng() % (sizeof alphabet - 1)];
    return (target.parent_path() / ("." + target.filename().string() + ".tmp-" + suffix)).string();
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
    return {};
}

}  // namespace vantomel
