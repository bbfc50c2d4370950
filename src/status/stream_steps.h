#pragma once
// What the kinds of control stream share: the lookup and the connect, and
// the websocket over either socket. For the stream files alone, which are
// compiled apart: Beast's templates cost each one its own time.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "status/control_stream.h"
#include "status/server_model.h"

namespace vantomel::stream_steps {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

inline constexpr auto token = asio::as_tuple(asio::use_awaitable);
// A server that neither accepts nor refuses is given up on after this.
inline constexpr std::chrono::seconds handshakeLimit{10};

// The lookup runs on Asio's own thread, and a close cancels it: a name
// server that never answers holds up no one. `closed` is the stream's own
// flag: a close that came while the lookup ran.
asio::awaitable<error_code> connectTo(const ControlAddress& address, tcp::resolver& resolver,
                                      beast::tcp_stream& socket, const bool& closed);

// Ends the lookup and the connection, whether under way or open; `closed`
// as connectTo's.
void closeConnection(tcp::resolver& resolver, beast::tcp_stream& socket, bool& closed);

template <class Socket>
asio::awaitable<error_code> shakeHands(websocket::stream<Socket>& ws,
                                       const ControlAddress& address) {
    beast::get_lowest_layer(ws).expires_after(handshakeLimit);
    auto [ec] = co_await ws.async_handshake(address.host + ":" + address.port, "/jsonrpc", token);
    // From here the websocket's own timeouts hold: none while it is idle.
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    co_return ec;
}

// One JSON message a websocket text message. `secure` shakes the TLS
// layer's hands between the connect and the websocket's.
template <class Next, class Secure>
class WebSocketStream final : public ControlStream {
  public:
    template <class... Args>
    explicit WebSocketStream(const asio::any_io_executor& executor, Secure secure, Args&&... args)
        : secure_(secure), resolver_(executor), ws_(executor, std::forward<Args>(args)...) {
        ws_.read_message_max(maxMessageBytes);
        ws_.text(true);
    }

    asio::awaitable<error_code> open(const ControlAddress& address) override {
        if (error_code ec =
                co_await connectTo(address, resolver_, beast::get_lowest_layer(ws_), closed_))
            co_return ec;
        if (error_code ec = co_await secure_(ws_.next_layer(), address)) co_return ec;
        co_return co_await shakeHands(ws_, address);
    }

    asio::awaitable<error_code> read(std::string& message) override {
        beast::flat_buffer buffer;
        auto [ec, n] = co_await ws_.async_read(buffer, token);
        if (ec) co_return ec;
        message = beast::buffers_to_string(buffer.data());
        co_return error_code{};
    }

    asio::awaitable<error_code> write(const std::string& message) override {
        auto [ec, n] = co_await ws_.async_write(asio::buffer(message), token);
        co_return ec;
    }

    void close() override { closeConnection(resolver_, beast::get_lowest_layer(ws_), closed_); }

  private:
    Secure secure_;
    tcp::resolver resolver_;
    websocket::stream<Next> ws_;
    bool closed_ = false;
};

std::unique_ptr<ControlStream> makeLineStream(const asio::any_io_executor& executor);
std::unique_ptr<ControlStream> makeWsStream(const asio::any_io_executor& executor);
std::unique_ptr<ControlStream> makeWssStream(const asio::any_io_executor& executor);

}  // namespace vantomel::stream_steps
