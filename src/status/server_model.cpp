/*
 * Turns JSON-RPC messages from the server into the state held by ServerModel, and builds the
 * requests that go the other way. ServerModel::apply parses the text and hands each message to a
 * ModelReader, which tells notifications from replies by the "method" key and writes what it reads
 * straight into the model. A full status rebuilds the groups, streams and own client, and later
 * messages change single entries of them. The first field that does not fit makes each reader up
 * the chain return false, and apply then returns an Error in place of the answers. Nothing here
 * locks, so calls on one model must not overlap.
 */
#include "status/server_model.h"

#include <boost/json.hpp>
#include <limits>
#include <utility>

#include "core/utf8.h"

namespace vantomel {

namespace json = boost::json;

// Each read of a field says what did not fit; the first misfit ends the message.
struct ModelReader {
    ServerModel& model;
    std::string misfit;

    // Keeps the first reason only and returns false, so a reader can write "return fail(...)" and
    // a caller further up cannot overwrite the cause.
    bool fail(std::string what) {
        if (misfit.empty()) misfit = std::move(what);
        return false;
    }

    // Takes null for a key that is absent, so missing and mistyped values end in the same misfit.
    const json::object* object(const json::value* v, std::string_view what) {
        if (v && v->is_object()) return &v->get_object();
        fail(std::string(what) + " is not an object");
        return nullptr;
    }
    const json::object* member(const json::object& o, std::string_view key, std::string_view what) {
        return object(o.if_contains(key), what);
    }
    bool string(const json::object& o, std::string_view key, std::string& out) {
        const json::value* v = o.if_contains(key);
        if (!v || !v->is_string()) return fail(std::string(key) + " is not a string");
        out.assign(v->get_string().data(), v->get_string().size());
        return true;
    }
    bool boolean(const json::object& o, std::string_view key, bool& out) {
        const json::value* v = o.if_contains(key);
        if (!v || !v->is_bool()) return fail(std::string(key) + " is not true or false");
        out = v->get_bool();
        return true;
    }
    // Only whole numbers pass: 50 is read, while 50.0 is parsed as a double and is a misfit.
    bool integer(const json::value* v, std::string_view key, std::int64_t& out) {
        if (v && v->is_int64()) return out = v->get_int64(), true;
        // Boost.JSON holds a positive number as unsigned only when it is too big for int64, so
        // 9223372036854775808 becomes 9223372036854775807 here instead of turning negative.
        if (v && v->is_uint64()) {
            out = static_cast<std::int64_t>(
                std::min<std::uint64_t>(v->get_uint64(), std::numeric_limits<std::int64_t>::max()));
            return true;
        }
        return fail(std::string(key) + " is not an integer");
    }

    // Leaves out as it was unless both fields fit, which lets response() read straight into the
    // model's own client.
    bool volume(const json::object& o, Volume& out) {
        const json::object* v = member(o, "volume", "volume");
        std::int64_t percent = 0;
        if (!v || !integer(v->if_contains("percent"), "percent", percent)) return false;
        if (!boolean(*v, "muted", out.muted)) return false;
        // Clamped while still 64 bits wide, then narrowed: 130 gives 100 and -5 gives 0, and a
        // huge value cannot wrap in the cast.
        out.percent = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
        return true;
    }

    // A client object: its id, and for this client all the rest.
    bool client(const json::object& o, const std::string& group) {
        std::string id;
        if (!string(o, "id", id)) return false;
        ClientEntry entry;
        const json::object* config = member(o, "config", "config");
        if (!config || !boolean(o, "connected", entry.connected) ||
            !string(*config, "name", entry.name) || !volume(*config, entry.volume))
            return false;
        // Another client's entry is checked for its shape and then dropped, so a malformed one
        // still fails the whole message.
        if (id != model.clientId_) return true;
        // Connect and disconnect notifications pass no group, so the one already known is kept.
        // Without an earlier entry the group stays empty until a full status names it.
        entry.group = group.empty() && model.client_ ? model.client_->group : group;
        model.client_ = std::move(entry);
        return true;
    }

    // Takes a single string or an array of them: ["A", 5, "B"] gives "A, B", and anything else an
    // empty string.
    static std::string artists(const json::value* v) {
        if (v && v->is_string()) return std::string(v->get_string());
        std::string joined;
        if (v && v->is_array()) {
            for (const json::value& one : v->get_array()) {
                if (!one.is_string()) continue;
                if (!joined.empty()) joined += ", ";
                joined += one.get_string();
            }
        }
        return joined;
    }

    // The cover: artData's base64 when it is not larger than the biggest
    // cover in base64, else artUrl; an address longer than any a browser
    // takes is no address.
    static CoverSource cover(const json::object& m) {
        CoverSource source;
        if (const json::value* art = m.if_contains("artData"); art && art->is_object()) {
            if (const json::value* data = art->get_object().if_contains("data");
                data && data->is_string() && data->get_string().size() <= maxCoverBase64)
                source.data = data->get_string();
        }
        // Tested on the data being empty, so the address also serves when artData is missing, too
        // large or an empty string.
        if (const json::value* url = m.if_contains("artUrl");
            source.data.empty() && url && url->is_string() && url->get_string().size() <= 8192)
            source.url = url->get_string();
        return source;
    }

    // Title, artist and cover from properties.metadata (0.26 on), or a bare
    // metadata. A piece of the wrong type is left out.
    static void metadata(const json::object* m, StreamEntry& entry) {
        // Cleared before anything is read, so a track without a title or cover does not keep those
        // of the track before it.
        entry.title.clear(), entry.artist.clear(), entry.cover = {};
        if (!m) return;
        if (const json::value* title = m->if_contains("title"); title && title->is_string())
            entry.title = shownText(title->get_string());
        entry.artist = shownText(artists(m->if_contains("artist")));
        entry.cover = cover(*m);
    }
    // The player's abilities: each one that is not true or false is left
    // out, as is a status that is not a string.
    static void player(const json::object* properties, PlayerState& out) {
        // Back to the defaults first: an ability the server no longer sends does not linger from
        // the last update.
        out = {};
        if (!properties) return;
        auto flag = [&](std::string_view key, bool& to) {
            if (const json::value* v = properties->if_contains(key); v && v->is_bool())
                to = v->get_bool();
        };
        flag("canControl", out.canControl);
        flag("canGoPrevious", out.canGoPrevious);
        flag("canPlay", out.canPlay);
        flag("canPause", out.canPause);
        flag("canGoNext", out.canGoNext);
        if (const json::value* v = properties->if_contains("playbackStatus"); v && v->is_string())
            out.playing = v->get_string() == "playing";
    }
    static const json::object* propertiesIn(const json::object& o) {
        const json::value* props = o.if_contains("properties");
        return props && props->is_object() ? &props->get_object() : nullptr;
    }
    // When properties is an object, metadata is looked for there alone; a bare metadata beside it
    // is not used. Null means none, on which metadata() clears the entry's title, artist and
    // cover.
    static const json::object* metadataIn(const json::object& o) {
        const json::value* props = o.if_contains("properties");
        const json::object* holder = props && props->is_object() ? &props->get_object() : &o;
        const json::value* m = holder->if_contains("metadata");
        return m && m->is_object() ? &m->get_object() : nullptr;
    }

    bool stream(const json::object& o) {
        std::string id;
        StreamEntry entry;
        // Only id and status are required. Both are read before the model is touched, so a stream
        // that does not fit leaves its old entry alone.
        if (!string(o, "id", id) || !string(o, "status", entry.status)) return false;
        entry.status = shownText(entry.status);
        // Its name, as the server's source line gives it; the id otherwise.
        std::string name = id;
        if (const json::value* uri = o.if_contains("uri"); uri && uri->is_object()) {
            if (const json::value* q = uri->get_object().if_contains("query");
                q && q->is_object()) {
                if (const json::value* n = q->get_object().if_contains("name");
                    n && n->is_string() && !n->get_string().empty())
                    name = n->get_string();
            }
        }
        entry.name = shownText(name);
        metadata(metadataIn(o), entry);
        player(propertiesIn(o), entry.player);
        // The id is kept as received, not passed through shownText, because it is the key in
        // streams_ and must match what the server sends.
        entry.id = id;
        // Must come before the assignment below, which would make every id look known. An updated
        // stream keeps its place, and each id stands once in streamOrder_.
        if (!model.streams_.contains(id)) model.streamOrder_.push_back(id);
        model.streams_[id] = std::move(entry);
        return true;
    }

    // Replaces everything the model holds on groups, streams and this client with one full status.
    bool server(const json::object& o) {
        const json::value* groups = o.if_contains("groups");
        const json::value* streams = o.if_contains("streams");
        if (!groups || !groups->is_array()) return fail("groups is not an array");
        if (!streams || !streams->is_array()) return fail("streams is not an array");
        // Both arrays are checked before the old state goes. A misfit found further on leaves the
        // model partly filled, as nothing restores what was cleared.
        model.client_.reset();
        model.groupStreams_.clear();
        model.streams_.clear();
        model.streamOrder_.clear();
        for (const json::value& g : groups->get_array()) {
            const json::object* group = object(&g, "a group");
            std::string id, streamId;
            if (!group || !string(*group, "id", id) || !string(*group, "stream_id", streamId))
                return false;
            const json::value* clients = group->if_contains("clients");
            if (!clients || !clients->is_array()) return fail("clients is not an array");
            for (const json::value& c : clients->get_array()) {
                const json::object* entry = object(&c, "a client");
                // Passing the group's id ties this client to its group; stream() follows that tie
                // later.
                if (!entry || !client(*entry, id)) return false;
            }
            model.groupStreams_[id] = std::move(streamId);
        }
        for (const json::value& s : streams->get_array()) {
            const json::object* entry = object(&s, "a stream");
            if (!entry || !stream(*entry)) return false;
        }
        // Set only once every group, client and stream has fit.
        model.known_ = true;
        return true;
    }

    // This client's entry, if the params name it.
    ClientEntry* ours(const json::object& params) {
        // Null has two meanings here: the id did not fit, or the message is about another client
        // or one not listed yet. Callers tell them apart by misfit, which only the first case
        // sets.
        std::string id;
        if (!string(params, "id", id)) return nullptr;
        return id == model.clientId_ && model.client_ ? &*model.client_ : nullptr;
    }

    bool notification(std::string_view method, const json::object& params) {
        if (method == "Server.OnUpdate") {
            const json::object* s = member(params, "server", "server");
            return s && server(*s);
        }
        if (method == "Client.OnConnect" || method == "Client.OnDisconnect") {
            const json::object* c = member(params, "client", "client");
            return c && client(*c, "");
        }
        if (method == "Client.OnVolumeChanged") {
            Volume v;
            // Read into a local first, since the message may be about another client, whose volume
            // must not reach our entry.
            if (!volume(params, v)) return false;
            if (ClientEntry* entry = ours(params)) entry->volume = v;
            return misfit.empty();
        }
        if (method == "Client.OnNameChanged") {
            std::string name;
            if (!string(params, "name", name)) return false;
            if (ClientEntry* entry = ours(params)) entry->name = std::move(name);
            return misfit.empty();
        }
        if (method == "Group.OnStreamChanged") {
            std::string id, streamId;
            if (!string(params, "id", id) || !string(params, "stream_id", streamId)) return false;
            // The stream need not be known yet: stream() gives null until an entry with that id
            // arrives.
            model.groupStreams_[id] = std::move(streamId);
            return true;
        }
        if (method == "Stream.OnUpdate") {
            const json::object* s = member(params, "stream", "stream");
            return s && stream(*s);
        }
        if (method == "Stream.OnProperties") {
            std::string id;
            if (!string(params, "id", id)) return false;
            // Properties of a stream not listed are ignored and are no misfit. For a listed one,
            // title, artist, cover and player are all replaced, while name and status stay.
            if (auto it = model.streams_.find(id); it != model.streams_.end()) {
                metadata(metadataIn(params), it->second);
                player(propertiesIn(params), it->second.player);
            }
            return true;
        }
        return true;  // the others say nothing this panel shows
    }

    bool response(const json::object& o, std::vector<Answer>& answers) {
        Answer answer;
        // The id is what lets the caller match the reply to its request, so a reply without an
        // integer id is a misfit.
        if (!integer(o.if_contains("id"), "id", answer.id)) return false;
        if (const json::value* e = o.if_contains("error")) {
            const json::object* error = object(e, "error");
            if (!error || !integer(error->if_contains("code"), "code", answer.errorCode))
                return false;
            // A refused request is still a message that fits: it is returned as a failed answer
            // and leaves the model unchanged.
            answer.failed = true;
            if (const json::value* m = error->if_contains("message"); m && m->is_string())
                answer.errorMessage = shownText(m->get_string());
            answers.push_back(std::move(answer));
            return true;
        }
        const json::value* r = o.if_contains("result");
        if (!r) return fail("result is not an object");
        // Stream.Control and other requests answer a bare "ok".
        if (!r->is_object()) {
            answers.push_back(std::move(answer));
            return true;
        }
        const json::object* result = &r->get_object();
        // The reply does not name its method, so the key found in the result decides what it
        // changes. {"volume": {"muted": false, "percent": 40}} sets this client's volume, for
        // instance. A result with none of these keys, or one that needs a client before one is
        // listed, changes nothing and still counts as an answer.
        if (const json::value* s = result->if_contains("server")) {
            const json::object* full = object(s, "server");
            if (!full || !server(*full)) return false;
        } else if (result->contains("volume") && model.client_) {
            if (!volume(*result, model.client_->volume)) return false;
        } else if (const json::value* id = result->if_contains("stream_id"); id && model.client_) {
            // Group.SetStream's answer: the server tells the others, not us.
            if (!id->is_string()) return fail("stream_id is not a string");
            // The reply names only the stream, so it is put down to this client's own group. That
            // holds as long as setStreamRequest is sent for that group and no other.
            model.groupStreams_[model.client_->group] = id->get_string();
        } else if (const json::value* n = result->if_contains("name"); n && model.client_) {
            if (!n->is_string()) return fail("name is not a string");
            model.client_->name = n->get_string();
        }
        answers.push_back(std::move(answer));
        return true;
    }

    bool message(const json::value& v, std::vector<Answer>& answers) {
        const json::object* o = object(&v, "the message");
        if (!o) return false;
        if (const json::value* method = o->if_contains("method")) {
            if (!method->is_string()) return fail("method is not a string");
            const json::value* params = o->if_contains("params");
            // Stands in for missing params: a method that needs fields then fails on the first of
            // them, while one that is ignored passes.
            static const json::object none;
            if (params && !params->is_object()) return fail("params is not an object");
            return notification(method->get_string(), params ? params->get_object() : none);
        }
        return response(*o, answers);
    }
};

Expected<std::vector<Answer>> ServerModel::apply(std::string_view message) {
    // Checked before parsing, so an oversized message costs no parse. The shift turns bytes into
    // MiB: 8388608 >> 20 is 8.
    if (message.size() > maxMessageBytes) {
        return Error{"a message of over " + std::to_string(maxMessageBytes >> 20) + " MiB"};
    }
    json::error_code ec;
    json::parse_options options;
    // Deeper nesting makes the parser stop with an error, reported like any other malformed JSON.
    options.max_depth = 64;
    json::value value = json::parse(message, ec, {}, options);
    if (ec) return Error{"malformed JSON: " + ec.message()};
    std::vector<Answer> answers;
    ModelReader reader{*this, {}};
    // A batch: the replies to a batch, or the notifications of another's.
    bool fits = true;
    if (value.is_array()) {
        // Messages apply in order and the first misfit stops the loop. Changes made by earlier
        // ones stay, but their answers are lost, as only the Error is returned. An empty array
        // fits and gives no answers.
        for (const json::value& one : value.get_array()) {
            if (!(fits = reader.message(one, answers))) break;
        }
    } else {
        fits = reader.message(value, answers);
    }
    if (!fits) return Error{"a message that does not fit: " + reader.misfit};
    return answers;
}

// Points into the model, so it must not be kept across the next apply, which may replace or clear
// the entry.
const ClientEntry* ServerModel::client() const {
    return client_ ? &*client_ : nullptr;
}

const StreamEntry* ServerModel::stream() const {
    if (!client_) return nullptr;
    // Looked up anew at each call, from client to group to stream, so a change to any of the three
    // maps or entries shows without further bookkeeping. A missing link gives null.
    auto group = groupStreams_.find(client_->group);
    if (group == groupStreams_.end()) return nullptr;
    auto it = streams_.find(group->second);
    return it == streams_.end() ? nullptr : &it->second;
}

std::vector<const StreamEntry*> ServerModel::streams() const {
    std::vector<const StreamEntry*> listed;
    // at() finds every id because stream() adds to the order and the map together, and server()
    // clears both. The pointers last no longer than those from client().
    for (const std::string& id : streamOrder_) listed.push_back(&streams_.at(id));
    return listed;
}

namespace {

std::string request(std::int64_t id, std::string_view method, json::object params = {}) {
    json::object o{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}};
    // Empty params are left out altogether: getStatusRequest(1) gives
    // {"id":1,"jsonrpc":"2.0","method":"Server.GetStatus"}.
    if (!params.empty()) o["params"] = std::move(params);
    return json::serialize(o);
}

}  // namespace

std::string getStatusRequest(std::int64_t id) {
    return request(id, "Server.GetStatus");
}

std::string setVolumeRequest(std::int64_t id, const std::string& clientId, Volume volume) {
    // Boost.JSON makes an object of a braced list whose elements are all pairs led by a string, so
    // volume goes out as {"muted":false,"percent":40}.
    return request(
        id, "Client.SetVolume",
        {{"id", clientId}, {"volume", {{"muted", volume.muted}, {"percent", volume.percent}}}});
}

std::string setNameRequest(std::int64_t id, const std::string& clientId, const std::string& name) {
    return request(id, "Client.SetName", {{"id", clientId}, {"name", name}});
}

std::string controlRequest(std::int64_t id, const std::string& streamId, PlayerCommand command) {
    // Indexed by the enumerator's value, so this table must keep the order of PlayerCommand and
    // grow with it.
    static constexpr const char* names[] = {"previous", "play", "pause", "next"};
    return request(id, "Stream.Control",
                   {{"id", streamId}, {"command", names[static_cast<int>(command)]}});
}

std::string setStreamRequest(std::int64_t id, const std::string& groupId,
                             const std::string& streamId) {
    return request(id, "Group.SetStream", {{"id", groupId}, {"stream_id", streamId}});
}

}  // namespace vantomel
