#pragma once
// What the server's control port has said, as far as this client goes: its
// groups and streams from Server.GetStatus, kept up to date by the
// notifications that follow. Every message is outside input: one that is
// not JSON, or that does not fit the shape the server's API gives it, is an
// error, and the connection that brought it is dropped.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/shown_text.h"
#include "cover/cover_image.h"
#include "status/client_status.h"

namespace vantomel {

// The largest cover a stream may send, in base64; a message holds that
// and the rest of the server's status, which with a thousand clients is
// well under a MiB.
inline constexpr std::size_t maxCoverBase64 = (maxCoverBytes + 2) / 3 * 4;
inline constexpr std::size_t maxMessageBytes = 8u << 20;

// A reply to one of our requests.
struct Answer {
    std::int64_t id = 0;
    bool failed = false;  // an error object in place of a result
    std::int64_t errorCode = 0;
    std::string errorMessage;  // shown safe, as names are
};

struct ClientEntry {
    bool connected = false;
    std::string name;  // config.name, as the server holds it
    Volume volume;
    std::string group;
};

// Where a stream's cover comes from, as its metadata gives it: the image
// itself, else its address. Neither is checked here beyond its size.
struct CoverSource {
    std::string data;  // base64, as artData holds it
    std::string url;   // artUrl
    bool operator==(const CoverSource&) const = default;
};

struct StreamEntry {
    std::string id;
    std::string name, status, title, artist;  // shown safe
    PlayerState player;
    CoverSource cover;
};

class ServerModel {
  public:
    explicit ServerModel(std::string clientId) : clientId_(std::move(clientId)) {}

    // Parses one message and applies what it says; the replies it holds to
    // requests are returned.
    Expected<std::vector<Answer>> apply(std::string_view message);

    // Whether a full status has come since the connection opened.
    bool known() const { return known_; }
    // This client, once the server lists it.
    const ClientEntry* client() const;
    // The stream of its group, once known.
    const StreamEntry* stream() const;
    // Every stream, in the order the server lists them.
    std::vector<const StreamEntry*> streams() const;

  private:
    const std::string clientId_;
    bool known_ = false;
    std::optional<ClientEntry> client_;
    std::map<std::string, std::string> groupStreams_;  // group id -> stream id
    std::map<std::string, StreamEntry> streams_;       // by stream id
    std::vector<std::string> streamOrder_;             // their ids, as the server lists them

    // Reads each message into the model (server_model.cpp).
    friend struct ModelReader;
};

// The requests the panel makes, each one JSON line without its newline.
std::string getStatusRequest(std::int64_t id);
std::string setVolumeRequest(std::int64_t id, const std::string& clientId, Volume volume);
std::string setNameRequest(std::int64_t id, const std::string& clientId, const std::string& name);
std::string setStreamRequest(std::int64_t id, const std::string& groupId,
                             const std::string& streamId);
std::string controlRequest(std::int64_t id, const std::string& streamId, PlayerCommand command);

}  // namespace vantomel
