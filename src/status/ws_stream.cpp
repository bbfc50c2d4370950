// The control port as a websocket in the clear, at /jsonrpc.

#include "status/stream_steps.h"

namespace vantomel::stream_steps {
namespace {

// Nothing between the connect and the websocket's handshake.
struct InTheClear {
    asio::awaitable<error_code> operator()(beast::tcp_stream&, const ControlAddress&) const {
        co_return error_code{};
    }
};

}  // namespace

std::unique_ptr<ControlStream> makeWsStream(const asio::any_io_executor& executor) {
    return std::make_unique<WebSocketStream<beast::tcp_stream, InTheClear>>(executor, InTheClear{});
}

}  // namespace vantomel::stream_steps
