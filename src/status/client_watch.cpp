#include "status/client_watch.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <deque>
#include <exception>

#include "core/log.h"
#include "status/control_session.h"
#include "status/control_stream.h"
#include "status/server_model.h"

namespace vantomel {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto token = asio::as_tuple(asio::use_awaitable);
// A reply the server owes us is given up on after this: the server is
// taken for gone, and asked again later.
constexpr auto replyLimit = 10s;
// The slider sends at most one change this often, and the last one always.
constexpr auto volumeInterval = 50ms;
constexpr auto firstRetry = 1s, lastRetry = 30s;

// How one connection ended.
enum class Ended { stopped, noAnswer, dropped, needsAuth, notListed };

// Kept alive by its coroutines and its timers' handlers, each of which holds
// it: a watch cancelled in the middle of a lookup lives until that returns.
class Watch final : public ClientWatch, public std::enable_shared_from_this<Watch> {
  public:
    Watch(StatusChannel& channel, asio::io_context& io, unsigned generation, StatusTarget target)
        : channel_(channel), io_(io), generation_(generation), target_(std::move(target)) {}

    void start() {
        asio::co_spawn(io_, watch(), [self = shared_from_this()](const std::exception_ptr& e) {
            logWatchEnd(e);
        });
    }

    void volumeAsked() override {
        if (auto wish = channel_.takeVolume(generation_)) wish_ = wish;
        sendVolume();
    }

    void cancel() override {
        cancelled_ = true;
        if (opening_) opening_->close();
        if (stream_) stream_->close();
        retryTimer_.cancel();
        replyTimer_.cancel();
        volumeTimer_.cancel();
    }

  private:
    const StatusTarget& target() const { return target_; }

    asio::awaitable<void> pause(std::chrono::steady_clock::duration d) {
        retryTimer_.expires_after(d);
        co_await retryTimer_.async_wait(token);
    }

    void show(ConnectionState state, const std::string& server) {
        ClientStatus s;
        s.state = state;
        s.server = server;
        if (state == ConnectionState::connected && model_ && model_->client()) {
            s.volume = model_->client()->volume;
            if (const StreamEntry* stream = model_->stream()) {
                s.stream = stream->name, s.streamStatus = stream->status;
                s.title = stream->title, s.artist = stream->artist;
            }
        }
        channel_.publish(generation_, s);
    }

    // What the model says of this client now.
    ConnectionState listed() const {
        if (!model_ || !model_->known()) return ConnectionState::connecting;
        const ClientEntry* client = model_->client();
        if (!client) return ConnectionState::notListed;
        return client->connected ? ConnectionState::connected : ConnectionState::disconnected;
    }

    // A server to ask: as the user knows it, and where it is reached.
    struct Peer {
        std::string shown, host, port;
    };

    asio::awaitable<void> watch() {
        if (target().clientId.empty()) {
            show(ConnectionState::noIdentity, target().host);
            co_return;
        }
        Clock::duration retry = firstRetry;
        while (!cancelled_) {
            Ended ended = Ended::noAnswer;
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
            retry = std::min<Clock::duration>(retry * 2, lastRetry);
        }
    }

    // One connection to a server, for as long as it lasts. `stay`: kept open
    // even while the server does not list the client, to hear when it does.
    // By value: a coroutine outlives the expression that called it.
    asio::awaitable<Ended> connection(Peer peer, bool stay) {
        const std::string& host = peer.shown;
        const ControlAddress address{target().scheme, peer.host, peer.port};
        const std::string where = peer.host + ":" + address.port;
        // While it retries, the window keeps the reason the last try failed.
        if (!wasKnown_ && !unreachable(listedState_)) show(ConnectionState::connecting, host);
        std::unique_ptr<ControlStream> stream = makeControlStream(io_.get_executor(), address.scheme);
        opening_ = stream.get();
        const error_code failed = co_await stream->open(address);
        opening_ = nullptr;
        if (cancelled_) co_return Ended::stopped;
        if (failed) {
            notOpened(failed, where, host);
            co_return Ended::noAnswer;
        }
        begin(std::move(stream));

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
            if (!stay && state == ConnectionState::notListed) {
                ended = Ended::notListed;
                break;
            }
            listedState_ = state;
            show(state, host);
            nameClient();
            sendVolume();
        }
        finish(ended, host);
        co_return ended;
    }

    // A server that is down, refuses or cannot be found is routine, and the
    // window says it; anything else is said once.
    void notOpened(const error_code& ec, const std::string& where, const std::string& host) {
        if (!routineFailure(ec) && loggedFailure_ != ec.message()) {
            logLine("server status: no answer from " + where + ": " + streamErrorText(ec));
            loggedFailure_ = ec.message();
        }
        listedState_ = unreachableState(ec);
        show(listedState_, host);
    }

    // A connection opened: the server is asked for its status.
    void begin(std::unique_ptr<ControlStream> stream) {
        loggedFailure_.clear();
        stream_ = std::move(stream);
        model_.emplace(target().clientId);
        nameAsked_ = false, volumeInFlight_ = 0, outgoing_.clear(), writing_ = false;
        statusId_ = nextId_++;
        statusOwed_ = true;
        send(getStatusRequest(statusId_));
        expectReply();
    }

    void finish(Ended ended, const std::string& host) {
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
        if (ended != Ended::stopped && ended != Ended::notListed) {
            listedState_ =
                ended == Ended::needsAuth ? ConnectionState::needsAuth : ConnectionState::noAnswer;
            show(listedState_, host);
        }
    }

    void logDrop(const std::string& where, const error_code& ec) {
        // A server that goes away closes the connection: said once, as a
        // failure to connect is.
        if (closedByPeer(ec)) {
            logLine("server status: " + where + " closed the connection");
            return;
        }
        if (ec == asio::error::operation_aborted) return;  // our own close
        logLine("server status: dropping the connection to " + where + ": " + streamErrorText(ec));
    }

    // Replies to our requests; a verdict ends the connection.
    std::optional<Ended> answered(const std::vector<Answer>& answers, const std::string& where) {
        for (const Answer& answer : answers) {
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
                statusOwed_ = false;
                replied();
            } else if (answer.id == volumeId_ && volumeInFlight_) {
                if (answer.failed)
                    logLine("server status: Client.SetVolume failed: " + answer.errorMessage);
                channel_.volumeSettled(generation_, volumeInFlight_);
                volumeInFlight_ = 0;
                replied();
                // The change made while this one was on its way goes next.
                if (wish_) armVolume();
            } else if (answer.failed) {
                logLine("server status: Client.SetName failed: " + answer.errorMessage);
            }
        }
        return std::nullopt;
    }

    // A client the server knows by no name of its own gets the panel's,
    // once; a name given elsewhere stays.
    void nameClient() {
        const ClientEntry* client = model_ ? model_->client() : nullptr;
        if (nameAsked_ || !client || !client->connected || !client->name.empty()) return;
        nameAsked_ = true;
        send(setNameRequest(nextId_++, target().clientId, target().clientId));
    }

    bool volumeWritable() const {
        return stream_ && model_ && model_->client() && model_->client()->connected;
    }

    // The last change asked for, once the one before it has its answer and
    // the interval since it has passed.
    void sendVolume() {
        if (!wish_ || volumeInFlight_ || !volumeWritable()) return;
        const auto due = lastVolumeSent_ + volumeInterval;
        if (Clock::now() < due) {
            armVolume();
            return;
        }
        volumeId_ = nextId_++;
        volumeInFlight_ = wish_->second;
        lastVolumeSent_ = Clock::now();
        send(setVolumeRequest(volumeId_, target().clientId, wish_->first), true);
        wish_.reset();
        expectReply();
    }

    void armVolume() {
        if (volumeTimerArmed_) return;
        volumeTimerArmed_ = true;
        volumeTimer_.expires_at(lastVolumeSent_ + volumeInterval);
        volumeTimer_.async_wait([self = shared_from_this()](error_code) {
            self->volumeTimerArmed_ = false;
            if (!self->cancelled_) self->sendVolume();
        });
    }

    // A server that owes a reply past its time is taken for gone: the
    // connection is closed, and the server asked again later.
    void expectReply() {
        replyTimer_.expires_after(replyLimit);
        replyTimer_.async_wait([self = shared_from_this(), stream = stream_.get()](error_code ec) {
            if (ec || !self->stream_ || self->stream_.get() != stream) return;
            logLine("server status: no reply from the server within " +
                    std::to_string(std::chrono::seconds(replyLimit).count()) + " s");
            self->stream_->close();
        });
    }
    void replied() {
        if (!statusOwed_ && !volumeInFlight_) replyTimer_.cancel();
    }

    // `volume`: a change of the volume, whose interval counts from when it
    // is written, so that the server never gets two closer than that
    // however long one waited behind the other.
    void send(std::string message, bool volume = false) {
        outgoing_.push_back({std::move(message), volume});
        if (writing_) return;
        writing_ = true;
        asio::co_spawn(io_, writer(stream_), [self = shared_from_this()](const std::exception_ptr& e) {
            logWatchEnd(e);
        });
    }

    asio::awaitable<void> writer(std::shared_ptr<ControlStream> stream) {
        while (!outgoing_.empty() && stream_ == stream) {
            const Outgoing message = std::move(outgoing_.front());
            outgoing_.pop_front();
            if (message.volume) lastVolumeSent_ = Clock::now();
            if (error_code ec = co_await stream->write(message.text)) {
                if (stream_ == stream) stream->close();
                break;
            }
        }
        if (stream_ == stream) writing_ = false;
    }

    StatusChannel& channel_;
    asio::io_context& io_;
    const unsigned generation_;
    const StatusTarget target_;
    bool cancelled_ = false;
    ControlStream* opening_ = nullptr;  // the stream being opened, owned by its coroutine
    std::shared_ptr<ControlStream> stream_;  // shared with the writer under way
    std::optional<ServerModel> model_;
    struct Outgoing {
        std::string text;
        bool volume;
    };
    std::deque<Outgoing> outgoing_;
    bool writing_ = false;
    std::int64_t nextId_ = 1, statusId_ = 0, volumeId_ = 0;
    asio::steady_timer retryTimer_{io_}, replyTimer_{io_}, volumeTimer_{io_};
    bool statusOwed_ = false;
    std::optional<std::pair<Volume, unsigned>> wish_;
    unsigned volumeInFlight_ = 0;
    Clock::time_point lastVolumeSent_{};
    bool volumeTimerArmed_ = false;
    bool nameAsked_ = false;
    bool wasKnown_ = false;
    ConnectionState listedState_ = ConnectionState::connecting;
    std::string loggedFailure_;
};

}  // namespace

std::shared_ptr<ClientWatch> startClientWatch(StatusChannel& channel, asio::io_context& io,
                                              unsigned generation, StatusTarget target) {
    auto watch = std::make_shared<Watch>(channel, io, generation, std::move(target));
    watch->start();
    return watch;
}

}  // namespace vantomel
