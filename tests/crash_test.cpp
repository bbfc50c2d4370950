// The atomic save, proven by killing it: a helper process saves new settings
// over old ones and is sent SIGKILL at a random moment inside the save, over
// and over. The file must always load, as exactly the old or exactly the new
// settings, and what killed saves leave behind must not pile up.
// SIGKILL keeps the page cache, so the flushes that make the save survive a
// power cut are checked apart, by their order under strace.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "settings/settings_file.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class KilledSave : public ::testing::Test {
  protected:
    TempDir temp;
    std::string dir = temp / "settings";
    ScopedEnv xdg{"XDG_DATA_DIR", dir.c_str()};
    std::string file = dir + "/config";

    void SetUp() override { ASSERT_TRUE(ensureConfig().ok()); }

    struct Outcome {
        bool finished;         // the helper wrote "d" before the kill
        Clock::duration save;  // from "r" to "d", or to the helper's end
    };
    // Runs the helper saving `name`; kills it `delay` after it starts saving
    // (never, if delay is negative).
    Outcome saveAndKill(const std::string& name, std::chrono::microseconds delay) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(SETTINGS_SAVER, SETTINGS_SAVER, name.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char c = 0;
        EXPECT_EQ(::read(out[0], &c, 1), 1);
        auto started = Clock::now();
        if (delay.count() >= 0) {
            std::this_thread::sleep_until(started + delay);
            ::kill(pid, SIGKILL);
        }
        Outcome outcome{::read(out[0], &c, 1) == 1 && c == 'd', Clock::now() - started};
        ::waitpid(pid, nullptr, 0);
        ::close(out[0]);
        return outcome;
    }
    std::vector<fs::path> temporaries() {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().rfind(".config.tmp-", 0) == 0)
                found.push_back(e.path());
        }
        return found;
    }
    // As if a minute had passed: what a killed save left is stale now.
    void ageTemporaries() {
        const std::time_t before = std::time(nullptr) - 120;
        const struct timespec times[2] = {{before, 0}, {before, 0}};
        for (const fs::path& t : temporaries())
            ASSERT_EQ(::utimensat(AT_FDCWD, t.c_str(), times, 0), 0);
    }
};

TEST_F(KilledSave, TheFileIsAlwaysTheOldOrTheNewSettingsAndTemporariesDoNotPileUp) {
    // How long a whole save takes here, so that the kills spread over it.
    std::vector<Clock::duration> saves;
    for (int i = 0; i < 20; ++i)
        saves.push_back(saveAndKill("timing", std::chrono::microseconds(-1)).save);
    std::sort(saves.begin(), saves.end());
    auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(saves[saves.size() / 2] * 6 / 5);
    ASSERT_GT(span.count(), 0);

    std::mt19937 rng(20261216);
    std::uniform_int_distribution<long> moment(0, span.count());
    std::map<std::string, int> stages;
    const int kills = 1000;
    for (int i = 0; i < kills; ++i) {
        // The old settings, saved in full; that save also clears what the
        // previous killed save left, once it is old enough.
        ageTemporaries();
        AppState old;
        old.name = "old " + std::to_string(i);
        ASSERT_TRUE(persistSettings(old).ok());
        ASSERT_TRUE(temporaries().empty()) << "a killed save's temporary outlived the next save";
        const std::string oldText = readFile(file);

        AppState fresh;
        fresh.name = "new " + std::to_string(i);
        fresh.player = "alsa";
        fresh.latency = 1234;
        const std::string newText = settingsText(fresh);

        Outcome outcome = saveAndKill(fresh.name, std::chrono::microseconds(moment(rng)));
        const std::string text = readFile(file);
        AppState loaded;
        Status load = loadSettings(loaded);
        ASSERT_TRUE(load.ok()) << "kill " << i << ": " << load.error().message;
        ASSERT_EQ(settingsText(loaded), text);
        auto left = temporaries();
        if (text == oldText) {
            if (left.empty()) {
                stages["before its temporary file had a name"]++;
            } else {
                ASSERT_EQ(readFile(left.front()), newText) << "named only once it is complete";
                stages["with its temporary file named, before the rename"]++;
            }
        } else {
            ASSERT_EQ(text, newText) << "kill " << i << " left a file that is neither";
            stages[outcome.finished ? "after the save was done" : "after the rename"]++;
        }
    }
    std::string report = std::to_string(kills) + " kills over a " + std::to_string(span.count()) +
                         " us window; killed";
    for (const auto& [stage, count] : stages)
        report += "\n  " + stage + ": " + std::to_string(count);
    std::cout << report << "\n";
    RecordProperty("kills", kills);
}

// Instances saving at the same moment never make each other's save fail: what
// one removes as left by a killed save is never another's save in progress.
TEST_F(KilledSave, SavesOfSeveralInstancesAtOnceAllSucceed) {
    const std::string oneInstance = "for i in $(seq 100); do " SETTINGS_SAVER
                                    " \"$k $i\" >/dev/null || echo \"save $i of $k failed\"; done";
    auto run = runCommand("export XDG_DATA_DIR='" + dir + "'; { for k in 1 2 3 4; do (" +
                          oneInstance + ") & done; wait; } 2>&1");
    EXPECT_EQ(run.out, "") << "no save logged an error";
    AppState loaded;
    Status load = loadSettings(loaded);
    ASSERT_TRUE(load.ok()) << load.error().message;
    EXPECT_TRUE(std::regex_match(loaded.name, std::regex("[1-4] 100"))) << loaded.name;
    EXPECT_TRUE(temporaries().empty());
}

// The file's own fsync comes before the rename, and the directory's after it,
// for a new file and for one replaced; nothing else is flushed or renamed.
TEST_F(KilledSave, TheFileIsFlushedThenRenamedThenItsDirectoryFlushed) {
    for (const char* existing : {"a new file", "an existing file"}) {
        SCOPED_TRACE(existing);
        const std::string trace = temp / "trace";
        auto run = runCommand("XDG_DATA_DIR='" + dir + "' strace -f -qq -y -o '" + trace +
                              "' -e trace=fsync,fdatasync,sync,syncfs,rename,renameat,renameat2 " +
                              SETTINGS_SAVER " traced >/dev/null");
        ASSERT_EQ(run.status, 0) << "strace must run here";
        std::vector<std::string> calls;
        std::istringstream lines(readFile(trace));
        for (std::string line; std::getline(lines, line);)
            calls.push_back(std::regex_replace(line, std::regex("^[0-9]+ +"), ""));
        // Descriptors print as N<path>; an unnamed file as <dir/#inode (deleted)>.
        const std::string d =
            std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
        ASSERT_EQ(calls.size(), 3u) << readFile(trace);
        EXPECT_TRUE(std::regex_match(
            calls[0], std::regex("fsync\\([0-9]+<" + d + "/[^>]+>(\\(deleted\\))?\\) = 0")))
            << calls[0];
        EXPECT_TRUE(std::regex_match(calls[1], std::regex("renameat\\(([0-9]+)<" + d +
                                                          ">, \"\\.config\\.tmp-[a-z0-9]{8}\", "
                                                          "\\1<" +
                                                          d + ">, \"config\"\\) = 0")))
            << calls[1];
        EXPECT_TRUE(std::regex_match(calls[2], std::regex("fsync\\([0-9]+<" + d + ">\\) = 0")))
            << calls[2];
        EXPECT_EQ(readFile(file).substr(0, 12), "name:traced\n");
    }
}

}  // namespace
}  // namespace vantomel
