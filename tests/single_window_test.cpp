// One window for each settings file: a second launch for the same file
// brings the first window to the front and ends, on X11 under openbox and
// xfwm4 and on KWin's Wayland; a window that cannot answer, or a stranger on its
// socket, never holds a launch up or harms the window.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "instance/hand_over.h"
#include "support/compositor.h"
#include "support/session_bus.h"
#include "support/x11_app.h"

// After GoogleTest, whose names Xlib's macros would hide.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace vantomel {
namespace {

using namespace testing;

const std::string alreadyOpen = "its window was asked to come to the front";
const std::string ignored = "ignored a message from a later launch: ";

// The launch's own run: settings of its own unless given, the run-time
// directory and display shared.
struct Launches {
    EnvChanges env;
    std::unique_ptr<Program> launch(const std::string& settingsDir = "", EnvChanges extra = {}) {
        Program::Options options;
        options.env = env;
        for (auto& [name, value] : extra) options.env[name] = value;
        options.settingsDir = settingsDir;
        return std::make_unique<Program>(options);
    }
};

std::string settingsDirOf(const Program& program) {
    return std::filesystem::path(program.settingsFile()).parent_path().string();
}

// The socket a window listens on for later launches, in `runtimeDir`.
std::string socketIn(const std::string& runtimeDir) {
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir)) {
        if (entry.path().extension() == ".socket") return entry.path().string();
    }
    return "";
}

// The ends of startup notifications sent to the root window, read as a
// launcher reads them.
class StartupMessages {
  public:
    explicit StartupMessages(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
        begin_ = XInternAtom(display_, "_NET_STARTUP_INFO_BEGIN", False);
        more_ = XInternAtom(display_, "_NET_STARTUP_INFO", False);
        XSync(display_, False);
    }
    ~StartupMessages() {
        if (display_) XCloseDisplay(display_);
    }
    // The messages read whole so far.
    std::vector<std::string> read() {
        while (display_ && XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != ClientMessage || event.xclient.format != 8) continue;
            if (event.xclient.message_type == begin_) partial_.clear();
            if (event.xclient.message_type != begin_ && event.xclient.message_type != more_)
                continue;
            const char* bytes = event.xclient.data.b;
            const size_t n = strnlen(bytes, 20);
            partial_.append(bytes, n);
            if (n < 20) messages_.push_back(std::exchange(partial_, ""));
        }
        return messages_;
    }

  private:
    Display* display_;
    Atom begin_ = 0, more_ = 0;
    std::string partial_;
    std::vector<std::string> messages_;
};

// The one line a later launch sends, read as the window reads it: the token,
// empty for none, or nullopt for anything else.
TEST(HandOverMessage, OnlyAWholeBoundedRequestWithAPassableTokenIsRead) {
    struct Case {
        const char* what;
        std::string line;
        std::optional<std::string> token;
    };
    const std::string longest(512, 't');
    const Case cases[] = {
        {"no token", "activate\n", ""},
        {"a startup id", "activate launcher-1-host-vantomel-2_TIME4000000\n",
         "launcher-1-host-vantomel-2_TIME4000000"},
        {"an xdg-activation token", "activate kwin-test-token-1\n", "kwin-test-token-1"},
        {"every other printable", "activate !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~\n",
         "!#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~"},
        {"one byte", "activate x\n", "x"},
        {"the longest token", "activate " + longest + "\n", longest},
        {"one byte more", "activate " + longest + "t\n", std::nullopt},
        {"an endless line", std::string(5000, 'x') + "\n", std::nullopt},
        {"a space in the token", "activate a b\n", std::nullopt},
        {"two spaces", "activate  a\n", std::nullopt},
        {"a space and no token", "activate \n", std::nullopt},
        {"a quote", "activate a\"b\n", std::nullopt},
        {"a backslash", "activate a\\b\n", std::nullopt},
        {"a tab", "activate a\tb\n", std::nullopt},
        {"a carriage return", "activate a\r\n", std::nullopt},
        {"a NUL", std::string("activate a\0b\n", 13), std::nullopt},
        {"DEL", "activate a\x7f\n", std::nullopt},
        {"UTF-8", "activate caf\xc3\xa9\n", std::nullopt},
        {"two lines", "activate a\nactivate b\n", std::nullopt},
        {"an empty line after", "activate\n\n", std::nullopt},
        {"no newline", "activate", std::nullopt},
        {"no newline after a token", "activate a", std::nullopt},
        {"another verb", "hello there\n", std::nullopt},
        {"the verb run on", "activatea\n", std::nullopt},
        {"the verb in capitals", "ACTIVATE\n", std::nullopt},
        {"a space before", " activate\n", std::nullopt},
        {"binary", std::string("\x01\xff\x00\n", 4), std::nullopt},
        {"a newline alone", "\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseActivationRequest(c.line), c.token);
    }
}

// What a launch sends for its launcher's token: the token only when it can
// pass as it is, otherwise a request with none, which still raises.
TEST(HandOverMessage, ALaunchSendsItsTokenOnlyWhenItCanPass) {
    const std::string longest(512, 't');
    const std::pair<std::string, std::string> cases[] = {
        {"", "activate\n"},
        {"launcher-1_TIME42", "activate launcher-1_TIME42\n"},
        {longest, "activate " + longest + "\n"},
        {longest + "t", "activate\n"},
        {"a b", "activate\n"},
        {"a\nactivate b", "activate\n"},
        {"caf\xc3\xa9", "activate\n"},
    };
    for (const auto& [token, line] : cases) {
        SCOPED_TRACE(token);
        EXPECT_EQ(activationRequest(token), line);
    }
}

// The X server's time now, as the launcher's click that starts a launch
// would carry it: what a window manager weighs a startup id's timestamp
// against.
Time serverTime(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return CurrentTime;
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    ::Window window = XCreateWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, CopyFromParent,
                                    InputOnly, CopyFromParent, CWEventMask, &attributes);
    const Atom name = XInternAtom(x, "VANTOMEL_TEST_TIME", False);
    XChangeProperty(x, window, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(x, window, PropertyChangeMask, &event);
    const Time now = event.xproperty.time;
    XCloseDisplay(x);
    return now;
}

// A window manager on an X server of its own, and the program's windows on it.
struct WindowManager {
    const char* name;
    std::vector<std::string> command;
};
// As a test's name shows it.
void PrintTo(const WindowManager& manager, std::ostream* out) {
    *out << manager.name;
}
// Lets any window that asks take the focus.
const WindowManager openbox{"Openbox", {"openbox"}};
// Weighs an activation's timestamp against the focused window's, and
// refuses one that is older or later than the server's time, as KWin does.
// Its compositor is left off: nothing here needs it.
const WindowManager xfwm4{"Xfwm4", {"xfwm4", "--compositor=off"}};

class OnWindowManager : public ::testing::Test, public Launches {
  protected:
    void startWindowManager(const WindowManager& manager) {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        Process::Options options;
        // No session bus for it: xfwm4's settings come from their defaults.
        options.env = {{"DISPLAY", server.display()},
                       {"HOME", home.path().string()},
                       {"XDG_RUNTIME_DIR", runtime.path().string()},
                       {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt}};
        options.stderrPath = home / "wm.err";
        wm = std::make_unique<Process>(manager.command, options);
        ASSERT_TRUE(
            waitFor([&] { return server.run("wmctrl -m >/dev/null 2>&1").status == 0; }, 15))
            << readFile(home / "wm.err");
        env = {{"DISPLAY", server.display()},
               {"WAYLAND_DISPLAY", std::nullopt},
               {"DESKTOP_STARTUP_ID", std::nullopt},
               {"XDG_RUNTIME_DIR", runtime.path().string()},
               {"HOME", home.path().string()}};
    }

    // The program's windows, mapped or not.
    std::vector<unsigned long> windowsOf(const Program& program) {
        std::istringstream found(server
                                     .run("xdotool search --all --pid " +
                                          std::to_string(program.process->pid()) +
                                          " --name '^vantomel v0\\.0\\.2$' 2>/dev/null")
                                     .out);
        std::vector<unsigned long> windows;
        for (unsigned long w; found >> w;) windows.push_back(w);
        return windows;
    }
    // The program's window once it shows its status; 0 if it never did.
    unsigned long windowOf(const Program& program) {
        unsigned long window = 0;
        waitFor(
            [&] {
                auto windows = windowsOf(program);
                window = windows.empty() ? 0 : windows[0];
                return window && server.capture(window).count(stoppedRed) > 20;
            },
            15);
        return window;
    }
    unsigned long activeWindow() {
        std::string out = server.run("xprop -root _NET_ACTIVE_WINDOW").out;
        size_t at = out.find("0x");
        return at == std::string::npos ? 0 : std::stoul(out.substr(at), nullptr, 16);
    }

    XServer server{1400, 1100};
    TempDir home, runtime;
    std::unique_ptr<Process> wm;
};

class OnOpenbox : public OnWindowManager {
  protected:
    void SetUp() override { startWindowManager(openbox); }
};

// The same launches under each window manager.
class WindowManagers : public OnWindowManager, public ::testing::WithParamInterface<WindowManager> {
  protected:
    void SetUp() override { startWindowManager(GetParam()); }
};

// With another window in front, a launch for the settings of the window
// behind brings that one up and ends: with and without a session bus, with
// a startup id from the launcher (whose notification it ends) and without.
// The startup id's timestamp is the X server's time at the launch, as a
// launcher's is, and later than anything the window in front was given.
TEST_P(WindowManagers, ASecondLaunchActivatesTheFirstWindowAndEndsWithZero) {
    PrivateSessionBus sessionBus;
    ASSERT_FALSE(sessionBus.address().empty()) << "dbus-daemon gave no address";
    const std::string& address = sessionBus.address();

    struct Case {
        const char* what;
        std::optional<std::string> bus;
        const char* startupId;  // before its "_TIME<ts>"; none if null
    };
    const Case cases[] = {
        {"no session bus, a startup id", std::nullopt, "launcher-1-host-vantomel-2"},
        {"no session bus, no startup id", std::nullopt, nullptr},
        {"a session bus, a startup id", address, "launcher-3-host-vantomel-4"},
        {"a session bus, no startup id", address, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env["DBUS_SESSION_BUS_ADDRESS"] = c.bus;
        auto first = launch();
        const unsigned long window = windowOf(*first);
        ASSERT_NE(window, 0u) << first->log();
        // Another settings file is another panel: a window of its own, which
        // comes to the front.
        auto other = launch();
        const unsigned long otherWindow = windowOf(*other);
        ASSERT_NE(otherWindow, 0u) << other->log();
        ASSERT_TRUE(waitFor([&] { return activeWindow() == otherWindow; }, 10));

        StartupMessages startup(server.display());
        std::optional<std::string> startupId;
        if (c.startupId)
            startupId =
                std::string(c.startupId) + "_TIME" + std::to_string(serverTime(server.display()));
        auto second = launch(settingsDirOf(*first), {{"DESKTOP_STARTUP_ID", startupId}});
        EXPECT_EQ(second->process->waitExit(10), 0) << second->log();
        EXPECT_EQ(second->logged(alreadyOpen), 1) << second->log();
        EXPECT_TRUE(waitFor([&] { return activeWindow() == window; }, 10))
            << "active: " << activeWindow() << ", first window: " << window;
        EXPECT_EQ(windowsOf(*first).size(), 1u);
        if (startupId) {
            const std::string removed = "remove: ID=" + *startupId;
            EXPECT_TRUE(waitFor(
                [&] {
                    auto messages = startup.read();
                    return std::find(messages.begin(), messages.end(), removed) != messages.end();
                },
                10));
        }
        EXPECT_TRUE(first->process->running());
    }
}

INSTANTIATE_TEST_SUITE_P(OnX11, WindowManagers, ::testing::Values(openbox, xfwm4),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return info.param.name;
                         });

// Without XDG_RUNTIME_DIR the socket goes to a private directory of ours in
// /tmp; other settings still give another window.
TEST_F(OnOpenbox, WithoutARuntimeDirOtherSettingsOpenAnotherWindowAndTheSameOnesDoNot) {
    env["XDG_RUNTIME_DIR"] = std::nullopt;
    auto first = launch();
    ASSERT_NE(windowOf(*first), 0u) << first->log();
    auto other = launch();
    EXPECT_NE(windowOf(*other), 0u) << other->log();
    EXPECT_TRUE(other->process->running());
    auto second = launch(settingsDirOf(*first));
    EXPECT_EQ(second->process->waitExit(10), 0) << second->log();
    EXPECT_EQ(second->logged(alreadyOpen), 1) << second->log();
    struct stat dir;
    ASSERT_EQ(::stat(("/tmp/vantomel-" + std::to_string(::geteuid())).c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

// Launched twice at once, as a double click on a launcher does: one window.
TEST_F(OnOpenbox, TwoLaunchesAtOnceGiveOneWindow) {
    TempDir settings;
    auto a = launch(settings.path().string());
    auto b = launch(settings.path().string());
    ASSERT_TRUE(waitFor([&] { return !a->process->running() || !b->process->running(); }, 10))
        << a->log() << b->log();
    Program& ended = a->process->running() ? *b : *a;
    Program& open = a->process->running() ? *a : *b;
    EXPECT_EQ(ended.process->waitExit(0), 0) << ended.log();
    EXPECT_EQ(ended.logged(alreadyOpen), 1) << ended.log();
    EXPECT_NE(windowOf(open), 0u) << open.log();
    EXPECT_EQ(windowsOf(ended).size(), 0u);
}

// A window stopped (SIGSTOP) has its socket still accept, and never answers:
// the launch gives up on it and opens its own. One killed leaves its socket
// and lock behind: the next launch takes them over and starts as usual.
TEST_F(OnOpenbox, AStoppedWindowIsGivenUpOnAndAKilledOneTakenOver) {
    auto first = launch();
    ASSERT_NE(windowOf(*first), 0u) << first->log();
    ::kill(first->process->pid(), SIGSTOP);
    auto second = launch(settingsDirOf(*first));
    EXPECT_NE(windowOf(*second), 0u) << second->log();
    EXPECT_EQ(second->logged("did not answer within a second (no answer): opening another"), 1)
        << second->log();
    ::kill(first->process->pid(), SIGCONT);
    second->process->kill();

    first->process->kill();
    ASSERT_FALSE(socketIn(runtime.path().string()).empty()) << "left behind by the kill";
    auto third = launch(settingsDirOf(*first));
    EXPECT_NE(windowOf(*third), 0u) << third->log();
    auto fourth = launch(settingsDirOf(*first));
    EXPECT_EQ(fourth->process->waitExit(10), 0) << fourth->log();
    EXPECT_EQ(third->log().find("already open"), std::string::npos) << third->log();
}

// What a stranger sends is logged and dropped: another user's request
// (through a socket whose permissions let anyone in), garbage, an endless
// line. The window goes on, and still answers its own launches.
TEST_F(OnOpenbox, AStrangersMessagesAreIgnoredAndLogged) {
    auto first = launch();
    const unsigned long window = windowOf(*first);
    ASSERT_NE(window, 0u) << first->log();
    const std::string socket = socketIn(runtime.path().string());
    ASSERT_FALSE(socket.empty());
    ::chmod(runtime.path().c_str(), 0777);
    ::chmod(socket.c_str(), 0777);

    // What the window answers, if anything, before it hangs up: "nothing"
    // when it closes with the rest of the message unread too.
    writeFile(runtime / "send.py",
              "import socket, sys\n"
              "s = socket.socket(socket.AF_UNIX)\n"
              "s.connect(sys.argv[1])\n"
              "s.settimeout(5)\n"
              "try:\n"
              "    s.sendall(sys.argv[2].encode())\n"
              "    print(repr(s.recv(16)) if s.recv(16, socket.MSG_PEEK) else 'nothing')\n"
              "except (ConnectionResetError, BrokenPipeError):\n"
              "    print('nothing')\n");
    ::chmod((runtime / "send.py").c_str(), 0644);
    auto send = [&](const std::string& prefix, const std::string& payload) {
        return runCommand(prefix + " /usr/bin/python3 " + runtime / "send.py" + " '" + socket +
                          "' '" + payload + "' 2>&1");
    };
    struct Case {
        const char* what;
        std::string prefix, payload, logLine;
    };
    const Case cases[] = {
        {"another user", "setpriv --reuid=65534 --regid=65534 --clear-groups", "activate\n",
         ignored + "sent by user 65534"},
        {"garbage", "", "hello there\n", ignored + "not a request: \"hello there\\n\""},
        {"an endless line", "", std::string(5000, 'x'), ignored + "longer than 522 bytes"},
        {"a token with a space", "", "activate a b\n",
         ignored + "not a request: \"activate a b\\n\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandResult sent = send(c.prefix, c.payload);
        EXPECT_EQ(sent.out, "nothing\n") << "hung up on, with nothing said";
        EXPECT_TRUE(waitFor([&] { return first->logged(c.logLine) == 1; }, 10)) << first->log();
    }
    EXPECT_TRUE(first->process->running());
    EXPECT_GT(server.capture(window).count(stoppedRed), 20);
    auto second = launch(settingsDirOf(*first));
    EXPECT_EQ(second->process->waitExit(10), 0) << second->log();
}

// The window's client stays the one client: a second launch starts none,
// adopts none and leaves the first one running.
TEST_F(OnOpenbox, AfterAStartASecondLaunchLeavesOneClient) {
    auto first = launch();
    const unsigned long window = windowOf(*first);
    ASSERT_NE(window, 0u) << first->log();
    Rect start = layoutOf(ui::WidgetKind::button, "Start");
    ASSERT_TRUE(server.pointAndClick(window, centreX(start), centreY(start), centreX(start),
                                     start.y + 3, buttonHovered));
    ASSERT_TRUE(waitFor([&] { return first->clientRecord().has_value(); }, 10)) << first->log();
    const pid_t client = std::stoi(first->clientRecord()->at(0));
    auto second = launch(settingsDirOf(*first));
    EXPECT_EQ(second->process->waitExit(10), 0) << second->log();
    EXPECT_EQ(first->clientsStarted(), std::vector<pid_t>{client});
    EXPECT_EQ(childrenRunning(second->process->pid(), "snapclient"), 0);
    EXPECT_TRUE(processAlive(client));
    EXPECT_TRUE(waitFor([&] { return server.capture(window).count(runningGreen) > 20; }, 10));
    ::kill(client, SIGKILL);
}

// On KWin the launch's xdg-activation token reaches the first window, which
// activates its own surface with it.
class OnKwin : public ::testing::Test, public Launches {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        compositor = std::make_unique<Compositor>(server, Desktop::kwin, 1000, 900);
        ASSERT_TRUE(compositor->ok()) << compositor->log().substr(0, 4000);
        env = {{"DISPLAY", std::nullopt},
               {"WAYLAND_DISPLAY", compositor->socket()},
               {"XDG_RUNTIME_DIR", compositor->runtimeDir()},
               {"XDG_ACTIVATION_TOKEN", std::nullopt},
               {"WAYLAND_DEBUG", "client"}};
    }
    XServer server{1400, 1100};
    std::unique_ptr<Compositor> compositor;
};

TEST_F(OnKwin, ASecondLaunchPassesItsActivationTokenToTheFirstWindow) {
    auto first = launch();
    // Up once it has drawn: its first buffer attached.
    ASSERT_TRUE(waitFor(
        [&] {
            return first->log().find("wl_surface@") != std::string::npos &&
                   first->log().find(".attach(") != std::string::npos;
        },
        20))
        << first->log().substr(0, 4000);
    auto second = launch(settingsDirOf(*first), {{"XDG_ACTIVATION_TOKEN", "kwin-test-token-1"},
                                                 {"WAYLAND_DEBUG", std::nullopt}});
    EXPECT_EQ(second->process->waitExit(10), 0) << second->log();
    EXPECT_EQ(second->logged(alreadyOpen), 1) << second->log();
    const std::regex activate(
        R"(xdg_activation_v1@\d+\.activate\("kwin-test-token-1", wl_surface@(\d+)\))");
    std::smatch match;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string log = first->log();
            return std::regex_search(log, match, activate);
        },
        10));
    // Our own surface: the one the toplevel was made for.
    const std::regex toplevel(
        R"(xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@\d+, wl_surface@)" +
        match[1].str() + R"(\))");
    EXPECT_TRUE(std::regex_search(first->log(), toplevel));
    EXPECT_TRUE(first->process->running());
}

}  // namespace
}  // namespace vantomel
