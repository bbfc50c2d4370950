/*
 * Fetches one image in a single coroutine: connect, send the GET, read the whole answer, close.
 * Each step's error ends it with a reason in words, and close() from outside makes the step under
 * way fail. The resolver, socket and closed_ flag are shared with the connection helpers.
 */
#include "status/cover_fetch.h"

#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/vector_body.hpp>
#include <boost/beast/http/write.hpp>

#include "status/stream_steps.h"

namespace vantomel {
namespace {

using namespace stream_steps;
namespace http = beast::http;

class HttpCoverFetch final : public CoverFetch {
  public:
    explicit HttpCoverFetch(const asio::any_io_executor& executor)
        : resolver_(executor), socket_(executor) {}

    asio::awaitable<Expected<std::vector<std::uint8_t>>> get(CoverAddress address) override {
        const ControlAddress where{"http", address.host, address.port};
        if (error_code ec = co_await connectTo(where, resolver_, socket_, closed_))
            co_return Error{streamErrorText(ec)};
        http::request<http::empty_body> request{http::verb::get, address.target, 11};
        request.set(http::field::host, address.host + ":" + address.port);
        request.set(http::field::connection, "close");
        // Set once for both the write and the read, so a server that trickles its answer cannot
        // stretch the time.
        socket_.expires_after(handshakeLimit);
        if (auto [ec, n] = co_await http::async_write(socket_, request, token); ec)
            co_return Error{streamErrorText(ec)};
        http::response_parser<http::vector_body<std::uint8_t>> parser;
        parser.header_limit(16 * 1024);
        // The parser stops with body_limit once the body exceeds this, so an oversized image is
        // never held whole.
        parser.body_limit(maxCoverBytes);
        beast::flat_buffer buffer;
        auto [ec, n] = co_await http::async_read(socket_, buffer, parser, token);
        // The answer is already in the parser, so the socket can go whether or not the read
        // succeeded.
        close();
        if (ec == http::error::body_limit) co_return Error{"an image of over 4 MiB"};
        if (ec) co_return Error{streamErrorText(ec)};
        // Redirects are not followed: a 302 ends as "the answer 302".
        if (parser.get().result() != http::status::ok)
            co_return Error{"the answer " + std::to_string(parser.get().result_int())};
        co_return std::move(parser.release().body());
    }

    void close() override { closeConnection(resolver_, socket_, closed_); }

  private:
    tcp::resolver resolver_;
    beast::tcp_stream socket_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<CoverFetch> makeCoverFetch(const asio::any_io_executor& executor) {
    return std::make_unique<HttpCoverFetch>(executor);
}

}  // namespace vantomel
