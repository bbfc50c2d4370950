/*
 * Starts threads with all signals blocked and turns the exception of a failed start into an error
 * value.
 */
#include "core/thread_start.h"

#include <pthread.h>

#include <csignal>
#include <system_error>

#include "core/system_error.h"

namespace vantomel {

Expected<std::thread> startThread(std::function<void()> body) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    // Expected has no empty state, so it holds a placeholder error until the start succeeds or
    // fails.
    Expected<std::thread> started = Error{"no thread was made"};
    try {
        started = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        started = Error{errorText(e.code().value())};
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

Status startDetachedThread(std::function<void()> body) {
    Expected<std::thread> started = startThread(std::move(body));
    if (!started) return started.error();
    // Needed before `started` is destroyed: destroying a joinable std::thread terminates the
    // program.
    started.value().detach();
    return {};
}

}  // namespace vantomel
