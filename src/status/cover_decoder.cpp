/*
 * Hands jobs from the caller to one worker thread through a single slot, waiting_, under mutex_.
 */
#include "status/cover_decoder.h"

#include "core/log.h"
#include "core/thread_start.h"

namespace vantomel {

void CoverDecoder::decode(Encoded encoded, int side, Done done) {
    std::lock_guard lock(mutex_);
    // Also true after stop(), so a later cover starts a fresh thread; stopping_ is cleared first,
    // or run() would return at once.
    if (!thread_.joinable()) {
        stopping_ = false;
        Expected<std::thread> started = startThread([this] { run(); });
        if (!started) {
            logLine("server status: no thread to decode covers with: " + started.error().message);
            return;
        }
        thread_ = std::move(started.value());
    }
    waiting_ = Job{std::move(encoded), side, std::move(done)};
    changed_.notify_one();
}

void CoverDecoder::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        waiting_.reset();
        changed_.notify_one();
    }
    // Joined without the lock, which run() needs in order to see stopping_.
    thread_.join();
    thread_ = {};
}

void CoverDecoder::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || waiting_; });
            if (stopping_) return;
            job = std::move(*waiting_);
            waiting_.reset();
        }
        // Decodes outside the lock, so decode() can replace the waiting job meanwhile.
        job.done(decodeCover(*job.encoded, job.side));
    }
}

}  // namespace vantomel
