// Start at login: the window's toggle writes the desktop's autostart entry,
// and the entry's Exec, run as a desktop runs it, starts the client with the
// saved settings without a window. The real program, the fake client (in
// its mode that stays named snapclient, so that a window finds it again),
// desktop-file-validate and systemd's own autostart generator.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "autostart/autostart_entry.h"
#include "autostart/autostart_switch.h"
#include "core/file_tag.h"
#include "launcher/client_command.h"
#include "support/headless_app.h"
#include "support/log_file.h"
#include "support/process.h"

namespace vantomel {
namespace {

namespace fs = std::filesystem;
using ui::WidgetKind;

class StartAtLogin : public testing::HeadlessApp {
  protected:
    testing::ScopedEnv config{"XDG_CONFIG_HOME", (temp / "xdg-config").c_str()};
    testing::ScopedEnv home{"HOME", (temp / "home").c_str()};
    testing::ScopedEnv mode{"FAKE_SNAPCLIENT_MODE", "talk"};
    // The program as a desktop finds it: on PATH, by its name.
    testing::ScopedEnv installed{"PATH", (temp / "bin:" FAKE_CLIENT_DIR ":/usr/bin:/bin").c_str()};

    void SetUp() override {
        fs::create_directories(temp / "home");
        fs::create_directories(temp / "bin");
        fs::create_symlink(VANTOMEL_BINARY, temp / "bin/vantomel");
        // The entries the window writes start the real program, not this test.
        setAutostartProgram(VANTOMEL_BINARY);
        window.state.name = "kitchen";
        window.state.hostText = "studio";
        window.state.latency = 250;
        window.settle();
    }
    void TearDown() override {
        testing::HeadlessApp::TearDown();
        for (pid_t pid : clients()) ::kill(pid, SIGKILL);
    }

    // The settings file is temp/config (XDG_DATA_DIR is temp).
    std::string tag() const { return settingsFileTag(temp / "config"); }
    std::string entryPath() const { return temp / ("xdg-config/autostart/" + tag() + ".desktop"); }
    std::vector<pid_t> clients() const {
        std::vector<pid_t> pids;
        std::ifstream in(temp / "record.starts");
        for (pid_t pid; in >> pid;) pids.push_back(pid);
        return pids;
    }
    // The entry's Exec line, run through a shell as a desktop's launcher
    // runs it, in a login session's environment: no display, no settings
    // directory of the panel's.
    struct Run {
        int status;
        double millisToClient;
    };
    // `starts`: a client is expected, and waited for; its start is timed.
    // `onPath`: the program is on the session's PATH, as an installed one is.
    Run login(const std::string& exec, bool starts = false, bool onPath = true) {
        // Through a shell of its own, not a process group of the test's,
        // which would take the client with it when it ends.
        const std::string environment = "env -u XDG_DATA_DIR -u DISPLAY -u WAYLAND_DISPLAY PATH=" +
                                        (onPath ? temp / "bin" + ":" : std::string()) +
                                        FAKE_CLIENT_DIR ":/usr/bin:/bin ";
        const std::size_t before = clients().size();
        const auto started = std::chrono::steady_clock::now();
        testing::CommandResult step = testing::runCommand(environment + "sh -c '" + exec +
                                                          "' 2> '" + (temp / "login.log") + "'");
        double millis = -1;
        if (starts && testing::waitFor([&] { return clients().size() > before; }, 10)) {
            millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               started)
                         .count();
        }
        return {step.status, millis};
    }
    std::string execOf(const std::string& path) const {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("Exec=")) return line.substr(5);
        }
        return "";
    }
    void toggle() {
        window.click(window.get(WidgetKind::toggle, "Start at login"));
        finishStartAtLogin();
    }
};

TEST_F(StartAtLogin, OnTheEntryStartsTheSavedClientWithoutAWindowAndTheWindowFindsIt) {
    // Saved as a Start saves them, then stopped.
    window.click(window.get(WidgetKind::button, "Start"));
    ASSERT_TRUE(testing::waitFor([&] { return clients().size() == 1; }, 10));
    window.click(window.get(WidgetKind::button, "Stop"));

    EXPECT_FALSE(window.get(WidgetKind::toggle, "Start at login").checked);
    toggle();
    EXPECT_TRUE(window.get(WidgetKind::toggle, "Start at login").checked);
    const std::string entry = entryPath();
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_EQ(testing::runCommand("desktop-file-validate '" + entry + "' 2>&1").out, "");
    const std::string exec = execOf(entry);
    EXPECT_EQ(exec, "env VANTOMEL_AUTOSTART=" + tag() + " vantomel");

    const Run first = login(exec, true);
    EXPECT_EQ(first.status, 0) << testing::readFile(temp / "login.log");
    ASSERT_EQ(clients().size(), 2u);
    std::printf("the client was exec'd %.1f ms after the login step started\n",
                first.millisToClient);
    const std::vector<std::string> args = {"--hostID",  "kitchen", "--latency",
                                           "250",       "-s",      "pipe",
                                           "--logsink", "null",    "tcp://studio:1704"};
    std::vector<std::string> record;
    std::ifstream in(temp / "record");
    for (std::string line; std::getline(in, line);) record.push_back(line);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()), args);

    // Again while it runs: still one client.
    EXPECT_EQ(login(exec).status, 0);
    EXPECT_EQ(clients().size(), 2u);
    EXPECT_NE(testing::readFile(temp / "login.log").find("snapclient already runs for "),
              std::string::npos);

    // The panel opened afterwards finds it, and its Stop stops it.
    findRunningClient(window.state);
    window.settle();
    EXPECT_TRUE(window.find(WidgetKind::label, "Running"));
    window.click(window.get(WidgetKind::button, "Stop"));
    EXPECT_TRUE(testing::waitFor([&] { return !testing::processAlive(clients().back()); }, 10));

    // Off: the entry is gone, and a login step starts nothing.
    toggle();
    EXPECT_FALSE(window.get(WidgetKind::toggle, "Start at login").checked);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(login(exec).status, 1);
    EXPECT_EQ(clients().size(), 2u);
}

// A program that PATH does not find (a build's, run by `make run`), or
// that PATH finds another of, is named by its absolute path, quoted: the
// entry still starts the client at login.
TEST_F(StartAtLogin, OffThePathTheEntryNamesTheProgramByItsPathAndStillStarts) {
    window.click(window.get(WidgetKind::button, "Start"));
    ASSERT_TRUE(testing::waitFor([&] { return clients().size() == 1; }, 10));
    window.click(window.get(WidgetKind::button, "Stop"));
    const std::string program = fs::canonical(VANTOMEL_BINARY);
    fs::create_directories(temp / "other");
    testing::writeFile(temp / "other/vantomel", "#!/bin/sh\nexit 3\n");
    fs::permissions(temp / "other/vantomel", fs::perms(0755));
    for (const std::string& path : {std::string(FAKE_CLIENT_DIR ":/usr/bin:/bin"),
                                    temp / "other:" FAKE_CLIENT_DIR ":/usr/bin:/bin"}) {
        SCOPED_TRACE(path);
        testing::ScopedEnv searched{"PATH", path.c_str()};
        toggle();
        ASSERT_TRUE(window.get(WidgetKind::toggle, "Start at login").checked);
        const std::string exec = execOf(entryPath());
        EXPECT_EQ(exec, "env VANTOMEL_AUTOSTART=" + tag() + " \"" + program + "\"");
        EXPECT_EQ(testing::runCommand("desktop-file-validate '" + entryPath() + "' 2>&1").out, "");
        const std::size_t before = clients().size();
        EXPECT_EQ(login(exec, true, false).status, 0) << testing::readFile(temp / "login.log");
        ASSERT_EQ(clients().size(), before + 1);
        // The window finds the client the login step started, and stops it.
        findRunningClient(window.state);
        window.settle();
        window.click(window.get(WidgetKind::button, "Stop"));
        EXPECT_TRUE(testing::waitFor([&] { return !testing::processAlive(clients().back()); }, 10));
        toggle();
    }
}

// The login step reads the client's devices before it starts it, as a
// window has read them by the time Start is clicked: with none like "pipe",
// ALSA's default device.
TEST_F(StartAtLogin, TheLoginStepChoosesTheDeviceAsTheWindowDoes) {
    window.click(window.get(WidgetKind::button, "Start"));
    ASSERT_TRUE(testing::waitFor([&] { return clients().size() == 1; }, 10));
    window.click(window.get(WidgetKind::button, "Stop"));
    toggle();
    testing::ScopedEnv devices{"FAKE_SNAPCLIENT_DEVICES", "null default"};
    EXPECT_EQ(login(execOf(entryPath()), true).status, 0) << testing::readFile(temp / "login.log");
    ASSERT_EQ(clients().size(), 2u);
    EXPECT_NE(testing::readFile(temp / "login.log")
                  .find(" -s default --logsink null tcp://studio:1704]\n"),
              std::string::npos)
        << testing::readFile(temp / "login.log");
}

TEST_F(StartAtLogin, ASettingsFileThatCannotBeReadStartsNothingWithOneLine) {
    toggle();
    const std::string exec = execOf(entryPath());
    struct Case {
        std::string settings;  // nullopt-like: empty means no file at all
        std::string logged;
    };
    const std::string file = temp / "config";
    const Case cases[] = {
        {"", "not starting snapclient at login: error opening config file: stat " + file +
                 ": No such file or directory"},
        {"latency:fast\n", "not starting snapclient at login: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        fs::remove(file);
        if (!c.settings.empty()) testing::writeFile(file, c.settings);
        EXPECT_EQ(login(exec).status, 1);
        EXPECT_TRUE(clients().empty());
        const std::string log = testing::readFile(temp / "login.log");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST(AutostartEntry, ADisabledEntryReadsAsOff) {
    testing::TempDir temp;
    testing::ScopedEnv config{"XDG_CONFIG_HOME", temp.path().c_str()};
    const std::string settings = "/home/someone/.config/vantomel/config";
    struct Case {
        std::string added;
        bool on;
    };
    const Case cases[] = {
        {"", true},
        {"Hidden=true\n", false},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"Hidden=false\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        ASSERT_TRUE(setStartAtLogin(settings, true).ok());
        const std::string path = autostartEntryPath(settings).value();
        std::string text = testing::readFile(path);
        text.replace(text.find("X-GNOME-Autostart-enabled=true\n"), 31, "");
        testing::writeFile(path, text + c.added);
        EXPECT_EQ(startsAtLogin(settings), c.on);
    }
    ASSERT_TRUE(setStartAtLogin(settings, false).ok());
    EXPECT_FALSE(startsAtLogin(settings));
}

// The entry is read through the settings file's bounded line reader: a line
// of a megabyte is an error with one short reason, never held whole.
TEST(AutostartEntry, AnEntryWithALineOverTheBoundIsNotRead) {
    testing::TempDir temp;
    testing::ScopedEnv config{"XDG_CONFIG_HOME", temp.path().c_str()};
    const std::string settings = "/home/someone/.config/vantomel/config";
    ASSERT_TRUE(setStartAtLogin(settings, true).ok());
    const std::string path = autostartEntryPath(settings).value();
    testing::writeFile(path, testing::readFile(path) + "Comment=" + std::string(1 << 20, 'x'));
    EXPECT_FALSE(startsAtLogin(settings));
    const Expected<std::string> file = settingsFileOfEntry(settingsFileTag(settings));
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().message,
              "error reading autostart entry: read " + path + ": line longer than 65535 bytes");
}

TEST(AutostartEntry, AnotherSettingsFileHasAnEntryOfItsOwnThatNamesIt) {
    testing::TempDir temp;
    testing::ScopedEnv config{"XDG_CONFIG_HOME", temp.path().c_str()};
    const std::string one = "/home/a/.config/vantomel/config", two = "/srv/b\nc/config";
    ASSERT_TRUE(setStartAtLogin(one, true).ok());
    ASSERT_TRUE(setStartAtLogin(two, true).ok());
    EXPECT_NE(autostartEntryPath(one).value(), autostartEntryPath(two).value());
    EXPECT_EQ(settingsFileOfEntry(settingsFileTag(one)).value(), one);
    // A path with a line break is kept escaped in its line, and read back whole.
    EXPECT_NE(testing::readFile(autostartEntryPath(two).value())
                  .find("X-Vantomel-Settings-File=/srv/b\\nc/config\n"),
              std::string::npos);
    EXPECT_EQ(settingsFileOfEntry(settingsFileTag(two)).value(), two);
    // The variable's value names a file: nothing but a tag is taken.
    EXPECT_FALSE(settingsFileOfEntry("../../etc/passwd").ok());
    EXPECT_FALSE(setStartAtLogin(std::string("/home/\xff/config"), true).ok());
}

TEST(AutostartEntry, SystemdsGeneratorMakesAUnitThatOutlivesTheLoginStep) {
    const char* generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
    if (!fs::exists(generator)) GTEST_SKIP() << "no " << generator;
    testing::TempDir temp;
    testing::ScopedEnv config{"XDG_CONFIG_HOME", (temp / "config").c_str()};
    testing::ScopedEnv dirs{"XDG_CONFIG_DIRS", (temp / "none").c_str()};
    const std::string settings = "/home/someone/.config/vantomel/config";
    // The real program, on PATH by its name.
    setAutostartProgram(VANTOMEL_BINARY);
    fs::create_directories(temp / "bin");
    fs::create_symlink(VANTOMEL_BINARY, temp / "bin/vantomel");
    testing::ScopedEnv path{"PATH", (temp / "bin:/usr/bin:/bin").c_str()};
    ASSERT_TRUE(setStartAtLogin(settings, true).ok());
    fs::create_directories(temp / "units");
    const std::string units = temp / "units";
    ASSERT_EQ(testing::runCommand(std::string(generator) + " " + units + " " + units + " " + units)
                  .status,
              0);
    const std::string tag = settingsFileTag(settings);
    const std::string unit =
        testing::readFile(units + "/app-vantomel\\x2d" + tag.substr(9) + "@autostart.service");
    EXPECT_NE(unit.find("\nExitType=cgroup\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=:/usr/bin/env VANTOMEL_AUTOSTART=" + tag + " vantomel\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nPartOf=graphical-session.target\n"), std::string::npos) << unit;
}

}  // namespace
}  // namespace vantomel
