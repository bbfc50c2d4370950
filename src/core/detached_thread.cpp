/*
 * Starts a thread that nobody joins, blocking every signal around its creation because a new
 * thread inherits the signal mask of the one that makes it.
 */
#include "core/detached_thread.h"

#include <pthread.h>

#include <csignal>
#include <system_error>
#include <thread>

namespace vantomel {

Status startDetachedThread(std::function<void()> body) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    Status started;
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        started = Error{e.what()};
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace vantomel
