#pragma once
// What the machine plays on, read ahead by the launcher's worker so that a
// Start never waits for it: the client's own device list (`snapclient -l`)
// and the sound server behind ALSA.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "launcher/device_list.h"
#include "launcher/playback.h"
#include "sound/sound_server.h"

namespace vantomel {

// One read: the list, nullopt where it could not be had (a failure, a
// timeout, output that is no list), and the sound server found beside it.
struct SoundScan {
    std::optional<DeviceList> devices;
    SoundServer server = SoundServer::none;
};

// A read to make; its answer is set once it is over.
struct ScanJob {
    std::string path;
    std::shared_ptr<std::promise<SoundScan>> answer;
};

class SoundScans {
  public:
    // Has the worker read the devices of the client at `path` anew; the last
    // read that is in stays in use until the new one is. Never waits.
    void scan(const std::string& path);

    // Where a Start of the client at `path` plays, from the last read that
    // is in: "pipe" while none is, or where it was of another file.
    // Never waits.
    Playback playbackFor(const std::string& path);

    // Waits for the newest read, at most until its time limit (and the
    // reaping after it) is over; for the login step, which has no window
    // to keep responsive.
    void waitForNewest();

  private:
    struct Read {
        std::string path;
        std::shared_future<SoundScan> answer;
        std::chrono::steady_clock::time_point due;
        bool ready() const;
    };
    std::optional<Read> newest_, lastIn_;
};

// The program's one set of reads, for the UI thread (or the login step).
SoundScans& soundScans();

}  // namespace vantomel
