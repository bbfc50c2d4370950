// What the server's control port says of the running client, in the window:
// Debian's snapserver and snapclient 0.26 on the default ports, and a fake
// control port that misbehaves, each test in a network of its own
// (tests/support/own_network.sh), so that its ports are its alone.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/translation.h"
#include "discovery/network_servers.h"
#include "launcher/path_lookup.h"
#include "launcher/version_cache.h"
#include "status/control_loader.h"
#include "status/control_session.h"
#include "status/server_watch.h"
#include "support/headless_app.h"
#include "support/language.h"
#include "support/log_file.h"
#include "support/process.h"
#include "support/snap_server.h"

namespace vantomel {
namespace {

using ui::WidgetKind;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double millisBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A second control connection, as the server's web page holds one: every
// notification it hears, with when it came.
class ControlListener {
  public:
    explicit ControlListener(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        thread_ = std::thread([this] { listen(); });
        // Told of changes only once the server has taken the connection in,
        // which its answer to a request shows.
        const std::string hello = R"({"id":1,"jsonrpc":"2.0","method":"Server.GetRPCVersion"})"
                                  "\r\n";
        connected_ =
            connected_ &&
            ::write(fd_, hello.data(), hello.size()) == static_cast<ssize_t>(hello.size()) &&
            testing::waitFor([&] { return heard({"\"result\""}).has_value(); }, 10);
    }
    ~ControlListener() {
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool connected() const { return connected_; }
    // When the first line holding all of `parts` came, if one did.
    std::optional<Clock::time_point> heard(std::initializer_list<std::string> parts) const {
        std::lock_guard lock(mutex_);
        for (const auto& [when, line] : lines_) {
            bool all = true;
            for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
            if (all) return when;
        }
        return std::nullopt;
    }

  private:
    void listen() {
        std::string buffer;
        char chunk[65536];
        while (!done_) {
            pollfd fd{fd_, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0) continue;
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            const auto now = Clock::now();
            buffer.append(chunk, static_cast<size_t>(n));
            for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(now, buffer.substr(0, end));
                buffer.erase(0, end + 1);
            }
        }
    }
    int fd_ = -1;
    bool connected_ = false;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::string>> lines_;
    std::thread thread_;
};

class ServerStatusWindow : public testing::HeadlessApp {
  protected:
    void SetUp() override {
        if (!std::getenv("OWN_NETWORK_AVAHI_PID")) GTEST_SKIP() << "not in a network of its own";
        useControlRunner([](StatusChannel* channel) { runControlSession(*channel); });
        window.state.hostText = "127.0.0.1";
        window.state.name = "kitchen";
        window.settle();
    }

    // The line under the status row that says whether the client is connected.
    std::string connectionLine() const {
        for (const ui::WidgetRecord& item : window.items()) {
            if (item.kind == WidgetKind::label && (item.caption.rfind("Connected", 0) == 0 ||
                                                   item.caption.rfind("Not connected", 0) == 0))
                return item.caption;
        }
        return "";
    }
    bool hasLabel(const std::string& caption) const {
        return window.find(WidgetKind::label, caption) != nullptr;
    }
    // Frames, as the window's wakes would run them, until `condition` holds.
    bool showsWithin(const std::function<bool()>& condition, double seconds) {
        return testing::waitFor(
            [&] {
                window.settle();
                return condition();
            },
            seconds);
    }
    bool shows(const std::string& line, double seconds = 30) {
        return showsWithin([&] { return connectionLine() == line; }, seconds);
    }
    void start() { window.click(window.get(WidgetKind::button, "Start")); }
    void stop() { window.click(window.get(WidgetKind::button, "Stop")); }
    // The second slider: the latency's comes first.
    const ui::WidgetRecord& volumeSlider() const { return window.get(WidgetKind::slider, "", 1); }
};

// Debian's snapclient, which plays into a null "pipe" device.
class RealServer : public ServerStatusWindow {
  protected:
    testing::ScopedEnv realClient{"PATH", "/usr/bin:/bin"};
    testing::ScopedEnv home{"HOME", (temp / "home").c_str()};
    std::unique_ptr<testing::SnapServer> server;

    void SetUp() override {
        ServerStatusWindow::SetUp();
        if (IsSkipped()) return;
        testing::writeClientHome(temp / "home");
        server = std::make_unique<testing::SnapServer>(false, true);
        ASSERT_TRUE(server->ok()) << server->log();
    }
    void TearDown() override {
        ServerStatusWindow::TearDown();
        if (server && HasFailure()) std::printf("--- the server's log:\n%s", server->log().c_str());
    }
    std::string config() const { return server->clientConfig("kitchen"); }
};

TEST_F(RealServer, StartShowsTheConnectionAndTheStreamAndNamesTheClientOnTheServer) {
    ControlListener listener(1705);
    ASSERT_TRUE(listener.connected());
    start();
    EXPECT_EQ(connectionLine().rfind("Not connected", 0), 0u) << connectionLine();
    ASSERT_TRUE(shows("Connected to 127.0.0.1")) << connectionLine();
    const auto shown = Clock::now();
    // A client the server has never seen comes as Server.OnUpdate.
    if (auto told = listener.heard({"Server.OnUpdate", "\"kitchen\"", "\"connected\":true"})) {
        std::printf("the window showed the connection %.1f ms after the server's notification\n",
                    millisBetween(*told, shown));
    }
    EXPECT_TRUE(hasLabel("Stream"));
    EXPECT_TRUE(window.find(WidgetKind::menuButton, "default"));
    EXPECT_TRUE(hasLabel("(idle)"));
    EXPECT_TRUE(hasLabel("Volume"));
    EXPECT_TRUE(window.find(WidgetKind::toggle, "Mute"));
    // The server had no name for it: it gets the one typed in "My name".
    EXPECT_TRUE(testing::waitFor(
        [&] { return config().find("\"name\":\"kitchen\"") != std::string::npos; }, 10))
        << config();

    stop();
    EXPECT_EQ(connectionLine(), "");
    EXPECT_FALSE(hasLabel("Volume"));
}

TEST_F(RealServer, VolumeAndMuteGoBothWaysAndANameSetElsewhereStays) {
    start();
    ASSERT_TRUE(shows("Connected to 127.0.0.1"));
    // The panel's own naming done first, so that it cannot come after the
    // one below.
    ASSERT_TRUE(testing::waitFor(
        [&] { return config().find("\"name\":\"kitchen\"") != std::string::npos; }, 10));
    // Named elsewhere while the client is away: the next Start leaves the name.
    stop();
    // Away as the server has it, before the next Start: else the status the
    // new connection is first given may still list the old client as
    // connected, the server's word of its end coming a moment later.
    ASSERT_TRUE(testing::waitFor(
        [&] {
            return server->request(R"({"id":3,"jsonrpc":"2.0","method":"Server.GetStatus"})")
                       .find("\"connected\":false") != std::string::npos;
        },
        10));
    ASSERT_FALSE(server
                     ->request(R"({"id":1,"jsonrpc":"2.0","method":"Client.SetName",)"
                               R"("params":{"id":"kitchen","name":"Living room"}})")
                     .empty());
    start();
    ASSERT_TRUE(shows("Connected to 127.0.0.1"));
    ControlListener listener(1705);
    ASSERT_TRUE(listener.connected());

    // By keys: Tab to the slider, then End and Left.
    for (int i = 0; i < 20 && !volumeSlider().focused; ++i) window.press(ui::Key::tab);
    ASSERT_EQ(volumeSlider().max, 100);
    ASSERT_TRUE(volumeSlider().focused);
    const auto moved = Clock::now();
    window.press(ui::Key::end);
    window.press(ui::Key::left);
    EXPECT_TRUE(hasLabel("99 %"));
    ASSERT_TRUE(
        testing::waitFor([&] { return config().find("\"percent\":99") != std::string::npos; }, 10))
        << config();
    std::optional<Clock::time_point> told;
    EXPECT_TRUE(testing::waitFor(
        [&] {
            return (told = listener.heard({"Client.OnVolumeChanged", "\"percent\":99"}))
                .has_value();
        },
        10));
    if (told) {
        std::printf("the server told of the slider's change %.1f ms after the keys\n",
                    millisBetween(moved, *told));
    }
    // The slider's requests came after the name's would have: it stays.
    EXPECT_NE(config().find("\"name\":\"Living room\""), std::string::npos) << config();

    // By the mouse: a press at a quarter of the slider, which is 200 long.
    const ui::WidgetRecord slider = volumeSlider();
    window.moveTo(slider.x + slider.width / 4, slider.y + slider.height / 2);
    window.mouseButton(true);
    window.mouseButton(false);
    window.settle();
    const int percent = static_cast<int>(volumeSlider().value);
    EXPECT_GT(percent, 10);
    EXPECT_LT(percent, 40);
    const std::string wanted = "\"percent\":" + std::to_string(percent);
    EXPECT_TRUE(testing::waitFor([&] { return config().find(wanted) != std::string::npos; }, 10))
        << config();

    window.click(window.get(WidgetKind::toggle, "Mute"));
    EXPECT_TRUE(window.get(WidgetKind::toggle, "Mute").checked);
    EXPECT_TRUE(
        testing::waitFor([&] { return config().find("\"muted\":true") != std::string::npos; }, 10))
        << config();

    // Set from another connection, as the server's web page sets it.
    ASSERT_FALSE(
        server
            ->request(R"({"id":2,"jsonrpc":"2.0","method":"Client.SetVolume",)"
                      R"("params":{"id":"kitchen","volume":{"muted":false,"percent":23}}})")
            .empty());
    const auto set = Clock::now();
    EXPECT_TRUE(showsWithin([&] { return volumeSlider().value == 23; }, 10));
    std::printf("the slider followed a change made elsewhere in %.1f ms\n",
                millisBetween(set, Clock::now()));
    EXPECT_TRUE(hasLabel("23 %"));
    EXPECT_FALSE(window.get(WidgetKind::toggle, "Mute").checked);
}

// The items of the open menu, in order.
std::vector<std::string> menuItems(const testing::HeadlessWindow& window) {
    std::vector<std::string> items;
    for (const ui::WidgetRecord& item : window.items()) {
        if (item.kind == WidgetKind::menuItem) items.push_back(item.caption);
    }
    return items;
}

// Two streams on the server: the Stream row's menu lists them in the
// server's order, a choice moves the client's group on the server, and a
// change made elsewhere shows.
TEST_F(RealServer, TheStreamMenuOffersTheServersStreamsAndAChoiceMovesTheGroup) {
    server.reset();
    server =
        std::make_unique<testing::SnapServer>(false, true, 1705, std::vector<std::string>{"radio"});
    ASSERT_TRUE(server->ok()) << server->log();
    ControlListener listener(server->controlPort());
    ASSERT_TRUE(listener.connected());
    start();
    ASSERT_TRUE(shows("Connected to 127.0.0.1")) << connectionLine();
    ASSERT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::menuButton, "default") != nullptr; }, 10));
    window.click(window.get(WidgetKind::menuButton, "default"));
    window.settle();
    EXPECT_EQ(menuItems(window), (std::vector<std::string>{"default", "radio"}));

    const auto chosen = Clock::now();
    window.click(window.get(WidgetKind::menuItem, "radio"));
    window.settle();
    EXPECT_TRUE(testing::waitFor([&] { return server->groupOf("kitchen").second == "radio"; }, 10))
        << server->groupOf("kitchen").second;
    EXPECT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::menuButton, "radio") != nullptr; }, 10));
    if (auto told = listener.heard({"Group.OnStreamChanged", "\"radio\""})) {
        std::printf("the server told of the stream chosen %.1f ms after the click\n",
                    millisBetween(chosen, *told));
    }

    // As the server's web page would move it back.
    const std::string group = server->groupOf("kitchen").first;
    ASSERT_FALSE(group.empty());
    EXPECT_NE(
        server
            ->request(R"({"id":7,"jsonrpc":"2.0","method":"Group.SetStream","params":{"id":")" +
                      group + R"(","stream_id":"default"}})")
            .find("\"result\""),
        std::string::npos);
    EXPECT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::menuButton, "default") != nullptr; }, 10));
}

// The tests' own player on a stream of its own, "jazz", beside "default".
class RealServerWithPlayer : public RealServer {
  protected:
    // The server with both streams, and the client connected to it, on "default".
    void serveJazz() {
        server.reset();
        server = std::make_unique<testing::SnapServer>(
            false, true, 1705, std::vector<std::string>{"jazz&controlscript=" PLAYER_SCRIPT});
        ASSERT_TRUE(server->ok()) << server->log();
        start();
        ASSERT_TRUE(shows("Connected to 127.0.0.1")) << connectionLine();
        ASSERT_TRUE(showsWithin(
            [&] { return window.find(WidgetKind::menuButton, "default") != nullptr; }, 10));
    }
    // The group moved to the player's stream, as the user would from the menu.
    void chooseJazz() {
        window.click(window.get(WidgetKind::menuButton, "default"));
        window.settle();
        window.click(window.get(WidgetKind::menuItem, "jazz"));
        ASSERT_TRUE(showsWithin([&] { return hasLabel("So What \u2013 Miles Davis"); }, 10));
    }
    void playJazz() {
        serveJazz();
        if (!HasFatalFailure()) chooseJazz();
    }
    // Red, green, blue and yellow quarters, 200 pixels a side.
    const std::string quadrants = COVER_DIR "/quadrants.png";
};

// A stream with a control script of the tests' own: the Playing row gets
// the player's buttons, each enabled as the player says; Next, Pause and
// Play reach the script, and the window follows its new properties. A
// stream without control shows none.
TEST_F(RealServerWithPlayer, ThePlayersButtonsReachTheScriptAndTheWindowFollowsIt) {
    const std::string commands = temp / "player.log";
    testing::ScopedEnv playerLog("PLAYER_LOG", commands.c_str());
    serveJazz();
    EXPECT_EQ(window.find(WidgetKind::button, "Next"), nullptr) << "a stream without control";
    chooseJazz();
    ASSERT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::button, "Next") != nullptr; }, 10));
    EXPECT_FALSE(window.get(WidgetKind::button, "Previous").enabled) << "the first track";
    EXPECT_TRUE(window.get(WidgetKind::button, "Pause").enabled);
    EXPECT_EQ(window.find(WidgetKind::button, "Play"), nullptr)
        << "it plays: the middle one pauses";

    const auto clicked = Clock::now();
    window.click(window.get(WidgetKind::button, "Next"));
    ASSERT_TRUE(showsWithin([&] { return hasLabel("Blue in Green \u2013 Bill Evans"); }, 10));
    std::printf("the new title showed %.1f ms after the click on Next\n",
                millisBetween(clicked, Clock::now()));
    EXPECT_TRUE(window.get(WidgetKind::button, "Previous").enabled);

    window.click(window.get(WidgetKind::button, "Pause"));
    ASSERT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::button, "Play") != nullptr; }, 10));
    window.click(window.get(WidgetKind::button, "Play"));
    ASSERT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::button, "Pause") != nullptr; }, 10));
    EXPECT_EQ(testing::readFile(commands), "next\npause\nplay\n");
}

// A pixel of a cover as it comes decoded: bytes R, G, B, A in memory order.
std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint8_t bytes[4] = {r, g, b, 255};
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

TEST_F(RealServerWithPlayer, TheStreamsArtDataIsDecodedForTheSquareAndShownBesideWhatPlays) {
    testing::ScopedEnv cover("PLAYER_COVER", quadrants.c_str());
    playJazz();
    ASSERT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::image, "Cover") != nullptr; }, 10));
    const ui::WidgetRecord& shown = window.get(WidgetKind::image, "Cover");
    EXPECT_EQ(shown.width, 64);
    EXPECT_EQ(shown.height, 64);
    EXPECT_LT(shown.x, window.get(WidgetKind::button, "Next").x) << "before the buttons";
    std::shared_ptr<const CoverPixels> pixels = serverCover();
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->side, 64);
    EXPECT_EQ(pixels->pixels[16 * 64 + 16], rgba(255, 0, 0));
    EXPECT_EQ(pixels->pixels[16 * 64 + 48], rgba(0, 255, 0));
    EXPECT_EQ(pixels->pixels[48 * 64 + 16], rgba(0, 0, 255));
    EXPECT_EQ(pixels->pixels[48 * 64 + 48], rgba(255, 255, 0));

    // Back to the stream without one: the cover goes with it.
    window.click(window.get(WidgetKind::menuButton, "jazz"));
    window.settle();
    window.click(window.get(WidgetKind::menuItem, "default"));
    EXPECT_TRUE(
        showsWithin([&] { return window.find(WidgetKind::image, "Cover") == nullptr; }, 10));
    EXPECT_EQ(serverCover(), nullptr);
}

// An artUrl is asked of the server connected to, at the URL's port, when it
// names the server's image cache, whatever host it names; one that names
// another host is never fetched. Two web servers stand in: one on the
// server's address, one on another.
TEST_F(RealServerWithPlayer, AnArtUrlIsFetchedFromTheServerConnectedToAndNowhereElse) {
    const fs::path here = temp / "here", elsewhere = temp / "elsewhere";
    fs::create_directories(here);
    fs::create_directories(elsewhere);
    fs::copy_file(quadrants, here / "__image_cache");
    fs::copy_file(quadrants, elsewhere / "cover.png");
    auto web = [&](const char* address, const fs::path& dir) {
        testing::Process::Options options;
        options.stderrPath = dir.string() + ".log";
        return std::make_unique<testing::Process>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", "--bind", address,
                                     "--directory", dir.string(), "8780"},
            options);
    };
    auto cache = web("127.0.0.1", here);
    auto other = web("127.0.0.2", elsewhere);
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        ASSERT_TRUE(testing::waitFor(
            [&] {
                return testing::runCommand(std::string("ss -Hltn src ") + address + ":8780")
                           .out.find("LISTEN") != std::string::npos;
            },
            10));
    }
    testing::ScopedEnv urls("PLAYER_ART_URL",
                            "http://snapserver.invalid:8780/__image_cache?name=9e1f.png "
                            "http://127.0.0.2:8780/cover.png");
    testing::LogFile log(temp / "log");
    playJazz();
    ASSERT_TRUE(showsWithin([&] { return serverCover() != nullptr; }, 10)) << log.text();
    EXPECT_EQ(serverCover()->pixels[16 * 64 + 48], rgba(0, 255, 0));
    EXPECT_NE(testing::readFile(here.string() + ".log")
                  .find("\"GET /__image_cache?name=9e1f.png HTTP/1.1\" 200"),
              std::string::npos);

    window.click(window.get(WidgetKind::button, "Next"));
    ASSERT_TRUE(showsWithin([&] { return hasLabel("Blue in Green \u2013 Bill Evans"); }, 10));
    EXPECT_TRUE(
        log.waitFor("server status: the cover at \"http://127.0.0.2:8780/cover.png\" "
                    "is not fetched: not on the server connected to"))
        << log.text();
    EXPECT_TRUE(showsWithin([&] { return serverCover() == nullptr; }, 10));
    EXPECT_EQ(testing::readFile(elsewhere.string() + ".log").find("GET"), std::string::npos);
}

TEST_F(RealServer, AServerThatGoesAwayShowsNotConnectedAndConnectedAgainOnceBack) {
    start();
    ASSERT_TRUE(shows("Connected to 127.0.0.1"));
    server->stop();
    EXPECT_TRUE(shows("Not connected: the control port of 127.0.0.1 does not answer", 10))
        << connectionLine();
    EXPECT_FALSE(hasLabel("Volume"));
    ASSERT_TRUE(server->start());
    EXPECT_TRUE(shows("Connected to 127.0.0.1", 60)) << connectionLine();
}

TEST_F(RealServer, ConnectedAndIdleTheProgramUsesNoCpu) {
    {
        // The naming that follows the connection, and the server's word of
        // it, are over before the idle time is measured; the listener, whose
        // thread polls, is gone by then.
        ControlListener listener(1705);
        ASSERT_TRUE(listener.connected());
        start();
        ASSERT_TRUE(shows("Connected to 127.0.0.1"));
        ASSERT_TRUE(testing::waitFor(
            [&] {
                return listener.heard({"Client.OnNameChanged", "\"kitchen\""}).has_value();
            },
            10));
    }
    window.settle();
    // The window runs no frames while nothing changes: what is left is the
    // network thread, waiting on the server. The threads but this one, which
    // measures, are read in nanoseconds, clock ticks being too coarse to tell
    // one wakeup from none, and their wakeups counted: Asio's reactor wakes
    // once when the connection's cancelled deadline would have been due. A
    // thread that polled, even ten times a second, would wake a hundred times.
    const pid_t self = ::getpid();
    const long long cpuBefore = testing::cpuTimeNs(self, self);
    const long long wakeupsBefore = testing::wakeupsOf(self, self);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long long cpu = testing::cpuTimeNs(self, self) - cpuBefore;
    const long long wakeups = testing::wakeupsOf(self, self) - wakeupsBefore;
    std::printf("idle for 10 s: %lld us of CPU, %lld wakeups\n", cpu / 1000, wakeups);
    EXPECT_LT(cpu, 10'000'000);
    EXPECT_LE(wakeups, 3);
}

// Found through avahi-daemon: the control port the server announces, and
// with an empty host field the server itself. The server on every address
// of this network, its control port on 1706.
class AnnouncedServer : public RealServer {
  protected:
    void SetUp() override {
        ServerStatusWindow::SetUp();
        if (IsSkipped()) return;
        testing::writeClientHome(temp / "home");
        server = std::make_unique<testing::SnapServer>(true, true, 1706);
        ASSERT_TRUE(server->ok()) << server->log();
        startServerDiscovery(nullptr);
        ASSERT_TRUE(testing::waitFor([] { return !foundControlServices().empty(); }, 30));
    }
};

TEST_F(AnnouncedServer, ItsOwnControlPortIsAskedForTheHostTyped) {
    window.state.hostText = "10.77.0.1";
    start();
    EXPECT_TRUE(shows("Connected to 10.77.0.1")) << connectionLine();
}

TEST_F(AnnouncedServer, WithAnEmptyHostTheServerThatListsTheClientIsShownByItsName) {
    window.state.hostText = "";
    start();
    EXPECT_TRUE(shows("Connected to snaptest", 60)) << connectionLine();
    EXPECT_TRUE(hasLabel("Volume"));
}

// With no server at all, a Start and a Stop log the lines they always did,
// and nothing more, the C locale's byte for byte in every language: a server
// that is not there is the window's to say.
using NoServer = ServerStatusWindow;

// Refused, or a name that cannot be looked up (this network has no name
// server): the window says which, and the log has the Start's and the
// Stop's lines alone, whatever the language.
TEST_F(NoServer, AStartAndAStopLogOnlyTheirOwnLinesInEveryLanguage) {
    // Known, as the program knows it once its window is open: each Start
    // decides its command line, and logs it, at once.
    clientVersions().answerFor(lookPath("snapclient").path).wait();
    struct Case {
        const char* host;
        const char* reason;
    };
    const Case cases[] = {
        {"127.0.0.1", "Not connected: the control port of %s does not answer"},
        {"nowhere.invalid", "Not connected: the name %s cannot be found"},
    };
    for (const auto& [language, lang] : {std::pair{"", "C"},
                                         {"de", "de_DE.UTF-8"},
                                         {"fr", "fr_FR.UTF-8"},
                                         {"tr", "tr_TR.UTF-8"},
                                         {"ja", "ja_JP.UTF-8"},
                                         {"he", "he_IL.UTF-8"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(lang) + " " + c.host);
            testing::Language chosen(language, lang);
            ui::resetToolkit();
            window.state.hostText = c.host;
            window.settle();
            testing::LogFile log(temp / (std::string("log-") + lang + c.host));
            window.click(window.get(WidgetKind::button, tr("Start")));
            const std::string reason = trFormat(c.reason, c.host);
            ASSERT_TRUE(showsWithin([&] { return hasLabel(reason); }, 30)) << connectionLine();
            window.click(window.get(WidgetKind::button, tr("Stop")));
            // The read of the devices after the Start spawns its child from
            // the environment, which the next language changes.
            soundScans().waitForNewest();
            std::string lines;
            std::istringstream in(log.text());
            // Each line without its time stamp, YYYY/MM/DD HH:MM:SS and a space.
            for (std::string line; std::getline(in, line);) lines += line.substr(20) + "\n";
            EXPECT_EQ(lines, "Starting\n" FAKE_CLIENT_DIR
                             "/snapclient [--hostID kitchen --latency 0 -s pipe --logsink null "
                             "tcp://" +
                                 std::string(c.host) + ":1704]\nStopping kitchen\n");
        }
    }
}

// Threads of this process: the window's, the network's and the lookup's.
int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A name server that takes every question and never answers, as this
// namespace's only one: each lookup hangs until the system gives up on it
// (5 s a try, two tries).
class SilentNameServer {
  public:
    explicit SilentNameServer(const fs::path& dir) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Bound and never read: the questions wait in its buffer, unanswered.
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const fs::path conf = dir / "resolv.conf";
        testing::writeFile(conf, "nameserver 127.0.0.1\n");
        mounted_ = ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }
    ~SilentNameServer() {
        if (mounted_) ::umount("/etc/resolv.conf");
        ::close(fd_);
    }
    bool ok() const { return bound_ && mounted_; }
    // Whether a question has come: a lookup is under way.
    bool asked() const {
        pollfd question{fd_, POLLIN, 0};
        return ::poll(&question, 1, 30000) == 1;
    }

  private:
    int fd_ = -1;
    bool bound_ = false, mounted_ = false;
};

TEST_F(NoServer, ANameServerThatNeverAnswersPilesUpNoThreadsAndTheNameIsSaidNotFound) {
    clientVersions().answerFor(lookPath("snapclient").path).wait();
    SilentNameServer names(temp.path());
    ASSERT_TRUE(names.ok()) << std::strerror(errno);
    window.state.hostText = "slow.example";
    window.settle();
    start();
    ASSERT_TRUE(names.asked());
    EXPECT_TRUE(shows("Not connected: asking slow.example for its clients"));
    stop();
    window.settle();
    soundScans().waitForNewest();
    // The network thread and the one its lookups run on, each waiting.
    const int atRest = threadCount();
    for (int i = 0; i < 100; ++i) {
        start();
        window.settle();
        stop();
        window.settle();
    }
    soundScans().waitForNewest();
    EXPECT_EQ(threadCount(), atRest);
    // The last Start's lookup comes after the one the system still runs.
    start();
    EXPECT_TRUE(shows("Not connected: the name slow.example cannot be found", 120))
        << connectionLine();
    EXPECT_EQ(threadCount(), atRest);
}

// A control port that misbehaves, with the fake client.
class FakeServer : public ServerStatusWindow {
  protected:
    std::unique_ptr<testing::Process> server;
    std::string record() const { return testing::readFile(temp / "control"); }
    int connections() const { return testing::occurrences(record(), "connection\n"); }
    void serve(const std::string& mode) {
        server = std::make_unique<testing::Process>(
            std::vector<std::string>{"/usr/bin/python3", FAKE_CONTROL_SERVER, mode, "1705",
                                     temp / "control", "kitchen"},
            testing::Process::Options{});
        ASSERT_TRUE(
            testing::waitFor([&] { return record().find("listening") != std::string::npos; }, 30));
    }
};

// Metadata as a hostile server would send it, a message after another: a
// title of 360 KiB full of controls and overrides, numbers for artists, an
// array for a title, 6 MiB of artData that is no cover, text that is not
// base64, bytes that are no image, a PNG that declares 100 000 pixels a
// side. The connection stays, each wrong piece is left out with a line
// at most, the memory it takes is bounded, and the window is idle after.
TEST_F(FakeServer, HostileMetadataLeavesTheWindowConnectedAndBoundedAndThenUsesNoCpu) {
    testing::LogFile log(temp / "log");
    serve("hostile");
    const long peakBefore = testing::statusField(::getpid(), "VmHWM");
    start();
    ASSERT_TRUE(showsWithin([&] { return hasLabel("Naima \u2013 John Coltrane"); }, 30))
        << log.text();
    EXPECT_EQ(connectionLine(), "Connected to 127.0.0.1");
    EXPECT_TRUE(
        log.waitFor("server status: the cover cannot be shown: the cover is larger than "
                    "4096 \u00d7 4096 pixels"))
        << log.text();
    const std::string logged = log.text();
    EXPECT_EQ(testing::occurrences(
                  logged, "server status: the cover in the stream's metadata is not base64"),
              1)
        << logged;
    EXPECT_LE(
        testing::occurrences(logged,
                             "server status: the cover cannot be shown: the cover is neither PNG "
                             "nor JPEG"),
        1)
        << logged;
    EXPECT_EQ(testing::occurrences(logged, "dropping the connection"), 0) << logged;
    EXPECT_EQ(serverCover(), nullptr);
    const long grown = testing::statusField(::getpid(), "VmHWM") - peakBefore;
    std::printf("the hostile metadata took the peak memory up by %ld KiB\n", grown);
    EXPECT_LT(grown, 64 * 1024);

    window.settle();
    const pid_t self = ::getpid();
    const long long cpuBefore = testing::cpuTimeNs(self, self);
    const long long wakeupsBefore = testing::wakeupsOf(self, self);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_LT(testing::cpuTimeNs(self, self) - cpuBefore, 10'000'000);
    EXPECT_LE(testing::wakeupsOf(self, self) - wakeupsBefore, 3);
}

TEST_F(FakeServer, NonsenseDropsTheConnectionWithOneLineAndTheWindowStaysResponsive) {
    struct Case {
        std::string mode, logged;
    };
    const Case cases[] = {
        {"garbage",
         "server status: dropping the connection to 127.0.0.1:1705: malformed JSON: syntax error"},
        {"huge",
         "server status: dropping the connection to 127.0.0.1:1705: a message of over 8 MiB"},
        {"wrongtypes",
         "server status: dropping the connection to 127.0.0.1:1705: a message that does not fit: "
         "groups is not an array"},
        {"silent", "server status: no reply from the server within 10 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testing::LogFile log(temp / ("log-" + c.mode));
        serve(c.mode);
        start();
        ASSERT_TRUE(testing::waitFor(
            [&] {
                window.settle();
                return log.shows(c.logged);
            },
            30))
            << log.text();
        EXPECT_TRUE(shows("Not connected: the control port of 127.0.0.1 does not answer", 10))
            << connectionLine();
        // Start and Stop never wait on the server, nor does a frame.
        stop();
        EXPECT_TRUE(hasLabel("Stopped"));
        EXPECT_EQ(connectionLine(), "");
        server.reset();
    }
}

TEST_F(FakeServer, AServerThatAsksForAuthenticationIsNotAskedAgainUntilTheNextStart) {
    testing::LogFile log(temp / "log");
    serve("auth");
    start();
    ASSERT_TRUE(shows("Not connected: 127.0.0.1 asks for authentication"));
    EXPECT_TRUE(log.shows(
        "server status: 127.0.0.1:1705 asks for authentication; not asking again until the next "
        "Start"));
    // The first retry would come after a second.
    EXPECT_FALSE(testing::waitFor([&] { return connections() > 1; }, 3));
    stop();
    start();
    EXPECT_TRUE(testing::waitFor([&] { return connections() == 2; }, 10));
}

// The fake client, which takes ws as 0.33 and later do, beside a real
// server whose websocket the panel asks.
TEST_F(FakeServer, OverWsTheServerIsAskedAtJsonrpcOnTheClientsOwnPort) {
    testing::SnapServer real(false, true);
    ASSERT_TRUE(real.ok()) << real.log();
    window.state.serverURI.setScheme("ws");
    window.state.portText = "1780";
    start();
    EXPECT_TRUE(shows("Not connected: 127.0.0.1 does not list this client yet"))
        << connectionLine();
}

// An HTTP server with nothing at /jsonrpc turns the websocket down (404):
// the server is reached, and says no.
TEST_F(FakeServer, OverWsAServerThatTurnsTheWebsocketDownIsSaidToRefuse) {
    const std::string empty = temp / "empty";
    fs::create_directories(empty);
    testing::Process http({"/usr/bin/python3", "-m", "http.server", "1780", "--bind", "127.0.0.1",
                           "--directory", empty},
                          testing::Process::Options{});
    // Asked again until it listens: the line waited for is the refusal.
    window.state.serverURI.setScheme("ws");
    window.state.portText = "1780";
    start();
    EXPECT_TRUE(shows("Not connected: 127.0.0.1 refused the connection")) << connectionLine();
}

// A certificate of `name` (a subjectAltName, "IP:127.0.0.1" say) signed by
// the CA `ca` in `dir`, which is made first if it is not there: ca.pem,
// NAME.pem and NAME.key. False if openssl failed.
bool makeCertificate(const std::string& dir, const std::string& ca, const std::string& file,
                     const std::string& altName) {
    const std::string caFiles = dir + "/" + ca;
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    std::string script;
    if (!fs::exists(caFiles + ".pem")) {
        script += "openssl req -x509" + ec + " -keyout '" + caFiles + ".key' -out '" + caFiles +
                  ".pem' -days 2 -subj '/CN=" + ca + "' && ";
    }
    const std::string out = dir + "/" + file;
    script += "openssl req" + ec + " -keyout '" + out + ".key' -out '" + out +
              ".csr' -subj '/CN=" + file + "' && printf 'subjectAltName=" + altName + "' > '" +
              out + ".ext' && openssl x509 -req -in '" + out + ".csr' -CA '" + caFiles +
              ".pem' -CAkey '" + caFiles + ".key' -CAcreateserial -days 2 -extfile '" + out +
              ".ext' -out '" + out + ".pem'";
    return testing::runCommand("(" + script + ") >/dev/null 2>&1").status == 0;
}

// wss: the server's websocket behind a TLS front (tests/support/tls_proxy.py)
// on 1788, with the test's own CA trusted through SSL_CERT_FILE, as a
// server behind a reverse proxy is reached. A certificate for another name,
// or from a CA not trusted, is never used: the server is not reached.
TEST_F(FakeServer, OverWssTheCertificateIsCheckedAgainstTheTrustedCasAndTheHost) {
    const std::string certs = temp / "certs";
    fs::create_directories(certs);
    ASSERT_TRUE(makeCertificate(certs, "trusted", "right", "IP:127.0.0.1,DNS:localhost"));
    ASSERT_TRUE(makeCertificate(certs, "trusted", "elsewhere", "DNS:elsewhere.example"));
    ASSERT_TRUE(makeCertificate(certs, "untrusted", "stranger", "IP:127.0.0.1,DNS:localhost"));
    testing::ScopedEnv trusted{"SSL_CERT_FILE", (certs + "/trusted.pem").c_str()};
    testing::SnapServer real(false, true);
    ASSERT_TRUE(real.ok()) << real.log();
    window.state.serverURI.setScheme("wss");
    window.state.portText = "1788";
    struct Case {
        const char* certificate;
        const char* host;  // an address, or a name
        std::string line;
    };
    const Case cases[] = {
        {"right", "127.0.0.1", "Not connected: 127.0.0.1 does not list this client yet"},
        {"right", "localhost", "Not connected: localhost does not list this client yet"},
        {"elsewhere", "127.0.0.1",
         "Not connected: the certificate of 127.0.0.1 is for another name"},
        {"elsewhere", "localhost",
         "Not connected: the certificate of localhost is for another name"},
        {"stranger", "127.0.0.1", "Not connected: the certificate of 127.0.0.1 is not trusted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " " + c.host);
        window.state.hostText = c.host;
        const std::string ready = temp / (std::string("ready-") + c.certificate + c.host);
        testing::Process proxy({"/usr/bin/python3", TLS_PROXY, certs + "/" + c.certificate + ".pem",
                                certs + "/" + c.certificate + ".key", "1788", "1780", ready},
                               testing::Process::Options{});
        ASSERT_TRUE(testing::waitFor([&] { return fs::exists(ready); }, 30));
        start();
        EXPECT_TRUE(shows(c.line)) << connectionLine();
        // The server the TLS front leads to answers the status at once: a
        // certificate that was not taken never reaches it.
        if (c.line.find("certificate") != std::string::npos) {
            EXPECT_FALSE(showsWithin(
                [&] { return connectionLine().find("does not list") != std::string::npos; }, 3));
        }
        stop();
        fs::remove(ready);
    }
}

// The record's Client.SetVolume requests and their answers: when each came,
// and for a request its percent (-1 for an answer).
std::vector<std::pair<double, int>> volumeTraffic(const std::string& record) {
    std::vector<std::pair<double, int>> out;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);) {
        const double at = std::stod(line);
        if (line.find(" answered") != std::string::npos) out.emplace_back(at, -1);
        const std::size_t percent = line.find("\"percent\":");
        if (line.find("Client.SetVolume") != std::string::npos && percent != std::string::npos)
            out.emplace_back(at, std::stoi(line.substr(percent + 10)));
    }
    return out;
}

TEST_F(FakeServer, ADragSendsTheLastValueAtMostEvery50MsAndNothingPastAnUnansweredRequest) {
    for (const char* mode : {"connected", "slow"}) {
        SCOPED_TRACE(mode);
        serve(mode);
        start();
        ASSERT_TRUE(shows("Connected to 127.0.0.1"));
        const ui::WidgetRecord slider = volumeSlider();
        const float y = slider.y + slider.height / 2;
        window.moveTo(slider.x + 2, y);
        window.mouseButton(true);
        window.frame();
        // A drag across the slider over about a second, a frame each step.
        for (int step = 0; step <= 60; ++step) {
            window.moveTo(slider.x + 2 + (slider.width - 4) * static_cast<float>(step) / 80, y);
            window.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        window.mouseButton(false);
        window.settle();
        const int last = static_cast<int>(volumeSlider().value);
        ASSERT_TRUE(testing::waitFor(
            [&] {
                auto traffic = volumeTraffic(record());
                return traffic.size() >= 2 && traffic.back().second == -1 &&
                       traffic[traffic.size() - 2].second == last;
            },
            10))
            << record();
        const auto traffic = volumeTraffic(record());
        int requests = 0;
        double previous = -1;
        bool answered = true;
        for (const auto& [at, percent] : traffic) {
            if (percent < 0) {
                answered = true;
                continue;
            }
            ++requests;
            EXPECT_TRUE(answered) << "a request at " << at << " while one was unanswered";
            if (previous >= 0) {
                EXPECT_GE(at - previous, 0.040) << record();
            }
            previous = at, answered = false;
        }
        std::printf("%s: %d requests for a drag of 61 steps over a second\n", mode, requests);
        // Steps that came within 50 ms of the last request were folded
        // into the next: fewer requests than steps.
        EXPECT_LT(requests, 61);
        stop();
        server.reset();
        fs::remove(temp / "control");
    }
}

// The client's id is its --hostID: without a name it picks its own, which
// the panel does not guess at.
TEST_F(FakeServer, WithoutANameTheClientIsNotLookedFor) {
    serve("connected");
    window.state.name = "";
    start();
    EXPECT_TRUE(shows("Not connected: without a name the client cannot be found on the server"));
    EXPECT_EQ(connections(), 0);
}

// A choice the server turns down: said once in the log, and the caption
// stays at the stream the server has.
TEST_F(FakeServer, AStreamChoiceTheServerRefusesLeavesTheServersStream) {
    serve("connected");
    start();
    ASSERT_TRUE(shows("Connected to 127.0.0.1"));
    testing::LogFile log(temp / "log");
    window.click(window.get(WidgetKind::menuButton, "default"));
    window.settle();
    window.click(window.get(WidgetKind::menuItem, "default"));
    ASSERT_TRUE(testing::waitFor(
        [&] { return record().find("Group.SetStream") != std::string::npos; }, 10));
    EXPECT_TRUE(testing::waitFor(
        [&] {
            return log.text().find("server status: Group.SetStream failed: Method not found") !=
                   std::string::npos;
        },
        10))
        << log.text();
    window.settle();
    EXPECT_TRUE(window.find(WidgetKind::menuButton, "default"));
    EXPECT_EQ(connectionLine(), "Connected to 127.0.0.1");
}

TEST_F(FakeServer, WhatTheStreamPlaysShowsWithItsTitleAndArtist) {
    serve("connected");
    start();
    ASSERT_TRUE(shows("Connected to 127.0.0.1"));
    EXPECT_TRUE(window.find(WidgetKind::menuButton, "default"));
    EXPECT_TRUE(hasLabel("(playing)"));
    EXPECT_TRUE(hasLabel("Blue in Green \u2013 Bill Evans"));
    EXPECT_TRUE(hasLabel("40 %"));
}

}  // namespace
}  // namespace vantomel
