#include "instance/window_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/file_tag.h"
#include "core/log.h"
#include "core/system_error.h"
#include "core/text_format.h"
#include "instance/hand_over.h"
#include "instance/runtime_dir.h"

namespace vantomel {
namespace {

using Clock = std::chrono::steady_clock;

// How long a launch waits for the window already open before it opens its own.
constexpr auto answerWithin = std::chrono::milliseconds(1000);
// Between tries while the lock is held but nobody listens yet: the window
// that holds it is binding its socket, or is just gone.
constexpr auto retryAfter = std::chrono::milliseconds(10);

std::string nameOf(std::string_view settingsFile) {
    return settingsFileTag(settingsFile);
}

bool addressOf(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The listening socket, in place of one a killed window may have left: only
// the lock's holder binds, so nobody else's is removed.
Expected<UniqueFd> listenAt(const std::string& path) {
    sockaddr_un address;
    addressOf(path, address);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Error{errorText(errno)};
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0)
        return Error{errorText(errno)};
    return fd;
}

enum class Answer { raised, unreachable, silent };

// Sends the request and waits for the answer until `deadline`. A window that
// is stopped still has its socket accept (the kernel does that), and then
// says nothing.
Answer ask(const std::string& path, const std::string& request, Clock::time_point deadline,
           std::string& why) {
    sockaddr_un address;
    addressOf(path, address);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why = errorText(errno);
        return Answer::unreachable;
    }
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        why = errorText(errno);
        return Answer::unreachable;
    }
    std::string reply;
    why = "no answer";
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Answer::silent;
        pollfd readable{fd.get(), POLLIN, 0};
        int n = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Answer::silent;
        char buffer[16];
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            why = "it hung up";
            return Answer::silent;
        }
        reply.append(buffer, static_cast<size_t>(got));
        if (reply.size() >= raisedReply.size())
            return reply.starts_with(raisedReply) ? Answer::raised : Answer::silent;
    }
}

}  // namespace

WindowClaim WindowClaim::claim(const std::string& settingsFile, std::string_view token) {
    WindowClaim claim;
    auto unchecked = [&](const std::string& why) {
        logLine("not checking for a window already open for " + quote(settingsFile) + ": " + why);
        return WindowClaim();
    };
    auto dir = runtimeDir();
    if (!dir) return unchecked(dir.error().message);
    const std::string base = dir.value() + "/" + nameOf(settingsFile);
    const std::string socketPath = base + ".socket";
    sockaddr_un unused;
    if (!addressOf(socketPath, unused))
        return unchecked("the path " + quote(socketPath) + " is too long for a socket");
    const std::string lockPath = base + ".lock";
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return unchecked("error opening " + quote(lockPath) + ": " + errorText(errno));

    const std::string request = activationRequest(token);
    const auto deadline = Clock::now() + answerWithin;
    std::string why;
    for (;;) {
        // The lock goes with the process that holds it, however it ends: a
        // killed window's is free again at once.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            auto listener = listenAt(socketPath);
            if (!listener) {
                logLine("error listening on " + quote(socketPath) + ": " +
                        listener.error().message + ": later launches open windows of their own");
            } else {
                claim.listener_ = std::move(listener.value());
            }
            claim.lock_ = std::move(lock);
            return claim;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return unchecked("error locking " + quote(lockPath) + ": " + errorText(errno));
        if (errno == EWOULDBLOCK && ask(socketPath, request, deadline, why) == Answer::raised) {
            logLine("the panel is already open for " + quote(settingsFile) +
                    ": its window was asked to come to the front");
            claim.handedOver_ = true;
            return claim;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(retryAfter);
    }
    logLine("the window already open for " + quote(settingsFile) +
            " did not answer within a second (" + why + "): opening another");
    return WindowClaim();
}

}  // namespace vantomel
