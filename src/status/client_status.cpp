#include "status/client_status.h"

#include "core/translation.h"

namespace vantomel {

std::string connectionLine(const ClientStatus& status) {
    const std::string& host = status.server;
    switch (status.link) {
        case Link::connected: return trFormat("Connected to %s", host);
        case Link::connecting: return trFormat("Not connected: asking %s for its clients", host);
        case Link::noAnswer:
            return trFormat("Not connected: the control port of %s does not answer", host);
        case Link::notListed:
            return trFormat("Not connected: %s does not list this client yet", host);
        case Link::disconnected:
            return trFormat("Not connected: %s lists this client as disconnected", host);
        case Link::needsAuth: return trFormat("Not connected: %s asks for authentication", host);
        case Link::noIdentity:
            return tr("Not connected: without a name the client cannot be found on the server");
        case Link::noServerFound:
            return tr("Not connected: no server on the network lists this client");
    }
    return "Not connected";
}

std::string streamLine(const ClientStatus& status) {
    if (status.stream.empty()) return "";
    return status.streamStatus.empty() ? status.stream
                                       : status.stream + " (" + status.streamStatus + ")";
}

std::string playingLine(const ClientStatus& status) {
    if (status.title.empty()) return status.artist;
    if (status.artist.empty()) return status.title;
    return status.title + " \u2013 " + status.artist;
}

}  // namespace vantomel
