// The window in the user's language: every text from its catalog, laid out
// at 600 units with nothing cut off or overlapping, mirrored for Hebrew and
// Arabic; and nothing else changed by the locale: the settings file, the
// client's command line and the log lines are the C locale's, byte for byte.

#include "core/translation.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "launcher/client_command.h"
#include "launcher/client_control.h"
#include "launcher/sound_scan.h"
#include "status/control_loader.h"
#include "support/headless_app.h"
#include "support/language.h"
#include "support/listening_socket.h"
#include "support/log_file.h"
#include "support/process.h"
#include "window/toolkit/frame.h"

namespace vantomel {
namespace {

using testing::Language;
using ui::WidgetKind;

std::vector<std::string> languages() {
    std::vector<std::string> out;
    std::ifstream in(LINGUAS);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

TEST(Translation, EnglishAndTheCLocaleShowTheTextsAsTheyStand) {
    for (const char* lang : {"C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(lang);
        // de_DE with LANGUAGE=en: English asked for first.
        Language chosen(std::string(lang) == "de_DE.UTF-8" ? "en" : "", lang);
        EXPECT_STREQ(tr("My name"), "My name");
        EXPECT_STREQ(tr("Start at login"), "Start at login");
        EXPECT_FALSE(rightToLeft());
    }
}

TEST(Translation, EachLanguageHasEveryTextAndItsDirection) {
    const std::vector<std::string> all = languages();
    ASSERT_GE(all.size(), 16u);
    const std::set<std::string> rightToLeftLanguages = {"he", "ar"};
    for (const std::string& language : all) {
        SCOPED_TRACE(language);
        Language chosen(language.c_str(), "de_DE.UTF-8");
        // Texts that no language writes as English does (that every text
        // is translated, catalogs_test.sh checks).
        for (const char* text : {"My name", "Running", "Stopped", "Start at login",
                                 "Connected to %s", "The client ended"}) {
            EXPECT_STRNE(tr(text), text) << text;
        }
        EXPECT_EQ(rightToLeft(), rightToLeftLanguages.count(language) == 1);
    }
}

// What the window shows in each language, with no server: a client that
// runs, and one that ended by itself with each piece of advice on where it
// played; the longest lines it has.
class EveryLanguage : public testing::HeadlessApp {
  protected:
    testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", (temp / "runtime").c_str()};
    testing::ScopedEnv pulseServer{"PULSE_SERVER", nullptr};
};

// Nothing lies outside 600 units, and nothing overlaps anything else.
void expectLaidOutApart(const std::vector<ui::WidgetRecord>& items) {
    for (const ui::WidgetRecord& a : items) {
        if (a.kind == WidgetKind::menuItem) continue;
        EXPECT_GE(a.x, 0) << a.caption;
        EXPECT_LE(a.x + a.width, 600.5f) << a.caption;
        for (const ui::WidgetRecord& b : items) {
            if (&a == &b || b.kind == WidgetKind::menuItem) continue;
            const bool apart = a.x + a.width <= b.x + 0.5f || b.x + b.width <= a.x + 0.5f ||
                               a.y + a.height <= b.y + 0.5f || b.y + b.height <= a.y + 0.5f;
            EXPECT_TRUE(apart) << a.caption << " overlaps " << b.caption;
        }
    }
}

TEST_F(EveryLanguage, NothingIsCutOffOrOverlapsAt600Units) {
    struct Scene {
        const char* mode;     // the fake client's
        const char* devices;  // what its `-l` lists
        bool pipeWire;        // whether PipeWire's socket listens
        const char* line;     // the line to wait for, in English
    };
    const Scene scenes[] = {
        {"stay", "null", false, "Plays on ALSA's default device (no sound server)"},
        {"stay", nullptr, false, "Plays on a device named like \"pipe\" (no sound server)"},
        {"fail", "", true,
         "No ALSA device is named like \"pipe\"; the package pipewire-alsa provides one"},
        {"fail", "pipewire", false, "A device is named like \"pipe\", but PipeWire is not running"},
        {"fail", "", false, "The client could not open its device; no sound server is running"},
    };
    std::filesystem::create_directories(temp / "runtime");
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.line);
        testing::ScopedEnv mode{"FAKE_SNAPCLIENT_MODE", scene.mode};
        testing::ScopedEnv devices{"FAKE_SNAPCLIENT_DEVICES", scene.devices};
        std::optional<testing::ListeningSocket> pipeWire;
        if (scene.pipeWire) pipeWire.emplace(temp / "runtime/pipewire-0");
        findClientDevices();
        soundScans().waitForNewest();
        for (const std::string& language : languages()) {
            SCOPED_TRACE(language);
            Language chosen(language.c_str(), "de_DE.UTF-8");
            ui::resetToolkit();
            window.settle();
            ::testing::internal::CaptureStderr();
            window.click(window.get(WidgetKind::button, tr("Start")));
            ASSERT_TRUE(testing::waitFor(
                [&] {
                    window.settle();
                    return window.find(WidgetKind::label, tr(scene.line));
                },
                10));
            expectLaidOutApart(window.items());
            window.click(window.get(WidgetKind::button, tr("Stop")));
            ::testing::internal::GetCapturedStderr();
        }
    }
}

TEST_F(EveryLanguage, HebrewMirrorsTheWindowAndAClickAtStartsMirroredPlaceStarts) {
    Language hebrew("he", "he_IL.UTF-8");
    ui::resetToolkit();
    window.settle();
    const ui::WidgetRecord status = window.get(WidgetKind::label, tr("Stopped"));
    const ui::WidgetRecord start = window.get(WidgetKind::button, tr("Start"));
    const ui::WidgetRecord stop = window.get(WidgetKind::button, tr("Stop"));
    const ui::WidgetRecord caption = window.get(WidgetKind::label, tr("My name"));
    const ui::WidgetRecord name = window.get(WidgetKind::textInput, window.state.name);
    EXPECT_GT(status.x, 300);
    EXPECT_LT(start.x + start.width, stop.x);
    EXPECT_GT(caption.x, name.x + name.width - 1) << "the caption at the right of its field";
    EXPECT_GT(caption.x + caption.width, 580);
    window.click(start);
    EXPECT_TRUE(window.state.clientCmd);
}

// Only the window's texts follow the locale: a Start writes the same
// settings, starts the same command line and logs the same lines as in C.
TEST_F(EveryLanguage, TheSettingsTheCommandLineAndTheLogAreTheCLocales) {
    // No server to watch: its log lines are not what is compared.
    useControlRunner([](StatusChannel*) {});
    auto run = [&](const char* language, const char* lang) {
        Language chosen(language, lang);
        ui::resetToolkit();
        window.state.name = "Istanbul ıİ";
        window.state.latency = 1250;
        window.settle();
        testing::LogFile log(temp / "log");
        window.click(window.get(WidgetKind::button, tr("Start")));
        EXPECT_TRUE(testing::waitFor([&] { return std::ifstream(temp / "record").good(); }, 10));
        window.click(window.get(WidgetKind::button, tr("Stop")));
        std::string lines;
        std::istringstream in(log.text());
        // Each line without its time stamp, YYYY/MM/DD HH:MM:SS and a space.
        for (std::string line; std::getline(in, line);) {
            lines += line.substr(20) + "\n";
        }
        std::string record = testing::readFile(temp / "record");
        record.erase(0, record.find('\n'));  // its pid
        const std::string settings = testing::readFile(temp / "config");
        std::filesystem::remove(temp / "record");
        std::filesystem::remove(temp / "config");
        return std::vector<std::string>{settings, record, lines};
    };
    const std::vector<std::string> c = run("", "C");
    EXPECT_NE(c[0].find("latency:1250\n"), std::string::npos) << c[0];
    for (const auto& [language, lang] : {std::pair{"de", "de_DE.UTF-8"},
                                         {"fr", "fr_FR.UTF-8"},
                                         {"tr", "tr_TR.UTF-8"},
                                         {"ja", "ja_JP.UTF-8"},
                                         {"he", "he_IL.UTF-8"}}) {
        SCOPED_TRACE(lang);
        EXPECT_EQ(run(language, lang), c);
    }
}

}  // namespace
}  // namespace vantomel
