/*
 * Holds, under one mutex, what passes between the callers who watch a server and the network
 * thread that talks to it. Callers leave a target, a volume, a stream wish or player commands and
 * poke the network side, which takes them and publishes status and cover back. Each watch starts a
 * new generation, and whatever is taken or published under an older one is ignored. Volume changes
 * are numbered, so the user's value can show until the last of them is settled.
 */
#include "status/status_channel.h"

namespace vantomel {
StatusChannel::StatusChannel(std::function<void()> wake,
                             std::function<std::vector<AnnouncedServer>()> announced)
    : wake_(std::move(wake)), announced_(std::move(announced)) {}

void StatusChannel::watch(std::optional<StatusTarget> target) {
    std::lock_guard lock(mutex_);
    // Raised for a null target too, so late results for the last server no longer match.
    ++watched_.generation;
    status_ = ClientStatus{};
    if (target) status_.server = target->host;
    watched_.target = std::move(target);
    asked_ = taken_ = settled_ = 0;
    heldAt_.reset();
    streamWish_.reset();
    commands_.clear();
    cover_.reset();
    // A watch after end() makes the channel usable again.
    ended_ = false;
    poke();
}

ClientStatus StatusChannel::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

Volume StatusChannel::shownVolume() const {
    std::lock_guard lock(mutex_);
    // The dragged value wins, then a change not yet settled, then the server's own.
    if (heldAt_) return *heldAt_;
    if (settled_ != asked_) return wanted_;
    return status_.volume;
}

void StatusChannel::setVolume(Volume wanted, bool held) {
    std::lock_guard lock(mutex_);
    // Set before the early return below, so letting go of the slider counts even when the value
    // did not change.
    heldAt_ = held ? std::optional(wanted) : std::nullopt;
    // Compared with what is pending: at 40 with 60 asked for, 60 again adds nothing, but 40 is a
    // new change.
    const Volume shown = settled_ != asked_ ? wanted_ : status_.volume;
    if (wanted == shown) return;
    wanted_ = wanted;
    ++asked_;
    poke();
}

void StatusChannel::chooseStream(std::string streamId) {
    std::lock_guard lock(mutex_);
    streamWish_ = std::move(streamId);
    poke();
}

void StatusChannel::control(PlayerCommand command) {
    std::lock_guard lock(mutex_);
    // A few presses ahead at most: a server that does not answer gets no pile.
    if (commands_.size() < 16) commands_.push_back(command);
    poke();
}

std::shared_ptr<const CoverPixels> StatusChannel::cover() const {
    std::lock_guard lock(mutex_);
    return cover_;
}

void StatusChannel::setCoverSide(int pixels) {
    std::lock_guard lock(mutex_);
    if (pixels == coverSide_) return;
    coverSide_ = pixels;
    poke();
}

void StatusChannel::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    poke();
}

StatusChannel::Watched StatusChannel::watched() const {
    std::lock_guard lock(mutex_);
    return watched_;
}

bool StatusChannel::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::vector<AnnouncedServer> StatusChannel::announced() const {
    return announced_ ? announced_() : std::vector<AnnouncedServer>{};
}

void StatusChannel::publish(unsigned generation, const ClientStatus& now) {
    {
        std::lock_guard lock(mutex_);
        if (generation != watched_.generation || now == status_) return;
        status_ = now;
    }
    // Called with the lock released, so a wake that calls status() does not find it held.
    if (wake_) wake_();
}

std::optional<std::pair<Volume, unsigned>> StatusChannel::takeVolume(unsigned generation) {
    std::lock_guard lock(mutex_);
    if (generation != watched_.generation || taken_ == asked_) return std::nullopt;
    // Changes made in between are skipped: after three, one call returns the third with number 3.
    taken_ = asked_;
    return std::pair{wanted_, asked_};
}

std::optional<std::string> StatusChannel::takeStreamWish(unsigned generation) {
    std::lock_guard lock(mutex_);
    if (generation != watched_.generation) return std::nullopt;
    return std::exchange(streamWish_, std::nullopt);
}

std::vector<PlayerCommand> StatusChannel::takeCommands(unsigned generation) {
    std::lock_guard lock(mutex_);
    if (generation != watched_.generation) return {};
    return std::exchange(commands_, {});
}

int StatusChannel::coverSide() const {
    std::lock_guard lock(mutex_);
    return coverSide_;
}

void StatusChannel::publishCover(unsigned generation, std::shared_ptr<const CoverPixels> cover) {
    {
        std::lock_guard lock(mutex_);
        // Compares pointers, not pixels; a null cover takes the shown one away.
        if (generation != watched_.generation || cover == cover_) return;
        cover_ = std::move(cover);
    }
    if (wake_) wake_();
}

void StatusChannel::volumeSettled(unsigned generation, unsigned number) {
    {
        std::lock_guard lock(mutex_);
        // Only the last change asked for settles what the slider shows.
        if (generation != watched_.generation || number != asked_ || settled_ == asked_) return;
        // From here shownVolume() gives status_.volume, so a status not yet published would let
        // the old value show briefly.
        settled_ = number;
    }
    if (wake_) wake_();
}

// The waker is called under the lock, so that the network thread, which
// clears it before its loop goes, never has it called on a loop that is gone.
void StatusChannel::poke() {
    if (waker_) waker_();
}

void StatusChannel::setWaker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    // Setting a waker does not call it, so wishes left earlier raise no signal of their own.
    waker_ = std::move(waker);
}

}  // namespace vantomel
