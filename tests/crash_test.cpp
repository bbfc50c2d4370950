// The atomic save, proven by killing it: a helper process saves new settings
// over old ones and is sent SIGKILL at a random moment inside the save, over
// and over. The file must always load, as exactly the old or exactly the new
// settings, and what killed saves leave behind must not pile up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "settings/settings_file.h"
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

    void SetUp() override { ASSERT_FALSE(ensureConfig()); }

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
        // previous killed save left.
        AppState old;
        old.name = "old " + std::to_string(i);
        ASSERT_FALSE(persistSettings(old));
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
        ASSERT_FALSE(load) << "kill " << i << ": " << load->message;
        ASSERT_EQ(settingsText(loaded), text);
        auto left = temporaries();
        if (text == oldText) {
            if (left.empty()) {
                stages["before its temporary file existed"]++;
            } else if (fs::file_size(left.front()) < newText.size()) {
                stages["with its temporary file partly written"]++;
            } else {
                stages["with its temporary file written, before the rename"]++;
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

}  // namespace
}  // namespace vantomel
