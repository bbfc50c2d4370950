#include "status/status_channel.h"

namespace vantomel {

StatusChannel::StatusChannel(StatusTarget target, std::function<void()> wake,
                             std::function<std::vector<AnnouncedServer>()> announced)
    : target_(std::move(target)), wake_(std::move(wake)), announced_(std::move(announced)) {
    status_.server = target_.host;
}

ClientStatus StatusChannel::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

Volume StatusChannel::shownVolume() const {
    std::lock_guard lock(mutex_);
    if (settled_ != asked_) return wanted_;
    return {status_.volume, status_.muted};
}

// The poke is called under the lock, so that the network thread, which
// clears it before its loop goes, never has it called on a loop that is gone.
void StatusChannel::setVolume(Volume wanted) {
    std::lock_guard lock(mutex_);
    wanted_ = wanted;
    ++asked_;
    if (poke_) poke_();
}

void StatusChannel::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (poke_) poke_();
}

std::vector<AnnouncedServer> StatusChannel::announced() const {
    return announced_ ? announced_() : std::vector<AnnouncedServer>{};
}

void StatusChannel::publish(const ClientStatus& now) {
    {
        std::lock_guard lock(mutex_);
        if (now == status_ || stopping_) return;
        status_ = now;
    }
    if (wake_) wake_();
}

std::optional<std::pair<Volume, unsigned>> StatusChannel::takeVolume() {
    std::lock_guard lock(mutex_);
    if (taken_ == asked_) return std::nullopt;
    taken_ = asked_;
    return std::pair{wanted_, asked_};
}

void StatusChannel::volumeSettled(unsigned number) {
    {
        std::lock_guard lock(mutex_);
        // Only the last change asked for settles what the slider shows.
        if (number != asked_ || settled_ == asked_) return;
        settled_ = number;
    }
    if (wake_) wake_();
}

bool StatusChannel::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void StatusChannel::onRequest(std::function<void()> poke) {
    std::lock_guard lock(mutex_);
    poke_ = std::move(poke);
}

}  // namespace vantomel
