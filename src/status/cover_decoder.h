#pragma once
// The network thread's one helper: a thread that decodes covers, so that a
// large image never holds up what the control port says. Started at the
// first cover, joined when the network thread's loop ends.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cover/cover_image.h"

namespace vantomel {

class CoverDecoder {
  public:
    using Encoded = std::shared_ptr<const std::vector<std::uint8_t>>;
    // Called on the decoder's thread with the result.
    using Done = std::function<void(Expected<CoverPixels>)>;

    CoverDecoder() = default;
    ~CoverDecoder() { stop(); }
    CoverDecoder(const CoverDecoder&) = delete;
    CoverDecoder& operator=(const CoverDecoder&) = delete;

    // Decodes `encoded` for a square of `side` pixels. Only the newest job
    // waits: one asked before it that has not begun is dropped, uncalled.
    void decode(Encoded encoded, int side, Done done);
    // Drops the job waiting, waits for the one under way, and joins.
    void stop();

  private:
    void run();

    struct Job {
        Encoded encoded;
        int side = 0;
        Done done;
    };
    std::mutex mutex_;  // guards the fields below
    std::condition_variable changed_;
    std::optional<Job> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantomel
