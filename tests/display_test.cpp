// The real program on a bare Xvfb, driven by real pointer and keyboard
// input. Window managers and Wayland desktops: x11_desktop_test.cpp and
// wayland_desktop_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "settings/app_state.h"
#include "support/snap_server.h"
#include "support/x11_app.h"

namespace vantomel {
namespace {

using namespace testing;

using X11 = X11App;

TEST_F(X11, OpensTitledAtItsSizeReadingStopped) {
    auto program = launch();
    unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u);
    auto rect = server->geometry(window);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 600);
    EXPECT_EQ(rect->height, 800);
    EXPECT_TRUE(shows(window, stoppedRed));
    EXPECT_EQ(server->capture(window).count(runningGreen), 0);
    EXPECT_NE(program->log().find("config file does not exist; not loading"), std::string::npos);
    EXPECT_TRUE(program->process->running());
}

TEST_F(X11, KeyboardAloneReachesEveryControlAndStartsTheClient) {
    auto program = launch();
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);

    // Eight steps from the name field to Start, and Space presses it.
    server->pressKeys(window,
                      "ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab "
                      "ctrl+Tab space");
    ASSERT_TRUE(waitFor([&] { return program->clientRecord().has_value(); }, 10)) << program->log();
    EXPECT_TRUE(shows(window, runningGreen));
    auto record = *program->clientRecord();
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              expectedArgs(machineHostName(), "tcp://localhost:1704"));

    // Back to Stop, then round to the name field past Start and Start at
    // login, and a new start with wss chosen and the slider at 3.
    server->pressKeys(window, "shift+Tab Return ctrl+Tab ctrl+Tab ctrl+Tab");
    ASSERT_TRUE(shows(window, stoppedRed));
    server->pressKeys(window, keyboardStartWithWssAndLatency3);
    ASSERT_TRUE(waitFor([&] { return program->clientsStarted().size() == 2; }, 10))
        << program->log();
    record = *program->clientRecord();
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              keyboardStartArgs(machineHostName()));
}

TEST_F(X11, StartAndStopClicksRunAndKillTheClient) {
    auto program = launch();
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);

    // xdotool's click is a press and a release back to back: the fast case.
    pid_t client = clickStart(window, *program);
    ASSERT_GT(client, 0) << program->log();
    auto record = *program->clientRecord();
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              expectedArgs(machineHostName(), "tcp://localhost:1704"));
    EXPECT_TRUE(shows(window, runningGreen));
    EXPECT_EQ(
        readFile(program->settingsFile()),
        "name:" + machineHostName() + "\nuri:tcp://localhost:1704\nlatency:0\nplayer:pipewire\n");

    click(window, layoutOf(ui::WidgetKind::button, "Stop"));
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10)) << "killed and reaped";
    EXPECT_TRUE(shows(window, stoppedRed));

    std::string log = program->log();
    EXPECT_NE(log.find(" Starting\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(FAKE_CLIENT_DIR) + "/snapclient [--hostID " + machineHostName() +
                       " --latency 0 -s pipe --logsink null tcp://localhost:1704]\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Stopping " + machineHostName() + "\n"), std::string::npos) << log;
}

TEST_F(X11, TypedNameAndChosenSchemeReachTheClient) {
    auto program = launch("player:pulse\n");
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);

    // The name input has the focus, its text selected: typing replaces it.
    Rect name = layoutOf(ui::WidgetKind::textInput, "");
    server->run("xdotool mousemove --window " + std::to_string(window) + " " +
                std::to_string(centreX(name)) + " " + std::to_string(centreY(name) + 200));
    server->run("xdotool type --delay 20 'living room'");

    chooseScheme(window, "ws");

    ASSERT_GT(clickStart(window, *program), 0) << program->log();
    auto record = *program->clientRecord();
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              expectedArgs("living room", "ws://localhost:1704"));
    EXPECT_EQ(readFile(program->settingsFile()),
              "name:living room\nuri:ws://localhost:1704\nlatency:0\nplayer:pulse\n");
}

// A name too long for a line of the settings file is not saved, so the next
// start-up still reads the old file; the client starts with it all the same.
TEST_F(X11, APastedNameTooLongToSaveNeverStopsTheNextStart) {
    Program::Options options;
    options.settings = "name:before\n";
    auto program = launch(options);
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);

    // The name input has the focus, its text selected: the paste replaces it.
    const std::string longName(70000, 'n');
    writeFile(program->dir / "clipboard", longName);
    ASSERT_TRUE(server->putOnClipboard(program->dir / "clipboard"));
    server->run("xdotool key --window " + std::to_string(window) + " ctrl+v");
    ASSERT_GT(clickStart(window, *program), 0) << program->log().substr(0, 2000);
    EXPECT_EQ(program->clientRecord()->at(2), longName) << "the client gets the name";
    EXPECT_EQ(program->logged("error saving settings: error writing config file: the name line is "
                              "70005 bytes, longer than the 65535 bytes a line may hold"),
              1)
        << program->log().substr(0, 2000);
    EXPECT_EQ(readFile(program->settingsFile()), "name:before\n") << "the old file stays";

    ASSERT_TRUE(server->closeWindow(window));
    EXPECT_EQ(program->process->waitExit(10), 0);
    Program::Options again;
    again.settingsDir = program->dir / "settings";
    auto next = launch(again);
    EXPECT_NE(openWindow(*next), 0u) << next->log();
}

TEST_F(X11, ClosingTheWindowExitsZeroAndLeavesTheClientRunning) {
    auto program = launch();
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);
    pid_t client = clickStart(window, *program);
    ASSERT_GT(client, 0);

    ASSERT_TRUE(server->closeWindow(window));
    EXPECT_EQ(program->process->waitExit(10), 0) << program->log();
    EXPECT_TRUE(processAlive(client));
}

TEST_F(X11, BadSettingsFileEndsWithOneLineBeforeAnyWindow) {
    auto program = launch("name:studio\nlatency:2.5\n");
    EXPECT_EQ(program->process->waitExit(10), 1);
    std::regex oneLine(
        R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d error parsing latency, "2\.5" should be an int: invalid syntax\n)");
    EXPECT_TRUE(std::regex_match(program->log(), oneLine)) << program->log();
    EXPECT_EQ(server->findWindow("--name '^vantomel'", 0.3), 0u);
}

// Debian 12's snapclient 0.26 against its snapserver on loopback, avahi-daemon
// off: only the address in the window can bring them together.
TEST_F(X11, DebiansClientReachesDebiansServerAndWsIsRefused) {
    if (!std::filesystem::exists("/usr/bin/snapclient") ||
        !std::filesystem::exists("/usr/bin/snapserver"))
        GTEST_SKIP() << "snapclient or snapserver is not installed";
    SnapServer server;
    ASSERT_TRUE(server.ok()) << server.log();
    const std::string name = "vantomel-window-" + std::to_string(::getpid());
    Program::Options options;
    options.clientDir = "/usr/bin";
    options.settings =
        "name:" + name + "\nuri:tcp://127.0.0.1:" + std::to_string(server.streamPort()) + "\n";
    TempDir home;
    writeClientHome(home.path());
    options.env["HOME"] = home.path().string();
    auto program = launch(options);
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);

    click(window, layoutOf(ui::WidgetKind::button, "Start"));
    EXPECT_TRUE(waitFor([&] { return server.clientConnected(name) == true; }, 30))
        << program->log() << server.log();
    click(window, layoutOf(ui::WidgetKind::button, "Stop"));
    EXPECT_TRUE(waitFor([&] { return server.clientConnected(name) == false; }, 30)) << server.log();

    chooseScheme(window, "ws");
    click(window, layoutOf(ui::WidgetKind::button, "Start"));
    const std::string refusal =
        "error starting snapclient: snapclient v0.26.0 cannot connect over ws; ws and wss need "
        "snapclient 0.33 or newer";
    EXPECT_TRUE(waitFor([&] { return program->logged(refusal) == 1; }, 10)) << program->log();
    EXPECT_TRUE(shows(window, stoppedRed)) << "known at Start: nothing is held";
    EXPECT_EQ(childrenRunning(program->process->pid(), "/usr/bin/snapclient"), 0);
}

// A client whose version is told only once the test lets it: the Start is
// decided in the background, and its refusal shows without further input.
// "Start at login" toggled, and the window closed at once, while the
// entry's flushes take a second each: the program ends once the entry is on
// disk as the toggle left it.
TEST_F(X11, AToggleJustBeforeTheCloseLeavesTheEntryAsToggled) {
    namespace fs = std::filesystem;
    Program::Options options;
    TempDir xdgConfig;
    options.env["XDG_CONFIG_HOME"] = xdgConfig.path().string();
    options.runUnder = {"strace",
                        "-f",
                        "-qq",
                        "-o",
                        "/dev/null",
                        "-e",
                        "trace=fsync,fdatasync",
                        "-e",
                        "inject=fsync,fdatasync:delay_enter=1000000"};
    auto program = launch(options);
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u) << program->log();
    click(window, layoutOf(ui::WidgetKind::toggle, "Start at login"));
    // The toggle shows at once; the close comes before the entry is on disk.
    ASSERT_TRUE(waitFor([&] { return fs::exists(xdgConfig.path() / "autostart"); }, 10))
        << program->log();
    ASSERT_TRUE(server->closeWindow(window));
    EXPECT_EQ(program->process->waitExit(30), 0) << program->log();
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(xdgConfig.path() / "autostart"))
        entries.push_back(entry.path());
    ASSERT_EQ(entries.size(), 1u) << "the entry alone, no temporary file beside it";
    EXPECT_EQ(entries[0].extension(), ".desktop");
    EXPECT_NE(readFile(entries[0]).find("\nExec=env VANTOMEL_AUTOSTART="), std::string::npos);
}

TEST_F(X11, AStartRefusedInTheBackgroundReadsStoppedAtOnce) {
    TempDir clientDir;
    writeFile(clientDir / "snapclient",
              "#!/bin/sh\nif [ \"$1\" = --version ]; then\n  echo $$ >> \"$0.asked\"\n"
              "  while [ ! -e \"$0.release\" ]; do sleep 0.05; done\n"
              "  echo 'snapclient v0.26.0'; exit 0\nfi\nexec " FAKE_CLIENT_DIR
              "/snapclient \"$@\"\n");
    std::filesystem::permissions(clientDir / "snapclient", std::filesystem::perms(0755));
    Program::Options options;
    options.clientDir = clientDir.path().string();
    options.settings = "uri:ws://localhost:1704\n";
    auto program = launch(options);
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);
    // The probe at start-up gets no answer and is killed after its second;
    // the Start then asks again, and waits in the background.
    auto probes = [&] { return readFile(clientDir / "snapclient.asked"); };
    ASSERT_TRUE(
        waitFor([&] { return !probes().empty() && !processAlive(std::stoi(probes())); }, 10));

    click(window, layoutOf(ui::WidgetKind::button, "Start"));
    ASSERT_TRUE(waitFor(
        [&] {
            std::string asked = probes();
            return std::count(asked.begin(), asked.end(), '\n') == 2;
        },
        10));
    ASSERT_TRUE(shows(window, runningGreen)) << "held while the version is awaited";
    writeFile(clientDir / "snapclient.release", "");
    const std::string refusal =
        "error starting snapclient: snapclient v0.26.0 cannot connect over ws; ws and wss need "
        "snapclient 0.33 or newer";
    EXPECT_TRUE(waitFor([&] { return program->logged(refusal) == 1; }, 10)) << program->log();
    EXPECT_TRUE(shows(window, stoppedRed)) << program->log();
    EXPECT_FALSE(program->clientRecord()) << "no client";
    EXPECT_EQ(readFile(program->settingsFile()), "uri:ws://localhost:1704\n") << "not saved";
    EXPECT_EQ(program->logged("error saving settings"), 0);
}

// The save's two flushes wait on the disk: they are made on the launcher's
// thread, never on the main thread, which draws the window.
TEST_F(X11, AStartFlushesTheSettingsOffTheMainThread) {
    TempDir traceDir;
    const std::string trace = traceDir / "trace";
    Program::Options options;
    options.runUnder = {"strace", "-f",  "-qq", "-y",
                        "-o",     trace, "-e",  "trace=execve,fsync,fdatasync"};
    auto program = launch(options);
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u) << program->log();
    ASSERT_GT(clickStart(window, *program), 0) << program->log();

    // Lines read "TID call(...) = result"; the first is the program's own
    // execve, made by its main thread, whose id is the process's.
    const std::string dir = program->dir / "settings";
    std::vector<std::pair<pid_t, std::string>> calls;
    pid_t mainThread = -1;
    auto flushes = [&] {
        calls.clear();
        std::istringstream lines(readFile(trace));
        std::string line;
        if (!std::getline(lines, line)) return false;
        mainThread = std::stoi(line);
        while (std::getline(lines, line)) {
            if (line.find("fsync(") == std::string::npos ||
                line.find("<" + dir) == std::string::npos)
                continue;
            calls.emplace_back(std::stoi(line), line);
        }
        return calls.size() >= 2;
    };
    ASSERT_TRUE(waitFor(flushes, 10)) << readFile(trace);
    ASSERT_EQ(calls.size(), 2u) << readFile(trace) << "the file's and the directory's";
    for (const auto& [thread, line] : calls) {
        EXPECT_NE(thread, mainThread) << line;
        EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(mainThread) + "/task/" +
                                            std::to_string(thread)))
            << "a thread of the program: " << line;
    }
}

// A host field that is no host would hand the client a path, a query or user
// information, and lose the port.
TEST_F(X11, AHostFieldThatIsNotAHostStartsAndSavesNothing) {
    struct Case {
        std::string host, line;
    };
    const Case cases[] = {
        {"studio/x",
         R"(error parsing uri "tcp://studio/x:1705": the host "studio/x" and port "1705" )"
         R"(read back as host "studio" and port "")"},
        {"studio?x",
         R"(error parsing uri "tcp://studio?x:1705": the host "studio?x" and port "1705" )"
         R"(read back as host "studio" and port "")"},
        {"user@studio", R"(error parsing uri "tcp://user@studio:1705": the host "user@studio" and )"
                        R"(port "1705" read back as host "studio" and port "1705")"},
        {"[fd00::1", R"(error parsing uri "tcp://[[fd00::1]:1705": )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        auto program = launch("uri:tcp://localhost:1705\n");
        unsigned long window = openWindow(*program);
        ASSERT_NE(window, 0u);
        click(window, layoutOf(ui::WidgetKind::textInput, "localhost"));
        server->run("xdotool key --delay 40 ctrl+a");
        server->run("xdotool type --delay 20 '" + c.host + "'");
        click(window, layoutOf(ui::WidgetKind::button, "Start"));
        ASSERT_TRUE(waitFor(
            [&] { return program->log().find("error parsing uri") != std::string::npos; }, 10))
            << program->log();
        std::string log = program->log();
        EXPECT_NE(log.find(" " + c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("Starting"), std::string::npos) << log;
        EXPECT_EQ(readFile(program->settingsFile()), "uri:tcp://localhost:1705\n") << "not saved";
        EXPECT_TRUE(shows(window, stoppedRed));
        EXPECT_FALSE(program->clientRecord());
    }
}

TEST(NoDisplay, EndsWithSdlsOwnErrorAndStatusOne) {
    Program::Options options;
    options.env = {{"DISPLAY", ":999"}, {"WAYLAND_DISPLAY", ""}};
    Program program(options);
    EXPECT_EQ(program.process->waitExit(10), 1);
    std::string log = program.log();
    EXPECT_NE(log.find("unable to initialise SDL: "), std::string::npos) << log;
}

}  // namespace
}  // namespace vantomel
