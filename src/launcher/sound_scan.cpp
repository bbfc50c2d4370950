#include "launcher/sound_scan.h"

#include "launcher/launcher_worker.h"

namespace vantomel {
namespace {

// Beyond the read's own limit: the time it may take to kill and reap a
// client that did not answer.
constexpr std::chrono::milliseconds reapAllowance{250};

}  // namespace

bool SoundScans::Read::ready() const {
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void SoundScans::scan(const std::string& path) {
    if (newest_ && newest_->ready()) lastIn_ = newest_;
    auto promise = std::make_shared<std::promise<SoundScan>>();
    Read read{path, promise->get_future().share(),
              std::chrono::steady_clock::now() + deviceListTimeLimit + reapAllowance};
    // Without a worker nothing is read: every Start keeps "pipe".
    if (!launcherWorker().post(ScanJob{path, promise}).ok()) return;
    newest_ = std::move(read);
}

Playback SoundScans::playbackFor(const std::string& path) {
    if (newest_ && newest_->ready()) lastIn_ = newest_;
    // A Start before any read is in: the sound server, at least, is quickly
    // told (a connect on a local socket, which never blocks).
    if (!lastIn_ || lastIn_->path != path) return {DeviceChoice{}, runningSoundServer()};
    const SoundScan& scan = lastIn_->answer.get();
    return {chooseDevice(scan.devices), scan.server};
}

void SoundScans::waitForNewest() {
    if (newest_) newest_->answer.wait_until(newest_->due);
}

SoundScans& soundScans() {
    static SoundScans scans;
    return scans;
}

}  // namespace vantomel
