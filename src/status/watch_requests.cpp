// What a watch asks of the server: the client's name, its volume, and
// the group's stream; and what the server answers.

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <exception>

#include "core/log.h"
#include "status/control_session.h"
#include "status/watch_session.h"

namespace vantomel::watch_session {

// Carries the user's wishes from the channel to the server and matches the answers by request id.
// Volume and stream wishes that cannot go yet stay in wish_ and streamWish_ for a later try, while
// button presses that cannot go are dropped. Requests pass through send into outgoing_, which one
// writer coroutine empties in order. At most one volume change is in flight: volumeTimer_ spaces
// the changes, and replyTimer_ closes the connection when the answer stays out.
void Watch::asked() {
    if (auto wish = channel_.takeVolume(generation_)) wish_ = wish;
    if (auto wish = channel_.takeStreamWish(generation_)) streamWish_ = std::move(wish);
    sendVolume();
    sendStream();
    sendCommands(channel_.takeCommands(generation_));
    followCover();
}

std::optional<Ended> Watch::answered(const std::vector<Answer>& answers, const std::string& where) {
    for (const Answer& answer : answers) {
        // Looked at before the ids, so a refusal ends the connection whichever request it answers.
        if (answer.failed && (answer.errorCode == 401 || answer.errorCode == 403)) {
            logLine("server status: " + where +
                    " asks for authentication; not asking again until the next Start");
            return Ended::needsAuth;
        }
        if (answer.id == statusId_) {
            if (answer.failed) {
                logLine("server status: dropping the connection to " + where +
                        ": Server.GetStatus failed: " + answer.errorMessage);
                return Ended::dropped;
            }
            // Cleared before replied(), which stops the timer only when nothing is owed any more.
            statusOwed_ = false;
            replied();
        } else if (answer.id == volumeId_ && volumeInFlight_) {
            if (answer.failed)
                logLine("server status: Client.SetVolume failed: " + answer.errorMessage);
            // The channel needs the number, so it is told before the field goes back to 0, which
            // stands for none in flight.
            channel_.volumeSettled(generation_, volumeInFlight_);
            volumeInFlight_ = 0;
            replied();
            // The change made while this one was on its way goes next.
            if (wish_) armVolume();
        } else if (answer.failed && answer.id == streamId_) {
            // The caption stays at the stream the server has.
            logLine("server status: Group.SetStream failed: " + answer.errorMessage);
        } else if (auto control = std::find(controlIds_.begin(), controlIds_.end(), answer.id);
                   control != controlIds_.end()) {
            // Removed whether it failed or not, so the list holds only ids still open.
            controlIds_.erase(control);
            if (answer.failed)
                logLine("server status: Stream.Control failed: " + answer.errorMessage);
        } else if (answer.failed && answer.id == nameId_) {
            logLine("server status: Client.SetName failed: " + answer.errorMessage);
        }
    }
    return std::nullopt;
}

void Watch::nameClient() {
    const ClientEntry* client = model_ ? model_->client() : nullptr;
    if (nameAsked_ || !client || !client->connected || !client->name.empty()) return;
    // Set before the answer is known: a refused name is logged, not asked again. The name given is
    // the client's id.
    nameAsked_ = true;
    nameId_ = nextId_++;
    send(setNameRequest(nameId_, target().clientId, target().clientId));
}

void Watch::sendCommands(const std::vector<PlayerCommand>& commands) {
    const StreamEntry* stream = stream_ && model_ ? model_->stream() : nullptr;
    // The commands have already left the channel, so presses without a controllable player end
    // here instead of reaching some later stream.
    if (!stream || !stream->player.canControl) return;
    for (PlayerCommand command : commands) {
        // The id noted and the id sent are the same: 7 goes into the list, 7 into the request, and
        // the next command gets 8.
        controlIds_.push_back(nextId_);
        send(controlRequest(nextId_++, stream->id, command));
    }
}

void Watch::sendStream() {
    const ClientEntry* client = stream_ && model_ ? model_->client() : nullptr;
    // The request names the client's group, so the wish waits until the model lists the client.
    if (!streamWish_ || !client) return;
    streamId_ = nextId_++;
    send(setStreamRequest(streamId_, client->group, *streamWish_));
    streamWish_.reset();
}

bool Watch::volumeWritable() const {
    return stream_ && model_ && model_->client() && model_->client()->connected;
}

void Watch::sendVolume() {
    // The wish is kept on return; the answer in flight, the timer or the next asked() tries again.
    if (!wish_ || volumeInFlight_ || !volumeWritable()) return;
    const auto due = lastVolumeSent_ + volumeInterval;
    // With the last change at 100 ms, one wished at 120 ms is armed for 150 ms.
    if (Clock::now() < due) {
        armVolume();
        return;
    }
    volumeId_ = nextId_++;
    volumeInFlight_ = wish_->second;
    // Covers the time in the queue; the writer stamps it again once the message is written.
    lastVolumeSent_ = Clock::now();
    send(setVolumeRequest(volumeId_, target().clientId, wish_->first), true);
    wish_.reset();
    expectReply();
}

void Watch::armVolume() {
    // The timer reads wish_ only when it fires, so 40, 41 and 45 asked for within one wait send
    // just 45.
    if (volumeTimerArmed_) return;
    volumeTimerArmed_ = true;
    volumeTimer_.expires_at(lastVolumeSent_ + volumeInterval);
    // The writer may have moved lastVolumeSent_ meanwhile; sendVolume checks the time again and
    // rearms if it is too early.
    volumeTimer_.async_wait([self = shared_from_this()](error_code) {
        self->volumeTimerArmed_ = false;
        if (!self->cancelled_) self->sendVolume();
    });
}

void Watch::expectReply() {
    // One timer serves the status and the volume: setting it anew aborts the earlier wait, whose
    // handler then returns on its error.
    replyTimer_.expires_after(replyLimit);
    // The raw pointer is only compared, to tell whether the connection is still the one that owed
    // the reply.
    replyTimer_.async_wait([self = shared_from_this(), stream = stream_.get()](error_code ec) {
        if (ec || !self->stream_ || self->stream_.get() != stream) return;
        logLine("server status: no reply from the server within " +
                std::to_string(std::chrono::seconds(replyLimit).count()) + " s");
        self->stream_->close();
    });
}

void Watch::replied() {
    if (!statusOwed_ && !volumeInFlight_) replyTimer_.cancel();
}

void Watch::send(std::string message, bool volume) {
    outgoing_.push_back({std::move(message), volume});
    if (writing_) return;
    // Set before the coroutine starts, so that a second send only queues: a Beast websocket allows
    // one write at a time.
    writing_ = true;
    asio::co_spawn(io_, writer(stream_),
                   [self = shared_from_this()](const std::exception_ptr& e) { logWatchEnd(e); });
}

asio::awaitable<void> Watch::writer(std::shared_ptr<ControlStream> stream) {
    // Asked again after each write: once stream_ is another, the queue and writing_ belong to the
    // new connection's writer.
    while (!outgoing_.empty() && stream_ == stream) {
        // Moved out before the wait, as the text must live until the write ends whatever becomes
        // of the queue.
        const Outgoing message = std::move(outgoing_.front());
        outgoing_.pop_front();
        if (error_code ec = co_await stream->write(message.text)) {
            if (stream_ == stream) stream->close();
            break;
        }
        // Counted from when the system has it: a thread held up between the
        // clock and the write would bring the next one closer at the server.
        if (message.volume) lastVolumeSent_ = Clock::now();
    }
    if (stream_ == stream) writing_ = false;
}

}  // namespace vantomel::watch_session
