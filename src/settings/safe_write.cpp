#include "settings/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "core/text_format.h"
#include "core/unique_fd.h"
#include "settings/temporary_file.h"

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

Error openError(const std::string& path, int err) {
    return Error{"error opening config file: " + sysError("open", path, err)};
}

Error writeError(std::string_view call, const std::string& path, int err) {
    return Error{"error writing config file: " + sysError(call, path, err)};
}

bool isNoSpace(int err) {
    return err == ENOSPC || err == EDQUOT;
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return writeError("write", path, errno);
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// Writes through a descriptor of the file itself; a regular file is emptied
// first and flushed after. Devices and FIFOs take the bytes as they come.
Status writeInPlace(int fd, std::string_view contents, const std::string& path) {
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && ::ftruncate(fd, 0) != 0) return writeError("truncate", path, errno);
    if (Status s = writeAll(fd, contents, path); !s.ok()) return s;
    if (regular && ::fsync(fd) != 0) return writeError("fsync", path, errno);
    return {};
}

// The open that a save stands for, used as it is where no rename can be.
Status plainSave(const std::string& path, std::string_view contents) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) return openError(path, errno);
    return writeInPlace(fd.get(), contents, path);
}

enum class Replaced { yes, cannot, lostTemporary };

struct Replacement {
    Replaced outcome;
    Status error;  // set when the save failed and the old file must stay
};

// Writes the new contents to a file beside the target and renames it over
// the target: the file's fsync, the rename, then the directory's fsync.
Replacement replaceBeside(const fs::path& target, const struct stat* existing,
                          std::string_view contents, const std::string& path) {
    const fs::path dirPath = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string fileName = target.filename().string();
    UniqueFd dir(::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return {Replaced::cannot, {}};

    std::string name;
    UniqueFd file = createTemporary(dir.get(), fileName, name);
    if (!file) {
        // In place would empty the old file first and then fail the same way.
        if (isNoSpace(errno)) return {Replaced::cannot, writeError("write", path, errno)};
        return {Replaced::cannot, {}};
    }
    auto giveUp = [&](Replaced outcome, Status error) {
        if (!name.empty()) ::unlinkat(dir.get(), name.c_str(), 0);
        return Replacement{outcome, std::move(error)};
    };

    if (existing) {
        // A file we cannot give its owner back is written in place instead.
        if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
            ::fchown(file.get(), existing->st_uid, existing->st_gid) != 0) {
            return giveUp(Replaced::cannot, {});
        }
        if (::fchmod(file.get(), existing->st_mode & 07777) != 0) {
            return giveUp(Replaced::cannot, {});
        }
    }
    if (Status s = writeAll(file.get(), contents, path); !s.ok())
        return giveUp(Replaced::cannot, s);
    if (::fsync(file.get()) != 0) {
        return giveUp(Replaced::cannot, writeError("fsync", path, errno));
    }
    if (!nameTemporary(file.get(), dir.get(), fileName, name)) return giveUp(Replaced::cannot, {});
    if (::renameat(dir.get(), name.c_str(), dir.get(), fileName.c_str()) != 0) {
        // Gone from under us: another instance took it for a killed save's.
        if (errno == ENOENT) return Replacement{Replaced::lostTemporary, {}};
        return giveUp(Replaced::cannot, {});
    }
    // Makes the rename itself durable; the new contents are on disk already,
    // so a failure here is no reason to report the save as failed.
    ::fsync(dir.get());
    removeStaleTemporaries(dir.get(), fileName);
    return {Replaced::yes, {}};
}

}  // namespace

Status replaceFileContents(const std::string& path, std::string_view contents) {
    const fs::path target = resolveLinks(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat existing;
        if (::stat(target.c_str(), &existing) != 0) {
            if (errno != ENOENT) return plainSave(path, contents);
            Replacement r = replaceBeside(target, nullptr, contents, path);
            if (r.outcome == Replaced::lostTemporary) continue;
            if (r.outcome == Replaced::yes || !r.error.ok()) return r.error;
            return plainSave(path, contents);
        }
        if (!S_ISREG(existing.st_mode)) return plainSave(path, contents);

        // The open that the save stands for, without its truncation yet: if
        // it fails, the save fails the same way, and if it succeeds, the save
        // can always go on in place.
        UniqueFd file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
        if (!file) return openError(path, errno);
        // A rename would part the names of a file with several hard links.
        if (existing.st_nlink > 1) return writeInPlace(file.get(), contents, path);
        Replacement r = replaceBeside(target, &existing, contents, path);
        if (r.outcome == Replaced::lostTemporary) continue;
        if (r.outcome == Replaced::yes || !r.error.ok()) return r.error;
        return writeInPlace(file.get(), contents, path);
    }
    return plainSave(path, contents);
}

}  // namespace vantomel
