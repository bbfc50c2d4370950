// The real program on the Wayland compositors of the desktops people run,
// each nested in an Xvfb of its own and driven by real pointer input:
// weston (at output scale 1 and 2), GNOME's mutter, KDE's kwin (at 100 %,
// and at the 125 % and 150 % that laptops ship with) and sway.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <utility>

#include "settings/app_state.h"
#include "support/compositor.h"
#include "support/x11_app.h"

namespace vantomel {
namespace {

using namespace testing;

template <Desktop D, double S = 1.0>
struct On {
    static constexpr Desktop desktop = D;
    static constexpr double scale = S;
};

struct DesktopName {
    template <class Setup>
    static std::string GetName(int) {
        const int percent = static_cast<int>(Setup::scale * 100);
        return std::string(nameOf(Setup::desktop)) +
               (percent == 100 ? "" : "At" + std::to_string(percent) + "Percent");
    }
};

// Window units to output pixels at this scale.
int pixels(double units, double scale) {
    return static_cast<int>(std::lround(units * scale));
}

template <class Setup>
class OnDesktop : public ::testing::Test {
  protected:
    static constexpr double scale = Setup::scale;

    // The output's size is in units: its X window is that times the scale.
    void SetUp() override {
        const int width = scale == 2 ? 800 : 1000, height = 900;
        server = std::make_unique<XServer>(pixels(width, scale) + 400, pixels(height, scale) + 200);
        ASSERT_TRUE(server->ok()) << "Xvfb did not start";
        compositor = std::make_unique<Compositor>(*server, Setup::desktop, width, height, scale);
        ASSERT_TRUE(compositor->ok()) << nameOf(Setup::desktop) << " did not start:\n"
                                      << compositor->log().substr(0, 4000);
    }

    // No DISPLAY: the program cannot fall back to X11 unnoticed.
    std::unique_ptr<Program> launch(bool waylandDebug = true,
                                    std::optional<std::string> settings = std::nullopt) {
        Program::Options options;
        options.settings = std::move(settings);
        options.env = {{"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", compositor->socket()},
                       {"XDG_RUNTIME_DIR", compositor->runtimeDir()}};
        if (waylandDebug) options.env["WAYLAND_DEBUG"] = "client";
        return std::make_unique<Program>(options);
    }

    // Our window inside the output, found by its background once it shows
    // its status and stays put (a compositor may still be placing it). The
    // pointer then comes to rest on it, as a user's would before a click.
    std::optional<Rect> windowRect() {
        std::optional<Rect> found, last;
        auto same = [](const Rect& a, const Rect& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        waitFor(
            [&] {
                Image screen = server->capture(compositor->window());
                last = std::exchange(found, screen.solidArea(windowBackground));
                return found && last && same(*found, *last) &&
                       screen.count(stoppedRed) + screen.count(runningGreen) > 20;
            },
            20);
        if (found) {
            server->run("xdotool mousemove --window " + std::to_string(compositor->window()) + " " +
                        std::to_string(centreX(*found)) + " " + std::to_string(centreY(*found)) +
                        " sleep 0.3 mousemove_relative 1 1");
        }
        return found;
    }
    bool shows(Rgb colour) {
        return waitFor([&] { return server->capture(compositor->window()).count(colour) > 20; },
                       10);
    }
    // Points at a button of the window, as laid out at the window's size,
    // and clicks it once it shows the pointer over it.
    bool clickButton(const Rect& window, const std::string& caption) {
        Rect item = layoutOf(ui::WidgetKind::button, caption, nullptr, window.width / scale,
                             window.height / scale);
        // The probe: above the caption, whose width varies a little with the scale.
        int x = window.x + pixels(centreX(item), scale);
        return server->pointAndClick(compositor->window(), x,
                                     window.y + pixels(centreY(item), scale), x,
                                     window.y + pixels(item.y + 3, scale), buttonHovered);
    }

    std::unique_ptr<XServer> server;
    std::unique_ptr<Compositor> compositor;
};

using Desktops = ::testing::Types<On<Desktop::weston>, On<Desktop::weston, 2.0>,
                                  On<Desktop::mutter>, On<Desktop::kwin>, On<Desktop::kwin, 1.25>,
                                  On<Desktop::kwin, 1.5>, On<Desktop::sway>>;
TYPED_TEST_SUITE(OnDesktop, Desktops, DesktopName);

TYPED_TEST(OnDesktop, OpensTitledThenClicksStartAndStopTheClient) {
    constexpr double scale = TypeParam::scale;
    auto program = this->launch();
    auto rect = this->windowRect();
    ASSERT_TRUE(rect) << program->log().substr(0, 4000);
    if (TypeParam::desktop != Desktop::sway) {  // sway tiles it over the whole output
        EXPECT_EQ(rect->width, pixels(600, scale));
        EXPECT_EQ(rect->height, pixels(800, scale));
    }
    std::string log = program->log();
    EXPECT_NE(log.find("xdg_toplevel@"), std::string::npos) << "a Wayland client";
    EXPECT_NE(log.find(".set_title(\"vantomel v0.0.2\")"), std::string::npos);
    EXPECT_NE(log.find(".set_app_id(\"vantomel\")"), std::string::npos)
        << "the desktop entry's name, so the desktop finds the icon";
    EXPECT_TRUE(this->shows(stoppedRed));
    // Drawn in software into shared memory: nothing of GL is loaded for it.
    EXPECT_EQ(glLibrariesOf(program->process->pid()), std::vector<std::string>{});
    EXPECT_EQ(log.find("loads OpenGL"), std::string::npos) << log.substr(0, 2000);

    ASSERT_TRUE(this->clickButton(*rect, "Start")) << "Start never showed the pointer over it";
    ASSERT_TRUE(waitFor([&] { return program->clientRecord().has_value(); }, 10))
        << program->log().substr(0, 4000);
    auto record = *program->clientRecord();
    pid_t client = std::stoi(record.at(0));
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              expectedArgs(machineHostName(), "tcp://localhost:1704"));
    EXPECT_TRUE(this->shows(runningGreen));

    // Idle: the window untouched, the pointer still.
    expectIdle(program->process->pid());

    ASSERT_TRUE(this->clickButton(*rect, "Stop"));
    EXPECT_TRUE(waitFor([&] { return !processAlive(client); }, 10));
    EXPECT_TRUE(this->shows(stoppedRed));
}

// Each widget is drawn at the compositor's scale, fractional ones included,
// and stands where that scale puts it: the status label's ink spans its
// laid-out box times the scale, and so does the Start button under the pointer.
TYPED_TEST(OnDesktop, TheStatusAndStartAreDrawnAtTheOutputsScale) {
    constexpr double scale = TypeParam::scale;
    auto program = this->launch(false);
    auto rect = this->windowRect();
    ASSERT_TRUE(rect) << program->log();
    const double width = rect->width / scale, height = rect->height / scale;
    const unsigned long output = this->compositor->window();

    const Rect label = layoutOf(ui::WidgetKind::label, "Stopped", nullptr, width, height);
    const Image screen = this->server->capture(output);
    int left = screen.width, right = -1, top = screen.height, bottom = -1;
    for (int y = rect->y; y < rect->y + rect->height && y < screen.height; ++y) {
        for (int x = rect->x; x < rect->x + rect->width && x < screen.width; ++x) {
            if (screen.at(x, y) != stoppedRed) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, left) << "no status label";
    const int boxLeft = rect->x + pixels(label.x, scale), boxWidth = pixels(label.width, scale);
    const int boxTop = rect->y + pixels(label.y, scale), boxHeight = pixels(label.height, scale);
    // The laid-out box is in whole units: a unit of slack at each edge.
    const int slack = pixels(1, scale) + 1;
    EXPECT_GE(left, boxLeft - slack);
    EXPECT_LE(right, boxLeft + boxWidth + slack);
    EXPECT_GE(right - left + 1, boxWidth * 85 / 100)
        << "ink " << right - left + 1 << " px wide in a " << boxWidth << " px box";
    EXPECT_GE(top, boxTop - slack);
    EXPECT_LE(bottom, boxTop + boxHeight + slack);

    const Rect start = layoutOf(ui::WidgetKind::button, "Start", nullptr, width, height);
    const int probeX = rect->x + pixels(centreX(start), scale);
    const int probeY = rect->y + pixels(start.y + 3, scale);
    this->server->run("xdotool mousemove --window " + std::to_string(output) + " " +
                      std::to_string(probeX) + " " +
                      std::to_string(rect->y + pixels(centreY(start), scale)));
    Image hovered;
    ASSERT_TRUE(waitFor(
        [&] {
            hovered = this->server->capture(output);
            return hovered.at(probeX, probeY) == buttonHovered;
        },
        10))
        << "Start is not where the scale puts it";
    int runLeft = probeX, runRight = probeX;
    while (hovered.at(runLeft - 1, probeY) == buttonHovered) --runLeft;
    while (hovered.at(runRight + 1, probeY) == buttonHovered) ++runRight;
    // Its rounded corners and border take a pixel or two at each end.
    EXPECT_NEAR(runLeft, rect->x + pixels(start.x, scale), slack + 2);
    EXPECT_NEAR(runRight + 1, rect->x + pixels(start.x + start.width, scale), slack + 2);
}

TYPED_TEST(OnDesktop, KeyboardAloneChoosesWssMovesTheSliderAndStarts) {
    constexpr double scale = TypeParam::scale;
    auto program = this->launch(false);
    auto rect = this->windowRect();
    ASSERT_TRUE(rect) << program->log();
    // The first step shows the focus ring once the window has the keyboard.
    // Weston does not always give a new window the keyboard (main's build
    // too lost every key in 3 of 8 runs); then a click into the name field,
    // where the focus already is, gives it, as a person would.
    const std::string keys = keyboardStartWithWssAndLatency3;
    const std::string first = keys.substr(0, keys.find(' '));
    ASSERT_EQ(first, "ctrl+Tab");
    const unsigned long output = this->compositor->window();
    bool ring = false;
    for (int attempt = 0; attempt < 3 && !ring; ++attempt) {
        if (attempt > 0) {
            Rect name = layoutOf(ui::WidgetKind::textInput, "", nullptr, rect->width / scale,
                                 rect->height / scale);
            this->server->click(output, rect->x + pixels(centreX(name), scale),
                                rect->y + pixels(centreY(name), scale));
        }
        this->server->pressKeys(output, first);
        ring = waitFor([&] { return this->server->capture(output).count(focusRing) > 20; }, 5);
    }
    ASSERT_TRUE(ring) << "the window never took the keys";
    this->server->pressKeys(this->compositor->window(), keys.substr(first.size() + 1));
    ASSERT_TRUE(waitFor([&] { return program->clientRecord().has_value(); }, 10))
        << program->log().substr(0, 4000);
    auto record = *program->clientRecord();
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()),
              keyboardStartArgs(machineHostName()));
    EXPECT_TRUE(this->shows(runningGreen));
}

TYPED_TEST(OnDesktop, LosingTheCompositorEndsWithOneLineAndStatusOne) {
    auto program = this->launch(false);
    auto rect = this->windowRect();
    ASSERT_TRUE(rect) << program->log();
    ASSERT_TRUE(this->clickButton(*rect, "Start"));
    ASSERT_TRUE(waitFor([&] { return program->clientRecord().has_value(); }, 10));
    pid_t client = std::stoi(program->clientRecord()->at(0));

    this->compositor->kill();
    EXPECT_EQ(program->process->waitExit(10), 1) << "a lost display is no close";
    std::string log = program->log();
    std::regex lastLine(
        "(^|\n)\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d lost the connection to the "
        "Wayland compositor \"" +
        this->compositor->socket() + "\": [^\n]+\n$");
    EXPECT_TRUE(std::regex_search(log, lastLine)) << log;
    EXPECT_EQ(log.find("lost the connection"), log.rfind("lost the connection")) << "one line";
    EXPECT_TRUE(processAlive(client)) << "the client is left running";
}

// KWin with fcitx5 as its input method: fcitx5 speaks input-method-v1 to
// KWin, the program text-input-v3.
class KwinWithFcitx5 : public OnDesktop<On<Desktop::kwin>> {
  protected:
    void SetUp() override {
        server = std::make_unique<XServer>(1400, 1100);
        ASSERT_TRUE(server->ok()) << "Xvfb did not start";
        compositor = Compositor::kwinWithInputMethod(*server, 1000, 900);
        ASSERT_TRUE(compositor->ok()) << compositor->log().substr(0, 4000);
        // KWin starts fcitx5 itself; a window opened before it serves would
        // have its keys go past it.
        ASSERT_TRUE(waitFor(
            [&] { return compositor->log().find("addon waylandim") != std::string::npos; }, 20))
            << compositor->log().substr(0, 4000);
    }
    std::string pixelsOf(const Rect& area) {
        const Image image = server->capture(compositor->window());
        std::string out;
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                const Rgb c = image.at(x, y);
                out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
            }
        }
        return out;
    }
};

TEST_F(KwinWithFcitx5, ACompositionShowsInTheNameFieldAndItsCommitReachesTheClientAndTheFile) {
    auto program = launch(false, "name:caf\n");
    auto rect = windowRect();
    ASSERT_TRUE(rect) << program->log();
    const unsigned long output = compositor->window();
    Rect name = layoutOf(ui::WidgetKind::textInput, "", nullptr, static_cast<float>(rect->width),
                         static_cast<float>(rect->height));
    name.x += rect->x, name.y += rect->y;
    server->click(output, centreX(name), centreY(name));
    server->pressKeys(output, "End");
    std::string shown;
    ASSERT_TRUE(waitFor([&] { return !(shown = pixelsOf(name)).empty(); }, 5));
    // latn-post holds "e" as a composition, then turns it into "é" with "'".
    for (const char* key : {"e", "apostrophe"}) {
        server->pressKeys(output, key);
        EXPECT_TRUE(waitFor([&] { return pixelsOf(name) != shown; }, 10))
            << key << " shows in the field";
        shown = pixelsOf(name);
        EXPECT_FALSE(program->clientRecord()) << "nothing started";
    }
    server->pressKeys(output, "Return");
    ASSERT_TRUE(clickButton(*rect, "Start")) << "Start never showed the pointer over it";
    ASSERT_TRUE(waitFor([&] { return program->clientRecord().has_value(); }, 10)) << program->log();
    EXPECT_EQ(program->clientRecord()->at(2), "caf\u00E9") << "the commit, not the keys";
    EXPECT_EQ(readFile(program->settingsFile()).substr(0, 11), "name:caf\u00E9\n");
}

}  // namespace
}  // namespace vantomel
