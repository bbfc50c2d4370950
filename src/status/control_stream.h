#pragma once
// The server's control port as a stream of JSON messages: one a line over
// TCP, or one a websocket message at /jsonrpc, with TLS for wss. Every read
// is bounded by maxMessageBytes.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <string>

#include "status/client_status.h"

namespace vantomel {

struct ControlAddress {
    std::string scheme;  // tcp, ws or wss
    std::string host;
    std::string port;
};

class ControlStream {
  public:
    virtual ~ControlStream() = default;
    // Looks the host up (without waiting: the lookup runs on Asio's own
    // thread), connects and, for ws and wss, shakes hands; the error says
    // why not. A certificate refused is an error of certificateCategory(),
    // its value OpenSSL's verify result. Once.
    virtual boost::asio::awaitable<boost::system::error_code> open(
        const ControlAddress& address) = 0;
    // The next message; an error ends the stream (one too long among them).
    virtual boost::asio::awaitable<boost::system::error_code> read(std::string& message) = 0;
    virtual boost::asio::awaitable<boost::system::error_code> write(const std::string& message) = 0;
    // Ends every operation under way on it, the lookup and the connect among
    // them; for any coroutine of its thread. A lookup the system has begun
    // cannot be cut short: it ends as operation_aborted once it returns.
    virtual void close() = 0;
};

// A stream not yet open, for tcp, ws or wss.
std::unique_ptr<ControlStream> makeControlStream(const boost::asio::any_io_executor& executor,
                                                 const std::string& scheme);

const boost::system::error_category& certificateCategory();

// Whether the server closed the stream (or went away), rather than broke it.
bool closedByPeer(const boost::system::error_code& error);

// Whether a connection failed as connections to a server that is down, not
// there, or not found do: the window says so, and nothing is logged.
bool routineFailure(const boost::system::error_code& error);

// Why a stream could not be opened, as the window says it: the name not
// found, the certificate refused and why, the websocket turned down, or
// else no answer.
ConnectionState unreachableState(const boost::system::error_code& error);

// The states a failed try leaves, kept while the next is under way.
bool unreachable(ConnectionState state);

// What an error of the stream reads as in a log line.
std::string streamErrorText(const boost::system::error_code& error);

}  // namespace vantomel
