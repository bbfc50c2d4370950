// The control port as a websocket over TLS, at /jsonrpc, checked against
// the system's certificate authorities.

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "status/stream_steps.h"

namespace vantomel::stream_steps {
namespace {

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// The certificate must be for the host as typed, and the server told which
// host that is (SNI) before it picks a certificate. OpenSSL checks the name
// itself, so that its verify result says which check failed.
struct OverTls {
    asio::awaitable<error_code> operator()(TlsStream& tls, const ControlAddress& address) const {
        SSL* ssl = tls.native_handle();
        error_code notNumeric;
        static_cast<void>(asio::ip::make_address(address.host, notNumeric));
        const bool expected =
            notNumeric
                ? SSL_set1_host(ssl, address.host.c_str()) == 1 &&
                      SSL_set_tlsext_host_name(ssl, address.host.c_str()) == 1
                : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), address.host.c_str()) == 1;
        if (!expected)
            co_return error_code(static_cast<int>(::ERR_get_error()),
                                 asio::error::get_ssl_category());
        auto [handshake] = co_await tls.async_handshake(asio::ssl::stream_base::client, token);
        if (handshake) {
            if (const long verified = SSL_get_verify_result(ssl); verified != X509_V_OK)
                co_return error_code(static_cast<int>(verified), certificateCategory());
        }
        co_return handshake;
    }
};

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

}  // namespace

std::unique_ptr<ControlStream> makeWssStream(const asio::any_io_executor& executor) {
    return std::make_unique<WebSocketStream<TlsStream, OverTls>>(executor, OverTls{}, tlsContext());
}

}  // namespace vantomel::stream_steps
