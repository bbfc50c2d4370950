// Runs vantomel and the two baselines under one Xvfb, several times each,
// and prints what each costs, observed from outside the programs.

// clang-format off
// Before Xlib, which defines Status as a macro.
#include "support/headless_window.h"
// clang-format on
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client_to_find.h"

namespace fs = std::filesystem;

namespace {

double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
void sleepMs(double ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

// CPU time of every thread of the process, in nanoseconds.
long long cpuNs(pid_t pid) {
    long long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        in >> ns;
        total += ns;
    }
    return total;
}

long long contextSwitches(pid_t pid) {
    long long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

long rssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Waits until the process has used no CPU for 300 ms.
void waitQuiet(pid_t pid) {
    long long last = cpuNs(pid);
    double quietSince = nowMs();
    while (nowMs() - quietSince < 300) {
        sleepMs(20);
        long long now = cpuNs(pid);
        if (now != last) last = now, quietSince = nowMs();
    }
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Program {
    std::string label, binary, title;
    bool hasClient;
    ImVec2 sliderFrom, sliderTo;    // window coordinates of its slider's ends
    ImVec2 start;                   // of its Start button
    Rect contentRect;               // where its dark red status label shows
    bool noBridge = false;          // runs with NO_AT_BRIDGE=1
    std::string settings = "";      // the settings file it starts with, if any
    bool clientToFind = false;      // a client left by an earlier window runs
    bool firstFrameOnly = false;    // measures its first frame and no more
    ImVec2 menu = {};               // of its player menu, which a click opens
    ImVec2 typeAt = {};             // clicked before typing, if its field has not the focus
    const char* setting = nullptr;  // NAME=VALUE in its environment
    bool startupOnly = false;       // its first frame, idle and memory, and no more
};

// A name in many scripts: shaping, bidi, fallback fonts and a colour emoji.
const char* mixedScriptSettings =
    "name:Łódź Кухня 客厅 "
    "مطبخ עברית "
    "हिन्दी 🎵\n";

struct Sample {
    std::map<std::string, double> values;
};

Window findWindow(Display* dpy, const std::string& title) {
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(dpy, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// A nested compositor's output is its X window: on a bare Xvfb, with no
// window manager, the largest one mapped (weston names its own only
// through _NET_WM_NAME, KWin its own differently again).
Window findOutputWindow(Display* dpy) {
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    long largest = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            static_cast<long>(a.width) * a.height > largest) {
            largest = static_cast<long>(a.width) * a.height;
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

int noErrors(Display*, XErrorEvent*) {
    return 0;
}

// Under a nested Wayland compositor the programs are its clients, seen
// through its own X11 window, whose background shows where no window is;
// under plain Xvfb each has an X window of its own.
Window outputWindow = 0;
unsigned long outputBackground = 0;

// Where a program's window content is: an X window and an offset in it.
struct Target {
    Window window = 0;
    int x = 0, y = 0;
};

pid_t launch(const Program& p, const std::string& display, const std::string& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (outputWindow) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
        }
        setenv("XDG_DATA_DIR", dir.c_str(), 1);
        setenv("EXEC_STAMP", (dir + "/stamp").c_str(), 1);
        std::string path = dir + "/bin:/usr/bin:/bin";
        setenv("PATH", path.c_str(), 1);
        if (p.noBridge) setenv("NO_AT_BRIDGE", "1", 1);
        if (p.setting) putenv(const_cast<char*>(p.setting));
        freopen("/dev/null", "w", stderr);
        execl(p.binary.c_str(), p.binary.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

unsigned long pixelAt(Display* dpy, Window w, int x, int y) {
    XImage* img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = img ? XGetPixel(img, 0, 0) & 0xffffff : 0;
    if (img) XDestroyImage(img);
    return pixel;
}

// Waits until the program has painted: its window's centre is no longer
// black, or, under a compositor, the output's centre no longer shows its background.
Target waitForFirstFrame(Display* dpy, const Program& p, double t0) {
    Target target;
    while (nowMs() - t0 < 20000) {
        if (outputWindow) {
            XWindowAttributes a;
            XGetWindowAttributes(dpy, outputWindow, &a);
            unsigned long centre = pixelAt(dpy, outputWindow, a.width / 2, a.height / 2);
            if (centre != outputBackground && centre != 0) {
                target.window = outputWindow;
                return target;
            }
        } else {
            if (!target.window) target.window = findWindow(dpy, p.title);
            XWindowAttributes a;
            if (target.window && XGetWindowAttributes(dpy, target.window, &a) &&
                a.map_state == IsViewable &&
                pixelAt(dpy, target.window, a.width / 2, a.height / 2)) {
                return target;
            }
        }
        sleepMs(0.5);
    }
    return target;
}

// Under a compositor: where the program's window lies in the output, found by its
// light grey background (all three programs have one; the pointer has none).
void locateInOutput(Display* dpy, Target& target) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, target.window, &a);
    XImage* img = XGetImage(dpy, target.window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return;
    // The first run of 50 such pixels in a row: the pointer's own grey
    // edge is far shorter.
    int left = 0, top = 0;
    bool found = false;
    for (int y = 0; y < a.height && !found; ++y) {
        int run = 0;
        for (int x = 0; x < a.width && !found; ++x) {
            unsigned long pixel = XGetPixel(img, x, y) & 0xffffff;
            unsigned long r = pixel >> 16, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            // GTK 3's Adwaita background is a warm grey, 246 245 244; KWin's
            // title bars, 239 240 241 and darker, are left out.
            const unsigned long lo = std::min({r, g, b}), hi = std::max({r, g, b});
            const bool grey =
                (lo == hi && lo >= 235 && hi <= 250) || (hi - lo <= 2 && lo >= 240 && hi <= 250);
            run = grey ? run + 1 : 0;
            if (run == 50) left = x - 49, top = y, found = true;
        }
    }
    XDestroyImage(img);
    target.x = left, target.y = top;
}

void move(Display* dpy, const Target& target, ImVec2 at) {
    int x, y;
    Window child;
    XTranslateCoordinates(dpy, target.window, DefaultRootWindow(dpy),
                          target.x + static_cast<int>(at.x), target.y + static_cast<int>(at.y), &x,
                          &y, &child);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XFlush(dpy);
}

void click(Display* dpy, const Target& target, ImVec2 at) {
    move(dpy, target, at);
    XSync(dpy, False);
    sleepMs(50);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    sleepMs(50);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
}

// A fresh directory for one run: the program's data dir, and on its PATH a
// snapclient that stamps when it is executed.
std::string prepareRunDir(const Program& p) {
    std::string dir = fs::temp_directory_path() / ("vantomel-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir + "/bin");
    fs::copy_file(STAMP_CLIENT, dir + "/bin/snapclient");
    if (!p.settings.empty()) std::ofstream(dir + "/config") << p.settings;
    return dir;
}

// Under a compositor the last program's window must be gone from the
// output first, or its pixels would pass for the next one's first frame.
void waitForOutputToClear(Display* dpy) {
    if (!outputWindow) return;
    XWindowAttributes a;
    XGetWindowAttributes(dpy, outputWindow, &a);
    double since = nowMs();
    while (pixelAt(dpy, outputWindow, a.width / 2, a.height / 2) != outputBackground &&
           nowMs() - since < 5000) {
        sleepMs(5);
    }
}

// Waits for the first frame that shows the window's content, not just its
// background: its status label's dark red, or the green of "Running".
void waitForContent(Display* dpy, const Program& p, const Target& w, double t0) {
    for (;;) {
        const Rect& r = p.contentRect;
        XImage* img =
            XGetImage(dpy, w.window, w.x + r.x, w.y + r.y, r.width, r.height, AllPlanes, ZPixmap);
        bool shown = false;
        for (int y = 0; img && y < r.height && !shown; ++y) {
            for (int x = 0; x < r.width && !shown; ++x)
                shown = (XGetPixel(img, x, y) & 0xffffff) == (p.clientToFind ? 0x2f4f2f : 0x890000);
        }
        if (img) XDestroyImage(img);
        if (shown || nowMs() - t0 > 20000) break;
        sleepMs(0.5);
    }
}

// The program's CPU time over `action`, in ms, from a quiet start until it
// is quiet again.
double cpuMsOver(pid_t pid, const std::function<void()>& action) {
    waitQuiet(pid);
    long long before = cpuNs(pid);
    action();
    waitQuiet(pid);
    return (cpuNs(pid) - before) / 1e6;
}

void measureIdleAndMemory(pid_t pid, Sample& s) {
    sleepMs(1000);
    waitQuiet(pid);
    long long cpu0 = cpuNs(pid), sw0 = contextSwitches(pid);
    sleepMs(10000);
    s.values["idle 10 s: CPU (ms)"] = (cpuNs(pid) - cpu0) / 1e6;
    s.values["idle 10 s: context switches"] = static_cast<double>(contextSwitches(pid) - sw0);
    s.values["resident memory (MiB)"] = rssKb(pid) / 1024.0;
}

// Pointer motions, a slider drag and keys.
void measureInput(Display* dpy, const Program& p, const Target& w, pid_t pid, Sample& s) {
    // 200 pointer motions across the window.
    s.values["200 pointer motions: CPU (ms)"] = cpuMsOver(pid, [&] {
        for (int i = 0; i < 200; ++i)
            move(dpy, w, ImVec2(100 + (i % 100) * 4, 500 + (i / 100) * 50));
        XSync(dpy, False);
    });

    // A drag of the slider from one end to the other.
    s.values["slider drag: CPU (ms)"] = cpuMsOver(pid, [&] {
        move(dpy, w, p.sliderFrom);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        for (int i = 0; i <= 100; ++i) {
            move(
                dpy, w,
                ImVec2(p.sliderFrom.x + (p.sliderTo.x - p.sliderFrom.x) * i / 100, p.sliderFrom.y));
            sleepMs(2);
        }
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
    });

    // 200 presses and releases of Shift, which does nothing in any of the
    // windows: what a key costs before it does anything, a screen reader's
    // key listeners asked first where one listens. The pointer is over the
    // window and its click gave it the keyboard.
    s.values["200 keys: CPU (ms)"] = cpuMsOver(pid, [&] {
        const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
        for (int i = 0; i < 200; ++i) {
            XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
            XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
            XFlush(dpy);
            sleepMs(2);
        }
        XSync(dpy, False);
    });
}

void measureTypingAndStart(Display* dpy, const Program& p, const Target& w, pid_t pid,
                           const std::string& dir, Sample& s) {
    // 40 characters typed into the name field, which has the focus. The
    // click that gives it the focus, where one is needed, and the pointer's
    // move fall outside the count.
    waitQuiet(pid);
    if (p.typeAt.x > 0) click(dpy, w, p.typeAt), waitQuiet(pid);
    move(dpy, w, ImVec2(300, 700));
    long long before = cpuNs(pid);
    const KeyCode a = XKeysymToKeycode(dpy, XK_a);
    for (int i = 0; i < 40; ++i) {
        XTestFakeKeyEvent(dpy, a, True, CurrentTime);
        XTestFakeKeyEvent(dpy, a, False, CurrentTime);
        XSync(dpy, False);
        sleepMs(2);
    }
    waitQuiet(pid);
    s.values["40 typed characters: CPU (ms)"] = (cpuNs(pid) - before) / 1e6;

    // From the release of Start to the exec of snapclient, which stamps
    // the time it began.
    waitQuiet(pid);
    click(dpy, w, p.start);
    double released = nowMs();
    std::string stamp = dir + "/stamp";
    while (!fs::exists(stamp) && nowMs() - released < 5000) sleepMs(0.2);
    sleepMs(5);
    std::ifstream in(stamp);
    long long ns = 0;
    if (in >> ns) s.values["Start release to exec (ms)"] = ns / 1e6 - released;
}

// A click that opens the player menu, until the window is quiet again.
void measureMenu(Display* dpy, const Program& p, const Target& w, pid_t pid, Sample& s) {
    s.values["menu opening: CPU (ms)"] = cpuMsOver(pid, [&] { click(dpy, w, p.menu); });
}

// The program and all it started go, and its directory with them.
void endRun(pid_t pid, const std::string& dir) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fs::remove_all(dir);
}

Sample measureOnce(const Program& p, Display* dpy, const std::string& display) {
    Sample s;
    const std::string dir = prepareRunDir(p);
    pid_t found = p.clientToFind ? startClientToFind(dir) : -1;
    waitForOutputToClear(dpy);

    double t0 = nowMs();
    pid_t pid = launch(p, display, dir);
    Target w = waitForFirstFrame(dpy, p, t0);
    s.values["first frame (ms)"] = nowMs() - t0;
    if (outputWindow) {
        sleepMs(300);  // a window is mapped before it is placed for good
        locateInOutput(dpy, w);
    }
    if (p.contentRect.width > 0 && !outputWindow) {
        waitForContent(dpy, p, w, t0);
        s.values["first frame with content (ms)"] = nowMs() - t0;
    }
    if (found > 0) kill(found, SIGKILL), waitpid(found, nullptr, 0);
    if (p.firstFrameOnly) {
        endRun(pid, dir);
        return s;
    }

    measureIdleAndMemory(pid, s);
    if (p.startupOnly) {
        endRun(pid, dir);
        return s;
    }

    measureInput(dpy, p, w, pid, s);
    if (p.hasClient) measureTypingAndStart(dpy, p, w, pid, dir, s);
    if (p.menu.x > 0) measureMenu(dpy, p, w, pid, s);
    endRun(pid, dir);
    return s;
}

struct Options {
    int runs = 5;
    bool findClient = false;
    std::string compositor;  // empty under plain Xvfb
    std::optional<unsigned long> background;
    float outputScale = 1;
    float scale = 1;  // BENCH_SCALE
    bool underWayland() const { return !compositor.empty(); }
};

Options parseOptions(int argc, char** argv) {
    Options o;
    o.runs = argc > 1 ? std::atoi(argv[1]) : 5;
    o.findClient = argc > 2 && std::string(argv[2]) == "--find-client";
    // --wayland NAME: the programs run under a nested compositor, named so
    // in the table; --background 0xRRGGBB: its output where no window is,
    // or else whatever its centre shows before the first program starts;
    // --output-scale S: its scale, by which every program's coordinates grow.
    for (int i = 2; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--wayland")
            o.compositor = argv[++i];
        else if (option == "--background")
            o.background = std::strtoul(argv[++i], nullptr, 16);
        else if (option == "--output-scale")
            o.outputScale = std::strtof(argv[++i], nullptr);
    }
    if (argc > 2 && std::string(argv[2]) == "--weston") {
        o.compositor = "weston (X11 back end, pixman)", o.background = 0x204060;
    }
    // BENCH_SCALE: the X server's Xft.dpi was set for this many pixels a
    // unit (bench/run does it); vantomel alone is measured, and its
    // coordinates scaled.
    const char* scaleSetting = std::getenv("BENCH_SCALE");
    o.scale = scaleSetting && *scaleSetting ? std::strtof(scaleSetting, nullptr) : 1;
    return o;
}

// Under a compositor: finds its output window and the background it shows
// where no window is, and gives it the X focus.
bool prepareOutput(Display* dpy, const Options& options, const char* display) {
    outputWindow = findOutputWindow(dpy);
    if (!outputWindow) {
        std::fprintf(stderr, "measure: no window of %s on %s\n", options.compositor.c_str(),
                     display);
        return false;
    }
    XWindowAttributes a;
    XGetWindowAttributes(dpy, outputWindow, &a);
    outputBackground = options.background ? *options.background
                                          : pixelAt(dpy, outputWindow, a.width / 2, a.height / 2);
    // Weston hands its seat's keyboard to its windows only while its own
    // X window has the X focus, which a bare Xvfb gives no one for sure.
    XSetInputFocus(dpy, outputWindow, RevertToParent, CurrentTime);
    XSync(dpy, False);
    return true;
}

// Where vantomel's widgets are, in its window's coordinates.
struct Places {
    ImVec2 from, to, start, menu;
    Rect status;
};

// From its own layout with the same fonts, at `scale` pixels a unit.
Places vantomelPlaces(float scale) {
    Places at;
    {
        vantomel::testing::HeadlessWindow window;
        window.settle();
        const auto& slider = window.get(vantomel::ui::WidgetKind::slider, "");
        const auto& button = window.get(vantomel::ui::WidgetKind::button, "Start");
        at.from = ImVec2(slider.x + 6, slider.y + slider.height / 2);
        at.to = ImVec2(slider.x + slider.width - 6, at.from.y);
        at.start = ImVec2(button.x + button.width / 2, button.y + button.height / 2);
        const auto& player = window.get(vantomel::ui::WidgetKind::menuButton, "pipewire");
        at.menu = ImVec2(player.x + player.width / 2, player.y + player.height / 2);
        const auto& label = window.get(vantomel::ui::WidgetKind::label, "Stopped");
        at.status = {static_cast<int>(label.x), static_cast<int>(label.y),
                     static_cast<int>(label.width), static_cast<int>(label.height)};
    }
    at.from = ImVec2(at.from.x * scale, at.from.y * scale);
    at.to = ImVec2(at.to.x * scale, at.to.y * scale);
    at.start = ImVec2(at.start.x * scale, at.start.y * scale);
    at.menu = ImVec2(at.menu.x * scale, at.menu.y * scale);
    at.status = {static_cast<int>(at.status.x * scale), static_cast<int>(at.status.y * scale),
                 static_cast<int>(at.status.width * scale),
                 static_cast<int>(at.status.height * scale)};
    return at;
}

// VANTOMEL_BINARY in the environment measures another build in its place.
std::string vantomelBinary() {
    const char* other = std::getenv("VANTOMEL_BINARY");
    return other && *other ? other : VANTOMEL_BINARY;
}

// A vantomel window, its widgets at `at`, with no menu to open unless given one.
Program vantomelProgram(const std::string& label, const std::string& binary, const Places& at) {
    return {label, binary, "vantomel v0.0.2", true, at.from, at.to, at.start, at.status};
}

// The windows vantomel is weighed against.
std::vector<Program> baselines() {
    // Its rows sit at fixed places (bench/gtk3_window.cpp), where
    // Adwaita puts its widgets; its red label is looked for anywhere
    // in the window. Its slider takes the keyboard, so its name field
    // is clicked before typing.
    Program gtk3 = {"GTK 3 window",   GTK3_WINDOW,      "gtk3 window",    true,
                    ImVec2(128, 115), ImVec2(400, 115), ImVec2(557, 198), {0, 0, 600, 800}};
    gtk3.menu = ImVec2(163, 156), gtk3.typeAt = ImVec2(355, 30);
    // GDK 3 opens GLX at start-up only to choose its visuals: without it,
    // what a GTK 3 window that never draws with GL costs.
    Program gtk3WithoutGl = gtk3;
    gtk3WithoutGl.label = "GTK 3, GDK_GL=disable";
    gtk3WithoutGl.setting = "GDK_GL=disable";
    const Program bare = {"bare SDL2+GL window",
                          BARE_WINDOW,
                          "bare window",
                          false,
                          ImVec2(10, 39),
                          ImVec2(398, 39),
                          {},
                          {}};
    Program software = bare;
    software.label = "bare SDL2 window, software";
    software.setting = "BENCH_SOFTWARE=1";
    const Program stock = {"stock ImGui window",
                           STOCK_IMGUI,
                           "stock imgui",
                           false,
                           ImVec2(12, 39),
                           ImVec2(396, 39),
                           {},
                           {}};
    // Its widgets sit where GTK 4's Adwaita puts them, which the rows of
    // the GTK 3 window do not tell: its start-up, memory and idle only.
    Program gtk4 = {"GTK 4 window",  GTK4_WINDOW, "gtk4 window", false, {}, {}, {},
                    {0, 0, 600, 800}};
    gtk4.startupOnly = true;
    return {bare, software, stock, gtk3, gtk3WithoutGl, gtk4};
}

void dropIf(std::vector<Program>& programs, const std::function<bool(const Program&)>& drop) {
    programs.erase(std::remove_if(programs.begin(), programs.end(), drop), programs.end());
}

std::vector<Program> programsToMeasure(const Options& options, const Places& at) {
    const std::string binary = vantomelBinary();
    std::vector<Program> programs = {vantomelProgram("vantomel", binary, at),
                                     vantomelProgram("vantomel, mixed-script name", binary, at),
                                     vantomelProgram("vantomel, NO_AT_BRIDGE=1", binary, at)};
    programs[0].menu = at.menu;
    programs[1].settings = mixedScriptSettings;
    programs[2].noBridge = true;
    for (const Program& p : baselines()) programs.push_back(p);
    // At BENCH_SCALE vantomel alone is measured; BENCH_VANTOMEL_ONLY:
    // vantomel alone at scale 1.
    if (options.scale != 1 || std::getenv("BENCH_VANTOMEL_ONLY"))
        dropIf(programs, [](const Program& p) { return p.label != "vantomel"; });
    // SDL 2.26 has no window framebuffer on Wayland without GL: the bare
    // software window would show nothing there.
    if (options.underWayland())
        dropIf(programs, [](const Program& p) { return p.label == "bare SDL2 window, software"; });
    // VANTOMEL_BEFORE: another build measured beside this one, in the same run.
    if (const char* before = std::getenv("VANTOMEL_BEFORE"); before && *before) {
        programs.push_back(vantomelProgram("vantomel before", before, at));
        programs.back().menu = at.menu;
    }
    // BENCH_BESIDE_GTK3: vantomel and the GTK 3 window alone, as it comes
    // and without GDK's GL (and vantomel before, if given).
    if (std::getenv("BENCH_BESIDE_GTK3")) {
        dropIf(programs, [](const Program& p) {
            return p.label != "vantomel" && p.label != "vantomel before" &&
                   p.label.rfind("GTK 3", 0) != 0;
        });
    }
    // At a fractional or double output scale every program is drawn, or
    // shown, at that many pixels a unit.
    for (Program& p : programs) {
        for (ImVec2* place : {&p.sliderFrom, &p.sliderTo, &p.start, &p.menu, &p.typeAt})
            *place = ImVec2(place->x * options.outputScale, place->y * options.outputScale);
    }
    return programs;
}

// The least, the median and the greatest.
std::array<double, 3> stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::array<double, 3>{v.front(), v[v.size() / 2], v.back()};
}

// The first frame with and without a client left running to find; the
// window reads "Running" at once with one.
void printFindClientTable(int runs, const Places& at, Display* dpy, const std::string& display) {
    const std::string binary = vantomelBinary();
    Program pair[] = {vantomelProgram("nothing to find", binary, at),
                      vantomelProgram("a client to find", binary, at)};
    pair[0].firstFrameOnly = pair[1].firstFrameOnly = true;
    pair[1].clientToFind = true;
    std::printf("Under Xvfb, %d runs each; min / median / max.\n\n", runs);
    std::printf("| vantomel | first frame (ms) | first frame with content (ms) |\n|---|---|---|\n");
    for (const Program& p : pair) {
        std::vector<double> first, content;
        for (int r = 0; r < runs; ++r) {
            Sample s = measureOnce(p, dpy, display);
            first.push_back(s.values["first frame (ms)"]);
            content.push_back(s.values["first frame with content (ms)"]);
        }
        auto [a, b, c] = stats(first);
        auto [d, e, f] = stats(content);
        std::printf("| %s | %.2f / %.2f / %.2f | %.2f / %.2f / %.2f |\n", p.label.c_str(), a, b, c,
                    d, e, f);
    }
}

// Every sample of every metric, by program, and the metrics in the order
// they were first met.
struct Results {
    std::map<std::string, std::map<std::string, std::vector<double>>> samples;
    std::vector<std::string> metrics;
};

// Every program once in each run, the runs one after the other.
Results measureAll(const std::vector<Program>& programs, int runs, Display* dpy,
                   const std::string& display) {
    Results results;
    for (int r = 0; r < runs; ++r) {
        for (const Program& p : programs) {
            std::fprintf(stderr, "run %d/%d: %s\n", r + 1, runs, p.label.c_str());
            Sample s = measureOnce(p, dpy, display);
            for (auto& [metric, value] : s.values) {
                if (std::find(results.metrics.begin(), results.metrics.end(), metric) ==
                    results.metrics.end())
                    results.metrics.push_back(metric);
                results.samples[p.label][metric].push_back(value);
            }
        }
    }
    return results;
}

void printTable(const Options& options, const std::vector<Program>& programs, Results& measured) {
    auto& results = measured.samples;
    std::string setting = options.underWayland() ? options.compositor + " in Xvfb" : "Xvfb";
    if (options.outputScale != 1) {
        char buf[32];
        std::snprintf(buf, sizeof buf, ", at output scale %g", options.outputScale);
        setting += buf;
    }
    std::printf("Under %s, %d runs each%s; min / median / max.\n\n", setting.c_str(), options.runs,
                options.scale != 1 ? ", at Xft.dpi's scale 2" : "");
    // A column for each program measured, then vantomel's medians over the others'.
    std::vector<std::string> columns;
    for (const Program& p : programs) columns.push_back(p.label);
    const std::vector<std::pair<std::string, std::string>> ratios = {
        {"vantomel, NO_AT_BRIDGE=1", "no bridge"},
        {"bare SDL2+GL window", "bare"},
        {"bare SDL2 window, software", "bare software"},
        {"stock ImGui window", "stock"},
        {"GTK 3 window", "GTK 3"},
        {"GTK 3, GDK_GL=disable", "GTK 3 without GL"},
        {"GTK 4 window", "GTK 4"},
        {"vantomel before", "before"}};
    std::printf("| metric |");
    for (const std::string& c : columns) std::printf(" %s |", c.c_str());
    for (const auto& [label, name] : ratios) {
        if (results.count(label)) std::printf(" vantomel ÷ %s |", name.c_str());
    }
    std::printf("\n|---|");
    for (size_t i = 0; i < columns.size(); ++i) std::printf("---|");
    for (const auto& ratio : ratios) {
        if (results.count(ratio.first)) std::printf("---|");
    }
    std::printf("\n");
    for (const std::string& m : measured.metrics) {
        auto cell = [&](const std::string& label) -> std::string {
            auto it = results[label].find(m);
            if (it == results[label].end()) return "–";
            auto [lo, mid, hi] = stats(it->second);
            char buf[96];
            std::snprintf(buf, sizeof buf, "%.2f / %.2f / %.2f", lo, mid, hi);
            return buf;
        };
        auto ratio = [&](const std::string& label) -> std::string {
            auto a = results["vantomel"].find(m), b = results[label].find(m);
            if (a == results["vantomel"].end() || b == results[label].end()) return "–";
            double x = stats(a->second)[1], y = stats(b->second)[1];
            if (y == 0) return x == 0 ? "equal (0)" : "–";
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", x / y);
            return buf;
        };
        std::printf("| %s |", m.c_str());
        for (const std::string& c : columns) std::printf(" %s |", cell(c).c_str());
        for (const auto& r : ratios) {
            if (results.count(r.first)) std::printf(" %s |", ratio(r.first).c_str());
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        std::fprintf(stderr, "measure: needs DISPLAY (bench/run starts an Xvfb)\n");
        return 1;
    }
    Display* dpy = XOpenDisplay(display);
    if (!dpy) return 1;
    XSetErrorHandler(noErrors);
    if (options.underWayland() && !prepareOutput(dpy, options, display)) return 1;

    const Places at = vantomelPlaces(options.scale);
    if (options.findClient) {
        printFindClientTable(options.runs, at, dpy, display);
        XCloseDisplay(dpy);
        return 0;
    }
    const std::vector<Program> programs = programsToMeasure(options, at);
    Results results = measureAll(programs, options.runs, dpy, display);
    printTable(options, programs, results);
    XCloseDisplay(dpy);
    return 0;
}
