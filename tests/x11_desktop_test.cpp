// The real program on X11 beyond a bare Xvfb: framed by a window manager
// (openbox), closed through it, at the scales that Xft.dpi asks for, and
// losing its X server or its window.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "settings/app_state.h"
#include "support/session_bus.h"
#include "support/x11_app.h"

namespace vantomel {
namespace {

using namespace testing;

const std::string logStamp = R"((^|\n)\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

// A fresh X server for each test: some of them end it, or change its resources.
class OnX11 : public ::testing::Test {
  protected:
    explicit OnX11(const std::vector<std::string>& serverArguments = {})
        : server(std::make_unique<XServer>(1400, 1800, serverArguments)) {}

    void SetUp() override { ASSERT_TRUE(server->ok()) << "Xvfb did not start"; }

    std::unique_ptr<Program> launch() {
        Program::Options options;
        options.env = {{"DISPLAY", server->display()}, {"WAYLAND_DISPLAY", std::nullopt}};
        return std::make_unique<Program>(options);
    }
    unsigned long windowOf(Program& program) {
        unsigned long window = server->findWindow("--name '^vantomel v0\\.0\\.2$'", 15);
        EXPECT_NE(window, 0u) << program.log();
        if (window && !waitFor([&] { return server->capture(window).count(stoppedRed) > 20; }, 10))
            return 0;
        return window;
    }
    // Clicks a button of a window laid out at `scale` pixels per unit, once
    // the button shows the pointer over it.
    bool clickButton(unsigned long window, const std::string& caption, float scale = 1) {
        Rect item = layoutOf(ui::WidgetKind::button, caption);
        // The probe: above the caption, whose width varies a little with the scale.
        int x = static_cast<int>(centreX(item) * scale);
        return server->pointAndClick(window, x, static_cast<int>(centreY(item) * scale), x,
                                     static_cast<int>((item.y + 3) * scale), buttonHovered);
    }
    pid_t startClient(unsigned long window, Program& program, float scale = 1) {
        if (!clickButton(window, "Start", scale)) return -1;
        if (!waitFor([&] { return program.clientRecord().has_value(); }, 10)) return -1;
        return std::stoi(program.clientRecord()->at(0));
    }

    void setXftDpi(int dpi) {
        runCommand("echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -display " +
                   server->display() + " -nocpp -merge");
    }

    std::unique_ptr<XServer> server;
};

// An X server without GLX, as some VNC and remote displays are.
class WithoutGlx : public OnX11 {
  protected:
    WithoutGlx() : OnX11({"-extension", "GLX"}) {}
};

class Openbox : public OnX11 {
  protected:
    void SetUp() override {
        OnX11::SetUp();
        Process::Options options;
        options.env = {{"DISPLAY", server->display()}, {"HOME", home.path().string()}};
        options.stderrPath = home / "openbox.err";
        wm = std::make_unique<Process>(std::vector<std::string>{"openbox"}, options);
        ASSERT_TRUE(
            waitFor([&] { return server->run("wmctrl -m >/dev/null 2>&1").status == 0; }, 15))
            << readFile(home / "openbox.err");
    }
    TempDir home;
    std::unique_ptr<Process> wm;
};

TEST_F(Openbox, FramesTheWindowThenClicksStartAndStopTheClient) {
    auto program = launch();
    unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u);
    std::string extents =
        server->run("xprop -id " + std::to_string(window) + " _NET_FRAME_EXTENTS").out;
    EXPECT_NE(extents.find(" = "), std::string::npos)
        << "framed by the window manager: " << extents;
    auto rect = server->geometry(window);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 600);
    EXPECT_EQ(rect->height, 800);

    pid_t client = startClient(window, *program);
    ASSERT_GT(client, 0) << program->log();
    auto record = *program->clientRecord();
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              expectedArgs(machineHostName(), "tcp://localhost:1704"));
    EXPECT_TRUE(waitFor([&] { return server->capture(window).count(runningGreen) > 20; }, 10));

    // Idle: the window untouched, the pointer still.
    expectIdle(program->process->pid());

    ASSERT_TRUE(clickButton(window, "Stop"));
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10));
    EXPECT_TRUE(waitFor([&] { return server->capture(window).count(stoppedRed) > 20; }, 10));
}

TEST_F(Openbox, ClosingThroughTheWindowManagerExitsZeroAndLeavesTheClientRunning) {
    const std::pair<const char*, std::string> closes[] = {
        {"wmctrl -c", "wmctrl -c 'vantomel v0.0.2'"},
        {"Alt+F4", "xdotool key --clearmodifiers alt+F4"},
    };
    for (const auto& [how, command] : closes) {
        SCOPED_TRACE(how);
        auto program = launch();
        unsigned long window = windowOf(*program);
        ASSERT_NE(window, 0u);
        pid_t client = startClient(window, *program);
        ASSERT_GT(client, 0) << program->log();
        server->run(command);
        EXPECT_EQ(program->process->waitExit(10), 0) << program->log();
        EXPECT_TRUE(processAlive(client));
        ::kill(client, SIGKILL);
    }
}

// The window is drawn in software into the X server's shared memory: no
// OpenGL is loaded, with GLX on the server or without it.
TEST_F(OnX11, DrawsWithoutLoadingOpenGl) {
    auto program = launch();
    unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u) << program->log();
    ASSERT_TRUE(clickButton(window, "Stop"));
    EXPECT_EQ(glLibrariesOf(program->process->pid()), std::vector<std::string>{});
}

TEST_F(WithoutGlx, TheWindowOpensAndStartAndStopClicksRunAndKillTheClient) {
    ASSERT_NE(server->run("xdpyinfo -queryExtensions | grep -q GLX").status, 0)
        << "the server still has GLX";
    auto program = launch();
    unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u) << program->log();
    pid_t client = startClient(window, *program);
    ASSERT_GT(client, 0) << program->log();
    EXPECT_TRUE(waitFor([&] { return server->capture(window).count(runningGreen) > 20; }, 10));
    ASSERT_TRUE(clickButton(window, "Stop"));
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10));
    EXPECT_TRUE(waitFor([&] { return server->capture(window).count(stoppedRed) > 20; }, 10));
    EXPECT_EQ(glLibrariesOf(program->process->pid()), std::vector<std::string>{});
}

TEST_F(OnX11, LosingTheXServerEndsWithOneLineAndStatusOne) {
    auto program = launch();
    unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u);
    pid_t client = startClient(window, *program);
    ASSERT_GT(client, 0) << program->log();
    const std::string display = server->display();

    server.reset();
    EXPECT_EQ(program->process->waitExit(10), 1);
    std::string log = program->log();
    EXPECT_TRUE(std::regex_search(
        log, std::regex(logStamp + "lost the connection to the X server \"" + display + "\"\n$")))
        << log;
    EXPECT_EQ(log.find("X connection"), std::string::npos) << "Xlib's own message: " << log;
    EXPECT_TRUE(processAlive(client));
}

TEST_F(OnX11, AWindowDestroyedByAnotherClientEndsWithOneLineAndStatusOne) {
    auto program = launch();
    unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u);
    server->run("xdotool windowclose " + std::to_string(window));
    EXPECT_EQ(program->process->waitExit(10), 1);
    std::string log = program->log();
    EXPECT_TRUE(
        std::regex_search(log, std::regex(logStamp + "lost the window on \"" + server->display() +
                                          "\": destroyed by another X client\n$")))
        << log;
    EXPECT_EQ(log.find("BadWindow"), std::string::npos) << "no Xlib error dump: " << log;
}

// Xft.dpi as GNOME and KDE set it on X11: the window is 600 x 800 units at
// dpi / 96 pixels a unit, and clicks land where the buttons are drawn.
TEST_F(OnX11, XftDpiScalesTheWindowAndItsInput) {
    const std::pair<int, float> scales[] = {{192, 2.0f}, {144, 1.5f}};
    for (auto [dpi, scale] : scales) {
        SCOPED_TRACE(dpi);
        setXftDpi(dpi);
        auto program = launch();
        unsigned long window = windowOf(*program);
        ASSERT_NE(window, 0u);
        auto rect = server->geometry(window);
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->width, static_cast<int>(600 * scale));
        EXPECT_EQ(rect->height, static_cast<int>(800 * scale));
        EXPECT_GT(startClient(window, *program, scale), 0) << program->log();
        EXPECT_TRUE(waitFor([&] { return server->capture(window).count(runningGreen) > 20; }, 10));
    }
}

// The environment a process was started with.
std::map<std::string, std::string> environmentOf(pid_t pid) {
    std::map<std::string, std::string> env;
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(in, entry, '\0');) {
        size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return env;
}

// A startx session or an ssh -X login has no session bus; with dbus-x11
// installed libdbus would autolaunch one. Start after start, each killed as
// soon as its window is up, the window comes; so it does with a bus of our
// own. The client gets the environment we were given, whatever SDL needed.
TEST_F(OnX11, EveryStartShowsTheWindowWithoutASessionBusAndWithOne) {
    PrivateSessionBus sessionBus;
    ASSERT_FALSE(sessionBus.address().empty()) << "dbus-daemon gave no address";
    const std::string& address = sessionBus.address();

    const std::pair<const char*, std::optional<std::string>> buses[] = {
        {"no session bus", std::nullopt}, {"a private session bus", address}};
    for (const auto& [what, bus] : buses) {
        SCOPED_TRACE(what);
        for (int start = 0; start < 30; ++start) {
            TempDir home;
            Program::Options options;
            options.env = {{"DISPLAY", server->display()},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"XDG_RUNTIME_DIR", std::nullopt},
                           {"DBUS_SESSION_BUS_ADDRESS", bus},
                           {"HOME", home.path().string()}};
            Program program(options);
            ASSERT_NE(windowOf(program), 0u) << "start " << start << ": " << program.log();
            if (start == 0) {
                pid_t client = startClient(windowOf(program), program);
                ASSERT_GT(client, 0) << program.log();
                auto env = environmentOf(client);
                EXPECT_EQ(env.count("DBUS_SESSION_BUS_ADDRESS")
                              ? std::optional(env["DBUS_SESSION_BUS_ADDRESS"])
                              : std::nullopt,
                          bus);
                EXPECT_EQ(
                    env.count("SDL_VIDEO_X11_WMCLASS") + env.count("SDL_VIDEO_WAYLAND_WMCLASS"), 0u)
                    << "what we told SDL stays ours";
            }
            program.process->kill();
            // The next start must find its own window, not this one's.
            ASSERT_TRUE(waitFor(
                [&] { return server->findWindow("--name '^vantomel v0\\.0\\.2$'", 0) == 0; }, 10));
        }
    }
}

// Pixels that are all ink: smeared glyphs have almost none.
int inkPixels(const Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            Rgb c = image.at(x, y);
            n += c.r < 30 && c.g < 30 && c.b < 30;
        }
    }
    return n;
}

// At 144 dpi each unit is 1.5 pixels: text placed on whole units would fall
// between pixels on every other unit and be smeared by the atlas's sampling.
// Crisp text has the solid ink of the 96-dpi window times the area, 2.25.
TEST_F(OnX11, TextStaysCrispAtAFractionalScale) {
    auto inkAt = [&](int dpi) {
        setXftDpi(dpi);
        auto program = launch();
        unsigned long window = windowOf(*program);
        EXPECT_NE(window, 0u);
        return window ? inkPixels(server->capture(window)) : 0;
    };
    int at96 = inkAt(96);
    int at144 = inkAt(144);
    ASSERT_GT(at96, 100);
    EXPECT_GE(at144, at96 * 9 / 4) << "at 96 dpi: " << at96 << ", at 144 dpi: " << at144;
}

// Pixels of exactly this colour inside `area`.
int countIn(const Image& image, const Rect& area, Rgb colour) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height && y < image.height; ++y) {
        for (int x = area.x; x < area.x + area.width && x < image.width; ++x)
            n += image.at(x, y) == colour;
    }
    return n;
}

// Drawn in software at scale 1 and 2, the status label's red and the
// window's grey are the exact colours asked for, and the glyphs land on
// whole pixels: their stems are solid ink, as many at scale 2 as the
// doubled size gives (a glyph half a pixel off, or sampled between texels,
// has hardly a solid pixel: at least four times as many), and the label's box holds only its own
// red blended over the grey, nothing of a neighbour's colour.
TEST_F(OnX11, StatusColoursAreExactAndGlyphsSharpAtScalesOneAndTwo) {
    const Rect label = layoutOf(ui::WidgetKind::label, "Stopped");
    int solidAtOne = 0;
    for (auto [dpi, scale] : {std::pair{96, 1}, std::pair{192, 2}}) {
        SCOPED_TRACE(dpi);
        setXftDpi(dpi);
        auto program = launch();
        unsigned long window = windowOf(*program);
        ASSERT_NE(window, 0u) << program->log();
        const Image image = server->capture(window);
        const Rect box{label.x * scale, label.y * scale, label.width * scale, label.height * scale};
        const int solid = countIn(image, box, stoppedRed);
        EXPECT_GT(countIn(image, box, windowBackground), box.width * box.height / 3);
        if (scale == 1) {
            EXPECT_GT(solid, 40);
            solidAtOne = solid;
        } else {
            EXPECT_GE(solid, solidAtOne * 4) << "at scale 1: " << solidAtOne;
        }
        // Each pixel of the box is the red over the grey at some coverage.
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) {
                const Rgb c = image.at(x, y);
                ASSERT_TRUE(c.r >= c.g && c.g == c.b && c.r <= 245)
                    << "(" << x << ", " << y << "): " << c.r << " " << c.g << " " << c.b;
            }
        }
    }
}

}  // namespace
}  // namespace vantomel
