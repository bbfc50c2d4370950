#include "core/log.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace vantomel {

void logLine(std::string_view message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);

    std::string line(stamp, n);
    line += message;
    line += '\n';
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t w = ::write(STDERR_FILENO, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        left -= static_cast<size_t>(w);
    }
}

void fatalStop(std::string_view message) {
    logLine(message);
    // _exit, not exit: the launcher's worker and the screen-reader bridge
    // may be inside their own threads, and static destructors must not run
    // underneath them.
    ::_exit(1);
}

}  // namespace vantomel
