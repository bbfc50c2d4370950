#include "status/client_status.h"

namespace vantomel {

std::string connectionLine(const ClientStatus& status) {
    const std::string& host = status.server;
    switch (status.link) {
        case Link::connected: return "Connected to " + host;
        case Link::connecting: return "Not connected: asking " + host + " for its clients";
        case Link::noAnswer:
            return "Not connected: the control port of " + host + " does not answer";
        case Link::notListed: return "Not connected: " + host + " does not list this client yet";
        case Link::disconnected:
            return "Not connected: " + host + " lists this client as disconnected";
        case Link::needsAuth: return "Not connected: " + host + " asks for authentication";
        case Link::noIdentity:
            return "Not connected: without a name the client cannot be found on the server";
        case Link::noServerFound:
            return "Not connected: no server on the network lists this client";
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
