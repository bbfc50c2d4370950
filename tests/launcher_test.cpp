#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "launcher/client_command.h"
#include "launcher/client_control.h"
#include "launcher/client_end.h"
#include "launcher/command_line.h"
#include "launcher/device_list.h"
#include "launcher/path_lookup.h"
#include "launcher/sound_scan.h"
#include "launcher/version_cache.h"
#include "launcher/version_probe.h"
#include "settings/config_dir.h"
#include "settings/settings_file.h"
#include "support/log_file.h"
#include "support/process.h"
#include "support/snap_server.h"
#include "support/temp_dir.h"

namespace vantomel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string captureLog(const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStderr();
}

// A command with its arguments decided already, as for a known version.
std::shared_ptr<ClientCommand> commandOf(const std::string& path, std::vector<std::string> args) {
    return std::make_shared<ClientCommand>(
        ClientStart{path, [args = std::move(args)] { return ClientArgs(args); }, {}, nullptr, {}});
}

void makeExecutable(const std::string& path, mode_t mode = 0755) {
    writeFile(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), mode);
}

TEST(LookPath, FirstExecutableFileOnThePathWins) {
    TempDir temp;
    for (const char* d : {"dir", "plain", "exec1", "exec2", "cwd"}) fs::create_directory(temp / d);
    fs::create_directory(temp / "dir/snapclient");    // a directory of that name
    makeExecutable(temp / "plain/snapclient", 0644);  // not executable
    makeExecutable(temp / "exec1/snapclient");
    makeExecutable(temp / "exec2/snapclient");
    makeExecutable(temp / "cwd/snapclient");
    const std::string dir = temp / "dir", plain = temp / "plain", exec1 = temp / "exec1",
                      exec2 = temp / "exec2";

    std::string oldCwd = fs::current_path();
    fs::current_path(temp / "cwd");
    struct Case {
        std::string path, found, error;
    };
    const std::string relative =
        "exec: \"snapclient\": cannot run executable found relative to current directory";
    const std::string missing = "exec: \"snapclient\": executable file not found in $PATH";
    const Case cases[] = {
        {dir + ":" + plain + ":" + exec1 + ":" + exec2, exec1 + "/snapclient", ""},
        {exec2 + ":" + exec1, exec2 + "/snapclient", ""},
        {dir + "::" + exec1, "./snapclient", relative},  // an empty entry is the current directory
        {".:" + exec1, "./snapclient", relative},
        {"bin:" + exec1, exec1 + "/snapclient", ""},  // relative entry without a match
        {dir + ":" + plain, "", missing},
        {"", "", missing},
    };
    for (const Case& c : cases) {
        Lookup found = lookPath("snapclient", c.path);
        EXPECT_EQ(found.path, c.found) << c.path;
        EXPECT_EQ(found.error ? found.error->message : "", c.error) << c.path;
    }
    fs::current_path(oldCwd);
}

TEST(ClientArgs, NineArgumentsFromTheSettings) {
    AppState state;
    state.name = "studio";
    state.latency = 250.9f;
    state.player = "alsa";
    EXPECT_EQ(clientArgs(state),
              (std::vector<std::string>{"--hostID", "studio", "--latency", "250", "-s", "pipe",
                                        "--logsink", "null", "tcp://localhost:1704"}));
}

TEST(RebuiltServerText, FromSchemeHostAndPort) {
    struct Case {
        std::string scheme, host, port, text;
    };
    const Case cases[] = {
        {"tcp", "studio", "", "tcp://studio:"},
        {"wss", "fd00::1", "1704", "wss://[fd00::1]:1704"},
        {"ws", "[fd00::1]", "1704", "ws://[fd00::1]:1704"},
        {"tcp", "10.0.0.2", "1704", "tcp://10.0.0.2:1704"},
    };
    for (const Case& c : cases) {
        AppState state;
        ASSERT_TRUE(state.serverURI.setScheme(c.scheme));
        state.hostText = c.host;
        state.portText = c.port;
        EXPECT_EQ(rebuiltServerText(state), c.text);
    }
}

TEST(ClientEndText, SaysHowTheClientEnded) {
    using How = ClientEnd::How;
    struct Case {
        ClientEnd end;
        std::string text;
    };
    const Case cases[] = {
        {{How::exited, 0, std::nullopt}, "The client ended with exit status 0"},
        {{How::exited, 1, false}, "The client ended with exit status 1"},
        {{How::signalled, 9, std::nullopt}, "The client ended by signal 9 (Killed)"},
        {{How::signalled, 15, std::nullopt}, "The client ended by signal 15 (Terminated)"},
        {{How::signalled, 1000, std::nullopt}, "The client ended by signal 1000"},
        {{How::unknown, 0, std::nullopt}, "The client ended"},
    };
    for (const Case& c : cases) EXPECT_EQ(clientEndText(c.end), c.text);
    EXPECT_EQ(pipeDeviceText(),
              "No ALSA device is named like \"pipe\"; the package pipewire-alsa provides one");
}

// What `snapclient -l` prints: each device's number and name, its
// description (ALSA's may run over lines), an empty line.
TEST(DeviceList, NamesTheDevicesAndTellsWhetherOneIsLikePipe) {
    const std::string debian =  // Debian 12's 0.26 on a machine without a sound card
        "0: null\nDiscard all samples (playback) or generate zero samples (capture)\n\n";
    const std::string withPipewire =
        "0: null\nDiscard all samples (playback) or generate zero samples (capture)\n\n"
        "1: pipewire\nPipeWire Sound Server\n\n"
        "2: default\nDefault ALSA Output (currently PipeWire Media Server)\n\n"
        "3: hw:CARD=PCH,DEV=0\nHDA Intel PCH, ALC892 Analog\n"
        "Direct hardware device without any conversions\n\n";
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string output;
        int status;
        std::optional<Names> names;
        std::optional<bool> pipe;
        DeviceChoice choice;  // what a Start with this list gives the client
    };
    const DeviceChoice keepPipe{"pipe", "", std::nullopt};
    const DeviceChoice alsasDefault{"default", "", false};
    const Case cases[] = {
        {"no pipe", debian, 0, Names{"null"}, false, alsasDefault},
        {"pipewire-alsa's",
         withPipewire,
         0,
         Names{"null", "pipewire", "default", "hw:CARD=PCH,DEV=0"},
         true,
         {"pipe", "pipewire", true}},
        {"ALSA's own complaint first",
         "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM pipe\n" + debian, 0,
         Names{"null"}, false, alsasDefault},
        {"a description like a device's line", "0: null\n0: pipe, it says\n\n", 0, Names{"null"},
         false, alsasDefault},
        {"the first of two like pipe",
         "0: my-pipe\n\n1: pipewire\n\n",
         0,
         Names{"my-pipe", "pipewire"},
         true,
         {"pipe", "my-pipe", true}},
        {"no device at all", "No PCM device available for audio backend \"alsa\"\n", 0, Names{},
         false, alsasDefault},
        {"a failed list", "Failed to get device list: Input/output error\n", 0, std::nullopt,
         std::nullopt, keepPipe},
        {"an unknown option", "unknown option: -l\n", 1 << 8, std::nullopt, std::nullopt, keepPipe},
        {"a list, then a failure", withPipewire, 1 << 8,
         Names{"null", "pipewire", "default", "hw:CARD=PCH,DEV=0"}, std::nullopt, keepPipe},
        {"killed", debian, SIGKILL, Names{"null"}, std::nullopt, keepPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseDeviceList(c.output), c.names);
        EXPECT_EQ(pipeDeviceIn(c.status, c.output), c.pipe);
        EXPECT_EQ(chooseDevice(listedDevices(c.status, c.output)), c.choice);
    }

    // A list longer than is kept, without a pipe in what is: the rest might
    // hold one, and the client keeps "pipe".
    std::string cutShort;
    for (int n = 0; cutShort.size() < deviceListOutputKept; ++n) {
        cutShort += std::to_string(n) + ": hw:CARD=" + std::to_string(n) + "\nA card\n\n";
    }
    cutShort.resize(deviceListOutputKept);
    EXPECT_EQ(pipeDeviceIn(0, cutShort), std::nullopt);
    EXPECT_EQ(chooseDevice(listedDevices(0, cutShort)), keepPipe);
    EXPECT_EQ(pipeDeviceIn(0, cutShort.substr(0, 1000)), false);
    EXPECT_EQ(chooseDevice(listedDevices(0, cutShort.substr(0, 1000))), alsasDefault);
}

// Counts the launcher's wakes of the window while it lives.
class WakeCount {
  public:
    WakeCount() {
        wakeOnClientChange([this] { ++count_; });
    }
    ~WakeCount() { wakeOnClientChange(nullptr); }
    WakeCount(const WakeCount&) = delete;
    WakeCount& operator=(const WakeCount&) = delete;
    int operator()() const { return count_; }

  private:
    std::atomic<int> count_{0};
};

bool debiansClientInstalled() {
    return fs::exists("/usr/bin/snapclient") && fs::exists("/usr/bin/snapserver");
}

// pipewire-alsa gives every HOME a device named "pipewire".
bool pipewireAlsaInstalled() {
    return fs::exists("/usr/share/alsa/alsa.conf.d/50-pipewire.conf");
}

// Whether Debian's snapclient, with this HOME, lists a device like "pipe",
// asked as the worker asks it.
std::optional<bool> debianPipeDevice(const std::string& home) {
    ScopedEnv homeEnv("HOME", home.c_str());
    auto child = ChildProcess::spawn(deviceListLaunch("/usr/bin/snapclient"));
    if (!child) return std::nullopt;
    std::string output;
    bool exited = waitFor(
        [&] {
            child->readOutput(output, deviceListOutputKept);
            return child->exited();
        },
        10);
    if (!exited) child->signal(SIGKILL);
    child->readOutput(output, deviceListOutputKept);
    const int status = child->reap();
    return pipeDeviceIn(status, output);
}

TEST(DebiansDeviceList, HoldsPipeWhereTheAsoundrcNamesIt) {
    if (!debiansClientInstalled()) GTEST_SKIP() << "snapclient is not installed";
    if (pipewireAlsaInstalled()) GTEST_SKIP() << "every HOME has a pipe device here";
    TempDir homes;
    fs::create_directory(homes / "plain");
    writeClientHome(homes / "asoundrc");
    EXPECT_EQ(debianPipeDevice(homes / "plain"), false);
    EXPECT_EQ(debianPipeDevice(homes / "asoundrc"), true);
}

class Launcher : public ::testing::Test {
  protected:
    TempDir temp;
    std::string settingsDir = temp / "settings";
    ScopedEnv xdg{"XDG_DATA_DIR", settingsDir.c_str()};
    ScopedEnv path{"PATH", FAKE_CLIENT_DIR ":/usr/bin:/bin"};
    std::string record = temp / "record";
    ScopedEnv recordEnv{"FAKE_SNAPCLIENT_RECORD", record.c_str()};
    AppState state;

    void SetUp() override {
        ASSERT_TRUE(ensureConfig().ok());
        state.name = "studio";
        knowVersionOf(FAKE_CLIENT_DIR "/snapclient");
    }
    void TearDown() override {
        captureLog([&] { stopClient(state); });
        // The read of the devices after a Start spawns its child from the
        // environment: it is over before the test's own is put back.
        soundScans().waitForNewest();
    }

    // As the program does at start-up, so that Start decides (and logs)
    // the command line at once.
    static void knowVersionOf(const std::string& client) {
        clientVersions().answerFor(client).wait();
    }
    std::string start() {
        return captureLog([&] { startClient(state); });
    }
    // The fake client's pid once it has recorded itself.
    pid_t startedClient() {
        if (!waitFor([&] { return fs::exists(record); }, 10)) return -1;
        return std::stoi(readFile(record));
    }
    std::vector<std::string> recordedArgs() {
        std::vector<std::string> lines;
        std::istringstream in(readFile(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return {lines.begin() + 1, lines.end()};
    }
    // How many times `-l` was asked, by the fake client's count.
    int asks() {
        std::ifstream in(record + ".lists");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    int startsRecorded() {
        std::ifstream in(record + ".starts");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
};

TEST_F(Launcher, StartSavesThenRunsTheClientOnce) {
    std::string log = start();
    ASSERT_NE(state.clientCmd, nullptr) << log;
    pid_t client = startedClient();
    ASSERT_GT(client, 0);
    // Saved on the worker before the client was started.
    EXPECT_EQ(readFile(settingsDir + "/config"),
              "name:studio\nuri:tcp://localhost:1704\nlatency:0\nplayer:pipewire\n");
    EXPECT_EQ(recordedArgs(), clientArgs(state));
    EXPECT_NE(log.find(" Starting\n"), std::string::npos);
    EXPECT_NE(log.find(std::string(" ") + FAKE_CLIENT_DIR +
                       "/snapclient [--hostID studio --latency 0 -s pipe --logsink null "
                       "tcp://localhost:1704]\n"),
              std::string::npos)
        << log;

    auto held = state.clientCmd;
    EXPECT_EQ(start(), "") << "a second Start does nothing";
    EXPECT_EQ(state.clientCmd, held);
    usleep(100 * 1000);
    EXPECT_EQ(startsRecorded(), 1);

    log = captureLog([&] { stopClient(state); });
    EXPECT_EQ(state.clientCmd, nullptr);
    EXPECT_NE(log.find(" Stopping studio\n"), std::string::npos);
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10)) << "killed and reaped";
}

TEST_F(Launcher, StopWithNothingHeldDoesNothing) {
    EXPECT_EQ(captureLog([&] { stopClient(state); }), "");
}

TEST_F(Launcher, StopBeforeTheTaskStartsMeansTheChildNeverRuns) {
    auto command = commandOf(FAKE_CLIENT_DIR "/snapclient", clientArgs(state));
    EXPECT_TRUE(command->kill().ok());
    EXPECT_FALSE(command->decide());
    EXPECT_FALSE(command->launch());
    EXPECT_EQ(command->pid(), -1);
    usleep(100 * 1000);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(Launcher, AClientThatEndedByItselfFailsToStopButIsLetGo) {
    ScopedEnv mode("FAKE_SNAPCLIENT_MODE", "exit");
    start();
    ASSERT_GT(startedClient(), 0);
    ASSERT_TRUE(waitFor([&] { return state.clientCmd->pid() == -1; }, 10));
    std::string log = captureLog([&] { stopClient(state); });
    EXPECT_NE(log.find(" failed to stop snapclient: process already finished\n"), std::string::npos)
        << log;
    EXPECT_EQ(state.clientCmd, nullptr);
}

// How a client ended by itself is kept and the window woken; one that may
// have failed, started before its devices were read, has them listed, to
// tell whether its `-s pipe` found one. Each case runs a snapclient of its
// own, never read before: the read that each Start makes for the next is of
// that file alone.
TEST_F(Launcher, AClientThatEndsByItselfIsToldHowAndWhetherAPipeDeviceExists) {
    using How = ClientEnd::How;
    struct Case {
        const char* what;
        const char* mode;
        const char* devices;  // what `-l` lists; nullptr: it fails
        bool terminated;      // by the test, with SIGTERM
        How how;
        int number;
        std::string text;
        bool listed;  // whether `-l` is asked after the end
        std::optional<bool> pipe;
    };
    const std::string status3 = "The client ended with exit status 3";
    const Case cases[] = {
        {"exit status 0", "exit", "null pipewire", false, How::exited, 0,
         "The client ended with exit status 0", false, std::nullopt},
        {"exit status 3 beside pipewire-alsa", "fail", "null pipewire", false, How::exited, 3,
         status3, true, true},
        {"SIGTERM with no pipe device", "stay", "null default", true, How::signalled, SIGTERM,
         "The client ended by signal 15 (Terminated)", true, false},
        {"exit status 3 with no device at all", "fail", "", false, How::exited, 3, status3, true,
         false},
        {"exit status 3, and -l fails", "fail", nullptr, false, How::exited, 3, status3, true,
         std::nullopt},
        {"exit status 3, and -l never answers", "fail", "hang", false, How::exited, 3, status3,
         true, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"", ".lists"}) fs::remove(record + file);
        const std::string dir = temp / ("client" + std::to_string(++n));
        fs::create_directory(dir);
        fs::copy_file(FAKE_CLIENT_DIR "/snapclient", dir + "/snapclient");
        ScopedEnv ownClient("PATH", (dir + ":/usr/bin:/bin").c_str());
        knowVersionOf(dir + "/snapclient");
        ScopedEnv mode("FAKE_SNAPCLIENT_MODE", c.mode);
        ScopedEnv devices("FAKE_SNAPCLIENT_DEVICES", c.devices);
        WakeCount wakes;
        start();
        const pid_t client = startedClient();
        ASSERT_GT(client, 0);
        const std::shared_ptr<ClientCommand> command = state.clientCmd;
        // The read for the next Start, asked once this one's client runs.
        EXPECT_TRUE(waitFor([&] { return asks() >= 1; }, 10));
        if (c.terminated) ::kill(client, SIGTERM);
        ASSERT_TRUE(waitFor([&] { return wakes() >= 1; }, 10)) << "woken at the end";
        std::optional<ClientEnd> end = command->ended();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->how, c.how);
        EXPECT_EQ(end->number, c.number);
        EXPECT_EQ(clientEndText(*end), c.text);
        if (c.listed) {
            ASSERT_TRUE(waitFor([&] { return asks() == 2; }, 10));
            if (c.pipe) {
                EXPECT_TRUE(waitFor([&] { return wakes() == 2; }, 10)) << "woken once known";
            }
        }
        // Both reads over: gone, killed at their time limit if need be.
        soundScans().waitForNewest();
        EXPECT_TRUE(waitFor([&] { return childrenRunning(::getpid(), "/usr/bin/dash") == 0; }, 10));
        EXPECT_EQ(asks(), c.listed ? 2 : 1);
        EXPECT_EQ(command->ended()->pipeDeviceFound, c.pipe);
        EXPECT_EQ(wakes(), c.pipe ? 2 : 1);
        std::string log = captureLog([&] { stopClient(state); });
        EXPECT_NE(log.find(" failed to stop snapclient: process already finished\n"),
                  std::string::npos)
            << log;
    }
}

// Where the Start's read of the devices was in, the end asks nothing more:
// the window knows already whether a device is named like "pipe".
TEST_F(Launcher, AClientStartedWithItsDevicesKnownIsNotAskedThemAgainAtItsEnd) {
    ScopedEnv mode("FAKE_SNAPCLIENT_MODE", "fail");
    ScopedEnv devices("FAKE_SNAPCLIENT_DEVICES", "null default");
    findClientDevices();
    soundScans().waitForNewest();
    ASSERT_EQ(asks(), 1);
    WakeCount wakes;
    const std::string log = start();
    EXPECT_NE(log.find(" -s default --logsink null "), std::string::npos) << log;
    ASSERT_TRUE(waitFor([&] { return wakes() >= 1; }, 10));
    EXPECT_EQ(state.clientCmd->ended()->pipeDeviceFound, false);
    soundScans().waitForNewest();
    EXPECT_EQ(asks(), 2) << "the read for the next Start, and none at the end";
    EXPECT_EQ(wakes(), 1);
}

// A client that another window started and this one found: its end is seen
// once the worker watches it, though how it ended is not ours to read.
TEST_F(Launcher, TheEndOfAFoundClientIsSeenAndItsDevicesAsked) {
    ScopedEnv devices("FAKE_SNAPCLIENT_DEVICES", "null pipe");
    Process::Options options;
    options.env = {{"FAKE_SNAPCLIENT_MODE", "talk"},
                   {"VANTOMEL_SETTINGS_FILE", configFilePath().value()}};
    options.stderrPath = temp / "other.err";
    Process other({FAKE_CLIENT_DIR "/snapclient", "--hostID", "studio"}, options);
    ASSERT_EQ(startedClient(), other.pid());
    findRunningClient(state);
    ASSERT_NE(state.clientCmd, nullptr);
    ASSERT_EQ(state.clientCmd->pid(), other.pid());
    ASSERT_TRUE(state.clientCmd->adopted());

    WakeCount wakes;
    watchFoundClient(state);
    ::kill(other.pid(), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return wakes() == 2; }, 10)) << "the end, then the devices";
    std::optional<ClientEnd> end = state.clientCmd->ended();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->how, ClientEnd::How::unknown);
    EXPECT_EQ(clientEndText(*end), "The client ended");
    EXPECT_EQ(end->pipeDeviceFound, true);
    EXPECT_FALSE(readFile(record + ".lists").empty()) << "asked of the snapclient on the path";
    std::string log = captureLog([&] { stopClient(state); });
    EXPECT_NE(log.find(" failed to stop snapclient: process already finished\n"), std::string::npos)
        << log;
}

TEST_F(Launcher, AClientThatCannotBeStartedIsLoggedAndStopSaysSo) {
    struct Case {
        const char* what;
        std::string script;  // the snapclient found on the path
        size_t nameLength;
        std::string error;
    };
    const Case cases[] = {
        {"a missing interpreter", "#!/nonexistent/interpreter\n", 6, "No such file or directory"},
        // One argument over the kernel's limit for a single argument (128 KiB).
        {"an over-long argument", "#!/bin/sh\n", 200 * 1024, "Argument list too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string client = temp / "snapclient";
        writeFile(client, c.script);
        ::chmod(client.c_str(), 0755);
        state.name = std::string(c.nameLength, 'n');
        auto command = commandOf(client, clientArgs(state));
        // The worker's own work, run here so that its log is ours.
        std::string log = captureLog([&] {
            if (command->decide()) command->launch();
        });
        // The command line, then the one line of the failure.
        size_t firstEnd = log.find('\n');
        ASSERT_NE(firstEnd, std::string::npos) << log.substr(0, 300);
        EXPECT_EQ(log.substr(20, client.size() + 11), client + " [--hostID ");
        std::regex failure(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d error starting snapclient: )" +
                           c.error + "\n");
        EXPECT_TRUE(std::regex_match(log.substr(firstEnd + 1), failure)) << log.substr(0, 300);
        EXPECT_EQ(command->pid(), -1);
        Status stopped = command->kill();
        ASSERT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.error().message, "process was never started");
    }
}

// Output to /dev/null, which never closes: a pipe would kill the client with
// SIGPIPE at its first write once this program has gone.
TEST_F(Launcher, TheChildGetsNullInputAndOutputAndNoOtherDescriptor) {
    start();
    pid_t client = startedClient();
    ASSERT_GT(client, 0);
    const std::string proc = "/proc/" + std::to_string(client);
    std::string fdDir = proc + "/fd";
    // Once the client sleeps its start-up is over: `sleep` opens files of
    // its own (the locale archive) between its exec and its sleep, and a
    // listing taken then would count them.
    ASSERT_TRUE(waitFor(
        [&] {
            std::error_code ec;
            return fs::read_symlink(proc + "/exe", ec).filename() == "sleep" &&
                   readFile(proc + "/wchan").find("nanosleep") != std::string::npos;
        },
        10));
    std::vector<std::string> fds;
    for (const auto& entry : fs::directory_iterator(fdDir)) fds.push_back(entry.path().filename());
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(fs::read_symlink(fdDir + "/0"), "/dev/null");
    EXPECT_EQ(fs::read_symlink(fdDir + "/1"), "/dev/null");
    EXPECT_EQ(fs::read_symlink(fdDir + "/2"), "/dev/null");
}

TEST_F(Launcher, AChattyClientNeverBlocks) {
    ScopedEnv mode("FAKE_SNAPCLIENT_MODE", "chatty");
    start();
    pid_t client = startedClient();
    ASSERT_GT(client, 0);
    auto written = [&] {
        std::ifstream io("/proc/" + std::to_string(client) + "/io");
        for (std::string key; io >> key;) {
            long long value;
            io >> value;
            if (key == "wchar:") return value;
        }
        return -1LL;
    };
    // A pipe nobody read would fill at 64 KiB and stop the writer there.
    EXPECT_TRUE(waitFor([&] { return written() > 8 << 20; }, 20)) << written();
}

TEST_F(Launcher, AClientThatClosesItsOutputIsWaitedForWithoutSpinning) {
    ScopedEnv mode("FAKE_SNAPCLIENT_MODE", "quiet");
    start();
    ASSERT_GT(startedClient(), 0);
    ASSERT_TRUE(waitFor([&] { return state.clientCmd->pid() > 0; }, 10));
    // A task that kept polling the ended pipe would use the whole second.
    long long before = cpuTimeNs(::getpid());
    usleep(1000 * 1000);
    EXPECT_LT(cpuTimeNs(::getpid()) - before, 200'000'000LL);
}

TEST_F(Launcher, AnAddressThatDoesNotParseStartsAndSavesNothing) {
    struct Case {
        std::string scheme, host, port;
    };
    const Case cases[] = {
        {"tcp", "living room", "1704"}, {"tcp", "studio", "17a4"}, {"", "studio", "1704"}};
    for (const Case& c : cases) {
        AppState bad;
        if (c.scheme.empty()) {
            setServerUri(bad, Uri::parse("//studio:1704").value());
        } else {
            bad.serverURI.setScheme(c.scheme);
        }
        bad.hostText = c.host;
        bad.portText = c.port;
        std::string text = rebuiltServerText(bad);
        std::string log = captureLog([&] { startClient(bad); });
        EXPECT_EQ(bad.clientCmd, nullptr) << text;
        EXPECT_NE(log.find(" error parsing uri \"" + text + "\": "), std::string::npos) << log;
        EXPECT_EQ(log.find("Starting"), std::string::npos) << log;
    }
    EXPECT_FALSE(fs::exists(settingsDir + "/config"));
    usleep(100 * 1000);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(Launcher, ANameWithANulByteIsRefused) {
    state.name = std::string("stu\0dio", 7);
    std::string log = start();
    EXPECT_EQ(state.clientCmd, nullptr);
    EXPECT_NE(log.find(R"(refusing to start snapclient: argument 2 "stu\x00dio" holds a NUL byte)"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(settingsDir + "/config"));
}

TEST_F(Launcher, RebuiltAddressIsPassedAndSaved) {
    struct Case {
        std::string fileUri, host, passed;
    };
    const Case cases[] = {
        {"wss://[fd00::1]:1704", "", "wss://[fd00::1]:1704"},
        {"ws://10.0.0.2:1704/stream", "", "ws://10.0.0.2:1704"},
        {"tcp://localhost:1704", "studio", "tcp://studio:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileUri);
        fs::remove(record);
        setServerUri(state, Uri::parse(c.fileUri).value());
        if (!c.host.empty()) state.hostText = c.host, state.portText = "";
        start();
        ASSERT_GT(startedClient(), 0);
        EXPECT_EQ(recordedArgs().back(), c.passed);
        EXPECT_NE(readFile(settingsDir + "/config").find("uri:" + c.passed + "\n"),
                  std::string::npos);
        captureLog([&] { stopClient(state); });
    }
}

TEST_F(Launcher, AFailedSaveIsLoggedAndTheClientStartsAnyway) {
    fs::remove_all(settingsDir);
    LogFile log(temp / "log");
    startClient(state);
    EXPECT_GT(startedClient(), 0);
    // In this order, the last from the worker, before the client was started.
    std::regex lines(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Starting\n)"
                     R"(.* )" FAKE_CLIENT_DIR R"(/snapclient \[--hostID studio .*\]\n)"
                     R"(.* error saving settings: error opening config file: open )" +
                     settingsDir + R"(/config: No such file or directory\n)");
    EXPECT_TRUE(std::regex_match(log.text(), lines)) << log.text();
}

TEST_F(Launcher, NoSnapclientOnThePathIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv empty("PATH", (temp / "nothing").c_str());
    EXPECT_EXIT(startClient(state), ::testing::ExitedWithCode(1),
                "Starting\n.* \\[--hostID studio .*\\]\n"
                ".* exec: \"snapclient\": executable file not found in \\$PATH\n$");
}

// The threads of this process, from /proc.
int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The window closed with a client and a version probe running: the client
// keeps running, the probe is killed and reaped, the worker joined.
TEST_F(Launcher, TheEndJoinsTheWorkerKillsTheProbeAndLeavesTheClientRunning) {
    start();
    pid_t client = startedClient();
    ASSERT_GT(client, 0);
    // A client that never answers --version, asked.
    const std::string hanging = temp / "hanging";
    // Its pid put in place whole: a file seen the moment the shell made it
    // may be empty still.
    writeFile(hanging,
              "#!/bin/sh\necho $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.asked\"\nexec sleep 3600\n");
    ::chmod(hanging.c_str(), 0755);
    const VersionAnswer answer = clientVersions().answerFor(hanging);
    ASSERT_TRUE(waitFor([&] { return fs::exists(hanging + ".asked"); }, 10));
    const pid_t probe = std::stoi(readFile(hanging + ".asked"));
    ASSERT_TRUE(processAlive(probe));
    EXPECT_FALSE(answer.ready());
    const int threads = threadsOfThisProcess();  // a sanitizer may have one of its own

    EXPECT_EQ(captureLog([] { endLauncher(); }), "");
    EXPECT_EQ(threadsOfThisProcess(), threads - 1) << "the worker joined";
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(probe))) << "killed and reaped";
    ASSERT_TRUE(answer.ready());
    EXPECT_TRUE(answer.unanswered());
    EXPECT_TRUE(processAlive(client)) << "the client keeps running";
    EXPECT_EQ(state.clientCmd->pid(), client);

    // Stop still kills it, through its pidfd.
    EXPECT_EQ(captureLog([&] { stopClient(state); }).find("failed"), std::string::npos);
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10));
}

// A sandbox whose seccomp filter refuses pidfd_send_signal, as some do for
// calls newer than their rules.
void refusePidfdSignals() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
        std::perror("seccomp");
        std::_Exit(2);
    }
}

TEST_F(Launcher, StopKillsTheClientWhereTheKernelRefusesPidfdSignals) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            refusePidfdSignals();
            if (::syscall(SYS_pidfd_send_signal, -1, 0, nullptr, 0) == 0 || errno != EPERM) {
                std::_Exit(3);  // the filter is not in force
            }
            start();
            pid_t client = startedClient();
            std::string log = captureLog([&] { stopClient(state); });
            bool gone = waitFor([&] { return !processAlive(client); }, 10);
            std::_Exit(client > 0 && gone && log.find("failed") == std::string::npos ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// Debian's own snapclient, with our command line.
TEST_F(Launcher, TheRealClientRunsWithExactlyOurArgumentsUntilStopped) {
    if (!fs::exists("/usr/bin/snapclient")) GTEST_SKIP() << "snapclient is not installed";
    ScopedEnv realPath("PATH", "/usr/bin:/bin");
    knowVersionOf("/usr/bin/snapclient");
    std::string log = start();
    ASSERT_NE(state.clientCmd, nullptr) << log;
    EXPECT_NE(log.find(" /usr/bin/snapclient [--hostID studio"), std::string::npos) << log;
    pid_t client = -1;
    ASSERT_TRUE(waitFor([&] { return (client = state.clientCmd->pid()) > 0; }, 10));
    std::string cmdline;
    ASSERT_TRUE(waitFor(
        [&] {
            cmdline = readFile("/proc/" + std::to_string(client) + "/cmdline");
            return cmdline.rfind("/usr/bin/snapclient", 0) == 0;
        },
        10));
    // Debian 12's 0.26 takes the address as --host and --port.
    const char expected[] =
        "/usr/bin/snapclient\0--hostID\0studio\0--latency\0"
        "0\0-s\0pipe\0--logsink\0null\0"
        "--host\0localhost\0--port\0"
        "1704";
    EXPECT_EQ(cmdline, std::string(expected, sizeof expected));
    usleep(1000 * 1000);
    EXPECT_TRUE(processAlive(client)) << "stays up";

    captureLog([&] { stopClient(state); });
    EXPECT_TRUE(waitFor([&] { return !fs::exists("/proc/" + std::to_string(client)); }, 10))
        << "gone and reaped";
}

// Debian's 0.26 without a device of that name waits for a server, and ends
// once the server's stream finds it no device to play to.
TEST_F(Launcher, DebiansClientWithNoPipeDeviceEndsWithStatus1AndSaysWhy) {
    if (!debiansClientInstalled()) GTEST_SKIP() << "snapclient or snapserver is not installed";
    if (pipewireAlsaInstalled()) GTEST_SKIP() << "every HOME has a pipe device here";
    SnapServer server;
    ASSERT_TRUE(server.ok()) << server.log();
    const std::string home = temp / "home";
    fs::create_directory(home);
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv realPath("PATH", "/usr/bin:/bin");
    knowVersionOf("/usr/bin/snapclient");
    setServerUri(state,
                 Uri::parse("tcp://127.0.0.1:" + std::to_string(server.streamPort())).value());
    WakeCount wakes;
    std::string log = start();
    ASSERT_NE(state.clientCmd, nullptr) << log;
    ASSERT_TRUE(waitFor([&] { return wakes() == 2; }, 30)) << "the end, then the devices";
    std::optional<ClientEnd> end = state.clientCmd->ended();
    ASSERT_TRUE(end);
    EXPECT_EQ(clientEndText(*end), "The client ended with exit status 1");
    EXPECT_EQ(end->pipeDeviceFound, false);
    // The read after the Start is over before HOME and PATH are put back.
    soundScans().waitForNewest();
}

}  // namespace
}  // namespace vantomel
