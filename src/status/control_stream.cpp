/*
 * Picks the stream for a scheme and sorts the errors streams give into what the window shows, what
 * is logged and in which words. The callers hand the same error_code to several of these
 * functions, so a new kind of error may need a place in more than one of them.
 */
#include "status/control_stream.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "core/system_error.h"
#include "status/server_model.h"
#include "status/stream_steps.h"

namespace vantomel {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;

// Any scheme but tcp and ws gets the TLS stream, so an unexpected one is not sent in the clear.
std::unique_ptr<ControlStream> makeControlStream(const asio::any_io_executor& executor,
                                                 const std::string& scheme) {
    if (scheme == "tcp") return stream_steps::makeLineStream(executor);
    if (scheme == "ws") return stream_steps::makeWsStream(executor);
    return stream_steps::makeWssStream(executor);
}

// One static instance, because error categories compare by identity. The value is OpenSSL's verify
// result, so X509_V_ERR_CERT_HAS_EXPIRED reads "certificate refused: certificate has expired".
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

// The category is tested before the value, as the same number means something else in another
// category. Whatever matches no case, a failed connect among them, is noAnswer.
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

// Must hold every state unreachableState() can return; one left out would give way to connecting
// at each retry.
bool unreachable(ConnectionState state) {
    using enum ConnectionState;
    return state == noAnswer || state == nameNotFound || state == untrusted || state == wrongName ||
           state == refused;
}

// stream_truncated is a TLS peer that closed the connection without the closing handshake.
bool closedByPeer(const error_code& error) {
    return error == asio::error::eof || error == websocket::error::closed ||
           error == asio::error::connection_reset || error == asio::ssl::error::stream_truncated;
}

// Certificate errors and a declined websocket are not in the list, so notOpened() logs them.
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
    // A line read gives not_found when its buffer fills up before the delimiter, a websocket
    // message_too_big. The shift turns bytes into MiB: 4194304 would read as 4.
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
