// What the client plays, heard: Debian's snapserver fed a 440 Hz tone,
// the window's Start with Debian's snapclient 0.26, and a real sound server
// with a null sink whose recording is listened to. ALSA is configured as
// each kind of desktop ships it. Each test in a network of its own
// (tests/support/own_network.sh), with a runtime directory of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "launcher/path_lookup.h"
#include "launcher/sound_scan.h"
#include "launcher/version_cache.h"
#include "status/control_loader.h"
#include "status/control_session.h"
#include "support/headless_app.h"
#include "support/log_file.h"
#include "support/snap_server.h"
#include "support/sound_desktop.h"

namespace vantomel {
namespace {

using testing::AlsaSetup;
using ui::WidgetKind;
namespace fs = std::filesystem;

// The tone is fed at half of full scale; what a sink's recording holds of it
// depends on the server's mixing of two channels into one.
constexpr double heard = 0.2;
// Muted or stopped: the sink gets silence, or at most dither.
constexpr double silent = 0.002;

class Sound : public testing::HeadlessApp {
  protected:
    testing::ScopedEnv realClient{"PATH", "/usr/bin:/bin"};
    testing::ScopedEnv home{"HOME", (temp / "home").c_str()};
    testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", (temp / "runtime").c_str()};
    testing::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    testing::ScopedEnv pulseServer{"PULSE_SERVER", nullptr};
    std::unique_ptr<testing::LogFile> log;
    std::unique_ptr<testing::SnapServer> server;
    std::unique_ptr<testing::Process> tone;
    std::unique_ptr<testing::AlsaConfig> alsa;
    std::unique_ptr<testing::SoundServerProcess> sound;
    std::unique_ptr<testing::Process> recorder;
    std::optional<testing::Recording> recording;

    void SetUp() override {
        if (!std::getenv("OWN_NETWORK_AVAHI_PID")) GTEST_SKIP() << "not in a network of its own";
        useControlRunner([](StatusChannel* channel) { runControlSession(*channel); });
        fs::create_directories(temp / "home");
        fs::create_directories(temp / "runtime");
        ::chmod((temp / "runtime").c_str(), 0700);
        window.state.hostText = "127.0.0.1";
        window.state.name = "kitchen";
        log = std::make_unique<testing::LogFile>(temp / "log");
        server = std::make_unique<testing::SnapServer>(false, true);
        ASSERT_TRUE(server->ok()) << server->log();
        tone = testing::feedTone(server->pipePath());
        window.settle();
    }
    void TearDown() override {
        HeadlessApp::TearDown();
        if (HasFailure() && log) std::printf("--- the log:\n%s", log->text().c_str());
    }

    // ALSA as a desktop of this kind has it, and the sound server it runs,
    // if any.
    void desktop(AlsaSetup setup,
                 std::unique_ptr<testing::SoundServerProcess> (*start)(const fs::path&) = nullptr) {
        alsa = std::make_unique<testing::AlsaConfig>(setup);
        ASSERT_EQ(alsa->error(), "");
        if (start) {
            sound = start(temp.path());
            ASSERT_EQ(sound->error(), "");
        }
    }
    // As the program does once its window is open: the version asked and
    // the devices read ahead, here waited for, so that the first Start
    // decides at once and chooses from them.
    void readDevicesAhead() {
        findClientVersion();
        findClientDevices();
        clientVersions().answerFor(lookPath("snapclient").path).wait();
        soundScans().waitForNewest();
    }
    void listen() {
        const std::string path = temp / "recording";
        recorder = sound->record(path);
        recording.emplace(path, sound->recordingHeader());
    }
    // The tone's level once it holds still where `wanted` says: over two
    // half seconds in a row, each recorded after the last, within a tenth of
    // each other (or both silent). Frames run meanwhile, as the window's
    // wakes would run them. Nullopt if it does not settle so within `seconds`.
    std::optional<double> settlesAt(const std::function<bool(double)>& wanted,
                                    double seconds = 30) {
        std::optional<double> before, now;
        const bool settled = testing::waitFor(
            [&] {
                window.settle();
                if (!now) {
                    recording->mark();
                    now = -1.0;
                }
                std::optional<double> level = recording->toneLevel();
                if (!level) return false;
                before = std::exchange(now, level);
                recording->mark();
                if (!before || *before < 0) return false;
                const bool quiet = *before < silent && *now < silent;
                return (quiet || std::abs(*before - *now) <= 0.1 * std::max(*before, *now)) &&
                       wanted(*now);
            },
            seconds);
        last = now.value_or(-1);
        return settled ? now : std::nullopt;
    }
    double last = -1;

    void start() { window.click(window.get(WidgetKind::button, "Start")); }
    void stop() {
        ::testing::internal::CaptureStderr();
        window.click(window.get(WidgetKind::button, "Stop"));
        ::testing::internal::GetCapturedStderr();
    }
    bool showsLabel(const std::string& caption, double seconds = 30) {
        return testing::waitFor(
            [&] {
                window.settle();
                return window.find(WidgetKind::label, caption) != nullptr;
            },
            seconds);
    }
    bool anyLabelHolds(const std::string& part) const {
        for (const ui::WidgetRecord& item : window.items())
            if (item.kind == WidgetKind::label && item.caption.find(part) != std::string::npos)
                return true;
        return false;
    }
    // The second slider: the latency's comes first.
    const ui::WidgetRecord& volumeSlider() const { return window.get(WidgetKind::slider, "", 1); }

    // The tone arrives; the window's Mute silences it and its volume lowers
    // it; Stop silences it.
    void theWindowControlsWhatIsHeard() {
        ASSERT_TRUE(showsLabel("Connected to 127.0.0.1"));
        const std::optional<double> full = settlesAt([](double level) { return level > heard; });
        ASSERT_TRUE(full) << "level " << last;
        std::printf("the tone reached the sink at %.3f of full scale\n", *full);

        const auto quiet = [](double level) { return level < silent; };
        window.click(window.get(WidgetKind::toggle, "Mute"));
        EXPECT_TRUE(settlesAt(quiet)) << "muted: " << last;
        window.click(window.get(WidgetKind::toggle, "Mute"));
        EXPECT_TRUE(settlesAt([&](double level) { return level > *full * 0.9; }))
            << "unmuted: " << last;

        // A press at three fifths of the slider: about 60 %.
        const ui::WidgetRecord slider = volumeSlider();
        window.moveTo(slider.x + slider.width * 3 / 5, slider.y + slider.height / 2);
        window.mouseButton(true);
        window.mouseButton(false);
        window.settle();
        const int percent = static_cast<int>(volumeSlider().value);
        EXPECT_TRUE(settlesAt([&](double level) { return level < *full / 2 && level > silent; }))
            << "at " << percent << " %: " << last << " of " << *full;
        std::printf("at %d %% the tone reached the sink at %.4f\n", percent, last);

        stop();
        EXPECT_TRUE(settlesAt(quiet)) << "stopped: " << last;
    }
};

TEST_F(Sound, OnPulseAudioTheClientPlaysOnAlsasDefaultDeviceAndTheWindowControlsIt) {
    desktop(AlsaSetup::pulseAudio, testing::startPulseAudio);
    readDevicesAhead();
    listen();
    start();
    EXPECT_TRUE(
        log->waitFor("/usr/bin/snapclient [--hostID kitchen --latency 0 -s default "
                     "--logsink null --host 127.0.0.1 --port 1704]"))
        << log->text();
    EXPECT_TRUE(showsLabel("Plays on ALSA's default device (PulseAudio)"));
    theWindowControlsWhatIsHeard();
    EXPECT_FALSE(anyLabelHolds("pipewire-alsa"));
}

TEST_F(Sound, OnPipeWireTheClientKeepsPipeAndTheWindowControlsIt) {
    desktop(AlsaSetup::pipeWire, testing::startPipeWire);
    readDevicesAhead();
    listen();
    start();
    EXPECT_TRUE(
        log->waitFor("/usr/bin/snapclient [--hostID kitchen --latency 0 -s pipe "
                     "--logsink null --host 127.0.0.1 --port 1704]"))
        << log->text();
    EXPECT_TRUE(showsLabel("Plays on pipewire (PipeWire)"));
    theWindowControlsWhatIsHeard();
}

// Where the client cannot play, the window says why, and names pipewire-alsa
// only where that would help.
TEST_F(Sound, AClientThatCannotOpenItsDeviceIsToldWhy) {
    struct Case {
        const char* what;
        AlsaSetup setup;
        std::unique_ptr<testing::SoundServerProcess> (*server)(const fs::path&);
        const char* soundcard;
        const char* advice;
    };
    const Case cases[] = {
        {"ALSA alone, with no card", AlsaSetup::plain, nullptr, "default",
         "The client could not open its device; no sound server is running"},
        {"PipeWire without pipewire-alsa", AlsaSetup::plain, testing::startPipeWire, "default",
         "No ALSA device is named like \"pipe\"; the package pipewire-alsa provides one"},
        {"pipewire-alsa without PipeWire", AlsaSetup::pipeWire, nullptr, "pipe",
         "A device is named like \"pipe\", but PipeWire is not running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop(c.setup, c.server);
        readDevicesAhead();
        start();
        EXPECT_TRUE(
            log->waitFor(std::string("/usr/bin/snapclient [--hostID kitchen --latency 0 -s ") +
                         c.soundcard + " --logsink null --host 127.0.0.1 --port 1704]"))
            << log->text();
        // The client plays once the server has sent it the stream's format,
        // and ends at once where it cannot open the device.
        EXPECT_TRUE(showsLabel("The client ended with exit status 1"));
        EXPECT_TRUE(showsLabel(c.advice));
        EXPECT_TRUE(window.find(WidgetKind::label, "Running"));
        stop();
        EXPECT_FALSE(window.find(WidgetKind::label, c.advice));
        sound.reset();
        alsa.reset();
    }
}

}  // namespace
}  // namespace vantomel
