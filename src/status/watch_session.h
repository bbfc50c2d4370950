#pragma once
// One client's watch, as the network thread runs it: its connection in
// client_watch.cpp, what it asks of the server in watch_requests.cpp. For
// the control library's own files.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "status/client_watch.h"
#include "status/control_stream.h"
#include "status/cover_decoder.h"
#include "status/cover_fetch.h"
#include "status/server_model.h"

namespace vantomel::watch_session {

namespace asio = boost::asio;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

constexpr auto token = asio::as_tuple(asio::use_awaitable);
// A reply the server owes us is given up on after this: the server is
// taken for gone, and asked again later.
constexpr std::chrono::seconds replyLimit{10};
// The slider sends at most one change this often, and the last one always.
constexpr std::chrono::milliseconds volumeInterval{50};
constexpr std::chrono::seconds firstRetry{1}, lastRetry{30};

// How one connection ended.
enum class Ended { stopped, noAnswer, dropped, needsAuth, notListed };

// Kept alive by its coroutines and its timers' handlers, each of which holds
// it: a watch cancelled in the middle of a lookup lives until that returns.
class Watch final : public ClientWatch, public std::enable_shared_from_this<Watch> {
  public:
    Watch(StatusChannel& channel, asio::io_context& io, CoverDecoder& decoder, unsigned generation,
          StatusTarget target)
        : channel_(channel),
          io_(io),
          decoder_(decoder),
          generation_(generation),
          target_(std::move(target)) {}

    void start();
    void asked() override;
    void cancel() override;

  private:
    const StatusTarget& target() const { return target_; }
    asio::awaitable<void> pause(std::chrono::steady_clock::duration d);
    void show(ConnectionState state, const std::string& server);
    // What the model says of this client now.
    ConnectionState listed() const;

    // A server to ask: as the user knows it, and where it is reached.
    struct Peer {
        std::string shown, host, port;
    };

    asio::awaitable<void> watch();

    // One connection to a server, for as long as it lasts. `stay`: kept open
    // even while the server does not list the client, to hear when it does.
    // By value: a coroutine outlives the expression that called it.
    asio::awaitable<Ended> connection(Peer peer, bool stay);

    // A server that is down, refuses or cannot be found is routine, and the
    // window says it; anything else is said once.
    void notOpened(const error_code& ec, const std::string& where, const std::string& host);

    // A connection opened to `host`: the server is asked for its status.
    void begin(std::unique_ptr<ControlStream> stream, const std::string& host);

    void finish(Ended ended, const std::string& host);
    void logDrop(const std::string& where, const error_code& ec);

    // Replies to our requests; a verdict ends the connection.
    std::optional<Ended> answered(const std::vector<Answer>& answers, const std::string& where);

    // A client the server knows by no name of its own gets the panel's,
    // once; a name given elsewhere stays.
    void nameClient();
    // The group's stream the user chose, if the server lists the client.
    void sendStream();
    // The player's buttons pressed, for the group's stream, while its
    // player can be controlled.
    void sendCommands(const std::vector<PlayerCommand>& commands);

    bool volumeWritable() const;
    // The last change asked for, once the one before it has its answer and
    // the interval since it has passed.
    void sendVolume();
    void armVolume();

    // A server that owes a reply past its time is taken for gone: the
    // connection is closed, and the server asked again later.
    void expectReply();
    void replied();

    // `volume`: a change of the volume, whose interval counts from when it
    // is written, so that the server never gets two closer than that
    // however long one waited behind the other.
    void send(std::string message, bool volume = false);

    asio::awaitable<void> writer(std::shared_ptr<ControlStream> stream);

    // The cover of the group's stream, while the server lists the client as
    // connected: its artData, else its artUrl fetched from the server,
    // decoded on the decoder's thread and shown (watch_cover.cpp). A
    // failure shows none, and is logged once for each cover.
    void followCover();
    void dropCoverWork();
    void forgetCover();  // the connection ended
    asio::awaitable<void> fetchCover(std::shared_ptr<CoverFetch> fetch, CoverAddress address,
                                     unsigned serial);
    void decodeCover();
    void decoded(unsigned serial, Expected<CoverPixels> pixels);
    void noCover(const std::string& why);

    StatusChannel& channel_;
    asio::io_context& io_;
    CoverDecoder& decoder_;
    const unsigned generation_;
    const StatusTarget target_;
    bool cancelled_ = false;
    ControlStream* opening_ = nullptr;       // the stream being opened, owned by its coroutine
    std::shared_ptr<ControlStream> stream_;  // shared with the writer under way
    std::optional<ServerModel> model_;
    struct Outgoing {
        std::string text;
        bool volume;
    };
    std::deque<Outgoing> outgoing_;
    bool writing_ = false;
    std::int64_t nextId_ = 1, statusId_ = 0, volumeId_ = 0, nameId_ = 0, streamId_ = 0;
    std::vector<std::int64_t> controlIds_;  // the Stream.Control requests not yet answered
    asio::steady_timer retryTimer_{io_}, replyTimer_{io_}, volumeTimer_{io_};
    bool statusOwed_ = false;
    std::optional<std::pair<Volume, unsigned>> wish_;
    std::optional<std::string> streamWish_;
    unsigned volumeInFlight_ = 0;
    Clock::time_point lastVolumeSent_{};
    bool volumeTimerArmed_ = false;
    bool nameAsked_ = false;
    bool wasKnown_ = false;
    ConnectionState listedState_ = ConnectionState::connecting;
    std::string loggedFailure_;
    std::string serverHost_;  // the host the connection reached
    CoverSource coverSource_;
    unsigned coverSerial_ = 0;  // a result for an earlier source is dropped
    std::shared_ptr<CoverFetch> coverFetch_;
    CoverDecoder::Encoded coverBytes_;  // kept to decode again at another side
    int coverSide_ = 0;                 // the side they were last decoded for
};

}  // namespace vantomel::watch_session
