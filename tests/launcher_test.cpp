#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "launcher/client_command.h"
#include "launcher/client_control.h"
#include "launcher/command_line.h"
#include "launcher/path_lookup.h"
#include "launcher/version_cache.h"
#include "launcher/version_probe.h"
#include "settings/settings_file.h"
#include "support/log_file.h"
#include "support/process.h"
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
        ClientStart{path, [args = std::move(args)] { return ClientArgs(args); }, {}, nullptr});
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
    writeFile(hanging, "#!/bin/sh\necho $$ > \"$0.asked\"\nexec sleep 3600\n");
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

}  // namespace
}  // namespace vantomel
