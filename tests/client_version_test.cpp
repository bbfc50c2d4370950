// Each snapclient gets the command line its version understands: fake
// clients answering --version as asked, and Debian's own client against
// Debian's own server.

#include "launcher/client_version.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/text_format.h"
#include "launcher/client_command.h"
#include "launcher/client_control.h"
#include "launcher/command_line.h"
#include "settings/settings_file.h"
#include "support/log_file.h"
#include "support/process.h"
#include "support/snap_server.h"
#include "support/temp_dir.h"

namespace vantomel {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// What clientArgsFor is expected to give for the name "studio" and latency 0, up to the server
// address. Settings with another name or latency cannot be compared with it.
const Args common = {"--hostID", "studio", "--latency", "0", "-s", "pipe", "--logsink", "null"};
// Takes the list by value, so `common` itself stays as it is and each case builds on a fresh copy.
// The server address goes after the common options, and the comparisons are sensitive to that
// order.
Args plus(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}
// Rewrites the third element in place, so the list must begin as `common` does. Appending with
// plus() leaves that position alone, so it can be applied to the finished list.
Args latency032(Args args) {
    args[2] = "--Latency";
    return args;
}
// The version carries its leading "v", as in "v0.26.0". The text is compared whole with the error
// in one test and looked for in the log in others, so the wording has to match to the letter.
std::string wsRefusal(const std::string& version, const std::string& scheme) {
    return "snapclient " + version + " cannot connect over " + scheme +
           "; ws and wss need snapclient 0.33 or newer";
}

TEST(ParseVersionOutput, TakesSnapclientsFirstLine) {
    struct Case {
        std::string output;
        FoundVersion version;
    };
    const Case cases[] = {
        {"snapclient v0.26.0\nCopyright (C) 2014-2021 BadAix\n", ClientVersion{0, 26, 0}},
        {"snapclient v0.34.0\n", ClientVersion{0, 34, 0}},
        {"snapclient v1.2.0", ClientVersion{1, 2, 0}},
        {"snapclient v0.32.3-beta1\n", ClientVersion{0, 32, 3}},
        {"snapclient v0.26\n", std::nullopt},
        {"snapclient v0.26.0.1\n", std::nullopt},
        {"snapclient v0.-26.0\n", std::nullopt},
        {"snapclient v99999999999.0.0\n", std::nullopt},
        {"snapserver v0.26.0\n", std::nullopt},
        {"Copyright (C) 2014-2021 BadAix\nsnapclient v0.26.0\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseVersionOutput(c.output), c.version) << c.output;
}

TEST(ClientArgsFor, EachVersionGetsTheCommandLineItUnderstands) {
    struct Case {
        FoundVersion version;
        std::string uri;
        Args args;          // what the client gets, or
        std::string error;  // why it gets nothing
    };
    const Case cases[] = {
        {std::nullopt, "wss://studio:1704", plus(common, {"wss://studio:1704"}), ""},
        {ClientVersion{0, 33, 0}, "ws://studio:1704", plus(common, {"ws://studio:1704"}), ""},
        {ClientVersion{1, 2, 0}, "tcp://studio:1704", plus(common, {"tcp://studio:1704"}), ""},
        {ClientVersion{0, 32, 0}, "tcp://studio:", latency032(plus(common, {"tcp://studio:"})), ""},
        {ClientVersion{0, 32, 3}, "wss://studio:1704",
         latency032(plus(common, {"wss://studio:1704"})), ""},
        {ClientVersion{0, 31, 0}, "tcp://10.0.0.2:1705",
         plus(common, {"--host", "10.0.0.2", "--port", "1705"}), ""},
        {ClientVersion{0, 25, 0}, "tcp://[fd00::1]:1704",
         plus(common, {"--host", "fd00::1", "--port", "1704"}), ""},
        {ClientVersion{0, 26, 0}, "tcp://studio:", plus(common, {"--host", "studio"}), ""},
        // An empty host: the server announced on the network.
        {ClientVersion{0, 26, 0}, "tcp://:1704", plus(common, {"--port", "1704"}), ""},
        {ClientVersion{0, 31, 0}, "tcp://:", common, ""},
        {ClientVersion{0, 32, 3}, "tcp://:1704", latency032(plus(common, {"tcp://:1704"})), ""},
        {ClientVersion{0, 32, 3}, "tcp://:", latency032(plus(common, {"tcp://"})), ""},
        {ClientVersion{0, 34, 0}, "tcp://:1704", plus(common, {"tcp://:1704"}), ""},
        {std::nullopt, "tcp://:", plus(common, {"tcp://"}), ""},
        {ClientVersion{0, 26, 0}, "ws://studio:1704", {}, wsRefusal("v0.26.0", "ws")},
        {ClientVersion{0, 31, 9}, "wss://studio:1704", {}, wsRefusal("v0.31.9", "wss")},
        {ClientVersion{0, 26, 0},
         "http://studio:1704",
         {},
         "snapclient v0.26.0 cannot connect over http; it speaks tcp only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        LaunchSettings settings{"studio", 0, Uri::parse(c.uri).value()};
        ClientArgs args = clientArgsFor(c.version, settings);
        // An empty `error` is what marks a case as one that must succeed, so a new case for a
        // refusal has to fill it in.
        if (c.error.empty()) {
            ASSERT_TRUE(args) << args.error().message;
            EXPECT_EQ(args.value(), c.args);
        } else {
            ASSERT_FALSE(args);
            EXPECT_EQ(args.error().message, c.error);
        }
    }
}

// Every version ends at once on an option given an empty argument
// ("missing argument for --host"), whatever the fields hold.
TEST(ClientArgsFor, NoVersionIsGivenAnEmptyArgument) {
    // Both sides of each change of form are here, 0.31.9 with 0.32.0 and 0.32.3 with 0.33.0, along
    // with the unknown version. With 6 addresses and 2 names this makes 108 combinations.
    const FoundVersion versions[] = {
        std::nullopt,
        ClientVersion{0, 25, 0},
        ClientVersion{0, 26, 0},
        ClientVersion{0, 31, 9},
        ClientVersion{0, 32, 0},
        ClientVersion{0, 32, 3},
        ClientVersion{0, 33, 0},
        ClientVersion{0, 34, 0},
        ClientVersion{1, 2, 0},
    };
    // Addresses lacking the host, the port, both or neither, since a missing part is what could
    // turn into an empty argument.
    const char* uris[] = {
        "tcp://:1704", "tcp://:", "tcp://studio:", "tcp://studio:1704", "ws://:1704", "wss://:"};
    for (const FoundVersion& version : versions) {
        for (const char* uri : uris) {
            for (const char* name : {"studio", ""}) {
                SCOPED_TRACE(std::string(version ? versionText(*version) : "unknown") + " " + uri +
                             " name " + quote(name));
                LaunchSettings settings{name, 0, Uri::parse(uri).value()};
                ClientArgs args = clientArgsFor(version, settings);
                if (!args) continue;  // ws for a client that speaks tcp only
                for (const std::string& arg : args.value())
                    EXPECT_FALSE(arg.empty()) << listForm(args.value());
                // An empty name leaves the client its own default.
                EXPECT_EQ(args.value().front() == "--hostID", *name != '\0');
            }
        }
    }
}

// Fake clients, each in a directory of its own, that answer --version as
// told (and count how often they were asked), then act as the fake client.
class FakeClients : public ::testing::Test {
  protected:
    // Declared first because the members below build their paths from it. Members are destroyed in
    // reverse order, so the directory also outlasts them.
    TempDir temp;
    ScopedEnv xdg{"XDG_DATA_DIR", (temp / "settings").c_str()};
    // The fake client writes here its pid and then its arguments, one to a line. It is a member of
    // its own, ahead of recordEnv, because that takes its c_str().
    std::string record = temp / "record";
    ScopedEnv recordEnv{"FAKE_SNAPCLIENT_RECORD", record.c_str()};
    LogFile log{temp / "log"};
    AppState state;

    // The name matches the one in `common`. The port is left as AppState has it, and the tests
    // expect that to be 1704.
    void SetUp() override {
        ASSERT_TRUE(ensureConfig().ok());
        state.name = "studio";
        state.hostText = "127.0.0.1";
    }
    // Runs after a failed ASSERT too, so a client that a test had no chance to stop does not
    // outlive it. Often nothing is held any more by then.
    void TearDown() override { stopClient(state); }

    // The client's directory; its --version answer as shell lines.
    std::string writeClient(const std::string& name, const std::string& answer) {
        // The script notes its pid beside itself in "snapclient.asked" and then runs the answer.
        // The answer must end in exit or exec, or the script would fall through and run the fake
        // client for --version as well. Calling this again with the same name replaces the script
        // but keeps the list of pids, so the count goes on across an upgrade.
        const std::string dir = temp / name;
        fs::create_directories(dir);
        writeFile(dir + "/snapclient",
                  "#!/bin/sh\nif [ \"$1\" = --version ]; then\n  echo $$ >> \"$0.asked\"\n  " +
                      answer + "\nfi\nexec " FAKE_CLIENT_DIR "/snapclient \"$@\"\n");
        ::chmod((dir + "/snapclient").c_str(), 0755);
        return dir;
    }
    // One pid for each --version run, oldest first: the size tells how often the client was asked,
    // and the pids let a test check that those processes are gone.
    std::vector<std::string> asked(const std::string& dir) {
        std::vector<std::string> pids;
        std::istringstream in(readFile(dir + "/snapclient.asked"));
        for (std::string line; std::getline(in, line);) pids.push_back(line);
        return pids;
    }

    // The old record goes first, so that a record found later can only come from this start.
    // Nothing is waited for here: when the version is not known yet, the decision falls after this
    // returns.
    void start(const std::string& scheme) {
        fs::remove(record);
        state.serverURI.setScheme(scheme);
        startClient(state);
    }
    // The arguments the fake client got, once it runs.
    std::optional<Args> clientGot() {
        // No record within 10 seconds gives nullopt, which equals no argument list, so a
        // comparison in a test then fails instead of hanging.
        if (!waitFor([&] { return fs::exists(record); }, 10)) return std::nullopt;
        std::istringstream in(readFile(record));
        Args args;
        for (std::string line; std::getline(in, line);) args.push_back(line);
        args.erase(args.begin());  // its pid
        return args;
    }
    // For starts that should lead to a running client. A test that expects a refusal calls start()
    // alone and looks for the missing record itself.
    std::optional<Args> started(const std::string& scheme) {
        start(scheme);
        return clientGot();
    }
};

TEST_F(FakeClients, EachGetsTheCommandLineItsVersionUnderstands) {
    enum Form { url, url032, hostPort };
    struct Case {
        std::string name, answer;
        Form form;
    };
    // The names are more than labels. For the host and port clients the name is the version in the
    // expected refusal, and a name without a dot marks a client whose version cannot be read.
    // "exit 1" prints a good version line but fails, so it is treated as unknown and gets a URL,
    // not the --host form of 0.26.0.
    const Case cases[] = {
        {"0.25.0", "echo 'snapclient v0.25.0'; echo 'Copyright (C) 2014-2021 BadAix'; exit 0",
         hostPort},
        {"0.31.0", "echo 'snapclient v0.31.0'; exit 0", hostPort},
        {"0.32.3", "echo 'snapclient v0.32.3'; exit 0", url032},
        {"0.33.0", "echo 'snapclient v0.33.0'; exit 0", url},
        {"0.34.0", "echo 'snapclient v0.34.0'; exit 0", url},
        {"1.2.0", "echo 'snapclient v1.2.0'; exit 0", url},
        {"garbage", "printf '\\001\\377 no version here\\n'; exit 0", url},
        {"exit 1", "echo 'snapclient v0.26.0'; exit 1", url},
        {"hang", "exec sleep 3600", url},
    };
    const std::string unreadable = "; passing the server address as a URL";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = writeClient(c.name, c.answer);
        // The client's directory comes first, so its snapclient is found ahead of an installed
        // one, while the script still finds tools such as sleep in the others.
        ScopedEnv path("PATH", (dir + ":/usr/bin:/bin").c_str());
        // The first Start asks the client; the second finds the answer kept.
        for (const char* scheme : {"tcp", "tcp", "ws", "wss"}) {
            SCOPED_TRACE(scheme);
            const std::string uri = std::string(scheme) + "://127.0.0.1:1704";
            // Set only for a host and port client asked for ws or wss, for instance 0.31.0 with
            // ws. Making one side a std::string compares the text of the schemes and not their
            // pointers.
            std::string refusal = c.form == hostPort && scheme != std::string("tcp")
                                      ? wsRefusal("v" + c.name, scheme)
                                      : "";
            start(scheme);
            if (!refusal.empty()) {
                // Known by now: nothing runs, so the label reads "Stopped".
                EXPECT_EQ(state.clientCmd, nullptr);
                EXPECT_TRUE(log.shows("error starting snapclient: " + refusal)) << log.text();
                EXPECT_FALSE(fs::exists(record)) << "no client";
                continue;
            }
            Args expected = c.form == hostPort
                                ? plus(common, {"--host", "127.0.0.1", "--port", "1704"})
                            : c.form == url032 ? latency032(plus(common, {uri}))
                                               : plus(common, {uri});
            ASSERT_EQ(clientGot(), expected) << log.text();
            EXPECT_TRUE(log.waitFor(dir + "/snapclient " + listForm(expected))) << log.text();
            // A client still held would make the next Start do nothing, so each round has to end
            // stopped.
            stopClient(state);
        }
        // True for "garbage", "exit 1" and "hang" alone, as 1.2.0 and the other URL clients have
        // dots in their names. The log is shared by all the cases, and it is the directory in the
        // message that ties it to this client.
        const bool told = c.form == url && c.name.find('.') == std::string::npos;
        EXPECT_EQ(log.text().find("could not read the version of " + dir + "/snapclient" +
                                  unreadable) != std::string::npos,
                  told)
            << log.text();
        // An answer is kept while the file stays the same; no answer is asked for again.
        std::vector<std::string> probes = asked(dir);
        // "garbage" and "exit 1" did finish, so their result is kept although it holds no version,
        // and they are asked once. "hang" gives nothing to keep and is asked at each of its four
        // starts.
        ASSERT_EQ(probes.size(), c.name == "hang" ? 4u : 1u);
        // A client that never answered was killed and reaped: no zombie.
        for (const std::string& probe : probes)
            EXPECT_FALSE(fs::exists("/proc/" + probe)) << c.name;
    }
}

// The two version strings are equally long, so the trailing "# upgraded" makes the file differ in
// size too. The change then shows even if both writes fall within one tick of the file's
// timestamp.
TEST_F(FakeClients, AChangedFileIsAskedAgain) {
    const std::string dir = writeClient("client", "echo 'snapclient v0.26.0'; exit 0");
    ScopedEnv path("PATH", (dir + ":/usr/bin:/bin").c_str());
    EXPECT_EQ(started("tcp"), plus(common, {"--host", "127.0.0.1", "--port", "1704"}));
    stopClient(state);

    // An upgrade in place: the same path, other contents.
    writeClient("client", "echo 'snapclient v0.34.0'; exit 0 # upgraded");
    EXPECT_EQ(started("tcp"), plus(common, {"tcp://127.0.0.1:1704"}));
    EXPECT_EQ(asked(dir).size(), 2u);
}

// A cold disk at login: the first --version takes longer than its limit.
TEST_F(FakeClients, AProbeThatGaveNoAnswerIsAskedAgainAtTheNextStart) {
    // The marker file is created before the sleep, so it is there even when the probe is killed
    // half way. Only the first run is slow, and the second answers at once.
    const std::string dir =
        writeClient("slow",
                    "if [ ! -e \"$0.slow\" ]; then : > \"$0.slow\"; sleep 3; fi\n"
                    "  echo 'snapclient v0.26.0'; exit 0");
    ScopedEnv path("PATH", (dir + ":/usr/bin:/bin").c_str());
    EXPECT_EQ(started("tcp"), plus(common, {"tcp://127.0.0.1:1704"}));
    EXPECT_TRUE(log.shows("could not read the version of " + dir +
                          "/snapclient; passing the server address as a URL"))
        << log.text();
    stopClient(state);
    // With the version now read, the same settings give the --host form of 0.26.0 in place of the
    // URL, which shows that the missing answer was not kept as "unknown".
    EXPECT_EQ(started("tcp"), plus(common, {"--host", "127.0.0.1", "--port", "1704"}));
    EXPECT_EQ(asked(dir).size(), 2u);
}

// The first Start after the file changed decides on the worker, once the
// version is in: a refusal there saves nothing, starts nothing and empties
// clientCmd from the next frame on.
TEST_F(FakeClients, ARefusalDecidedAfterTheClickSavesNothingAndLeavesNothingHeld) {
    // It answers once the test lets it, so that the answer comes after the Start.
    const std::string dir = writeClient(
        "old",
        "while [ ! -e \"$0.release\" ]; do sleep 0.02; done\n  echo 'snapclient v0.26.0'; exit 0");
    ScopedEnv path("PATH", (dir + ":/usr/bin:/bin").c_str());
    const std::string settingsFile = temp / "settings/config";
    // Name, address and latency all differ from what this Start would save, so a save would show
    // in the file.
    const std::string before = "name:before\nuri:tcp://10.0.0.2:1705\nlatency:40\n";
    writeFile(settingsFile, before);
    // Atomic because the wake comes from the worker while the test's thread reads the count.
    std::atomic<int> wakes{0};
    wakeOnClientChange([&] { ++wakes; });
    start("ws");
    ASSERT_NE(state.clientCmd, nullptr) << "held while the version is awaited: \"Running\"";
    // The probe must be seen waiting before it is released, so that the answer cannot arrive
    // before the click has been handled.
    ASSERT_TRUE(waitFor([&] { return asked(dir).size() == 1; }, 10));
    writeFile(dir + "/snapclient.release", "");
    EXPECT_TRUE(waitFor([&] { return wakes == 1; }, 10)) << log.text();
    EXPECT_TRUE(log.shows("error starting snapclient: " + wsRefusal("v0.26.0", "ws")));
    // Done by hand here, as there is no window whose next frame would do it.
    forgetRefusedClient(state);
    EXPECT_EQ(state.clientCmd, nullptr) << "\"Stopped\"";
    EXPECT_EQ(readFile(settingsFile), before) << "not saved";
    // A start is logged as the client's path followed by its arguments in brackets, so the path
    // with " [" after it would mean that a client was launched.
    EXPECT_FALSE(log.text().find(dir + "/snapclient [") != std::string::npos) << log.text();
    EXPECT_FALSE(log.text().find("error saving settings") != std::string::npos) << log.text();
    EXPECT_FALSE(fs::exists(record)) << "no client";
    EXPECT_EQ(childrenRunning(::getpid(), "/usr/bin/sleep") +
                  childrenRunning(::getpid(), "/usr/bin/dash"),
              0)
        << "no child left at all";
    // The callback refers to the local `wakes`, so it has to be taken away before the test
    // returns.
    wakeOnClientChange(nullptr);
}

TEST_F(FakeClients, StopWhileTheVersionIsAwaitedStartsNothing) {
    const std::string dir = writeClient("hang", "exec sleep 3600");
    ScopedEnv path("PATH", (dir + ":/usr/bin:/bin").c_str());
    startClient(state);
    // A weak pointer watches the command without keeping it alive, so its expiry shows that state
    // and the background task have both let go.
    std::weak_ptr<ClientCommand> command = state.clientCmd;
    ASSERT_FALSE(command.expired());
    stopClient(state);
    EXPECT_FALSE(log.shows("failed to stop snapclient")) << log.text();
    // The background task lets go of the command once the probe has given up.
    EXPECT_TRUE(waitFor([&] { return command.expired(); }, 10));
    // Checked only after the command has expired: before that, the task could still have gone on
    // to start a client.
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(log.text().find(dir + "/snapclient [") != std::string::npos) << log.text();
}

// Debian 12's snapclient 0.26 against Debian 12's snapserver 0.26, with
// avahi-daemon off, so only the address given can bring them together.
class RealClientAndServer : public ::testing::Test {
  protected:
    TempDir temp;
    ScopedEnv xdg{"XDG_DATA_DIR", (temp / "settings").c_str()};
    ScopedEnv home{"HOME", (temp / "home").c_str()};
    ScopedEnv path{"PATH", "/usr/bin:/bin"};
    LogFile log{temp / "log"};
    AppState state;
    // Optional so that the server is started in SetUp, after the check that the programs are
    // installed, and not with the fixture.
    std::optional<SnapServer> server;

    void SetUp() override {
        // A skip in SetUp passes over the test body, but TearDown still runs, with no client held.
        if (!fs::exists("/usr/bin/snapclient") || !fs::exists("/usr/bin/snapserver"))
            GTEST_SKIP() << "snapclient or snapserver is not installed";
        ASSERT_TRUE(ensureConfig().ok());
        writeClientHome(temp / "home");
        server.emplace();
        ASSERT_TRUE(server->ok()) << server->log();
        // The pid keeps this client apart from that of another run on the same machine, as the
        // server is asked for it by name.
        state.name = "vantomel-test-" + std::to_string(::getpid());
        state.hostText = "127.0.0.1";
        state.portText = std::to_string(server->streamPort());
    }
    void TearDown() override { stopClient(state); }
};

TEST_F(RealClientAndServer, ConnectsByHostAndPortAndRefusesWs) {
    startClient(state);
    ASSERT_NE(state.clientCmd, nullptr) << log.text();
    EXPECT_TRUE(waitFor([&] { return server->clientConnected(state.name) == true; }, 30))
        << log.text() << server->log();
    const Args args = {"--hostID",  state.name, "--latency", "0",         "-s",     "pipe",
                       "--logsink", "null",     "--host",    "127.0.0.1", "--port", state.portText};
    EXPECT_TRUE(log.shows("/usr/bin/snapclient " + listForm(args))) << log.text();

    stopClient(state);
    EXPECT_TRUE(waitFor([&] { return server->clientConnected(state.name) == false; }, 30))
        << server->log();
    // The server seeing the connection close does not yet mean that the process is gone. Waiting
    // for that here makes the count of 0 at the end say something about the refused start.
    EXPECT_TRUE(
        waitFor([&] { return childrenRunning(::getpid(), "/usr/bin/snapclient") == 0; }, 10));

    // The tcp start above has already brought the version in, so this refusal is decided within
    // startClient, and clientCmd can be checked at once without waiting.
    state.serverURI.setScheme("ws");
    startClient(state);
    EXPECT_EQ(state.clientCmd, nullptr) << "the version is known: nothing is held";
    EXPECT_TRUE(log.shows("error starting snapclient: " + wsRefusal("v0.26.0", "ws")))
        << log.text();
    EXPECT_EQ(childrenRunning(::getpid(), "/usr/bin/snapclient"), 0);
}

}  // namespace
}  // namespace vantomel
