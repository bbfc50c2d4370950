/*
 * Runs one coroutine that connects, reads messages into a model and publishes what the model says,
 * until a result ends it. watch() picks the server and the wait between tries, and connection()
 * carries one connection from open to finish(). begin() and finish() bracket the state belonging
 * to that connection, stream_ and model_ among it. The Ended value handed back decides whether
 * watch() tries another server, waits or returns.
 */
#include <boost/asio/co_spawn.hpp>
#include <exception>

#include "core/log.h"
#include "status/control_session.h"
#include "status/watch_session.h"

namespace vantomel {
namespace watch_session {

// The completion handler holds a shared_ptr to the watch, so the coroutine's `this` stays valid
// after the owner lets go. A shared_ptr must therefore own the watch already, which rules out a
// call from the constructor.
void Watch::start() {
    asio::co_spawn(io_, watch(),
                   [self = shared_from_this()](const std::exception_ptr& e) { logWatchEnd(e); });
}

// The flag goes first: closing and cancelling only wake the coroutine, which then tests it.
// opening_ is set while a stream is being opened and stream_ from begin() to finish(), so either
// phase is cut short.
void Watch::cancel() {
    cancelled_ = true;
    if (opening_) opening_->close();
    if (stream_) stream_->close();
    retryTimer_.cancel();
    replyTimer_.cancel();
    volumeTimer_.cancel();
    if (coverFetch_) coverFetch_->close();
}

// The wait's result is not looked at: when cancel() cuts it short, the loop in watch() tests
// cancelled_ before another try.
asio::awaitable<void> Watch::pause(std::chrono::steady_clock::duration d) {
    retryTimer_.expires_after(d);
    co_await retryTimer_.async_wait(token);
}

void Watch::show(ConnectionState state, const std::string& server) {
    ClientStatus s;
    s.state = state;
    s.server = server;
    if (state == ConnectionState::connected && model_ && model_->client()) {
        s.volume = model_->client()->volume;
        for (const StreamEntry* offered : model_->streams())
            s.streams.push_back({offered->id, offered->name});
        if (const StreamEntry* stream = model_->stream()) {
            s.player = stream->player;
            s.stream = stream->name, s.streamStatus = stream->status;
            s.title = stream->title, s.artist = stream->artist;
        }
    }
    channel_.publish(generation_, s);
}

// Until the model is known, a missing client proves nothing, so that reads as connecting and not
// as notListed.
ConnectionState Watch::listed() const {
    if (!model_ || !model_->known()) return ConnectionState::connecting;
    const ClientEntry* client = model_->client();
    if (!client) return ConnectionState::notListed;
    return client->connected ? ConnectionState::connected : ConnectionState::disconnected;
}

asio::awaitable<void> Watch::watch() {
    if (target().clientId.empty()) {
        show(ConnectionState::noIdentity, target().host);
        co_return;
    }
    Clock::duration retry = firstRetry;
    while (!cancelled_) {
        Ended ended = Ended::noAnswer;
        // Taken anew each round, so a server found during the wait is tried in the next one.
        const std::vector<AnnouncedServer> announced = channel_.announced();
        if (!target().host.empty()) {
            // Named, not a temporary in the co_await: g++ 12 destroys
            // such a temporary twice (its bug 100611).
            Peer peer{target().host, target().host,
                      controlPortFor(target(), target().host, announced)};
            ended = co_await connection(peer, true);
        } else {
            // Any server found may be the one the client found: each is
            // asked in turn, and the one that lists it is kept.
            if (announced.empty()) show(ConnectionState::noServerFound, "");
            for (const AnnouncedServer& server : announced) {
                // An announced port is TCP's; a websocket is on the client's port.
                const std::string port = target().scheme == "tcp" && !server.port.empty()
                                             ? server.port
                                             : controlPortFor(target(), server.host, {});
                Peer peer{server.host, server.address, port};
                // With a single server the connection stays even if the client is not listed: the
                // window shows so, and a later message may list it.
                ended = co_await connection(peer, announced.size() == 1);
                if (ended != Ended::notListed) break;
            }
            if (ended == Ended::notListed || (ended == Ended::noAnswer && announced.size() > 1))
                show(ConnectionState::noServerFound, "");
        }
        if (ended == Ended::stopped || ended == Ended::needsAuth) co_return;
        // A connection that got as far as the status starts the waits anew.
        if (wasKnown_) retry = firstRetry;
        wasKnown_ = false;
        co_await pause(retry);
        // The waits run firstRetry, twice that, four times that, up to lastRetry.
        retry = std::min<Clock::duration>(retry * 2, lastRetry);
    }
}

// `peer` is taken by value because `host` refers into it and is used after each co_await; the
// coroutine's frame keeps it alive.
asio::awaitable<Ended> Watch::connection(Peer peer, bool stay) {
    const std::string& host = peer.shown;
    const ControlAddress address{target().scheme, peer.host, peer.port};
    const std::string where = peer.host + ":" + address.port;
    // While it retries, the window keeps the reason the last try failed.
    if (!wasKnown_ && !unreachable(listedState_)) show(ConnectionState::connecting, host);
    std::unique_ptr<ControlStream> stream = makeControlStream(io_.get_executor(), address.scheme);
    opening_ = stream.get();
    const error_code failed = co_await stream->open(address);
    opening_ = nullptr;
    // Tested before `failed`, since our own close() also makes the open fail, and that must not be
    // shown as no answer.
    if (cancelled_) co_return Ended::stopped;
    if (failed) {
        notOpened(failed, where, host);
        co_return Ended::noAnswer;
    }
    begin(std::move(stream), peer.host);

    Ended ended = Ended::noAnswer;
    std::string message;
    for (;;) {
        error_code ec = co_await stream_->read(message);
        if (cancelled_) {
            ended = Ended::stopped;
            break;
        }
        if (ec) {
            logDrop(where, ec);
            break;
        }
        auto answers = model_->apply(message);
        if (!answers) {
            logLine("server status: dropping the connection to " + where + ": " +
                    answers.error().message);
            ended = Ended::dropped;
            break;
        }
        if (std::optional<Ended> verdict = answered(answers.value(), where)) {
            ended = *verdict;
            break;
        }
        const ConnectionState state = listed();
        if (state != ConnectionState::connecting) wasKnown_ = true;
        // Comes before show(), so a server passed over in the search does not put notListed in the
        // window.
        if (!stay && state == ConnectionState::notListed) {
            ended = Ended::notListed;
            break;
        }
        listedState_ = state;
        show(state, host);
        followCover();
        nameClient();
        sendVolume();
        sendStream();
    }
    finish(ended, host);
    co_return ended;
}

// Retries can fail the same way each time, so the text is logged again only once it changes or a
// connection has opened in between, as begin() clears it.
void Watch::notOpened(const error_code& ec, const std::string& where, const std::string& host) {
    if (!routineFailure(ec) && loggedFailure_ != ec.message()) {
        logLine("server status: no answer from " + where + ": " + streamErrorText(ec));
        loggedFailure_ = ec.message();
    }
    listedState_ = unreachableState(ec);
    show(listedState_, host);
}

// Resets what belongs to one connection, but lets nextId_ run on, so the new status request does
// not reuse the last one's id. `host` is the address connected to, which may differ from the name
// shown.
void Watch::begin(std::unique_ptr<ControlStream> stream, const std::string& host) {
    loggedFailure_.clear();
    serverHost_ = host;
    stream_ = std::move(stream);
    model_.emplace(target().clientId);
    nameAsked_ = false, volumeInFlight_ = 0, outgoing_.clear(), writing_ = false;
    statusId_ = nextId_++;
    statusOwed_ = true;
    send(getStatusRequest(statusId_));
    expectReply();
}

void Watch::finish(Ended ended, const std::string& host) {
    stream_->close();
    stream_.reset();
    model_.reset();
    replyTimer_.cancel();
    volumeTimer_.cancel();
    // Changes the server never answered show as the server has them.
    if (const unsigned last = wish_ ? wish_->second : volumeInFlight_)
        channel_.volumeSettled(generation_, last);
    wish_.reset();
    volumeInFlight_ = 0;
    streamWish_.reset();
    controlIds_.clear();
    forgetCover();
    // For notListed, watch() speaks for the search as a whole. dropped shows as noAnswer, and
    // keeping that in listedState_ stops the next try from replacing it with connecting.
    if (ended != Ended::stopped && ended != Ended::notListed) {
        listedState_ =
            ended == Ended::needsAuth ? ConnectionState::needsAuth : ConnectionState::noAnswer;
        show(listedState_, host);
    }
}

void Watch::logDrop(const std::string& where, const error_code& ec) {
    // A server that goes away closes the connection: said once, as a
    // failure to connect is.
    if (closedByPeer(ec)) {
        logLine("server status: " + where + " closed the connection");
        return;
    }
    if (ec == asio::error::operation_aborted) return;  // our own close
    logLine("server status: dropping the connection to " + where + ": " + streamErrorText(ec));
}

}  // namespace watch_session

std::shared_ptr<ClientWatch> startClientWatch(StatusChannel& channel, boost::asio::io_context& io,
                                              CoverDecoder& decoder, unsigned generation,
                                              StatusTarget target) {
    auto watch =
        std::make_shared<watch_session::Watch>(channel, io, decoder, generation, std::move(target));
    watch->start();
    return watch;
}

}  // namespace vantomel
