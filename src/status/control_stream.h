#pragma once
// The server's control port as a stream of JSON messages: one a line over
// TCP, or one a websocket message at /jsonrpc, with TLS for wss. Every read
// is bounded by maxMessageBytes.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <string>

namespace vantomel {

struct ControlAddress {
    std::string scheme;  // tcp, ws or wss
    std::string host;
    std::string port;
};

class ControlStream {
  public:
    virtual ~ControlStream() = default;
    // The next message; an error ends the stream (one too long among them).
    virtual boost::asio::awaitable<boost::system::error_code> read(std::string& message) = 0;
    virtual boost::asio::awaitable<boost::system::error_code> write(const std::string& message) = 0;
    // Ends every operation under way on it; for any coroutine of its thread.
    virtual void close() = 0;
};

// Resolves (on the calling thread, which waits for it), connects and, for
// ws and wss, shakes hands; the error, with `stream` left empty, says why not.
boost::asio::awaitable<boost::system::error_code> openControlStream(
    const ControlAddress& address, std::unique_ptr<ControlStream>& stream);

// Whether the server closed the stream (or went away), rather than broke it.
bool closedByPeer(const boost::system::error_code& error);

// Whether a connection failed as connections to a server that is down, not
// there, or not found do: the window says so, and nothing is logged.
bool routineFailure(const boost::system::error_code& error);

// What an error of the stream reads as in a log line.
std::string streamErrorText(const boost::system::error_code& error);

}  // namespace vantomel
