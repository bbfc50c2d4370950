#pragma once
// What the server's control port says of the client that runs: the record
// the network thread hands the window, and the texts the window shows of it.

#include <string>
#include <vector>

namespace vantomel {

// A client's volume on the server.
struct Volume {
    int percent = 0;  // 0 to 100
    bool muted = false;
    bool operator==(const Volume&) const = default;
};

// The client to watch, as it was started.
struct StatusTarget {
    std::string scheme;  // tcp, ws or wss
    std::string host;    // empty: whichever server found on the network lists the client
    std::string port;    // the client's port: a websocket's own, for ws and wss
    // Its --hostID, empty when it was started without one: its id on the
    // server, and the name given it there when it has none.
    std::string clientId;
};

// A server announced on the network: its control port when it announces
// one, else its stream's host alone (port empty: the default is tried).
struct AnnouncedServer {
    std::string host;     // its name, as the servers menu shows it
    std::string address;  // numeric, to connect to: the name may not resolve
    std::string port;
    bool operator==(const AnnouncedServer&) const = default;
};

// Where the watch of the server stands, and why it is not connected.
enum class ConnectionState {
    connecting,     // nothing heard yet
    noAnswer,       // the control port refuses, does not answer, or dropped us
    nameNotFound,   // the server's name cannot be looked up
    untrusted,      // wss: its certificate is from no authority this system trusts
    wrongName,      // wss: its certificate is for another name
    refused,        // the server turned the websocket down
    notListed,      // the server does not list this client (yet)
    disconnected,   // the server lists it as not connected
    connected,      // the server lists it as connected
    needsAuth,      // the server asks for authentication: no retry until the next Start
    noIdentity,     // started without a name, the client's id on the server is not known
    noServerFound,  // an empty host field, and no server on the network lists the client
};

// A stream the server offers, as the stream menu lists it.
struct StreamChoice {
    std::string id;
    std::string name;  // shown safe
    bool operator==(const StreamChoice&) const = default;
};

// What a stream's player can do, from its properties: the buttons show
// while it can be controlled at all, each enabled by its own.
struct PlayerState {
    bool canControl = false;
    bool canGoPrevious = false, canPlay = false, canPause = false, canGoNext = false;
    bool playing = false;  // playbackStatus: what the middle button does next
    bool operator==(const PlayerState&) const = default;
};

// The player's buttons' commands, as Stream.Control names them.
enum class PlayerCommand { previous, play, pause, next };

struct ClientStatus {
    ConnectionState state = ConnectionState::connecting;
    std::string server;                 // as the user knows it: the host field, or the server found
    Volume volume;                      // known once connected
    std::vector<StreamChoice> streams;  // every stream of the server, in its order
    std::string stream;                 // the stream of the client's group, by its name
    std::string streamStatus;           // "playing", "idle", ...
    PlayerState player;
    std::string title, artist;

    bool operator==(const ClientStatus&) const = default;
};

// "Connected to HOST", or "Not connected" with its reason.
std::string connectionLine(const ClientStatus& status);

// "(STATUS)" beside the stream's name, and "TITLE – ARTIST" (either alone
// when the other is unknown) for what it plays; empty when unknown.
std::string streamStatusLine(const ClientStatus& status);
std::string playingLine(const ClientStatus& status);

}  // namespace vantomel
