// The real program under faults and load: a settings directory that cannot
// be written, a client that floods its output, and fast Start/Stop cycles.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/x11_app.h"

namespace vantomel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Both the seed for the settings file and the expected value afterwards: the tests that make a
// save fail compare the file with it byte for byte.
const std::string oldSettings = "name:before\nuri:tcp://localhost:1704\nlatency:0\nplayer:alsa\n";

// Counts the direct entries of dir without descending; on /proc/PID/fd that is the number of
// descriptors the process holds open.
int entries(const std::string& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) (void)e, ++n;
    return n;
}

// The processes whose parent is pid, zombies included.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        // /proc also holds entries that are not processes; only all-digit names are pids.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        // A process may end between the listing and this read; it is skipped.
        if (!std::getline(in, line)) continue;
        // The second field is the command name in parentheses and may itself hold spaces or ')',
        // so parsing starts after the last one: "42 (a) b) S 7 ..." leaves "S 7 ...", state S and
        // parent 7.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        if (parent == pid) children.push_back(std::stoi(name));
    }
    return children;
}

// A tmpfs of its own for the settings directory; needs root.
class SmallFilesystem {
  public:
    // A failed mount is only recorded, as a constructor cannot use ASSERT; each test must check
    // mounted before it writes, or it would fill the ordinary directory underneath.
    explicit SmallFilesystem(const std::string& options) {
        fs::create_directories(mountPoint);
        mounted = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFilesystem() {
        // MNT_DETACH takes the mount out of the tree even if something still has it open. This
        // runs before temp is destroyed, since members go after the destructor's body.
        if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
    // Declared before mountPoint, whose initialiser uses it.
    TempDir temp;
    std::string mountPoint = temp / "settings";
    bool mounted = false;
};

class Faults : public X11App {
  protected:
    // Starts the program on this settings directory and clicks Start.
    std::unique_ptr<Program> startWith(const std::string& settingsDir) {
        // EXPECT and not ASSERT below: ASSERT returns without a value, which a function returning
        // a pointer cannot do. A failed step is therefore reported and the program still handed
        // back.
        Program::Options options;
        options.settingsDir = settingsDir;
        auto program = launch(options);
        unsigned long window = openWindow(*program);
        EXPECT_NE(window, 0u);
        EXPECT_GT(clickStart(window, *program), 0) << program->log();
        return program;
    }
};

TEST_F(Faults, FullDiskKeepsTheOldSettingsAndStartsTheClient) {
    SmallFilesystem small("size=64k");
    ASSERT_TRUE(small.mounted) << "mounting a small tmpfs must work here";
    // Written before the filler, while there is still room for it.
    writeFile(small.mountPoint + "/config", oldSettings);
    writeFile(small.mountPoint + "/filler", std::string(1 << 20, 'x'));  // fills it up
    auto program = startWith(small.mountPoint);
    EXPECT_EQ(program->logged("Starting"), 1);
    EXPECT_NE(program->log().find(" error saving settings: "), std::string::npos) << program->log();
    EXPECT_NE(program->log().find("No space left on device"), std::string::npos) << program->log();
    EXPECT_EQ(readFile(small.mountPoint + "/config"), oldSettings);
    // The two are config and filler.
    EXPECT_EQ(entries(small.mountPoint), 2) << "no temporary file left behind";
}

TEST_F(Faults, ReadOnlySettingsKeepTheOldFileAndStartTheClient) {
    SmallFilesystem small("size=1m");
    ASSERT_TRUE(small.mounted) << "mounting a small tmpfs must work here";
    writeFile(small.mountPoint + "/config", oldSettings);
    // Remounted read-only only now, because the old settings had to be written first.
    ASSERT_EQ(::mount(nullptr, small.mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
              0);
    auto program = startWith(small.mountPoint);
    EXPECT_NE(program->log().find(" error saving settings: error opening config file: open "),
              std::string::npos)
        << program->log();
    EXPECT_NE(program->log().find("Read-only file system"), std::string::npos);
    EXPECT_EQ(readFile(small.mountPoint + "/config"), oldSettings);
}

// SIGKILL keeps the page cache, so what makes a save survive a power cut is
// seen in the order of the calls: the file's flush, the rename, then the
// directory's flush, in a real Start of the real program.
TEST_F(Faults, AStartFlushesTheNewFileThenRenamesItThenFlushesItsDirectory) {
    TempDir traceDir;
    const std::string trace = traceDir / "trace";
    Program::Options options;
    options.settings = oldSettings;
    // -f follows every thread, and -y prints the path behind each descriptor, which the filter on
    // the settings directory below depends on.
    options.runUnder = {
        "strace", "-f",  "-qq", "-y",
        "-o",     trace, "-e",  "trace=fsync,fdatasync,sync,syncfs,rename,renameat,renameat2"};
    auto program = launch(options);
    unsigned long window = windowOf(*program);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(shows(window, stoppedRed));
    ASSERT_GT(clickStart(window, *program), 0) << program->log();

    // Only the calls on the settings directory: the libraries have caches of their own.
    const std::string dir = program->dir / "settings";
    std::vector<std::string> calls;
    auto settingsCalls = [&] {
        // Each poll reads the growing trace again from its start, so what the last poll gathered
        // is dropped first.
        calls.clear();
        std::istringstream lines(readFile(trace));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("<" + dir) == std::string::npos) continue;
            // Cuts the leading thread id: "4242 fsync(7<...>) = 0" becomes "fsync(7<...>) = 0".
            calls.push_back(line.substr(line.find_first_not_of("0123456789 ")));
        }
        return calls.size() >= 3;
    };
    // The result is not checked here: on a timeout the size assertion below fails and prints the
    // whole trace.
    waitFor(settingsCalls, 10);
    // The path goes into regular expressions, so its special characters are escaped: "/tmp/a.b"
    // becomes "/tmp/a\.b".
    const std::string d = std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    ASSERT_EQ(calls.size(), 3u) << readFile(trace);
    EXPECT_TRUE(std::regex_match(
        calls[0], std::regex("fsync\\([0-9]+<" + d + "/[^>]+>(\\(deleted\\))?\\) = 0")))
        << calls[0];
    // \1 requires the same descriptor on both sides, so the rename stays within the one directory.
    EXPECT_TRUE(
        std::regex_match(calls[1], std::regex("renameat\\(([0-9]+)<" + d + ">, \"[^\"]+\", \\1<" +
                                              d + ">, \"config\"\\) = 0")))
        << calls[1];
    EXPECT_TRUE(std::regex_match(calls[2], std::regex("fsync\\([0-9]+<" + d + ">\\) = 0")))
        << calls[2];
}

TEST_F(Faults, AFloodingClientLeavesOurMemoryFlat) {
    Program::Options options;
    options.env["FAKE_SNAPCLIENT_MODE"] = "flood";
    auto program = launch(options);
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);
    // In KiB, taken with the window already open, so that start-up memory does not count as
    // growth.
    long before = statusField(program->process->pid(), "VmRSS");
    pid_t client = clickStart(window, *program);
    ASSERT_GT(client, 0);
    // The flood is over once the client has become `sleep`.
    long peak = before;
    ASSERT_TRUE(waitFor(
        [&] {
            // Sampled on every poll, so the peak is the highest value seen while the flood runs,
            // not just the one at its end.
            peak = std::max(peak, statusField(program->process->pid(), "VmRSS"));
            // With an error code, a link that cannot be read gives an empty path and another poll
            // instead of an exception.
            std::error_code ec;
            return fs::read_symlink("/proc/" + std::to_string(client) + "/exe", ec).filename() ==
                   "sleep";
        },
        60));
    // 536870912 is 512 * 1024 * 1024, so the client did write its whole flood.
    EXPECT_NE(readFile(program->recordFile() + ".flood").find("536870912 bytes"), std::string::npos)
        << readFile(program->recordFile() + ".flood");
    // The limit is 4096 KiB; keeping all the output would add 524288 KiB.
    EXPECT_LT(peak - before, 4 * 1024) << "KiB grown while 512 MiB went through the pipe";
}

TEST_F(Faults, TwoHundredFastStartStopCyclesLeaveNothingBehind) {
    auto program = launch();
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);
    pid_t pid = program->process->pid();
    Rect start = layoutOf(ui::WidgetKind::button, "Start"),
         stop = layoutOf(ui::WidgetKind::button, "Stop");
    // At rest after a first Start and Stop: the network thread that watches
    // the server and the one its lookups run on, started by the first Start
    // and its first lookup, stay for the program's life.
    const auto before = statusField(pid, "Threads");
    ASSERT_GT(clickStart(window, *program), 0);
    ASSERT_TRUE(waitFor([&] { return statusField(pid, "Threads") == before + 2; }, 30))
        << statusField(pid, "Threads") << " threads, " << before << " before";
    click(window, stop);
    ASSERT_TRUE(waitFor([&] { return program->logged("Stopping " + machineHostName()) == 1; }, 60));
    // The baselines below are taken only after the first client is reaped, so that nothing
    // belonging to it is counted in them.
    ASSERT_TRUE(waitFor([&] { return childrenOf(pid).empty(); }, 20));
    const auto fds = entries("/proc/" + std::to_string(pid) + "/fd");
    const auto threads = statusField(pid, "Threads");

    std::string script;
    // 200 rounds of Start then Stop make 400 clicks, each moving the pointer to its button first.
    for (int i = 0; i < 200; ++i) {
        for (const Rect& r : {start, stop}) {
            script += "mousemove --window " + std::to_string(window) + " " +
                      std::to_string(centreX(r)) + " " + std::to_string(centreY(r)) +
                      " click --delay 1 1\n";
        }
    }
    writeFile(program->dir / "clicks", script);
    // One xdotool reads the whole script, so no process start slows the gap between clicks.
    server->run("xdotool - < " + program->dir / "clicks");

    // 201 is the first cycle and the 200 scripted ones; a click lost or merged with another would
    // leave the count short.
    EXPECT_TRUE(
        waitFor([&] { return program->logged("Stopping " + machineHostName()) == 201; }, 60))
        << program->logged("Stopping " + machineHostName());
    EXPECT_EQ(program->logged("Starting"), 201);
    EXPECT_TRUE(shows(window, stoppedRed));
    EXPECT_TRUE(waitFor([&] { return childrenOf(pid).empty(); }, 20)) << "no client, no zombie";
    for (pid_t client : program->clientsStarted()) EXPECT_FALSE(processAlive(client)) << client;
    // Threads may end a little after their client, so this waits; the descriptors are compared
    // once the count is back to its baseline.
    EXPECT_TRUE(waitFor([&] { return statusField(pid, "Threads") == threads; }, 20));
    EXPECT_EQ(entries("/proc/" + std::to_string(pid) + "/fd"), fds);
}

}  // namespace
}  // namespace vantomel
