// The server's view of this client, fed the messages a snapserver sends on
// its control port: a full status, the notifications that follow it, the
// replies to our requests, and the messages it must refuse.

#include "status/server_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status/cover_address.h"

namespace vantomel {
namespace {

const std::string ours = "3c:7c:3f:10:20:30";

// Our group, with one other client; the other group holds a second
// instance on our host, whose id only starts like ours.
const std::string debianServer = R"j({
  "groups": [
    {"clients": [
       {"config": {"instance": 1, "latency": 0, "name": "Living room",
                   "volume": {"muted": false, "percent": 60}},
        "connected": false,
        "host": {"arch": "armhf", "ip": "192.168.1.31", "mac": "b8:27:eb:aa:bb:cc",
                 "name": "raspberrypi", "os": "Raspbian GNU/Linux 12 (bookworm)"},
        "id": "b8:27:eb:aa:bb:cc", "lastSeen": {"sec": 1717171000, "usec": 12345},
        "snapclient": {"name": "Snapclient", "protocolVersion": 2, "version": "0.26.0"}},
       {"config": {"instance": 1, "latency": 0, "name": "Desk",
                   "volume": {"muted": false, "percent": 36}},
        "connected": true,
        "host": {"arch": "x86_64", "ip": "192.168.1.20", "mac": "3c:7c:3f:10:20:30",
                 "name": "desk", "os": "Debian GNU/Linux 12 (bookworm)"},
        "id": "3c:7c:3f:10:20:30", "lastSeen": {"sec": 1717171717, "usec": 654321},
        "snapclient": {"name": "Snapclient", "protocolVersion": 2, "version": "0.26.0"}}],
     "id": "a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b", "muted": false, "name": "",
     "stream_id": "Spotify"},
    {"clients": [
       {"config": {"instance": 1, "latency": 0, "name": "Kitchen",
                   "volume": {"muted": false, "percent": 48}},
        "connected": true,
        "host": {"arch": "aarch64", "ip": "192.168.1.40", "mac": "00:21:6a:7d:74:fc",
                 "name": "kitchen", "os": "Debian GNU/Linux 12 (bookworm)"},
        "id": "00:21:6a:7d:74:fc", "lastSeen": {"sec": 1717171716, "usec": 1},
        "snapclient": {"name": "Snapclient", "protocolVersion": 2, "version": "0.26.0"}},
       {"config": {"instance": 2, "latency": 10, "name": "Desk 2",
                   "volume": {"muted": true, "percent": 80}},
        "connected": true,
        "host": {"arch": "x86_64", "ip": "192.168.1.20", "mac": "3c:7c:3f:10:20:30",
                 "name": "desk", "os": "Debian GNU/Linux 12 (bookworm)"},
        "id": "3c:7c:3f:10:20:30#2", "lastSeen": {"sec": 1717171717, "usec": 2},
        "snapclient": {"name": "Snapclient", "protocolVersion": 2, "version": "0.26.0"}}],
     "id": "4dcc4e3b-c699-a04b-7f0c-8260d23c43e1", "muted": false, "name": "Ground floor",
     "stream_id": "Radio"}],
  "server": {
    "host": {"arch": "x86_64", "ip": "", "mac": "", "name": "nas",
             "os": "Debian GNU/Linux 12 (bookworm)"},
    "snapserver": {"controlProtocolVersion": 1, "name": "Snapserver", "protocolVersion": 1,
                   "version": "0.26.0"}},
  "streams": [
    {"id": "Radio",
     "properties": {"canControl": false, "canGoNext": false, "canGoPrevious": false,
                    "canPause": false, "canPlay": false, "canSeek": false},
     "status": "idle",
     "uri": {"fragment": "", "host": "", "path": "/tmp/snapfifo",
             "query": {"chunk_ms": "20", "codec": "flac", "name": "Radio",
                       "sampleformat": "48000:16:2"},
             "raw": "pipe:///tmp/snapfifo?name=Radio", "scheme": "pipe"}},
    {"id": "Spotify",
     "properties": {"canControl": false, "canGoNext": false, "canGoPrevious": false,
                    "canPause": false, "canPlay": false, "canSeek": false,
                    "metadata": {"album": "I Put a Spell on You", "artist": ["Nina Simone"],
                                 "duration": 173.2, "title": "Feeling Good"},
                    "playbackStatus": "stopped"},
     "status": "idle",
     "uri": {"fragment": "", "host": "", "path": "/usr/bin/librespot",
             "query": {"bitrate": "320", "chunk_ms": "20", "codec": "flac",
                       "devicename": "Snapcast", "name": "Spotify",
                       "sampleformat": "44100:16:2"},
             "raw": "librespot:///usr/bin/librespot?name=Spotify&devicename=Snapcast&bitrate=320",
             "scheme": "librespot"}}]})j";

const std::string getStatusReply =
    R"j({"id":1,"jsonrpc":"2.0","result":{"server":)j" + debianServer + "}}";

// Client.OnConnect and Client.OnDisconnect carry the whole client.
std::string ourClientIs(const std::string& method, bool connected, int percent) {
    return R"j({"jsonrpc":"2.0","method":")j" + method +
           R"j(","params":{"client":{"config":{"instance":1,"latency":0,)j"
           R"j("name":"Desk by the window","volume":{"muted":false,"percent":)j" +
           std::to_string(percent) + R"j(}},"connected":)j" + (connected ? "true" : "false") +
           R"j(,"host":{"arch":"x86_64","ip":"192.168.1.20","mac":"3c:7c:3f:10:20:30",)j"
           R"j("name":"desk","os":"Debian GNU/Linux 12 (bookworm)"},"id":"3c:7c:3f:10:20:30",)j"
           R"j("lastSeen":{"sec":1717172000,"usec":0},)j"
           R"j("snapclient":{"name":"Snapclient","protocolVersion":2,"version":"0.26.0"}},)j"
           R"j("id":"3c:7c:3f:10:20:30"}})j";
}

// What the panel shows of the model, on one line.
std::string shown(const ServerModel& model) {
    const ClientEntry* client = model.client();
    if (!client) return "no client";
    std::string out = std::string(client->connected ? "on" : "off") + " '" + client->name + "' " +
                      std::to_string(client->volume.percent) + "%" +
                      (client->volume.muted ? " muted" : "") + " in " + client->group;
    const StreamEntry* stream = model.stream();
    if (!stream) return out + " / no stream";
    return out + " / " + stream->name + " " + stream->status + " '" + stream->title + "' by '" +
           stream->artist + "'";
}

std::vector<std::string> described(const std::vector<Answer>& answers) {
    std::vector<std::string> out;
    for (const Answer& a : answers) {
        out.push_back(std::to_string(a.id) + (a.failed ? " failed " + std::to_string(a.errorCode) +
                                                             " '" + a.errorMessage + "'"
                                                       : " ok"));
    }
    return out;
}

// A model that has taken the full status above.
ServerModel withStatus() {
    ServerModel model(ours);
    Expected<std::vector<Answer>> answers = model.apply(getStatusReply);
    EXPECT_TRUE(answers.ok()) << answers.error().message;
    return model;
}

TEST(ServerModel, FollowsTheStatusAndTheNotificationsAfterIt) {
    ServerModel model(ours);
    EXPECT_FALSE(model.known());
    EXPECT_EQ(shown(model), "no client");

    Expected<std::vector<Answer>> first = model.apply(getStatusReply);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(described(first.value()), std::vector<std::string>{"1 ok"});
    EXPECT_TRUE(model.known());
    EXPECT_EQ(shown(model),
              "on 'Desk' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
              " / Spotify idle 'Feeling Good' by 'Nina Simone'");

    struct Step {
        std::string message, shown;
    };
    const Step steps[] = {
        {R"j({"jsonrpc":"2.0","method":"Client.OnVolumeChanged",)j"
         R"j("params":{"id":"3c:7c:3f:10:20:30","volume":{"muted":true,"percent":20}}})j",
         "on 'Desk' 20% muted in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        // Another client's, one whose id begins with ours.
        {R"j({"jsonrpc":"2.0","method":"Client.OnVolumeChanged",)j"
         R"j("params":{"id":"3c:7c:3f:10:20:30#2","volume":{"muted":false,"percent":90}}})j",
         "on 'Desk' 20% muted in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"jsonrpc":"2.0","method":"Client.OnNameChanged",)j"
         R"j("params":{"id":"3c:7c:3f:10:20:30","name":"Desk by the window"}})j",
         "on 'Desk by the window' 20% muted in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"jsonrpc":"2.0","method":"Client.OnNameChanged",)j"
         R"j("params":{"id":"00:21:6a:7d:74:fc","name":"Pantry"}})j",
         "on 'Desk by the window' 20% muted in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        // The client object names no group: ours stays where it was.
        {ourClientIs("Client.OnDisconnect", false, 20),
         "off 'Desk by the window' 20% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {ourClientIs("Client.OnConnect", true, 55),
         "on 'Desk by the window' 55% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"jsonrpc":"2.0","method":"Group.OnStreamChanged",)j"
         R"j("params":{"id":"4dcc4e3b-c699-a04b-7f0c-8260d23c43e1","stream_id":"Spotify"}})j",
         "on 'Desk by the window' 55% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"jsonrpc":"2.0","method":"Group.OnStreamChanged",)j"
         R"j("params":{"id":"a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b","stream_id":"Radio"}})j",
         "on 'Desk by the window' 55% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Radio idle '' by ''"},
        {R"j({"jsonrpc":"2.0","method":"Stream.OnUpdate","params":{"id":"Radio","stream":)j"
         R"j({"id":"Radio","properties":{"canControl":false,"canGoNext":false,)j"
         R"j("canGoPrevious":false,"canPause":false,"canPlay":false,"canSeek":false},)j"
         R"j("status":"playing","uri":{"fragment":"","host":"","path":"/tmp/snapfifo",)j"
         R"j("query":{"chunk_ms":"20","codec":"flac","name":"Radio",)j"
         R"j("sampleformat":"48000:16:2"},"raw":"pipe:///tmp/snapfifo?name=Radio",)j"
         R"j("scheme":"pipe"}}}})j",
         "on 'Desk by the window' 55% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Radio playing '' by ''"},
        {R"j({"jsonrpc":"2.0","method":"Stream.OnProperties","params":{"id":"Radio",)j"
         R"j("properties":{"canControl":false,"canGoNext":false,"canGoPrevious":false,)j"
         R"j("canPause":false,"canPlay":false,"canSeek":false,)j"
         R"j("metadata":{"artist":["Anna","Ben"],"title":"Morning Show"},)j"
         R"j("playbackStatus":"playing"}}})j",
         "on 'Desk by the window' 55% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Radio playing 'Morning Show' by 'Anna, Ben'"},
        // New properties without a title: the old one goes.
        {R"j({"jsonrpc":"2.0","method":"Stream.OnProperties","params":{"id":"Radio",)j"
         R"j("properties":{"canControl":false,"metadata":{"artist":"Anna"}}}})j",
         "on 'Desk by the window' 55% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Radio playing '' by 'Anna'"},
        // The notifications this panel does not show change nothing.
        {R"j({"jsonrpc":"2.0","method":"Group.OnMute",)j"
         R"j("params":{"id":"a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b","mute":true}})j",
         "on 'Desk by the window' 55% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Radio playing '' by 'Anna'"},
        // The whole server again, without our client (deleted on the server).
        {R"j({"jsonrpc":"2.0","method":"Server.OnUpdate","params":{"server":{"groups":[)j"
         R"j({"clients":[{"config":{"instance":1,"latency":0,"name":"Kitchen",)j"
         R"j("volume":{"muted":false,"percent":48}},"connected":true,)j"
         R"j("host":{"arch":"aarch64","ip":"192.168.1.40","mac":"00:21:6a:7d:74:fc",)j"
         R"j("name":"kitchen","os":"Debian GNU/Linux 12 (bookworm)"},)j"
         R"j("id":"00:21:6a:7d:74:fc","lastSeen":{"sec":1717172100,"usec":1},)j"
         R"j("snapclient":{"name":"Snapclient","protocolVersion":2,"version":"0.26.0"}}],)j"
         R"j("id":"4dcc4e3b-c699-a04b-7f0c-8260d23c43e1","muted":false,"name":"",)j"
         R"j("stream_id":"Radio"}],"server":{"host":{"arch":"x86_64","ip":"","mac":"",)j"
         R"j("name":"nas","os":"Debian GNU/Linux 12 (bookworm)"},)j"
         R"j("snapserver":{"controlProtocolVersion":1,"name":"Snapserver",)j"
         R"j("protocolVersion":1,"version":"0.26.0"}},"streams":[{"id":"Radio",)j"
         R"j("status":"playing","uri":{"fragment":"","host":"","path":"/tmp/snapfifo",)j"
         R"j("query":{"name":"Radio"},"raw":"pipe:///tmp/snapfifo?name=Radio",)j"
         R"j("scheme":"pipe"}}]}}})j",
         "no client"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        Expected<std::vector<Answer>> answers = model.apply(step.message);
        ASSERT_TRUE(answers.ok()) << answers.error().message;
        EXPECT_TRUE(answers->empty());
        EXPECT_EQ(shown(model), step.shown);
    }
    EXPECT_TRUE(model.known());
    EXPECT_EQ(model.stream(), nullptr);
}

TEST(ServerModel, TakesABatchOneMessageAfterAnother) {
    ServerModel model = withStatus();
    Expected<std::vector<Answer>> notified = model.apply(
        R"j([{"jsonrpc":"2.0","method":"Client.OnVolumeChanged",)j"
        R"j("params":{"id":"3c:7c:3f:10:20:30","volume":{"muted":false,"percent":70}}},)j"
        R"j({"jsonrpc":"2.0","method":"Client.OnNameChanged",)j"
        R"j("params":{"id":"3c:7c:3f:10:20:30","name":"Study"}},)j"
        R"j({"jsonrpc":"2.0","method":"Group.OnStreamChanged",)j"
        R"j("params":{"id":"a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b","stream_id":"Radio"}}])j");
    ASSERT_TRUE(notified.ok()) << notified.error().message;
    EXPECT_TRUE(notified->empty());
    EXPECT_EQ(shown(model),
              "on 'Study' 70% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
              " / Radio idle '' by ''");

    // The replies to a batch of ours come back in one array, each answered.
    Expected<std::vector<Answer>> replies = model.apply(
        R"j([{"id":5,"jsonrpc":"2.0","result":{"volume":{"muted":true,"percent":10}}},)j"
        R"j({"id":6,"jsonrpc":"2.0","error":{"code":-32602,"message":"Invalid params"}}])j");
    ASSERT_TRUE(replies.ok()) << replies.error().message;
    EXPECT_EQ(described(replies.value()),
              (std::vector<std::string>{"5 ok", "6 failed -32602 'Invalid params'"}));
    EXPECT_EQ(shown(model),
              "on 'Study' 10% muted in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
              " / Radio idle '' by ''");
}

// The streams in the server's order, whatever their ids; one added later
// comes last, and one the server lists again keeps its place.
TEST(ServerModel, ListsTheStreamsInTheServersOrder) {
    ServerModel model = withStatus();
    auto ids = [&] {
        std::vector<std::string> listed;
        for (const StreamEntry* stream : model.streams()) listed.push_back(stream->id);
        return listed;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"Radio", "Spotify"}));
    ASSERT_TRUE(
        model
            .apply(R"j({"jsonrpc":"2.0","method":"Stream.OnUpdate","params":{"id":"Attic",)j"
                   R"j("stream":{"id":"Attic","status":"idle"}}})j")
            .ok());
    ASSERT_TRUE(
        model
            .apply(R"j({"jsonrpc":"2.0","method":"Stream.OnUpdate","params":{"id":"Radio",)j"
                   R"j("stream":{"id":"Radio","status":"playing"}}})j")
            .ok());
    EXPECT_EQ(ids(), (std::vector<std::string>{"Radio", "Spotify", "Attic"}));
}

// The player's abilities from the stream's properties, at the start and as
// they change; a piece of the wrong type is left out, and the rest kept.
TEST(ServerModel, ReadsWhatThePlayerCanDoAndDropsWhatDoesNotFit) {
    auto player = [](const ServerModel& model) {
        const PlayerState p = model.stream()->player;
        return std::string(p.canControl ? "control" : "-") + (p.canGoPrevious ? " previous" : "") +
               (p.canPlay ? " play" : "") + (p.canPause ? " pause" : "") +
               (p.canGoNext ? " next" : "") + (p.playing ? " playing" : "");
    };
    struct Case {
        const char* what;
        std::string properties;
        std::string shown;
    };
    const Case cases[] = {
        {"all of it",
         R"j({"canControl":true,"canGoNext":true,"canGoPrevious":true,"canPause":true,)j"
         R"j("canPlay":true,"playbackStatus":"playing"})j",
         "control previous play pause next playing"},
        {"paused, at the first track",
         R"j({"canControl":true,"canGoNext":true,"canGoPrevious":false,"canPause":true,)j"
         R"j("canPlay":true,"playbackStatus":"paused"})j",
         "control play pause next"},
        {"wrong types", R"j({"canControl":"yes","canGoNext":1,"canPlay":true,"playbackStatus":5})j",
         "- play"},
        {"none at all", "{}", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerModel model = withStatus();
        ASSERT_TRUE(model
                        .apply(R"j({"jsonrpc":"2.0","method":"Stream.OnProperties",)j"
                               R"j("params":{"id":"Spotify","properties":)j" +
                               c.properties + "}}")
                        .ok());
        EXPECT_EQ(player(model), c.shown);
    }
}

// The cover's source: the image in artData first, else artUrl; a piece of
// the wrong type, or an image larger than any cover may be, is left out,
// and the rest of the message is kept.
TEST(ServerModel, TakesTheCoverFromArtDataElseArtUrl) {
    const std::string largest(5592408, 'A');  // 4 MiB in base64
    struct Case {
        const char* what;
        std::string metadata;
        std::size_t dataSize;
        std::string url;
    };
    const Case cases[] = {
        {"both", R"j({"artData":{"data":"iVBORw0K","extension":"png"},"artUrl":"http://nas/a"})j",
         8, ""},
        {"the address alone", R"j({"artUrl":"http://nas:1780/__image_cache?name=1.png"})j", 0,
         "http://nas:1780/__image_cache?name=1.png"},
        {"data not a string", R"j({"artData":{"data":7,"extension":"png"},"artUrl":"http://x/"})j",
         0, "http://x/"},
        {"artData not an object", R"j({"artData":"iVBORw0K"})j", 0, ""},
        {"an address that is a list", R"j({"artUrl":["http://nas/a"]})j", 0, ""},
        {"the largest cover", R"j({"artData":{"data":")j" + largest + R"j(","extension":"png"}})j",
         5592408, ""},
        {"a byte more", R"j({"artData":{"data":"A)j" + largest + R"j(","extension":"png"}})j", 0,
         ""},
        {"none", "{}", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerModel model = withStatus();
        ASSERT_TRUE(model
                        .apply(R"j({"jsonrpc":"2.0","method":"Stream.OnProperties",)j"
                               R"j("params":{"id":"Spotify","properties":{"metadata":)j" +
                               c.metadata + R"j(,"playbackStatus":"playing"}}})j")
                        .ok());
        EXPECT_EQ(model.stream()->cover.data.size(), c.dataSize);
        EXPECT_EQ(model.stream()->cover.url, c.url);
        EXPECT_TRUE(model.stream()->player.playing);
    }
}

// A stream's artUrl is fetched from the server connected to, and only there.
TEST(CoverAddress, AsksOnlyTheServerConnectedTo) {
    struct Case {
        const char* url;
        const char* server;
        std::string host, port, target, error;
    };
    const Case cases[] = {
        {"http://nas:1780/__image_cache?name=9e1f.png", "192.168.1.5", "192.168.1.5", "1780",
         "/__image_cache?name=9e1f.png", ""},
        {"http://169.254.169.254/__image_cache?name=a.jpg", "studio", "studio", "80",
         "/__image_cache?name=a.jpg", ""},
        {"http://192.168.1.5:8080/art/cover.jpg", "192.168.1.5", "192.168.1.5", "8080",
         "/art/cover.jpg", ""},
        {"http://Studio.local./cover.png", "studio", "studio", "80", "/cover.png", ""},
        {"http://i.scdn.co/image/ab67616d0000b273", "studio", "", "", "",
         "not on the server connected to"},
        {"http://studio.evil.example/cover.png", "studio", "", "", "",
         "not on the server connected to"},
        {"http://evil.example/__image_cache/../etc", "studio", "", "", "",
         "not on the server connected to"},
        {"https://studio/cover.png", "studio", "", "", "", "not an http address"},
        {"file:///etc/passwd", "studio", "", "", "", "not an http address"},
        {"http://me:secret@studio/cover.png", "studio", "", "", "", "an address with a user in it"},
        {"/__image_cache?name=a.png", "studio", "", "", "", "not an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Expected<CoverAddress> address = coverAddress(c.url, c.server);
        if (!c.error.empty()) {
            ASSERT_FALSE(address.ok());
            EXPECT_EQ(address.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(address.ok()) << address.error().message;
        EXPECT_EQ(address.value(), (CoverAddress{c.host, c.port, c.target}));
    }
}

TEST(ServerModel, AnswersTheRepliesToItsRequests) {
    struct Case {
        std::string reply, answer, shown;
    };
    const Case cases[] = {
        {R"j({"id":2,"jsonrpc":"2.0","result":{"volume":{"muted":true,"percent":12}}})j", "2 ok",
         "on 'Desk' 12% muted in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        // A percent past either end is held to 0..100.
        {R"j({"id":3,"jsonrpc":"2.0","result":{"volume":{"muted":false,"percent":150}}})j", "3 ok",
         "on 'Desk' 100% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"id":4,"jsonrpc":"2.0","result":{"volume":{"muted":false,"percent":-5}}})j", "4 ok",
         "on 'Desk' 0% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"id":5,"jsonrpc":"2.0","result":{"name":"Study"}})j", "5 ok",
         "on 'Study' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"id":6,"jsonrpc":"2.0","error":{"code":401,"message":"Unauthorized"}})j",
         "6 failed 401 'Unauthorized'",
         "on 'Desk' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"id":7,"jsonrpc":"2.0","error":{"code":-32603,"message":"Client not\nfound"}})j",
         "7 failed -32603 'Client not\uFFFDfound'",
         "on 'Desk' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        {R"j({"id":8,"jsonrpc":"2.0","error":{"code":-32601}})j", "8 failed -32601 ''",
         "on 'Desk' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        // A result the panel does not show is still an answer.
        {R"j({"id":9,"jsonrpc":"2.0","result":{"major":2,"minor":0,"patch":0}})j", "9 ok",
         "on 'Desk' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        // Stream.Control's answer is a bare "ok".
        {R"j({"id":10,"jsonrpc":"2.0","result":"ok"})j", "10 ok",
         "on 'Desk' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b"
         " / Spotify idle 'Feeling Good' by 'Nina Simone'"},
        // Group.SetStream's: the server tells the others, and this answer us.
        {R"j({"id":11,"jsonrpc":"2.0","result":{"stream_id":"Radio"}})j", "11 ok",
         "on 'Desk' 36% in a8f3e2c1-5d4b-4e6f-9a7b-1c2d3e4f5a6b / Radio idle '' by ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ServerModel model = withStatus();
        Expected<std::vector<Answer>> answers = model.apply(c.reply);
        ASSERT_TRUE(answers.ok()) << answers.error().message;
        EXPECT_EQ(described(answers.value()), std::vector<std::string>{c.answer});
        EXPECT_EQ(shown(model), c.shown);
    }

    // The full status, as the reply to the GetStatus that opens a connection.
    ServerModel model(ours);
    Expected<std::vector<Answer>> answers =
        model.apply(R"j({"id":41,"jsonrpc":"2.0","result":{"server":{"groups":[{"clients":[)j"
                    R"j({"config":{"instance":1,"latency":0,"name":"",)j"
                    R"j("volume":{"muted":false,"percent":74}},"connected":true,)j"
                    R"j("id":"3c:7c:3f:10:20:30"}],"id":"g","stream_id":"s"}],)j"
                    R"j("streams":[{"id":"s","status":"unknown"}]}}})j");
    ASSERT_TRUE(answers.ok()) << answers.error().message;
    EXPECT_EQ(described(answers.value()), std::vector<std::string>{"41 ok"});
    EXPECT_TRUE(model.known());
    EXPECT_EQ(shown(model), "on '' 74% in g / s unknown '' by ''");
}

TEST(ServerModel, NamesAStreamAndItsTrackAsTheServerGivesThem) {
    struct Case {
        std::string stream;
        std::string name, status, title, artist;
    };
    const Case cases[] = {
        {R"j({"id":"Spotify","status":"playing","uri":{"query":{"name":"Spotify Connect"}}})j",
         "Spotify Connect", "playing", "", ""},
        {R"j({"id":"Spotify","status":"idle","uri":{"query":{"codec":"flac"}}})j", "Spotify",
         "idle", "", ""},
        {R"j({"id":"Spotify","status":"idle","uri":{"query":{"name":""}}})j", "Spotify", "idle", "",
         ""},
        {R"j({"id":"Spotify","status":"idle"})j", "Spotify", "idle", "", ""},
        {R"j({"id":"Spotify","status":"playing",)j"
         R"j("properties":{"metadata":{"title":"Sinnerman","artist":"Nina Simone"}}})j",
         "Spotify", "playing", "Sinnerman", "Nina Simone"},
        {R"j({"id":"Spotify","status":"playing","properties":{"metadata":)j"
         R"j({"title":"Duets","artist":["Nina Simone",7,"Duke Ellington"]}}})j",
         "Spotify", "playing", "Duets", "Nina Simone, Duke Ellington"},
        // Before properties: the metadata beside the status.
        {R"j({"id":"Spotify","status":"playing",)j"
         R"j("metadata":{"title":"Old","artist":["Old Band"]}})j",
         "Spotify", "playing", "Old", "Old Band"},
        // What 0.26 sends for a stream without properties.
        {R"j({"id":"Spotify","status":"idle","properties":null})j", "Spotify", "idle", "", ""},
        {R"j({"id":"Spotify","status":"idle",)j"
         R"j("properties":{"metadata":{"title":12,"artist":true}}})j",
         "Spotify", "idle", "", ""},
        {R"j({"id":"Spotify","status":"play\ning","uri":{"query":{"name":"\u202eyfitopS"}},)j"
         R"j("properties":{"metadata":{"title":"Tab\there",)j"
         R"j("artist":"\u2067Ben\u2069\u0007"}}})j",
         "yfitopS", "play\uFFFDing", "Tab\uFFFDhere", "Ben\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        ServerModel model = withStatus();
        Expected<std::vector<Answer>> answers = model.apply(
            R"j({"jsonrpc":"2.0","method":"Stream.OnUpdate","params":{"id":"Spotify","stream":)j" +
            c.stream + "}}");
        ASSERT_TRUE(answers.ok()) << answers.error().message;
        const StreamEntry* stream = model.stream();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->name, c.name);
        EXPECT_EQ(stream->status, c.status);
        EXPECT_EQ(stream->title, c.title);
        EXPECT_EQ(stream->artist, c.artist);
    }
}

// A notification `depth` levels deep, counting its own object as one.
std::string nested(int depth) {
    std::string params;
    for (int i = 2; i < depth; ++i) params += R"j({"a":)j";
    params += "{}";
    for (int i = 2; i < depth; ++i) params += "}";
    return R"j({"jsonrpc":"2.0","method":"Group.OnMute","params":)j" + params + "}";
}

// A name change of ours exactly `size` bytes long.
std::string nameChangeOfSize(std::size_t size) {
    const std::string head = R"j({"jsonrpc":"2.0","method":"Client.OnNameChanged",)j"
                             R"j("params":{"id":"3c:7c:3f:10:20:30","name":")j";
    const std::string tail = R"j("}})j";
    return head + std::string(size - head.size() - tail.size(), 'n') + tail;
}

TEST(ServerModel, RefusesMessagesThatDoNotFit) {
    struct Case {
        const char* what;
        std::string message, error;  // the error's first characters
    };
    const Case cases[] = {
        {"not JSON", "Server.OnUpdate", "malformed JSON: "},
        {"cut short", R"j({"id":1,"jsonrpc":"2.0","result":{"serv)j", "malformed JSON: "},
        {"a bare number", "42", "a message that does not fit: the message is not an object"},
        {"groups not an array",
         R"j({"id":1,"jsonrpc":"2.0","result":{"server":{"groups":{},"streams":[]}}})j",
         "a message that does not fit: groups is not an array"},
        {"percent as a string",
         R"j({"jsonrpc":"2.0","method":"Client.OnVolumeChanged",)j"
         R"j("params":{"id":"3c:7c:3f:10:20:30","volume":{"muted":false,"percent":"50"}}})j",
         "a message that does not fit: percent is not an integer"},
        {"percent with a fraction",
         R"j({"jsonrpc":"2.0","method":"Client.OnVolumeChanged",)j"
         R"j("params":{"id":"3c:7c:3f:10:20:30","volume":{"muted":false,"percent":50.5}}})j",
         "a message that does not fit: percent is not an integer"},
        {"connected missing",
         R"j({"jsonrpc":"2.0","method":"Client.OnConnect","params":{"client":)j"
         R"j({"config":{"name":"","volume":{"muted":false,"percent":1}},)j"
         R"j("id":"3c:7c:3f:10:20:30"}}})j",
         "a message that does not fit: connected is not true or false"},
        {"id missing on a response", R"j({"jsonrpc":"2.0","result":{"name":"Study"}})j",
         "a message that does not fit: id is not an integer"},
        {"method not a string", R"j({"jsonrpc":"2.0","method":["Server.OnUpdate"],"params":{}})j",
         "a message that does not fit: method is not a string"},
        {"params an array", R"j({"jsonrpc":"2.0","method":"Client.OnNameChanged","params":[]})j",
         "a message that does not fit: params is not an object"},
        {"a batch with a number in it",
         R"j([{"jsonrpc":"2.0","method":"Group.OnMute","params":{}},3])j",
         "a message that does not fit: the message is not an object"},
        {"a message longer than 8 MiB", nameChangeOfSize(8 * 1024 * 1024 + 1),
         "a message of over 8 MiB"},
        {"nesting deeper than 64", nested(65), "malformed JSON: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerModel model = withStatus();
        Expected<std::vector<Answer>> answers = model.apply(c.message);
        ASSERT_FALSE(answers.ok());
        EXPECT_EQ(answers.error().message.substr(0, c.error.size()), c.error)
            << answers.error().message;
    }
}

TEST(ServerModel, TakesMessagesUpToTheLimits) {
    ServerModel model = withStatus();
    Expected<std::vector<Answer>> deep = model.apply(nested(64));
    EXPECT_TRUE(deep.ok()) << deep.error().message;

    Expected<std::vector<Answer>> large = model.apply(nameChangeOfSize(8 * 1024 * 1024));
    ASSERT_TRUE(large.ok()) << large.error().message;
    ASSERT_NE(model.client(), nullptr);
    EXPECT_EQ(model.client()->name.size(), 8388513u);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ServerModelShownText, ReplacesControlsDropsBidiControlsAndCutsLongText) {
    const std::string a120(120, 'a');
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"Kitchen", "Kitchen"},
        {"", ""},
        {"line\nbreak\ttab\r", "line\uFFFDbreak\uFFFDtab\uFFFD"},
        {std::string("nul\0here", 8), "nul\uFFFDhere"},
        {"del\x7F c1\u0085 ls\u2028 ps\u2029", "del\uFFFD c1\uFFFD ls\uFFFD ps\uFFFD"},
        {"\u202Eevil\u202C.txt", "evil.txt"},
        {"\u2066inner\u2069 \u202Aemb\u202B\u202D\u2067\u2068", "inner emb"},
        // Marks and joiners are not embeddings: they stay.
        {"a\u200Fb\u200Dc", "a\u200Fb\u200Dc"},
        {"מטבח", "מטבח"},
        {"客厅の音楽", "客厅の音楽"},
        {std::string(200, 'a'), a120 + "\u2026"},
        {a120, a120},
        {a120 + "b", a120 + "\u2026"},
        // Characters, not bytes, are counted.
        {repeated("字", 121), repeated("字", 120) + "\u2026"},
        // What is dropped is not counted.
        {"\u202E" + a120, a120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shownText(c.text), c.shown);
    }
}

TEST(ServerModelRequests, AreTheJsonLinesTheServerReads) {
    EXPECT_EQ(getStatusRequest(1), R"j({"id":1,"jsonrpc":"2.0","method":"Server.GetStatus"})j");
    EXPECT_EQ(setVolumeRequest(2, ours, {40, false}),
              R"j({"id":2,"jsonrpc":"2.0","method":"Client.SetVolume",)j"
              R"j("params":{"id":"3c:7c:3f:10:20:30","volume":{"muted":false,"percent":40}}})j");
    EXPECT_EQ(setVolumeRequest(9007199254740993, "3c:7c:3f:10:20:30#2", {0, true}),
              R"j({"id":9007199254740993,"jsonrpc":"2.0","method":"Client.SetVolume",)j"
              R"j("params":{"id":"3c:7c:3f:10:20:30#2","volume":{"muted":true,"percent":0}}})j");
    EXPECT_EQ(setNameRequest(3, ours, "Desk"),
              R"j({"id":3,"jsonrpc":"2.0","method":"Client.SetName",)j"
              R"j("params":{"id":"3c:7c:3f:10:20:30","name":"Desk"}})j");
    EXPECT_EQ(setNameRequest(4, ours, "The \"big\" room \\ 2\n客厅"),
              R"j({"id":4,"jsonrpc":"2.0","method":"Client.SetName",)j"
              R"j("params":{"id":"3c:7c:3f:10:20:30","name":"The \"big\" room \\ 2\n客厅"}})j");
}

}  // namespace
}  // namespace vantomel
