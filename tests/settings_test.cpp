/*
 * Checks where the settings directory is looked for, how the settings file is read line by line,
 * how it is written, and what a save leaves at the path. The SettingsFile tests call the library
 * in this process and steer it through XDG_DATA_DIR, which points into a temporary directory. The
 * SaveInPlaceOf test instead runs the saver program through a shell and judges it by exit status,
 * logged lines and the state of the file system. That test changes owners, makes a device and
 * mounts a tmpfs, so it needs root. Several tests are tables of cases run in one loop, where a
 * failed ASSERT in the loop itself ends the remaining cases too.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "settings/config_dir.h"
#include "settings/settings_file.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel {
namespace {

using testing::readFile;
using testing::runCommand;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

// A non-empty XDG_DATA_DIR wins and is returned unchanged, doubled slashes included. Otherwise
// HOME is cleaned and ".config/vantomel" added, so "/home//ada/./x/.." gives
// "/home/ada/.config/vantomel". The empty and null rows expect the same fallback, and with neither
// variable usable the result is an error.
TEST(ConfigDir, FollowsTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string dir;  // empty: the error
    };
    const Case cases[] = {
        {"/tmp/s", "/home/ada", "/tmp/s"},
        {"/tmp//s/", nullptr, "/tmp//s/"},  // used as it stands
        {"", "/home/ada/", "/home/ada/.config/vantomel"},
        {nullptr, "/home//ada/./x/..", "/home/ada/.config/vantomel"},
        {nullptr, "", ""},
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_DIR", c.xdg);
        ScopedEnv home("HOME", c.home);
        auto dir = configDir();
        if (c.dir.empty()) {
            // ASSERT rather than EXPECT, because the next line reads the error, which only a
            // failed result has.
            ASSERT_FALSE(dir.ok());
            EXPECT_EQ(dir.error().message, "unable to locate user home directory");
        } else {
            ASSERT_TRUE(dir.ok()) << dir.error().message;
            EXPECT_EQ(dir.value(), c.dir);
        }
    }
}

// Gives each test its own settings directory. The members depend on their order: dir is built from
// temp, and xdg and file from dir. Destruction runs backwards, so xdg ends before the directory it
// points to.
class SettingsFile : public ::testing::Test {
  protected:
    TempDir temp;
    std::string dir = temp / "settings";
    ScopedEnv xdg{"XDG_DATA_DIR", dir.c_str()};
    std::string file = dir + "/config";
    AppState state;

    // Creates the "settings" directory, which the tests need before they can put a file in it. A
    // fatal failure here makes gtest skip the test body.
    void SetUp() override { ASSERT_TRUE(ensureConfig().ok()); }
};

TEST_F(SettingsFile, EnsureConfigCreatesThePrivateDirectoryWithItsParents) {
    std::string nested = temp / "a/b/c";
    // Overrides the fixture's value for this test; three levels, a, b and c, are missing below the
    // temporary directory.
    ScopedEnv deeper("XDG_DATA_DIR", nested.c_str());
    // A fixed umask makes the result independent of the caller's. It is put back before the first
    // ASSERT, so that a failure cannot leave it changed for later tests.
    mode_t old = ::umask(022);
    Status status = ensureConfig();
    ::umask(old);
    ASSERT_TRUE(status.ok()) << status.error().message;
    struct stat st;
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The umask 022 alone would give 0755 to a directory made with 0777, so 0700 shows that the
    // narrower mode was asked for.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ensureConfig().ok()) << "an existing directory is fine";
}

TEST_F(SettingsFile, EnsureConfigReportsWhatItCannotCreate) {
    // A regular file in the middle of the path makes stat fail with ENOTDIR. That differs from the
    // ENOENT of a directory that is merely missing, which ensureConfig creates.
    writeFile(temp / "plain", "");
    std::string below = temp / "plain/dir";
    ScopedEnv blocked("XDG_DATA_DIR", below.c_str());
    Status status = ensureConfig();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message,
              "unhandled error locating config directory: stat " + below + ": Not a directory");
}

// Having no place for settings is not an error when the directory is ensured; it comes out when
// the settings are loaded.
TEST_F(SettingsFile, WithoutAHomeEnsureSucceedsAndLoadFails) {
    ScopedEnv noXdg("XDG_DATA_DIR", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_TRUE(ensureConfig().ok());
    Status status = loadSettings(state);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "unable to locate user home directory");
}

TEST_F(SettingsFile, AMissingFileIsLoggedAndChangesNothing) {
    ::testing::internal::CaptureStderr();
    Status status = loadSettings(state);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status.ok());
    // The leading space and the final newline pin the whole message, while the date and time
    // before it, which change from run to run, are left out of the comparison.
    EXPECT_NE(log.find(" config file does not exist; not loading\n"), std::string::npos) << log;
    // These are the values a new AppState starts with; a missing file has to leave them alone and
    // still count as success.
    EXPECT_EQ(state.name, machineHostName());
    EXPECT_EQ(state.serverURI.text(), "tcp://localhost:1704");
    EXPECT_EQ(state.hostText, "localhost");
    EXPECT_EQ(state.portText, "1704");
    EXPECT_EQ(state.latency, 0);
    EXPECT_EQ(state.player, "pipewire");
}

struct ReaderCase {
    const char* what;
    std::string contents;
    std::string error;  // empty: loads
    // Runs after failed loads as well, to look at what was applied before the failure. Null when
    // the message is all that matters.
    std::function<void(const AppState&)> check;
};

TEST_F(SettingsFile, ReaderAppliesEachLineOrStopsWithItsMessage) {
    const std::string longValue(65535 - 5, 'n');  // "name:" + value = 65535 bytes
    const ReaderCase cases[] = {
        {"empty file", "", "", [](const AppState& s) { EXPECT_EQ(s.player, "pipewire"); }},
        {"all four keys", "name:studio\nuri:ws://10.0.0.2:1704\nlatency:+25\nplayer:alsa\n", "",
         [](const AppState& s) {
             EXPECT_EQ(s.name, "studio");
             EXPECT_EQ(s.serverURI.scheme(), "ws");
             EXPECT_EQ(s.hostText, "10.0.0.2");
             EXPECT_EQ(s.portText, "1704");
             // A leading plus sign is accepted, so "+25" reads as 25; a second sign, as in "+-5",
             // is an error further down.
             EXPECT_EQ(s.latency, 25);
             EXPECT_EQ(s.player, "alsa");
         }},
        {"CRLF and no final newline", "name:a\r\nplayer:pulse", "",
         [](const AppState& s) {
             // The carriage return is dropped from the end of the line, and the last line counts
             // even without a newline.
             EXPECT_EQ(s.name, "a");
             EXPECT_EQ(s.player, "pulse");
         }},
        {"later line wins, unknown and miscased keys ignored",
         "name:one\nName:x\ncolour:red\nname:two\n", "",
         [](const AppState& s) { EXPECT_EQ(s.name, "two"); }},
        {"nothing trimmed, colons kept", "name: studio:2 \n", "",
         [](const AppState& s) { EXPECT_EQ(s.name, " studio:2 "); }},
        {"uri without port", "uri:tcp://10.0.0.2\n", "",
         [](const AppState& s) {
             EXPECT_EQ(s.hostText, "10.0.0.2");
             // A URI without a port clears the port text; the default 1704 does not stay behind.
             EXPECT_EQ(s.portText, "");
         }},
        {"ipv6 uri", "uri:wss://[fd00::1]:1704\n", "",
         [](const AppState& s) {
             // The host text loses the brackets that the URI needs around an IPv6 address.
             EXPECT_EQ(s.hostText, "fd00::1");
             EXPECT_EQ(s.portText, "1704");
         }},
        {"negative latency kept for the slider", "latency:-20\n", "",
         [](const AppState& s) { EXPECT_EQ(s.latency, -20); }},
        {"longest line", "name:" + longValue + "\n", "",
         [&](const AppState& s) { EXPECT_EQ(s.name.size(), longValue.size()); }},
        {"blank line", "name:a\n\nplayer:alsa\n", R"(config file parse error: "")",
         [](const AppState& s) {
             EXPECT_EQ(s.name, "a") << "lines before the failure stay applied";
             // Reading stops at the blank line, so the player line after it is not applied and the
             // default remains.
             EXPECT_EQ(s.player, "pipewire");
         }},
        {"no colon", "just words\n", R"(config file parse error: "just words")", nullptr},
        {"bad uri", "uri:tcp://a b\n",
         R"(error parsing uri "tcp://a b": )" + Uri::parse("tcp://a b").error().message, nullptr},
        {"fractional latency", "latency:2.5\n",
         R"(error parsing latency, "2.5" should be an int: invalid syntax)", nullptr},
        {"empty latency", "latency:\n",
         R"(error parsing latency, "" should be an int: invalid syntax)", nullptr},
        {"sign twice", "latency:+-5\n",
         R"(error parsing latency, "+-5" should be an int: invalid syntax)", nullptr},
        {"latency past 64 bits", "latency:9223372036854775808\n",
         R"(error parsing latency, "9223372036854775808" should be an int: value out of range)",
         nullptr},
        {"line one byte too long", "name:" + longValue + "x\n",
         "read " + file + ": line longer than 65535 bytes", nullptr},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each case, so that fields the file does not mention show their defaults
        // and not values from the case before.
        AppState loaded;
        writeFile(file, c.contents);
        Status status = loadSettings(loaded);
        if (c.error.empty()) {
            EXPECT_TRUE(status.ok()) << status.error().message;
        } else {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().message, c.error);
        }
        if (c.check) c.check(loaded);
    }
}

// Linux lets a directory be opened for reading and fails only at the read with EISDIR. So the
// message starts with "read" and not with "error opening config file".
TEST_F(SettingsFile, ADirectoryInPlaceOfTheFileFailsOnReading) {
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    Status status = loadSettings(state);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "read " + file + ": Is a directory");
}

// Runs `body` in a child process that has dropped from root to nobody, as
// a normal user's program runs; gives the text it returns.
std::string asNobody(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();  // a normal user already
    // The child cannot hand its string back through memory, since fork gives it a copy, so the
    // text travels through this pipe.
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // The user id goes last: once it is dropped, the process may no longer change its groups.
        // Setting the real, effective and saved ids together leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(3);
        }
        // The child leaves through _exit, so it runs no destructors and does not clean up the
        // temporary directory that the parent still uses.
        const std::string text = body();
        ::_exit(::write(out[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 4);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // Reads until the child's end of the pipe closes. The parent has closed its own write end by
    // now; otherwise read would never return 0. Reading comes before waitpid because a child with
    // more text than the pipe holds would block until someone reads.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code 3 means the ids could not be dropped and 4 that the text was not fully written.
    // The raw wait status is printed, so on Linux these show as 768 and 1024.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return text;
}

TEST_F(SettingsFile, AnUnreadableFileCannotBeOpened) {
    // Root may read a file whatever its mode, so the load has to run as nobody for mode 0 to have
    // an effect.
    writeFile(file, "name:x\n");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Both directories are opened for passage, so that the refusal comes from the file itself and
    // not from the path to it.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    // The lambda returns the message as text because changes the child makes to state are not seen
    // by the parent.
    std::string message = asNobody([&] {
        Status status = loadSettings(state);
        return status.ok() ? "loaded" : status.error().message;
    });
    EXPECT_EQ(message, "error opening config file: open " + file + ": Permission denied");
}

TEST_F(SettingsFile, WriterOutputLoadsBackToTheSameSettings) {
    state.name = "studio";
    ASSERT_TRUE(Uri::parse("wss://[fd00::1]:1704").ok());
    setServerUri(state, Uri::parse("wss://[fd00::1]:1704").value());
    // The latency is written as a whole number with the fraction cut off, 250.7 becoming 250. The
    // reader would refuse a fraction.
    state.latency = 250.7f;
    state.player = "alsa";
    ASSERT_TRUE(persistSettings(state).ok());
    // Compares the whole file, which fixes the order of the four lines as well as their form.
    EXPECT_EQ(readFile(file), "name:studio\nuri:wss://[fd00::1]:1704\nlatency:250\nplayer:alsa\n");

    AppState loaded;
    ASSERT_TRUE(loadSettings(loaded).ok());
    EXPECT_EQ(loaded.name, "studio");
    EXPECT_EQ(loaded.serverURI, state.serverURI);
    EXPECT_EQ(loaded.hostText, "fd00::1");
    EXPECT_EQ(loaded.latency, 250);
    EXPECT_EQ(loaded.player, "alsa");
}

TEST_F(SettingsFile, WriterKeepsPermissionsAndLinks) {
    // With this umask a new file made with 0666 ends up as 0644, whatever umask the tests were
    // started under.
    mode_t old = ::umask(022);
    ASSERT_TRUE(persistSettings(state).ok());
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file gets 0666 less the umask";

    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(persistSettings(state).ok());
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing file keeps its bits";

    std::string real = temp / "dotfiles-config";
    writeFile(real, "name:old\n");
    ::unlink(file.c_str());
    // A relative target is resolved from the directory that holds the link, so "../" leads from
    // "settings" to the file in the temporary directory.
    ASSERT_EQ(::symlink("../dotfiles-config", file.c_str()), 0);
    state.name = "linked";
    ASSERT_TRUE(persistSettings(state).ok());
    // lstat looks at the link itself; stat would follow it and report a regular file even while
    // the link is intact.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    // 12 is the length of "name:linked\n", the first line; the rest of the file does not matter
    // here.
    EXPECT_EQ(readFile(real).substr(0, 12), "name:linked\n");
}

// Where the plain open (read and write, create with 0666, truncate) of the
// settings file would fail, the save fails with that open's message; where it
// would succeed, so does the save, and what sits at the path stays what it
// was: a device stays a device, a link a link, a file keeps its owner, bits
// and hard links. Each save runs in a process of its own, as root or, with
// setpriv, as nobody, and logs as Start does.
class SaveInPlaceOf : public ::testing::Test {
  protected:
    // The setpriv command in save() spells out the same two numbers, so they have to change
    // together.
    static constexpr uid_t nobody = 65534;
    static constexpr gid_t nogroup = 65534;
    static constexpr const char* oldText = "name:old\n";
    // Has to match what tests/settings_saver.cpp puts into its state: latency 1234 and player
    // "alsa", with the name "new" from the command line and the default URI.
    static constexpr const char* newText =
        "name:new\nuri:tcp://localhost:1704\nlatency:1234\nplayer:alsa\n";

    struct Saved {
        int status;
        std::string log;  // without the date and time of each line
    };
    // Runs the saver once through the shell and returns its exit status and log. The umask and
    // XDG_DATA_DIR set here are inherited by the saver, also when setpriv starts it.
    static Saved save(const std::string& dir, bool asNobody) {
        const std::string user =
            asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        // The order of the redirections matters: standard error first goes to the captured output,
        // then standard output is thrown away. So the saver's "r" and "d" do not get into the log;
        // the other way round, both streams would be lost.
        auto result = runCommand("umask 022; XDG_DATA_DIR='" + dir + "' " + user +
                                 SETTINGS_SAVER " new 2>&1 >/dev/null");
        std::string log;
        std::istringstream lines(result.out);
        // Cuts the 20 characters of date and time from each line. A shorter line would make substr
        // throw std::out_of_range.
        for (std::string line; std::getline(lines, line);) log += line.substr(20) + "\n";
        return {result.status, log};
    }
};

struct SaveCase {
    const char* what;
    // Applies to the save alone; setUp and check run in the test process with its own rights.
    bool asNobody;
    // Lays out the settings directory `dir` (and `temp`, around it).
    std::function<void(const std::string& temp, const std::string& dir, const std::string& file)>
        setUp;
    // Empty means that the save has to succeed with exit status 0; otherwise the status must be 1.
    std::string log;  // "FILE" stands for the settings file's path
    std::function<void(const std::string& temp, const std::string& file)> check;
};

// With follow set to false it describes a link itself, not its target. A failure is recorded and a
// zeroed struct returned, so the caller's comparisons still run.
struct stat statOf(const std::string& path, bool follow = true) {
    struct stat st {};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string linkTarget(const std::string& path) {
    // With an error code, read_symlink gives an empty path for something that is not a link
    // instead of throwing, so the comparison simply fails.
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

TEST_F(SaveInPlaceOf, EachKindOfFileAsThePlainOpenWould) {
    using Setup = std::function<void(const std::string&, const std::string&, const std::string&)>;
    // lchown changes the link itself. In the /dev/null case a plain chown would follow the link
    // and change the owner of the system's real device.
    const Setup ownedByNobody = [](const std::string&, const std::string& dir,
                                   const std::string& file) {
        ASSERT_EQ(::chown(dir.c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::lchown(file.c_str(), nobody, nogroup), 0);
    };
    const SaveCase cases[] = {
        {"a missing file", false, nullptr, "",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(readFile(file), newText);
             struct stat st = statOf(file, false);
             EXPECT_TRUE(S_ISREG(st.st_mode));
             EXPECT_EQ(st.st_mode & 07777, 0644u);
         }},
        {"a file of another owner", false,
         [](const std::string&, const std::string&, const std::string& file) {
             writeFile(file, oldText);
             ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
             // 0640 differs from the 0644 a newly created file would get, and the save runs as
             // root, so a replacement file would show in both its mode and its owner.
             ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
         },
         "",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(readFile(file), newText);
             struct stat st = statOf(file, false);
             EXPECT_EQ(st.st_uid, nobody);
             EXPECT_EQ(st.st_gid, nogroup);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
         }},
        {"a link to a regular file", false,
         [](const std::string& temp, const std::string&, const std::string& file) {
             writeFile(temp + "/dotfiles-config", oldText);
             ASSERT_EQ(::chmod((temp + "/dotfiles-config").c_str(), 0600), 0);
             ASSERT_EQ(::symlink("../dotfiles-config", file.c_str()), 0);
         },
         "",
         [](const std::string& temp, const std::string& file) {
             EXPECT_EQ(linkTarget(file), "../dotfiles-config");
             EXPECT_EQ(readFile(temp + "/dotfiles-config"), newText);
             EXPECT_EQ(statOf(temp + "/dotfiles-config").st_mode & 07777, 0600u);
         }},
        {"a dangling link", false,
         [](const std::string&, const std::string&, const std::string& file) {
             // The target is missing, so the save has to create "elsewhere" in the settings
             // directory through the link, which the read below then follows.
             ASSERT_EQ(::symlink("elsewhere", file.c_str()), 0);
         },
         "",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(linkTarget(file), "elsewhere");
             EXPECT_EQ(readFile(file), newText);
         }},
        {"a link to a device", false,
         [](const std::string& temp, const std::string&, const std::string& file) {
             // A copy of /dev/null: the kind of link that stops a program saving.
             ASSERT_EQ(::mknod((temp + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             // The mode given to mknod is reduced by the umask, so the bits are set again to the
             // exact 0666 checked below.
             ASSERT_EQ(::chmod((temp + "/null").c_str(), 0666), 0);
             ASSERT_EQ(::symlink((temp + "/null").c_str(), file.c_str()), 0);
         },
         "",
         [](const std::string& temp, const std::string& file) {
             EXPECT_EQ(linkTarget(file), temp + "/null");
             struct stat st = statOf(temp + "/null", false);
             EXPECT_TRUE(S_ISCHR(st.st_mode)) << "still a device";
             EXPECT_EQ(st.st_rdev, makedev(1, 3));
             EXPECT_EQ(st.st_mode & 07777, 0666u);
         }},
        {"a FIFO", false,
         [](const std::string&, const std::string&, const std::string& file) {
             // On Linux, opening a FIFO for both reading and writing does not wait for a partner,
             // so the save must finish. Only the node is checked, because nobody reads the data.
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "",
         [](const std::string&, const std::string& file) {
             struct stat st = statOf(file, false);
             EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still a FIFO";
             EXPECT_EQ(st.st_mode & 07777, 0600u);
         }},
        {"a file with a second hard link", false,
         [](const std::string& temp, const std::string&, const std::string& file) {
             writeFile(file, oldText);
             ASSERT_EQ(::link(file.c_str(), (temp + "/second").c_str()), 0);
         },
         "",
         [](const std::string& temp, const std::string& file) {
             EXPECT_EQ(readFile(file), newText);
             // A save that renamed a new file over the path would leave the old text under this
             // name and a link count of 1.
             EXPECT_EQ(readFile(temp + "/second"), newText) << "one file under two names";
             EXPECT_EQ(statOf(file).st_nlink, 2u);
         }},
        {"a directory", false,
         [](const std::string&, const std::string&, const std::string& file) {
             // Unlike the reader, the save asks for write access, which a directory refuses at the
             // open, hence the message about opening.
             ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
         },
         "error saving settings: error opening config file: open FILE: Is a directory\n",
         [](const std::string&, const std::string& file) {
             EXPECT_TRUE(S_ISDIR(statOf(file, false).st_mode));
         }},
        {"no settings directory", false,
         [](const std::string&, const std::string& dir, const std::string&) {
             ASSERT_EQ(::rmdir(dir.c_str()), 0);
         },
         "error saving settings: error opening config file: open FILE: No such file or "
         "directory\n",
         [](const std::string&, const std::string& file) {
             EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file).parent_path()))
                 << "the save creates no directory";
         }},
        {"a full disk", false,
         [](const std::string&, const std::string& dir, const std::string& file) {
             // One page: the old file fills it.
             ASSERT_EQ(::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=4k"), 0)
                 << "mounting a small tmpfs: " << std::strerror(errno);
             // The 9 bytes of old text take up the only page, leaving none for the 59 bytes of new
             // text. The check expects the old text to survive the failed write.
             writeFile(file, oldText);
         },
         "error saving settings: error writing config file: write FILE: No space left on "
         "device\n",
         [](const std::string&, const std::string& file) { EXPECT_EQ(readFile(file), oldText); }},
        {"a read-only file, as a normal user", true,
         [&](const std::string& temp, const std::string& dir, const std::string& file) {
             writeFile(file, oldText);
             ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
             // Nobody owns the directory too and could rename a new file over this one, but the
             // plain open would be refused, so the save has to be refused as well.
             ownedByNobody(temp, dir, file);
         },
         "error saving settings: error opening config file: open FILE: Permission denied\n",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(readFile(file), oldText);
             EXPECT_EQ(statOf(file).st_mode & 07777, 0444u);
         }},
        {"a writable file in a read-only directory, as a normal user", true,
         [&](const std::string& temp, const std::string& dir, const std::string& file) {
             writeFile(file, oldText);
             ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
             ownedByNobody(temp, dir, file);
             // No new file can be made in this directory, so the save can only succeed by writing
             // into the existing one.
             ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
         },
         "",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(readFile(file), newText);
             EXPECT_EQ(statOf(file).st_mode & 07777, 0644u);
         }},
        {"a link to /dev/null, as a normal user", true,
         [&](const std::string& temp, const std::string& dir, const std::string& file) {
             ASSERT_EQ(::symlink("/dev/null", file.c_str()), 0);
             ownedByNobody(temp, dir, file);
         },
         "",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(linkTarget(file), "/dev/null");
             struct stat st = statOf("/dev/null", false);
             EXPECT_TRUE(S_ISCHR(st.st_mode));
             EXPECT_EQ(st.st_rdev, makedev(1, 3));
         }},
        {"a missing file in a read-only directory, as a normal user", true,
         [](const std::string&, const std::string& dir, const std::string&) {
             ASSERT_EQ(::chown(dir.c_str(), nobody, nogroup), 0);
             ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
         },
         "error saving settings: error opening config file: open FILE: Permission denied\n",
         [](const std::string&, const std::string& file) {
             EXPECT_FALSE(std::filesystem::exists(file));
         }},
        {"a file a normal user may write but does not own", true,
         [](const std::string&, const std::string& dir, const std::string& file) {
             writeFile(file, oldText);
             ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
             // The file stays root's while its directory goes to nobody. A replacement made by the
             // save would belong to nobody, which the check for uid 0 would reveal.
             ASSERT_EQ(::chown(dir.c_str(), nobody, nogroup), 0);
         },
         "",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(readFile(file), newText);
             struct stat st = statOf(file);
             EXPECT_EQ(st.st_uid, 0u) << "still root's";
             EXPECT_EQ(st.st_mode & 07777, 0666u);
         }},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Local to the round, so it is destroyed after the unmount at the end, when no tmpfs is
        // left on the settings directory.
        TempDir temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);  // nobody passes through
        const std::string dir = temp / "settings";
        const std::string file = dir + "/config";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        // An ASSERT that fails inside setUp returns from the lambda only; the save and the check
        // still run and may report further failures.
        if (c.setUp) c.setUp(temp.path().string(), dir, file);

        Saved saved = save(dir, c.asNobody);
        std::string log = c.log;
        // Replaces the first "FILE" only, so an expected log can name the path once.
        if (size_t at = log.find("FILE"); at != std::string::npos) log.replace(at, 4, file);
        EXPECT_EQ(saved.log, log);
        // The saver returns 1 for a failed save; its 2, for wrong arguments or an unwritten "r" or
        // "d", is never expected.
        EXPECT_EQ(saved.status, log.empty() ? 0 : 1);
        c.check(temp.path().string(), file);
        std::error_code ec;
        // With an error code, a missing directory gives an empty loop instead of an exception, as
        // the case without a settings directory needs. rfind from position 0 matches only at the
        // start of a name.
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            EXPECT_NE(e.path().filename().string().rfind(".config.tmp-", 0), 0u) << e.path();
        ::umount2(dir.c_str(), MNT_DETACH);  // the full disk's tmpfs; elsewhere a no-op
    }
}

// Every line the writer writes is one its reader takes: 65,535 bytes before
// the newline. One more would stop every later start-up, so it is refused and
// the old file stays as it was.
TEST_F(SettingsFile, LinesUpToTheReadersLimitSaveAndLongerOnesAreRefused) {
    constexpr size_t limit = 65535;
    struct Case {
        const char* key;
        // Makes the line for key exactly lineLength bytes long, counting the key and the colon but
        // not the newline.
        std::function<void(AppState&, size_t lineLength)> fill;
    };
    // Each subtraction is the fixed part of the line: 5 for "name:", 7 for "player:", and 10 plus
    // 5 around the host. At 65535 the host is thus 65520 characters. Setting serverURI is enough,
    // since the uri line is written from it and not from hostText.
    const Case cases[] = {
        {"name", [](AppState& s, size_t n) { s.name = std::string(n - 5, 'n'); }},
        {"player", [](AppState& s, size_t n) { s.player = std::string(n - 7, 'p'); }},
        {"uri",
         [](AppState& s, size_t n) {
             // "uri:tcp://" and ":1704" around the host
             s.serverURI = Uri::parse("tcp://" + std::string(n - 15, 'h') + ":1704").value();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        AppState fits;
        c.fill(fits, limit);
        ASSERT_TRUE(persistSettings(fits).ok());
        const std::string saved = readFile(file);
        AppState loaded;
        Status load = loadSettings(loaded);
        ASSERT_TRUE(load.ok()) << load.error().message;
        // Turning the loaded state into text again compares all four lines at once with what was
        // saved.
        EXPECT_EQ(settingsText(loaded), saved) << "loads back";

        AppState tooLong;
        c.fill(tooLong, limit + 1);
        Status status = persistSettings(tooLong);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message,
                  std::string("error writing config file: the ") + c.key +
                      " line is 65536 bytes, longer than the 65535 bytes a line "
                      "may hold");
        EXPECT_EQ(readFile(file), saved) << "the old file, byte for byte";
        int entries = 0;
        for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++entries;
        // The one entry is the settings file itself, so the refusal left nothing beside it.
        EXPECT_EQ(entries, 1) << "no temporary file";
    }
}

// A save killed between naming its temporary file and renaming it leaves the
// file behind; a later save removes it once it is a minute old, and nothing
// else: not a younger one, which may be another instance's save going on right
// now, not files that merely look alike.
TEST_F(SettingsFile, ASaveRemovesStaleTemporariesOfItsOwnOnly) {
    const std::string stale = dir + "/.config.tmp-ab12cd34";
    writeFile(stale, "name:half");
    // Sets both the access and the modification time back by 120 seconds, well past the one-minute
    // limit.
    const struct timespec twoMinutesAgo[2] = {{::time(nullptr) - 120, 0},
                                              {::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), twoMinutesAgo, 0), 0);
    // Has a well-formed name and a current time, so age alone has to protect it.
    const std::string young = dir + "/.config.tmp-zz99zz99";
    writeFile(young, "name:being written");
    // Each name misses the pattern in one way: seven characters at the end, capitals, nine
    // characters, another base name, no leading dot. They are aged like the stale file, so only
    // the name can save them.
    std::vector<std::string> alike = {".config.tmp-ab12cd3", ".config.tmp-AB12CD34",
                                      ".config.tmp-ab12cd345", ".other.tmp-ab12cd34",
                                      "config.tmp-ab12cd34"};
    for (const std::string& name : alike) {
        writeFile(dir + "/" + name, "");
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), twoMinutesAgo, 0), 0);
    }

    ASSERT_TRUE(persistSettings(state).ok());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(young)) << "its save may still be running";
    for (const std::string& name : alike)
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
}

}  // namespace
}  // namespace vantomel
