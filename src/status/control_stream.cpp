#include "status/control_stream.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>

#include "core/system_error.h"
#include "status/server_model.h"

namespace vantomel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr auto token = asio::as_tuple(asio::use_awaitable);
// A server that neither accepts nor refuses is given up on after this.
constexpr std::chrono::seconds handshakeLimit{10};

// The lookup runs on Asio's own thread, and a close cancels it: a name
// server that never answers holds up no one.
asio::awaitable<error_code> connectTo(const ControlAddress& address, tcp::resolver& resolver,
                                      beast::tcp_stream& socket, const bool& closed) {
    auto [looked, endpoints] = co_await resolver.async_resolve(address.host, address.port, token);
    if (closed) co_return asio::error::operation_aborted;
    if (looked) co_return looked;
    socket.expires_after(handshakeLimit);
    auto [connected, endpoint] = co_await socket.async_connect(endpoints, token);
    co_return connected;
}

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

// The certificate must be for the host as typed, and the server told which
// host that is (SNI) before it picks a certificate. OpenSSL checks the name
// itself, so that its verify result says which check failed.
asio::awaitable<error_code> shakeHandsTls(beast::ssl_stream<beast::tcp_stream>& tls,
                                          const ControlAddress& address) {
    SSL* ssl = tls.native_handle();
    error_code notNumeric;
    static_cast<void>(asio::ip::make_address(address.host, notNumeric));
    const bool expected =
        notNumeric ? SSL_set1_host(ssl, address.host.c_str()) == 1 &&
                         SSL_set_tlsext_host_name(ssl, address.host.c_str()) == 1
                   : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), address.host.c_str()) == 1;
    if (!expected)
        co_return error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    auto [handshake] = co_await tls.async_handshake(asio::ssl::stream_base::client, token);
    if (handshake) {
        if (const long verified = SSL_get_verify_result(ssl); verified != X509_V_OK)
            co_return error_code(static_cast<int>(verified), certificateCategory());
    }
    co_return handshake;
}

// The system's certificates, loaded once.
asio::ssl::context& tlsContext() {
    static asio::ssl::context context = [] {
        asio::ssl::context c(asio::ssl::context::tls_client);
        c.set_default_verify_paths();
        c.set_verify_mode(asio::ssl::verify_peer);
        return c;
    }();
    return context;
}

// One JSON message a line.
class LineStream final : public ControlStream {
  public:
    explicit LineStream(const asio::any_io_executor& executor)
        : resolver_(executor), socket_(executor) {}

    asio::awaitable<error_code> open(const ControlAddress& address) override {
        if (error_code ec = co_await connectTo(address, resolver_, socket_, closed_)) co_return ec;
        socket_.expires_never();
        co_return error_code{};
    }

    asio::awaitable<error_code> read(std::string& message) override {
        auto [ec, n] = co_await asio::async_read_until(
            socket_, asio::dynamic_buffer(buffer_, maxMessageBytes + 1), '\n', token);
        if (ec) co_return ec;
        std::size_t end = n - 1;
        if (end > 0 && buffer_[end - 1] == '\r') --end;
        message.assign(buffer_, 0, end);
        buffer_.erase(0, n);
        co_return error_code{};
    }

    asio::awaitable<error_code> write(const std::string& message) override {
        out_ = message + "\r\n";
        auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(out_), token);
        co_return ec;
    }

    void close() override {
        closed_ = true;
        resolver_.cancel();
        error_code ignored;
        socket_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close();
    }

  private:
    tcp::resolver resolver_;
    beast::tcp_stream socket_;
    bool closed_ = false;
    std::string buffer_, out_;
};

// One JSON message a websocket text message.
template <class Next>
class WebSocketStream final : public ControlStream {
  public:
    template <class... Args>
    explicit WebSocketStream(const asio::any_io_executor& executor, Args&&... args)
        : resolver_(executor), ws_(executor, std::forward<Args>(args)...) {
        ws_.read_message_max(maxMessageBytes);
        ws_.text(true);
    }

    asio::awaitable<error_code> open(const ControlAddress& address) override {
        if (error_code ec = co_await connectTo(address, resolver_, beast::get_lowest_layer(ws_),
                                               closed_))
            co_return ec;
        if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
            if (error_code ec = co_await shakeHandsTls(ws_.next_layer(), address)) co_return ec;
        }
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

    void close() override {
        closed_ = true;
        resolver_.cancel();
        beast::get_lowest_layer(ws_).close();
    }

  private:
    tcp::resolver resolver_;
    websocket::stream<Next> ws_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<ControlStream> makeControlStream(const asio::any_io_executor& executor,
                                                 const std::string& scheme) {
    if (scheme == "tcp") return std::make_unique<LineStream>(executor);
    if (scheme == "ws") return std::make_unique<WebSocketStream<beast::tcp_stream>>(executor);
    return std::make_unique<WebSocketStream<beast::ssl_stream<beast::tcp_stream>>>(executor,
                                                                                 tlsContext());
}

const boost::system::error_category& certificateCategory() {
    class Category final : public boost::system::error_category {
      public:
        const char* name() const noexcept override { return "certificate"; }
        std::string message(int value) const override {
            return "certificate refused: " + std::string(X509_verify_cert_error_string(value));
        }
    };
    static const Category category;
    return category;
}

ConnectionState unreachableState(const error_code& error) {
    if (error == asio::error::host_not_found || error == asio::error::host_not_found_try_again ||
        error == asio::error::no_data)
        return ConnectionState::nameNotFound;
    if (error.category() == certificateCategory()) {
        return error.value() == X509_V_ERR_HOSTNAME_MISMATCH ||
                       error.value() == X509_V_ERR_IP_ADDRESS_MISMATCH
                   ? ConnectionState::wrongName
                   : ConnectionState::untrusted;
    }
    if (error == websocket::error::upgrade_declined) return ConnectionState::refused;
    return ConnectionState::noAnswer;
}

bool unreachable(ConnectionState state) {
    using enum ConnectionState;
    return state == noAnswer || state == nameNotFound || state == untrusted || state == wrongName ||
           state == refused;
}

bool closedByPeer(const error_code& error) {
    return error == asio::error::eof || error == websocket::error::closed ||
           error == asio::error::connection_reset || error == asio::ssl::error::stream_truncated;
}

bool routineFailure(const error_code& error) {
    for (const error_code routine :
         {error_code(asio::error::connection_refused), error_code(asio::error::host_unreachable),
          error_code(asio::error::network_unreachable), error_code(asio::error::timed_out),
          error_code(asio::error::host_not_found),
          error_code(asio::error::host_not_found_try_again), error_code(asio::error::no_data),
          error_code(asio::error::operation_aborted)}) {
        if (error == routine) return true;
    }
    return false;
}

std::string streamErrorText(const error_code& error) {
    if (error == asio::error::not_found || error == websocket::error::message_too_big)
        return "a message of over " + std::to_string(maxMessageBytes >> 20) + " MiB";
    // The system's own reasons in the C locale's words, whatever language
    // the window is in; Asio's, Beast's and OpenSSL's are English already.
    if (error.category() == boost::system::system_category() ||
        error.category() == boost::system::generic_category())
        return errorText(error.value());
    return error.message();
}

}  // namespace vantomel
