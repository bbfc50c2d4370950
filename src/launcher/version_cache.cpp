#include "launcher/version_cache.h"

#include <sys/stat.h>

#include "launcher/launcher_worker.h"

namespace vantomel {
namespace {

// Beyond the probe's own limit: the time it may take to kill and reap a
// client that did not answer.
constexpr std::chrono::milliseconds reapAllowance{250};

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

VersionAnswer::VersionAnswer(FoundVersion version) {
    std::promise<ProbeResult> known;
    known.set_value({true, version});
    answer_ = known.get_future().share();
    due_ = std::chrono::steady_clock::now();
}

VersionAnswer::VersionAnswer(std::shared_future<ProbeResult> answer,
                             std::chrono::steady_clock::time_point due)
    : answer_(std::move(answer)), due_(due) {}

bool VersionAnswer::ready() const {
    return answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool VersionAnswer::unanswered() const {
    return ready() && !answer_.get().answered;
}

FoundVersion VersionAnswer::wait() const {
    if (answer_.wait_until(due_) != std::future_status::ready) return std::nullopt;
    return answer_.get().version;
}

VersionAnswer VersionCache::answerFor(const std::string& path) {
    std::optional<FileIdentity> identity = fileIdentity(path);
    // A file that cannot be looked at cannot be asked either.
    if (!identity) return VersionAnswer(std::nullopt);
    if (answer_ && identity_ == identity && !answer_->unanswered()) return *answer_;

    auto promise = std::make_shared<std::promise<ProbeResult>>();
    answer_.emplace(promise->get_future().share(),
                    std::chrono::steady_clock::now() + versionTimeLimit + reapAllowance);
    identity_ = identity;
    if (!launcherWorker().post(ProbeJob{path, promise}).ok()) {
        promise->set_value({});  // no worker to ask with: asked again next time
    }
    return *answer_;
}

VersionCache& clientVersions() {
    static VersionCache cache;
    return cache;
}

}  // namespace vantomel
