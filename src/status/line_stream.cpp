// The control port over TCP: one JSON message a line.

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "status/stream_steps.h"

namespace vantomel::stream_steps {
namespace {

class LineStream final : public ControlStream {
  public:
    // Both I/O objects run on the one executor; open, read and write suspend on it instead of
    // blocking a thread.
    explicit LineStream(const asio::any_io_executor& executor)
        : resolver_(executor), socket_(executor) {}

    asio::awaitable<error_code> open(const ControlAddress& address) override {
        if (error_code ec = co_await connectTo(address, resolver_, socket_, closed_)) co_return ec;
        // The deadline connectTo set stays on the stream after the connect; left there, it would
        // end a read on a quiet connection.
        socket_.expires_never();
        co_return error_code{};
    }

    asio::awaitable<error_code> read(std::string& message) override {
        // The read looks in buffer_ first, so a line that came along with the last one is returned
        // without waiting. With no newline within maxMessageBytes + 1 bytes it fails.
        auto [ec, n] = co_await asio::async_read_until(
            socket_, asio::dynamic_buffer(buffer_, maxMessageBytes + 1), '\n', token);
        if (ec) co_return ec;
        std::size_t end = n - 1;
        // For "{}\r\n", n is 4: end starts at 3 and drops to 2.
        if (end > 0 && buffer_[end - 1] == '\r') --end;
        message.assign(buffer_, 0, end);
        buffer_.erase(0, n);
        co_return error_code{};
    }

    asio::awaitable<error_code> write(const std::string& message) override {
        // The bytes stay in a member until the write completes, so a second write must not start
        // before then.
        out_ = message + "\r\n";
        auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(out_), token);
        co_return ec;
    }

    void close() override { closeConnection(resolver_, socket_, closed_); }

  private:
    tcp::resolver resolver_;
    beast::tcp_stream socket_;
    bool closed_ = false;
    std::string buffer_, out_;
};

}  // namespace

asio::awaitable<error_code> connectTo(const ControlAddress& address, tcp::resolver& resolver,
                                      beast::tcp_stream& socket, const bool& closed) {
    auto [looked, endpoints] = co_await resolver.async_resolve(address.host, address.port, token);
    // A close while the name was looked up must stop here, or the connect would open the socket
    // again.
    if (closed) co_return asio::error::operation_aborted;
    if (looked) co_return looked;
    socket.expires_after(handshakeLimit);
    auto [connected, endpoint] = co_await socket.async_connect(endpoints, token);
    co_return connected;
}

void closeConnection(tcp::resolver& resolver, beast::tcp_stream& socket, bool& closed) {
    closed = true;
    resolver.cancel();
    error_code ignored;
    socket.socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket.close();
}

std::unique_ptr<ControlStream> makeLineStream(const asio::any_io_executor& executor) {
    return std::make_unique<LineStream>(executor);
}

}  // namespace vantomel::stream_steps
