#include "launcher/client_mark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vantomel {
namespace {

constexpr std::string_view markName = "VANTOMEL_SETTINGS_FILE=";

// A small file of /proc, whole; empty if it cannot be read.
std::string readProcFile(int procDir, const char* name) {
    UniqueFd fd(::openat(procDir, name, O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            return "";
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool holdsEntry(const std::string& environment, std::string_view entry) {
    for (size_t start = 0; start < environment.size();) {
        size_t end = environment.find('\0', start);
        if (end == std::string::npos) end = environment.size();
        if (std::string_view(environment).substr(start, end - start) == entry) return true;
        start = end + 1;
    }
    return false;
}

// Whether the process that /proc/PID (open as `procDir`) shows is a
// snapclient of ours with the mark. Its name is read first: the environment
// of nothing else is ever read.
bool isMarkedClient(int procDir, std::string_view mark) {
    if (readProcFile(procDir, "comm") != "snapclient\n") return false;
    struct stat owner;
    if (::fstat(procDir, &owner) != 0 || owner.st_uid != ::geteuid()) return false;
    return holdsEntry(readProcFile(procDir, "environ"), mark);
}

}  // namespace

std::string clientMark(std::string_view settingsFile) {
    return std::string(markName) + std::string(settingsFile);
}

std::optional<ChildProcess> findMarkedClient(std::string_view mark) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return std::nullopt;
    std::optional<ChildProcess> found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        UniqueFd procDir(
            ::openat(::dirfd(proc), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!procDir || !isMarkedClient(procDir.get(), mark)) continue;
        found = ChildProcess::adopt(static_cast<pid_t>(pid));
        if (!found) continue;
        // The pid may have been handed to another process between the look
        // and the pidfd, which holds whichever has it now. `procDir` stays
        // with the process it was opened on and reads nothing once that has
        // gone: if it still reads, the pidfd holds the client looked at.
        if (!readProcFile(procDir.get(), "comm").empty() && !found->exited()) break;
        found.reset();
    }
    ::closedir(proc);
    return found;
}

}  // namespace vantomel
