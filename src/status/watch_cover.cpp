// The cover of what plays: taken from the stream's metadata, or fetched
// from the server it names; decoded on the decoder's thread and shown.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <exception>

#include "core/log.h"
#include "core/text_format.h"
#include "status/base64.h"
#include "status/control_session.h"
#include "status/watch_session.h"

namespace vantomel::watch_session {

// Brings the cover of the group's stream to the channel in steps tied together by coverSerial_.
// followCover compares the stream's cover with the last one; on a change it drops the work under
// way, then decodes inline base64 at once or spawns a fetch that ends in the same decode. The
// decoder's result is posted back to io_, where the rest of the watch runs. Steps that resume
// later carry the serial they began with and give up once it has moved on. A failure leaves
// coverSource_ set, so the same source is not tried again at each call.
void Watch::followCover() {
    static const CoverSource none;
    const StreamEntry* stream =
        model_ && listed() == ConnectionState::connected ? model_->stream() : nullptr;
    const CoverSource& source = stream ? stream->cover : none;
    if (source == coverSource_) {
        // The window's scale changed: the same image, for its new square.
        if (coverBytes_ && channel_.coverSide() != coverSide_) decodeCover();
        return;
    }
    dropCoverWork();
    coverSource_ = source;
    if (!source.data.empty()) {
        Expected<std::vector<std::uint8_t>> bytes = fromBase64(source.data);
        if (!bytes) return noCover("the cover in the stream's metadata is not base64");
        coverBytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes.value()));
        decodeCover();
        return;
    }
    if (source.url.empty()) return channel_.publishCover(generation_, nullptr);
    Expected<CoverAddress> address = coverAddress(source.url, serverHost_);
    if (!address) {
        return noCover("the cover at " + quote(source.url.substr(0, 200)) +
                       " is not fetched: " + address.error().message);
    }
    coverFetch_ = makeCoverFetch(io_.get_executor());
    asio::co_spawn(io_, fetchCover(coverFetch_, std::move(address.value()), coverSerial_),
                   [self = shared_from_this()](const std::exception_ptr& e) { logWatchEnd(e); });
}

// The work under way for the last source is dropped; what it showed stays
// until the next cover replaces it, so that a new track does not blink.
void Watch::dropCoverWork() {
    // Nothing here stops a decode under way; the new serial disowns it. A result begun under 4
    // finds 5 and is dropped.
    ++coverSerial_;
    if (coverFetch_) coverFetch_->close();
    coverFetch_.reset();
    coverBytes_.reset();
}

void Watch::forgetCover() {
    dropCoverWork();
    // Without this, the same cover after a reconnect would pass for unchanged in followCover and
    // never show.
    coverSource_ = {};
    channel_.publishCover(generation_, nullptr);
}

asio::awaitable<void> Watch::fetchCover(std::shared_ptr<CoverFetch> fetch, CoverAddress address,
                                        unsigned serial) {
    Expected<std::vector<std::uint8_t>> bytes = co_await fetch->get(address);
    // Checked before coverFetch_ is touched: after a change of source it may already hold the
    // newer fetch.
    if (cancelled_ || serial != coverSerial_) co_return;
    coverFetch_.reset();
    if (!bytes) {
        noCover("no cover from " + address.host + ":" + address.port + ": " +
                bytes.error().message);
        co_return;
    }
    coverBytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes.value()));
    decodeCover();
}

void Watch::decodeCover() {
    // Noted when the decode is asked for, so that followCover compares against it: 64 here and 96
    // in the channel later means another decode.
    coverSide_ = channel_.coverSide();
    decoder_.decode(coverBytes_, coverSide_,
                    [self = shared_from_this(), serial = coverSerial_](Expected<CoverPixels> p) {
                        // Only the post happens in the decoder's callback; the watch's fields wait
                        // for io_.
                        asio::post(self->io_, [self, serial, pixels = std::move(p)]() mutable {
                            self->decoded(serial, std::move(pixels));
                        });
                    });
}

void Watch::decoded(unsigned serial, Expected<CoverPixels> pixels) {
    if (cancelled_ || serial != coverSerial_) return;
    if (!pixels) return noCover("the cover cannot be shown: " + pixels.error().message);
    channel_.publishCover(generation_,
                          std::make_shared<const CoverPixels>(std::move(pixels.value())));
}

void Watch::noCover(const std::string& why) {
    logLine("server status: " + why);
    // With the bytes gone, a change of side does not decode a failed cover again.
    coverBytes_.reset();
    channel_.publishCover(generation_, nullptr);
}

}  // namespace vantomel::watch_session
