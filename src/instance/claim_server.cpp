// The claim's side that answers later launches: a thread that accepts one
// connection at a time, reads one bounded request with a deadline, and hands
// it to the window's loop through `raise`. It never waits on the loop for
// long, and the loop never waits on it.

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/system_error.h"
#include "core/text_format.h"
#include "core/thread_start.h"
#include "instance/hand_over.h"
#include "instance/window_claim.h"

namespace vantomel {
namespace {

// A request arrives whole at once from a launch; a connection that sends
// less is not one.
constexpr int readWithinMs = 300;
// The loop answers within a frame; one that has not by then is hung, and
// the launch, told nothing, opens its own window before its second is up.
constexpr auto raisedWithin = std::chrono::milliseconds(600);

void ignored(const std::string& why) {
    logLine("ignored a message from a later launch: " + why);
}

// The request line, or nullopt once the reason is logged.
std::optional<std::string> readRequest(int fd) {
    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(readWithinMs);
    while (!line.ends_with('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        int n = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ignored("no whole line within " + std::to_string(readWithinMs) + " ms");
            return std::nullopt;
        }
        char buffer[256];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            ignored(got == 0 ? "cut short" : errorText(errno));
            return std::nullopt;
        }
        line.append(buffer, static_cast<size_t>(got));
        if (line.size() > maxRequestLength) {
            ignored("longer than " + std::to_string(maxRequestLength) + " bytes");
            return std::nullopt;
        }
    }
    auto token = parseActivationRequest(line);
    if (!token) ignored("not a request: " + quote(line.substr(0, 64)));
    return token;
}

struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

void answer(int fd, const std::string& token, const RaiseWindow& raise) {
    auto done = std::make_shared<Done>();
    const bool open = raise(token, [done] {
        std::lock_guard hold(done->mutex);
        done->done = true;
        done->changed.notify_all();
    });
    if (!open) return;
    std::unique_lock hold(done->mutex);
    if (!done->changed.wait_for(hold, raisedWithin, [&] { return done->done; })) {
        logLine("the window did not come to the front within " +
                std::to_string(raisedWithin.count()) + " ms of a later launch's request");
        return;
    }
    ::send(fd, raisedReply.data(), raisedReply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void serveOne(int fd, const RaiseWindow& raise) {
    // Whatever the socket's permissions: only this user's launches count.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        ignored(std::string("no credentials: ") + errorText(errno));
        return;
    }
    if (peer.uid != ::geteuid()) {
        ignored("sent by user " + std::to_string(peer.uid));
        return;
    }
    if (auto token = readRequest(fd)) answer(fd, *token, raise);
}

}  // namespace

void WindowClaim::serve(RaiseWindow raise) {
    if (!listener_) return;
    // The lock goes to the thread too: it is held as long as someone answers.
    // Shared: a std::function's body must be copyable.
    auto held =
        std::make_shared<std::pair<UniqueFd, UniqueFd>>(std::move(lock_), std::move(listener_));
    Status started = startDetachedThread([held, raise = std::move(raise)] {
        const UniqueFd& listener = held->second;
        bool told = false;
        for (;;) {
            UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection) {
                serveOne(connection.get(), raise);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors, say: told once, tried again a little later
            // (meanwhile later launches open windows of their own).
            if (!told) logLine(std::string("error answering a later launch: ") + errorText(errno));
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    if (!started.ok()) {
        // Kept, so that a later launch still finds this window's settings taken.
        lock_ = std::move(held->first);
        logLine("no thread to answer later launches with: " + started.error().message);
    }
}

}  // namespace vantomel
