// A client outlives the window that started it, and the next window of the
// same settings finds it: real windows on a shared Xvfb, clicked, and closed
// as a window manager closes them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "settings/app_state.h"
#include "support/snap_server.h"
#include "support/x11_app.h"

namespace vantomel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class ClientLifetime : public X11App {
  protected:
    static void SetUpTestSuite() {
        X11App::SetUpTestSuite();
        // Clients whose window has gone become ours, so that we can reap them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    // A window with the fake client that writes on both outputs every half
    // second; of these settings if given.
    std::unique_ptr<Program> open(const std::string& settingsDir = "") {
        Program::Options options;
        options.settingsDir = settingsDir;
        options.env["FAKE_SNAPCLIENT_MODE"] = "talk";
        return launch(options);
    }
    std::string settingsOf(const Program& program) { return program.dir / "settings"; }

    // This program's window, once it shows `colour`: windows of one title
    // are told apart by their process.
    unsigned long windowShowing(Program& program, Rgb colour) {
        unsigned long window = server->findWindow(
            "--all --pid " + std::to_string(program.process->pid()) + " --name '^vantomel'", 15);
        if (window && !shows(window, colour)) return 0;
        return window;
    }
    // Closes the window as a window manager does, and sees the program out.
    void closeAndExit(Program& program, unsigned long window) {
        ASSERT_TRUE(server->closeWindow(window));
        ASSERT_EQ(program.process->waitExit(10), 0) << program.log();
    }
    // A window of fresh settings, its client started by a click.
    struct Started {
        std::unique_ptr<Program> program;
        unsigned long window = 0;
        pid_t client = -1;
    };
    Started openAndStart() {
        Started s{open()};
        s.window = windowShowing(*s.program, stoppedRed);
        if (s.window) s.client = clickStart(s.window, *s.program);
        return s;
    }
    // The same, with the window closed again and its client left running.
    Started leftRunning() {
        Started s = openAndStart();
        if (s.client > 0) closeAndExit(*s.program, s.window);
        return s;
    }
    // The log once the window has handled a click on Stop.
    std::string stopLog(Program& program, unsigned long window) {
        click(window, layoutOf(ui::WidgetKind::button, "Stop"));
        waitFor([&] { return program.logged("Stopping " + machineHostName()) > 0; }, 10);
        return program.log();
    }
    // Kills one of our children (a client whose window went) and reaps it.
    pid_t reaped(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }
};

TEST_F(ClientLifetime, AClosedWindowLeavesItsClientRunningAndTheNextWindowStopsIt) {
    auto [first, window, client] = leftRunning();
    ASSERT_GT(client, 0) << first->log();

    // Six lines on each output after its window went, and it still runs.
    usleep(3 * 1000 * 1000);
    ASSERT_TRUE(processAlive(client));

    auto next = open(settingsOf(*first));
    window = windowShowing(*next, runningGreen);
    ASSERT_NE(window, 0u) << next->log();
    EXPECT_EQ(server->capture(window).count(stoppedRed), 0) << "Running from the first frame";
    click(window, layoutOf(ui::WidgetKind::button, "Start"));
    std::string log = stopLog(*next, window);
    EXPECT_EQ(log.find("Starting"), std::string::npos) << "Start did nothing: " << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10)) << "killed";
    EXPECT_TRUE(shows(window, stoppedRed));
    EXPECT_FALSE(next->clientRecord()) << "no second client";
}

TEST_F(ClientLifetime, ClientsStartedByHandOrForOtherSettingsAreLeftAlone) {
    // A client started by hand, from the same PATH.
    Process::Options byHand;
    byHand.env = {{"FAKE_SNAPCLIENT_MODE", "talk"}, {"PATH", FAKE_CLIENT_DIR ":/usr/bin:/bin"}};
    Process handStarted({"snapclient", "--hostID", "by-hand"}, byHand);
    // A client of a window of other settings, closed.
    auto [other, otherWindow, otherClient] = leftRunning();
    ASSERT_GT(otherClient, 0);

    auto mine = open();
    unsigned long window = windowShowing(*mine, stoppedRed);
    ASSERT_NE(window, 0u) << mine->log();
    EXPECT_EQ(server->capture(window).count(runningGreen), 0);
    // Stop with nothing held does nothing; Start starts a client of its own.
    click(window, layoutOf(ui::WidgetKind::button, "Stop"));
    pid_t mineClient = clickStart(window, *mine);
    ASSERT_GT(mineClient, 0);
    EXPECT_EQ(mine->logged("Stopping " + machineHostName()), 0) << mine->log();
    EXPECT_TRUE(handStarted.running());
    EXPECT_TRUE(processAlive(otherClient));
}

// A second window of the same settings opens only where the first cannot be
// asked to come to the front: from another session's runtime directory, say.
TEST_F(ClientLifetime, ASecondWindowFindsTheFirstWindowsClientAndEachFollowsItsOwnClicks) {
    auto [first, firstWindow, client] = openAndStart();
    ASSERT_GT(client, 0);

    TempDir otherSession;
    Program::Options options;
    options.settingsDir = settingsOf(*first);
    options.env["FAKE_SNAPCLIENT_MODE"] = "talk";
    options.env["XDG_RUNTIME_DIR"] = otherSession.path().string();
    auto second = launch(options);
    unsigned long secondWindow = windowShowing(*second, runningGreen);
    ASSERT_NE(secondWindow, 0u) << second->log();
    // Side by side, so that each can be seen whole.
    server->run("xdotool windowmove --sync " + std::to_string(secondWindow) + " 640 0");
    click(secondWindow, layoutOf(ui::WidgetKind::button, "Start"));
    std::string log = stopLog(*second, secondWindow);
    EXPECT_EQ(log.find("Starting"), std::string::npos) << log;
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10)) << "the second window's Stop";
    EXPECT_TRUE(shows(secondWindow, stoppedRed));
    EXPECT_TRUE(shows(firstWindow, runningGreen)) << "started there and not stopped there";
    EXPECT_EQ(first->clientsStarted().size(), 1u);
    EXPECT_FALSE(second->clientRecord());
}

// The client found at start-up ends, and its pid goes to another process
// before Stop is clicked: the pidfd still names the client that ended.
TEST_F(ClientLifetime, AFoundClientThatEndedIsNotMistakenForTheNextProcessOfItsPid) {
    auto [first, firstWindow, client] = leftRunning();
    ASSERT_GT(client, 0);

    auto next = open(settingsOf(*first));
    unsigned long window = windowShowing(*next, runningGreen);
    ASSERT_NE(window, 0u) << next->log();
    reaped(client);

    // The kernel gives the next process the pid after the last one it gave.
    std::unique_ptr<Process> successor;
    for (int attempt = 0; attempt < 200 && !successor; ++attempt) {
        std::ofstream("/proc/sys/kernel/ns_last_pid") << client - 1;
        auto candidate =
            std::make_unique<Process>(std::vector<std::string>{"sleep", "600"}, Process::Options{});
        if (candidate->pid() == client) successor = std::move(candidate);
    }
    ASSERT_TRUE(successor) << "pid " << client << " was never handed out again; "
                           << readFile("/proc/" + std::to_string(client) + "/status").substr(0, 80);

    std::string log = stopLog(*next, window);
    EXPECT_NE(log.find(" failed to stop snapclient: process already finished\n"), std::string::npos)
        << log;
    EXPECT_TRUE(successor->running()) << "the process that took its pid lives on";
    EXPECT_TRUE(shows(window, stoppedRed));
}

// The client found at start-up ends by itself: the window's launcher sees it
// go and asks the snapclient on its path for its devices, as it does for a
// client it started. The label reads "Running" until Stop.
TEST_F(ClientLifetime, AFoundClientThatEndsByItselfHasItsDevicesAsked) {
    auto [first, firstWindow, client] = leftRunning();
    ASSERT_GT(client, 0) << first->log();
    Program::Options options;
    options.settingsDir = settingsOf(*first);
    options.env["FAKE_SNAPCLIENT_MODE"] = "talk";
    options.env["FAKE_SNAPCLIENT_DEVICES"] = "null pipe";
    auto next = launch(options);
    unsigned long window = windowShowing(*next, runningGreen);
    ASSERT_NE(window, 0u) << next->log();
    // Read once as the window opens, for a Start to come; once more after
    // the end, which this window did not start.
    const std::string lists = next->recordFile() + ".lists";
    auto asks = [&] {
        const std::string text = readFile(lists);
        return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_TRUE(waitFor([&] { return asks() == 1; }, 10)) << next->log();

    reaped(client);
    EXPECT_TRUE(waitFor([&] { return asks() == 2; }, 10)) << next->log();
    EXPECT_TRUE(shows(window, runningGreen));
    std::string log = stopLog(*next, window);
    EXPECT_NE(log.find(" failed to stop snapclient: process already finished\n"), std::string::npos)
        << log;
    EXPECT_TRUE(shows(window, stoppedRed));
}

// A client that never answers --version: the window closes while it is
// being asked, and the probe goes with the window.
TEST_F(ClientLifetime, AVersionProbeStillRunningAtTheCloseIsKilledAndReaped) {
    TempDir clientDir;
    writeFile(clientDir / "snapclient", "#!/bin/sh\necho $$ >> \"$0.asked\"\nexec sleep 3600\n");
    fs::permissions(clientDir / "snapclient", fs::perms(0755));
    Program::Options options;
    options.clientDir = clientDir.path().string();
    auto program = launch(options);
    std::string asked;
    ASSERT_TRUE(
        waitFor([&] { return !(asked = readFile(clientDir / "snapclient.asked")).empty(); }, 10));
    unsigned long window = windowShowing(*program, stoppedRed);
    ASSERT_NE(window, 0u);
    closeAndExit(*program, window);
    const pid_t probe = std::stoi(asked);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(probe)))
        << "killed and reaped, not left behind";
}

// Debian 12's snapclient against its snapserver on loopback.
TEST_F(ClientLifetime, DebiansClientPlaysOnAfterItsWindowAndTheNextWindowStopsIt) {
    if (!fs::exists("/usr/bin/snapclient") || !fs::exists("/usr/bin/snapserver"))
        GTEST_SKIP() << "snapclient or snapserver is not installed";
    SnapServer snapserver;
    ASSERT_TRUE(snapserver.ok()) << snapserver.log();
    const std::string name = "vantomel-lifetime-" + std::to_string(::getpid());
    TempDir home;
    writeClientHome(home.path());
    auto options = [&](const std::string& settingsDir) {
        Program::Options o;
        o.clientDir = "/usr/bin";
        o.settingsDir = settingsDir;
        o.env["HOME"] = home.path().string();
        return o;
    };
    Program::Options firstOptions = options("");
    firstOptions.settings =
        "name:" + name + "\nuri:tcp://127.0.0.1:" + std::to_string(snapserver.streamPort()) + "\n";
    auto first = launch(firstOptions);
    unsigned long window = windowShowing(*first, stoppedRed);
    ASSERT_NE(window, 0u) << first->log();
    click(window, layoutOf(ui::WidgetKind::button, "Start"));
    ASSERT_TRUE(waitFor([&] { return snapserver.clientConnected(name) == true; }, 30))
        << first->log() << snapserver.log();
    closeAndExit(*first, window);

    usleep(5 * 1000 * 1000);
    EXPECT_EQ(snapserver.clientConnected(name), true) << "still playing 5 s later";

    auto next = launch(options(settingsOf(*first)));
    window = windowShowing(*next, runningGreen);
    ASSERT_NE(window, 0u) << next->log();
    click(window, layoutOf(ui::WidgetKind::button, "Stop"));
    EXPECT_TRUE(waitFor([&] { return snapserver.clientConnected(name) == false; }, 30))
        << next->log() << snapserver.log();
    EXPECT_EQ(next->logged("Stopping " + name), 1) << next->log();
}

}  // namespace
}  // namespace vantomel
