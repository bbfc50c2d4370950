// The servers announced on the network, in a network of the test's own
// (tests/support/own_network.sh): avahi-daemon on a veth, Debian's
// snapserver announcing itself as snaptest, and the real rootView with the
// real browser. Each test runs in a network namespace of its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "core/text_format.h"
#include "discovery/avahi_browser.h"
#include "discovery/network_servers.h"
#include "discovery/server_list.h"
#include "launcher/version_probe.h"
#include "support/headless_app.h"
#include "support/process.h"
#include "support/snap_server.h"
#include "window/toolkit/frame.h"

namespace vantomel {
namespace {

using ui::WidgetKind;
using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// When the server handed its service to avahi-daemon, by its own log line
// "YYYY-MM-DD HH-MM-SS.mmm [Info] (Avahi) Adding service 'Snapcast'" (local
// time), in seconds since the epoch; 0 without one. The last such line: a
// name taken already is renamed and added again.
double serviceAddedAt(const std::string& log) {
    const std::size_t at = log.rfind("(Avahi) Adding service");
    if (at == std::string::npos) return 0;
    const std::size_t line = log.rfind('\n', at);
    std::tm stamp{};
    double millis = 0;
    const char* text = log.c_str() + (line == std::string::npos ? 0 : line + 1);
    if (std::sscanf(text, "%d-%d-%d %d-%d-%d.%lf", &stamp.tm_year, &stamp.tm_mon, &stamp.tm_mday,
                    &stamp.tm_hour, &stamp.tm_min, &stamp.tm_sec, &millis) != 7)
        return 0;
    stamp.tm_year -= 1900, stamp.tm_mon -= 1, stamp.tm_isdst = -1;
    return static_cast<double>(std::mktime(&stamp)) + millis / 1000;
}

double epochNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class OwnNetwork : public testing::HeadlessApp {
  protected:
    std::atomic<int> wakes{0};

    void SetUp() override {
        if (!std::getenv("OWN_NETWORK_AVAHI_PID")) GTEST_SKIP() << "not in a network of its own";
    }

    // The captions of the servers menu's items, with the list open.
    std::vector<std::string> menu() {
        // A copy: the next frame declares its items anew.
        const ui::WidgetRecord button =
            window.get(WidgetKind::menuButton, "Servers on the network");
        if (!button.open) window.click(button);
        window.settle();
        std::vector<std::string> items;
        for (const ui::WidgetRecord& item : window.items()) {
            if (item.kind == WidgetKind::menuItem && item.parent == button.id)
                items.push_back(item.caption);
        }
        return items;
    }
    void closeMenu() { window.press(ui::Key::escape); }

    // A service avahi-daemon announces from its directory of static
    // services, on this host (snaptest), as a server's own would be.
    static void announce(const std::string& name, int port) {
        announceIn(name, name, "_snapcast._tcp", port);
    }
    // One of type `type`, from the file of that name.
    static void announceIn(const std::string& file, const std::string& name,
                           const std::string& type, int port) {
        testing::writeFile("/etc/avahi/services/" + file + ".service",
                           "<?xml version=\"1.0\" standalone='no'?>\n"
                           "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
                           "<service-group><name>" +
                               name + "</name><service><type>" + type + "</type><port>" +
                               std::to_string(port) + "</port></service></service-group>\n");
    }
    // How many static services the daemon has announced since it started.
    static int announced(const std::string& avahiLog) {
        return testing::occurrences(testing::readFile(avahiLog), "successfully established");
    }
    static pid_t avahiDaemon() { return std::atoi(std::getenv("OWN_NETWORK_AVAHI_PID")); }
};

TEST_F(OwnNetwork, TheMenuListsTheServersAsTheyComeAndGo) {
    auto server = std::make_unique<testing::SnapServer>(true);
    ASSERT_TRUE(server->ok()) << server->log();
    const std::string first = "snaptest:" + std::to_string(server->streamPort());
    startServerDiscovery([&] { ++wakes; });
    window.state.hostText = "studio";
    window.state.serverURI.setScheme("ws");
    window.settle();

    Clock::time_point since = Clock::now();
    ASSERT_TRUE(testing::waitFor([&] { return foundServers().size() == 1; }, 30));
    std::printf(
        "listed the first server %.3f s after it gave avahi-daemon its service (%.3f s "
        "after the browser started)\n",
        epochNow() - serviceAddedAt(server->log()), secondsSince(since));
    EXPECT_EQ(menu(), (std::vector<std::string>{"any server", first}));

    // Chosen: host and port from the announcement, the scheme as it was.
    window.click(window.get(WidgetKind::menuItem, first));
    EXPECT_EQ(window.state.hostText, "snaptest");
    EXPECT_EQ(window.state.portText, std::to_string(server->streamPort()));
    EXPECT_EQ(window.state.serverURI.scheme(), "ws");
    EXPECT_EQ(window.find(WidgetKind::menuItem, first), nullptr) << "the list closed";

    // A second server, while the list is open: it comes with a wake, no input.
    EXPECT_EQ(menu().size(), 2u);
    const int before = wakes;
    since = Clock::now();
    auto second = std::make_unique<testing::SnapServer>(true);
    ASSERT_TRUE(second->ok()) << second->log();
    const std::string other = "snaptest:" + std::to_string(second->streamPort());
    ASSERT_TRUE(testing::waitFor([&] { return wakes > before && foundServers().size() == 2; }, 30));
    std::printf(
        "listed the second server %.3f s after it gave avahi-daemon its service (%.3f s "
        "after it was started)\n",
        epochNow() - serviceAddedAt(second->log()), secondsSince(since));
    window.settle();
    std::vector<std::string> expected = {"any server", first, other};
    if (other < first) std::swap(expected[1], expected[2]);
    EXPECT_EQ(menu(), expected);

    // One that stops goes.
    server.reset();
    ASSERT_TRUE(testing::waitFor([&] { return foundServers().size() == 1; }, 30));
    window.settle();
    EXPECT_EQ(menu(), (std::vector<std::string>{"any server", other}));

    // "any server" empties the host field, and keeps the port chosen before.
    window.click(window.get(WidgetKind::menuItem, "any server"));
    EXPECT_EQ(window.state.hostText, "");
    EXPECT_EQ(window.state.portText, first.substr(first.find(':') + 1));
}

// Control ports as servers up to 0.32 and from 0.33 announce them, under
// the name their stream has: listed apart from the menu's servers, at the
// address avahi-daemon gives for snaptest, and gone when withdrawn.
TEST_F(OwnNetwork, ControlPortsAreListedApartAsTheyComeAndGo) {
    announceIn("stream", "Snapcast", "_snapcast._tcp", 1704);
    announceIn("jsonrpc", "Snapcast", "_snapcast-jsonrpc._tcp", 1706);
    announceIn("ctrl", "Snapcast", "_snapcast-ctrl._tcp", 1707);
    ASSERT_EQ(::kill(avahiDaemon(), SIGHUP), 0) << "read the services again";
    EXPECT_EQ(foundControlServices(), std::vector<ControlService>{}) << "not started";
    startServerDiscovery([&] { ++wakes; });

    const std::vector<ControlService> both = {{"snaptest", "10.77.0.1", "1706"},
                                              {"snaptest", "10.77.0.1", "1707"}};
    const std::vector<FoundServer> stream = {{"snaptest", "1704", "snaptest:1704", "10.77.0.1"}};
    ASSERT_TRUE(testing::waitFor(
        [&] { return foundControlServices() == both && foundServers() == stream; }, 30))
        << foundControlServices().size() << " control ports, " << foundServers().size()
        << " servers";
    window.settle();
    EXPECT_EQ(menu(), (std::vector<std::string>{"any server", "snaptest:1704"}));
    closeMenu();

    // Withdrawn: only the control list changes, and it wakes the window.
    const int before = wakes;
    ASSERT_TRUE(std::filesystem::remove("/etc/avahi/services/jsonrpc.service"));
    ASSERT_EQ(::kill(avahiDaemon(), SIGHUP), 0) << "read the services again";
    const std::vector<ControlService> ctrl = {{"snaptest", "10.77.0.1", "1707"}};
    ASSERT_TRUE(testing::waitFor([&] { return foundControlServices() == ctrl; }, 30))
        << foundControlServices().size() << " control ports";
    // The list is published, then the wake called: it may come a moment after.
    EXPECT_TRUE(testing::waitFor([&] { return wakes > before; }, 10));
    EXPECT_EQ(foundServers(), stream);
}

// Debian's snapserver (0.26) announces its control port as
// _snapcast-jsonrpc._tcp, beside its stream, both as "Snapcast".
TEST_F(OwnNetwork, TheRealServersControlPortIsListedWithItsAddress) {
    auto server = std::make_unique<testing::SnapServer>(true);
    ASSERT_TRUE(server->ok()) << server->log();
    startServerDiscovery([&] { ++wakes; });
    const std::string port = std::to_string(server->streamPort());
    const std::vector<ControlService> control = {
        {"snaptest", "10.77.0.1", std::to_string(server->controlPort())}};
    const std::vector<FoundServer> stream = {{"snaptest", port, "snaptest:" + port, "10.77.0.1"}};
    ASSERT_TRUE(testing::waitFor(
        [&] { return foundControlServices() == control && foundServers() == stream; }, 30))
        << foundControlServices().size() << " control ports, " << foundServers().size()
        << " servers\n"
        << server->log();

    // One that stops takes both with it.
    server.reset();
    ASSERT_TRUE(testing::waitFor(
        [&] { return foundControlServices().empty() && foundServers().empty(); }, 30));
}

// Hundreds of announcements at once: the menu stops at its bound, and the
// window answers input all along.
TEST_F(OwnNetwork, AFloodOfAnnouncementsKeepsTheMenuBoundedAndTheWindowAnswering) {
    const int flood = 300;
    for (int n = 0; n < flood; ++n) announce("flood " + std::to_string(n), 2000 + n);
    ASSERT_EQ(::kill(avahiDaemon(), SIGHUP), 0) << "read the services again";
    ::testing::internal::CaptureStderr();
    startServerDiscovery([&] { ++wakes; });

    // The name field, typed into while the announcements come in: each
    // character is in the field after the frames that follow it.
    window.settle();
    window.click(window.get(WidgetKind::textInput, "", 0));
    std::string typed = window.state.name;
    int answered = 0;
    const char* log = std::getenv("OWN_NETWORK_AVAHI_LOG");
    const bool allListed = testing::waitFor(
        [&] {
            const char c = static_cast<char>('a' + answered % 26);
            window.typeText(std::string(1, c));
            window.settle();
            typed += c;
            if (window.state.name != typed) return true;
            ++answered;
            return announced(log) == flood && foundServers().size() == ServerList::maxEntries;
        },
        60);
    EXPECT_EQ(window.state.name, typed) << "the window stopped answering";
    ASSERT_TRUE(allListed) << announced(log) << " announced, " << foundServers().size()
                           << " listed";
    std::printf("the window answered %d characters typed during the flood\n", answered);

    // Every one announced, and the menu no longer than its bound.
    window.settle();
    const std::vector<std::string> items = menu();
    ASSERT_EQ(items.size(), ServerList::maxEntries + 1);
    EXPECT_EQ(items.front(), "any server");
    std::set<std::string> offered;
    for (int n = 0; n < flood; ++n) offered.insert("snaptest:" + std::to_string(2000 + n));
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(offered.erase(items[i]), 1u) << items[i] << " is one announced, listed once";
    }
    closeMenu();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find(" more than 32 snapservers announced; the servers menu lists the first "
                         "ones\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find('\n'), lines.size() - 1) << "one line: " << lines;
}

// avahi-daemon stopped and started again while the window is open: the
// server announced is gone from the menu, and back, with no input.
TEST_F(OwnNetwork, TheMenuFollowsAvahiDaemonThroughARestart) {
    announce("restart", 1704);
    ASSERT_EQ(::kill(avahiDaemon(), SIGHUP), 0) << "read the services again";
    ::testing::internal::CaptureStderr();
    startServerDiscovery([&] { ++wakes; });
    ASSERT_TRUE(testing::waitFor([&] { return foundServers().size() == 1; }, 30));
    window.settle();
    EXPECT_EQ(menu(), (std::vector<std::string>{"any server", "snaptest:1704"}));

    // The list stays open throughout; only frames run, as each wake brings.
    ASSERT_EQ(::kill(avahiDaemon(), SIGTERM), 0);
    ASSERT_TRUE(testing::waitFor([&] { return !testing::processAlive(avahiDaemon()); }, 30));
    ASSERT_TRUE(testing::waitFor([&] { return foundServers().empty(); }, 30));
    window.settle();
    EXPECT_EQ(menu(), (std::vector<std::string>{"any server"}));

    const int before = wakes;
    const std::string log = temp / "avahi.log";
    testing::Process avahi({AVAHI_DAEMON, "--no-drop-root", "--no-chroot", "--no-rlimits", "-f",
                            std::getenv("OWN_NETWORK_AVAHI_CONF")},
                           {.env = {}, .stdoutPath = "", .stderrPath = log});
    ASSERT_TRUE(testing::waitFor(
        [&] { return testing::readFile(log).find("Server startup complete") != std::string::npos; },
        30))
        << testing::readFile(log);
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(testing::waitFor([&] { return foundServers().size() == 1; }, 30))
        << testing::readFile(log);
    std::printf("listed again %.3f s after avahi-daemon's startup completed\n",
                secondsSince(started));
    EXPECT_TRUE(testing::waitFor([&] { return wakes > before; }, 10));
    window.settle();
    EXPECT_EQ(menu(), (std::vector<std::string>{"any server", "snaptest:1704"}));

    // One line for the outage, however many states the client went through.
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        lines.find(" no servers from the network in the servers menu: Daemon connection failed\n"),
        std::string::npos)
        << lines;
    EXPECT_EQ(lines.find('\n'), lines.size() - 1) << "one line: " << lines;
}

TEST_F(OwnNetwork, WithNoAvahiDaemonTheMenuHoldsAnyServerAndOneLogLine) {
    const pid_t avahi = std::atoi(std::getenv("OWN_NETWORK_AVAHI_PID"));
    ASSERT_EQ(::kill(avahi, SIGTERM), 0);
    ASSERT_TRUE(testing::waitFor([&] { return !testing::processAlive(avahi); }, 30));
    ::testing::internal::CaptureStderr();
    {
        AvahiBrowser browser([&] { ++wakes; });
        window.settle();
        EXPECT_EQ(menu(), (std::vector<std::string>{"any server"}));
        EXPECT_TRUE(browser.servers().empty());
        EXPECT_TRUE(browser.controlServices().empty());
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" no servers from the network in the servers menu: Daemon not running\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
}

// An empty host field and Start: each client browses for the server, with
// the command line its version understands, and no empty argument.
TEST_F(OwnNetwork, AnEmptyHostFieldReachesTheServerAnnounced) {
    testing::SnapServer server(true);
    ASSERT_TRUE(server.ok()) << server.log();
    const std::string port = std::to_string(server.streamPort());
    struct Case {
        std::string clientDir;
        std::string port;  // the port field
        Args address;      // the arguments after the common ones
    };
    const Case cases[] = {
        {FAKE_CLIENT_DIR, "1704", {"tcp://:1704"}},
        {FAKE_CLIENT_DIR, "", {"tcp://"}},
        // 0.26 takes the port from the announcement, with or without --port.
        {"/usr/bin", "1704", {"--port", "1704"}},
        {"/usr/bin", "", {}},
    };
    testing::writeClientHome(temp / "home");
    testing::ScopedEnv home("HOME", (temp / "home").c_str());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientDir + " port " + c.port);
        testing::ScopedEnv path("PATH", (c.clientDir + ":/usr/bin:/bin").c_str());
        findClientVersion();
        window.state.name = "browsing-" + std::to_string(n++);
        window.state.hostText = "";
        window.state.portText = c.port;
        window.settle();
        ::testing::internal::CaptureStderr();
        const Clock::time_point started = Clock::now();
        window.click(window.get(WidgetKind::button, "Start"));
        ASSERT_NE(window.state.clientCmd, nullptr);
        const bool real = c.clientDir == "/usr/bin";
        if (real) {
            EXPECT_TRUE(testing::waitFor(
                [&] { return server.clientConnected(window.state.name) == true; }, 30))
                << server.log();
            // The first 0.26 of the table takes about a second longer, whichever it is.
            std::printf("snapclient 0.26, port field \"%s\", connected %.3f s after Start\n",
                        c.port.c_str(), secondsSince(started));
        } else {
            ASSERT_TRUE(
                testing::waitFor([&] { return std::filesystem::exists(temp / "record"); }, 10));
        }
        window.click(window.get(WidgetKind::button, "Stop"));
        const std::string log = ::testing::internal::GetCapturedStderr();
        Args expected = {"--hostID", window.state.name, "--latency", "0", "-s",
                         "pipe",     "--logsink",       "null"};
        expected.insert(expected.end(), c.address.begin(), c.address.end());
        EXPECT_NE(log.find(c.clientDir + "/snapclient " + listForm(expected)), std::string::npos)
            << log;
        std::filesystem::remove(temp / "record");
        EXPECT_EQ(testing::readFile(temp / "config").find("uri:tcp://:" + c.port + "\n") !=
                      std::string::npos,
                  true)
            << "saved as the fields make it";
    }
    endLauncher();
}

}  // namespace
}  // namespace vantomel
