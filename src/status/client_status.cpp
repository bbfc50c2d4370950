/*
 * Turns a ClientStatus into the texts shown to the user. The functions only read the record and
 * keep nothing between calls. connectionLine goes through translation, while the other two just
 * join strings from the record.
 */
#include "status/client_status.h"

#include "core/translation.h"

namespace vantomel {

std::string connectionLine(const ClientStatus& status) {
    const std::string& host = status.server;
    using enum ConnectionState;
    // Without a default case, a compiler with switch warnings can point out a ConnectionState that
    // has no text. The return after the switch serves values outside the enumeration.
    switch (status.state) {
        case connected: return trFormat("Connected to %s", host);
        case connecting: return trFormat("Not connected: asking %s for its clients", host);
        case noAnswer:
            return trFormat("Not connected: the control port of %s does not answer", host);
        case nameNotFound: return trFormat("Not connected: the name %s cannot be found", host);
        case untrusted:
            return trFormat("Not connected: the certificate of %s is not trusted", host);
        case wrongName:
            return trFormat("Not connected: the certificate of %s is for another name", host);
        case refused: return trFormat("Not connected: %s refused the connection", host);
        case notListed: return trFormat("Not connected: %s does not list this client yet", host);
        case disconnected:
            return trFormat("Not connected: %s lists this client as disconnected", host);
        case needsAuth: return trFormat("Not connected: %s asks for authentication", host);
        // This text and the next have no host to fill in, hence tr instead of trFormat.
        case noIdentity:
            return tr("Not connected: without a name the client cannot be found on the server");
        case noServerFound: return tr("Not connected: no server on the network lists this client");
    }
    return "Not connected";
}

std::string streamStatusLine(const ClientStatus& status) {
    return status.streamStatus.empty() ? "" : "(" + status.streamStatus + ")";
}

std::string playingLine(const ClientStatus& status) {
    // With both empty this returns the empty artist, so no dash stands alone.
    if (status.title.empty()) return status.artist;
    if (status.artist.empty()) return status.title;
    return status.title + " \u2013 " + status.artist;
}

}  // namespace vantomel
