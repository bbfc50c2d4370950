#pragma once
// The real program in a window on a shared Xvfb, and where its widgets are.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/display.h"
#include "support/headless_window.h"
#include "support/program.h"

namespace vantomel::testing {

inline const Rgb stoppedRed{137, 0, 0};
inline const Rgb runningGreen{47, 79, 47};
inline const Rgb windowBackground{245, 245, 245};

inline const Rgb buttonHovered{214, 214, 214};
// The keyboard's focus ring: ImGui's light navigation colour (66, 150, 250),
// 80 % (alpha 204) over the window's background, as SDL's software renderer
// blends it: each product rounded down, so red is 52 + 49.
inline const Rgb focusRing{101, 169, 249};

// Where the layout puts an item, in window coordinates (logical units) of a
// window of this size: the headless toolkit lays out with the same fonts as
// the program.
inline Rect layoutOf(ui::WidgetKind kind, const std::string& caption,
                     const std::function<void(HeadlessWindow&)>& before = nullptr,
                     float width = 600, float height = 800) {
    HeadlessWindow window(width, height);
    window.settle();
    if (before) before(window);
    const ui::WidgetRecord& item = window.get(kind, caption);
    return {static_cast<int>(item.x), static_cast<int>(item.y), static_cast<int>(item.width),
            static_cast<int>(item.height)};
}

// The nine arguments the client gets with the default settings but these.
inline std::vector<std::string> expectedArgs(const std::string& name, const std::string& uri,
                                             const std::string& latency = "0") {
    return {"--hostID", name, "--latency", latency, "-s", "pipe", "--logsink", "null", uri};
}

// Key presses, from the name field where the window starts: the scheme
// menu opened and wss chosen, the slider moved to 3, then Start pressed.
inline const char* keyboardStartWithWssAndLatency3 =
    "ctrl+Tab space Down Down Return ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab Right Right Right "
    "ctrl+Tab ctrl+Tab ctrl+Tab Return";
inline std::vector<std::string> keyboardStartArgs(const std::string& name) {
    return expectedArgs(name, "wss://localhost:1704", "3");
}

// What a process does over three seconds of being left alone, from when it
// has done what the last input began (a frame or two, the status line, the
// read of the devices after a Start): a fifth of a second with under a
// millisecond of CPU that ends with every thread asleep, since on a loaded
// machine a thread that waits for a CPU uses none either. What is left is
// the server's status asking again, a second and then two after the Start
// when no server answers. A window that redrew at 60 frames a second, or a
// thread that polled, would wake a hundred times and more; one that spun,
// use seconds.
struct Idle {
    long long cpuNs = 0;
    long long wakeups = 0;
};
inline Idle idleFor3Seconds(pid_t pid) {
    waitFor(
        [&] {
            const long long before = cpuTimeNs(pid);
            usleep(200 * 1000);
            return cpuTimeNs(pid) - before < 1'000'000 && asleep(pid);
        },
        20);
    const long long cpu = cpuTimeNs(pid), wakeups = wakeupsOf(pid);
    usleep(3 * 1000 * 1000);
    return {cpuTimeNs(pid) - cpu, wakeupsOf(pid) - wakeups};
}
inline void expectIdle(pid_t pid) {
    const Idle idle = idleFor3Seconds(pid);
    EXPECT_LT(idle.cpuNs, 50'000'000) << "CPU while idle";
    EXPECT_LE(idle.wakeups, 10) << "wakeups while idle";
}

// The libraries of OpenGL, its loaders, Mesa's drivers and what they load
// (LLVM, Z3), and a real Vulkan loader, that the process has mapped.
// (libgbm, which Debian's SDL links for its KMS back end, is a buffer
// allocator that loads no driver until asked.)
inline std::vector<std::string> glLibrariesOf(pid_t pid) {
    std::vector<std::string> found;
    std::istringstream maps(readFile("/proc/" + std::to_string(pid) + "/maps"));
    const std::regex gl(
        R"(/lib(GL|EGL|GLX|GLESv2|GLdispatch|OpenGL|glapi|LLVM|z3|vulkan)[-._][^/]*$|/dri/)");
    for (std::string line; std::getline(maps, line);) {
        if (std::regex_search(line, gl) &&
            std::find(found.begin(), found.end(), line.substr(line.rfind(' ') + 1)) == found.end())
            found.push_back(line.substr(line.rfind(' ') + 1));
    }
    return found;
}

inline int centreX(const Rect& r) {
    return r.x + r.width / 2;
}
inline int centreY(const Rect& r) {
    return r.y + r.height / 2;
}

class X11App : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new XServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static inline XServer* server = nullptr;

    void SetUp() override { ASSERT_TRUE(server->ok()) << "Xvfb did not start"; }

    std::unique_ptr<Program> launch(Program::Options options = {}) {
        options.env["DISPLAY"] = server->display();
        options.env["WAYLAND_DISPLAY"] = std::nullopt;
        return std::make_unique<Program>(options);
    }
    std::unique_ptr<Program> launch(std::optional<std::string> settings) {
        Program::Options options;
        options.settings = settings;
        return launch(options);
    }
    unsigned long windowOf(Program& program) {
        unsigned long window = server->findWindow("--name '^vantomel v0\\.0\\.2$'", 15);
        EXPECT_NE(window, 0u) << program.log();
        return window;
    }
    bool shows(unsigned long window, Rgb colour) {
        return waitFor([&] { return server->capture(window).count(colour) > 20; }, 10);
    }
    void click(unsigned long window, const Rect& item) {
        server->click(window, centreX(item), centreY(item));
    }
    // The program's window, once it reads "Stopped"; 0 if it never showed.
    unsigned long openWindow(Program& program) {
        unsigned long window = windowOf(program);
        if (window && !shows(window, stoppedRed)) return 0;
        return window;
    }
    // Opens the scheme menu, which reads tcp, and chooses `scheme` in it.
    void chooseScheme(unsigned long window, const std::string& scheme) {
        click(window, layoutOf(ui::WidgetKind::menuButton, "tcp"));
        Rect item = layoutOf(ui::WidgetKind::menuItem, scheme, [&](HeadlessWindow& w) {
            w.click(w.get(ui::WidgetKind::menuButton, "tcp"));
        });
        usleep(200 * 1000);
        click(window, item);
        usleep(200 * 1000);
    }
    // Clicks Start and waits for the fake client to record itself: its pid, or -1.
    pid_t clickStart(unsigned long window, Program& program) {
        click(window, layoutOf(ui::WidgetKind::button, "Start"));
        if (!waitFor([&] { return program.clientRecord().has_value(); }, 10)) return -1;
        return std::stoi(program.clientRecord()->at(0));
    }
};

}  // namespace vantomel::testing
