#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "settings/config_dir.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace vantomel {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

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
            ASSERT_FALSE(dir.ok());
            EXPECT_EQ(dir.error().message, "unable to locate user home directory");
        } else {
            ASSERT_TRUE(dir.ok()) << dir.error().message;
            EXPECT_EQ(dir.value(), c.dir);
        }
    }
}

class SettingsFile : public ::testing::Test {
  protected:
    TempDir temp;
    std::string dir = temp / "settings";
    ScopedEnv xdg{"XDG_DATA_DIR", dir.c_str()};
    std::string file = dir + "/config";
    AppState state;

    void SetUp() override { ASSERT_FALSE(ensureConfig()); }
};

TEST_F(SettingsFile, EnsureConfigCreatesThePrivateDirectoryWithItsParents) {
    std::string nested = temp / "a/b/c";
    ScopedEnv deeper("XDG_DATA_DIR", nested.c_str());
    mode_t old = ::umask(022);
    Status status = ensureConfig();
    ::umask(old);
    ASSERT_FALSE(status) << status->message;
    struct stat st;
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(ensureConfig()) << "an existing directory is fine";
}

TEST_F(SettingsFile, EnsureConfigReportsWhatItCannotCreate) {
    writeFile(temp / "plain", "");
    std::string below = temp / "plain/dir";
    ScopedEnv blocked("XDG_DATA_DIR", below.c_str());
    Status status = ensureConfig();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message,
              "unhandled error locating config directory: stat " + below + ": Not a directory");
}

TEST_F(SettingsFile, WithoutAHomeEnsureSucceedsAndLoadFails) {
    ScopedEnv noXdg("XDG_DATA_DIR", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_FALSE(ensureConfig());
    Status status = loadSettings(state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message, "unable to locate user home directory");
}

TEST_F(SettingsFile, AMissingFileIsLoggedAndChangesNothing) {
    ::testing::internal::CaptureStderr();
    Status status = loadSettings(state);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(status);
    EXPECT_NE(log.find(" config file does not exist; not loading\n"), std::string::npos) << log;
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
             EXPECT_EQ(s.latency, 25);
             EXPECT_EQ(s.player, "alsa");
         }},
        {"CRLF and no final newline", "name:a\r\nplayer:pulse", "",
         [](const AppState& s) {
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
             EXPECT_EQ(s.portText, "");
         }},
        {"ipv6 uri", "uri:wss://[fd00::1]:1704\n", "",
         [](const AppState& s) {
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
        AppState loaded;
        writeFile(file, c.contents);
        Status status = loadSettings(loaded);
        if (c.error.empty()) {
            EXPECT_FALSE(status) << status->message;
        } else {
            ASSERT_TRUE(status);
            EXPECT_EQ(status->message, c.error);
        }
        if (c.check) c.check(loaded);
    }
}

TEST_F(SettingsFile, ADirectoryInPlaceOfTheFileFailsOnReading) {
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    Status status = loadSettings(state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message, "read " + file + ": Is a directory");
}

TEST_F(SettingsFile, AnUnreadableFileCannotBeOpened) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeFile(file, "name:x\n");
    ::chmod(file.c_str(), 0);
    Status status = loadSettings(state);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message, "error opening config file: open " + file + ": Permission denied");
}

TEST_F(SettingsFile, WriterOutputLoadsBackToTheSameSettings) {
    state.name = "studio";
    ASSERT_TRUE(Uri::parse("wss://[fd00::1]:1704").ok());
    setServerUri(state, Uri::parse("wss://[fd00::1]:1704").value());
    state.latency = 250.7f;
    state.player = "alsa";
    ASSERT_FALSE(persistSettings(state));
    EXPECT_EQ(readFile(file), "name:studio\nuri:wss://[fd00::1]:1704\nlatency:250\nplayer:alsa\n");

    AppState loaded;
    ASSERT_FALSE(loadSettings(loaded));
    EXPECT_EQ(loaded.name, "studio");
    EXPECT_EQ(loaded.serverURI, state.serverURI);
    EXPECT_EQ(loaded.hostText, "fd00::1");
    EXPECT_EQ(loaded.latency, 250);
    EXPECT_EQ(loaded.player, "alsa");
}

TEST_F(SettingsFile, WriterKeepsPermissionsAndLinks) {
    mode_t old = ::umask(022);
    ASSERT_FALSE(persistSettings(state));
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file gets 0666 less the umask";

    ::chmod(file.c_str(), 0600);
    ASSERT_FALSE(persistSettings(state));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing file keeps its bits";

    std::string real = temp / "dotfiles-config";
    writeFile(real, "name:old\n");
    ::unlink(file.c_str());
    ASSERT_EQ(::symlink("../dotfiles-config", file.c_str()), 0);
    state.name = "linked";
    ASSERT_FALSE(persistSettings(state));
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    EXPECT_EQ(readFile(real).substr(0, 12), "name:linked\n");
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAndNoLitter) {
    state.name = "old";
    ASSERT_FALSE(persistSettings(state));
    const std::string before = readFile(file);

    if (::geteuid() != 0) {
        ::chmod(dir.c_str(), 0500);
        state.name = "new";
        Status status = persistSettings(state);
        ::chmod(dir.c_str(), 0700);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->message.rfind("error opening config file: open ", 0), 0u)
            << status->message;
        EXPECT_EQ(readFile(file), before);
    }

    // A full disk: a tiny tmpfs when we may mount one, else /dev/full's lesson
    // through a directory that cannot take the temporary file.
    TempDir small;
    if (::mount("tmpfs", small.path().c_str(), "tmpfs", 0, "size=4k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    std::string smallFile = small / "config";
    {
        ScopedEnv onSmall("XDG_DATA_DIR", small.path().c_str());
        state.name = "old";
        ASSERT_FALSE(persistSettings(state));
        writeFile(small / "filler", std::string(8192, 'x'));  // fills what is left
        state.name = std::string(6000, 'n');
        Status status = persistSettings(state);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->message.rfind("error writing config file: write ", 0), 0u)
            << status->message;
        EXPECT_NE(status->message.find("No space left on device"), std::string::npos);
        EXPECT_EQ(readFile(smallFile).substr(0, 9), "name:old\n");
        int entries = 0;
        for (auto& e : std::filesystem::directory_iterator(small.path())) (void)e, ++entries;
        EXPECT_EQ(entries, 2) << "config and filler only; the temporary file is gone";
    }
    ::umount(small.path().c_str());
}

// Every line the writer writes is one its reader takes: 65,535 bytes before
// the newline. One more would stop every later start-up, so it is refused and
// the old file stays as it was.
TEST_F(SettingsFile, LinesUpToTheReadersLimitSaveAndLongerOnesAreRefused) {
    constexpr size_t limit = 65535;
    struct Case {
        const char* key;
        std::function<void(AppState&, size_t lineLength)> fill;
    };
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
        ASSERT_FALSE(persistSettings(fits));
        const std::string saved = readFile(file);
        AppState loaded;
        Status load = loadSettings(loaded);
        ASSERT_FALSE(load) << load->message;
        EXPECT_EQ(settingsText(loaded), saved) << "loads back";

        AppState tooLong;
        c.fill(tooLong, limit + 1);
        Status status = persistSettings(tooLong);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->message, std::string("error writing config file: the ") + c.key +
                                       " line is 65536 bytes, longer than the 65535 bytes a line "
                                       "may hold");
        EXPECT_EQ(readFile(file), saved) << "the old file, byte for byte";
        int entries = 0;
        for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++entries;
        EXPECT_EQ(entries, 1) << "no temporary file";
    }
}

// A save killed half-way leaves its temporary file; the next save removes
// it, and nothing else: not a temporary another save holds right now, not
// files that merely look alike.
TEST_F(SettingsFile, ASaveRemovesStaleTemporariesOfItsOwnOnly) {
    const std::string stale = dir + "/.config.tmp-ab12cd34";
    writeFile(stale, "name:half");
    const std::string held = dir + "/.config.tmp-zz99zz99";
    writeFile(held, "name:being written");
    int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::vector<std::string> alike = {".config.tmp-ab12cd3", ".config.tmp-AB12CD34",
                                            ".config.tmp-ab12cd345", ".other.tmp-ab12cd34",
                                            "config.tmp-ab12cd34"};
    for (const std::string& name : alike) writeFile(dir + "/" + name, "");

    ASSERT_FALSE(persistSettings(state));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(held)) << "its save is still running";
    for (const std::string& name : alike)
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
    ::close(holder);
}

}  // namespace
}  // namespace vantomel
