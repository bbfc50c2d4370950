#include "support/compositor.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace vantomel::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

// The first listening socket a compositor made in its runtime directory.
std::string socketIn(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_socket() && entry.path().filename().string().rfind("wayland-", 0) == 0) {
            return entry.path().filename().string();
        }
    }
    return "";
}

// Runs a compositor under a session bus of its own, which mutter and kwin
// need; the shell leaves the compositor's own pid behind before it execs.
std::vector<std::string> withSessionBus(const std::string& pidFile,
                                        std::vector<std::string> command) {
    std::vector<std::string> argv{
        "dbus-run-session", "--", "sh", "-c", "echo $$ > \"$0\"; exec \"$@\"", pidFile};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

}  // namespace

const char* nameOf(Desktop desktop) {
    switch (desktop) {
        case Desktop::weston: return "weston";
        case Desktop::mutter: return "mutter";
        case Desktop::kwin: return "kwin";
        case Desktop::sway: return "sway";
    }
    return "";
}

Compositor::Compositor(const XServer& x, Desktop desktop, int width, int height, double scale)
    : Compositor(x, desktop, width, height, scale, false) {}

std::unique_ptr<Compositor> Compositor::kwinWithInputMethod(const XServer& x, int width,
                                                            int height) {
    return std::unique_ptr<Compositor>(new Compositor(x, Desktop::kwin, width, height, 1, true));
}

Compositor::Compositor(const XServer& x, Desktop desktop, int width, int height, double scale,
                       bool inputMethod) {
    const fs::path dir = runtime_.path();
    fs::permissions(dir, fs::perms::owner_all);
    const std::string w = std::to_string(width), h = std::to_string(height);
    socket_ = "vantomel-test-" + std::to_string(::getpid()) + "-" + dir.filename().string();
    pidFile_ = dir / "compositor.pid";

    Process::Options options;
    options.env = {{"DISPLAY", x.display()},
                   {"XDG_RUNTIME_DIR", dir.string()},
                   {"HOME", dir.string()},  // their settings stay in the test's directory
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"WAYLAND_SOCKET", std::nullopt},
                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    options.stderrPath = dir / "compositor.err";
    std::vector<std::string> argv;
    switch (desktop) {
        case Desktop::weston: {
            std::string config = dir / "weston.ini";
            // A plain background, no panel, screensaver or lock that could
            // cover the window, and no animation that scales it as it maps.
            writeFile(config,
                      "[core]\nidle-time=0\n[shell]\nbackground-color=0xff204060\n"
                      "panel-position=none\nlocking=false\nanimation=none\n"
                      "startup-animation=none\nclose-animation=none\n");
            argv = {"weston",
                    "--backend=x11-backend.so",
                    "--use-pixman",
                    "--socket=" + socket_,
                    "--config=" + config,
                    "--width=" + w,
                    "--height=" + h,
                    "--scale=" + std::to_string(static_cast<int>(scale)),
                    "--idle-time=0"};
            pidFile_.clear();
            break;
        }
        case Desktop::mutter:
            options.env["MUTTER_DEBUG_DUMMY_MODE_SPECS"] = w + "x" + h;
            argv = withSessionBus(pidFile_, {"mutter", "--nested", "--wayland", "--no-x11",
                                             "--wayland-display=" + socket_});
            break;
        case Desktop::kwin: {
            // The installed binary carries a file capability that an
            // unprivileged container refuses to exec; a copy has none. KWin
            // finds its own parts by the name kwin_wayland.
            fs::create_directories(dir / "bin");
            const std::string copy = dir / "bin/kwin_wayland";
            fs::copy_file("/usr/bin/kwin_wayland", copy);
            if (inputMethod) {
                const fs::path config = dir / ".config";
                fs::create_directories(config / "fcitx5");
                options.env["XDG_CONFIG_HOME"] = config.string();
                writeFile(config / "kwinrc",
                          "[Wayland]\nInputMethod[$e]=/usr/share/applications/"
                          "org.fcitx.Fcitx5.desktop\n");
                // fcitx5's names for m17n's methods: m17n_<language>_<name>.
                writeFile(
                    config / "fcitx5/profile",
                    "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=m17n_t_latn-post\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n"
                    "[Groups/0/Items/1]\nName=m17n_t_latn-post\nLayout=\n"
                    "[GroupOrder]\n0=Default\n");
                writeFile(config / "fcitx5/config", "[Behavior]\nActiveByDefault=True\n");
            }
            argv = withSessionBus(
                pidFile_, {copy, "--x11-display", x.display(), "--width", w, "--height", h,
                           "--scale", std::to_string(scale), "--socket", socket_, "--no-lockscreen",
                           "--no-global-shortcuts"});
            break;
        }
        case Desktop::sway: {
            std::string config = dir / "sway.config";
            writeFile(config, "xwayland disable\noutput * bg #204060 solid_color\n");
            options.env["WLR_BACKENDS"] = "x11";
            options.env["WLR_RENDERER"] = "pixman";
            argv = {"sway", "-c", config};
            // Sway refuses to run as root.
            if (::geteuid() == 0) {
                ::chown(dir.c_str(), nobody, nobody);
                fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::others_read);
                argv.insert(argv.begin(),
                            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
            }
            pidFile_.clear();
            socket_.clear();  // sway names its socket itself
            break;
        }
    }
    process_ = std::make_unique<Process>(argv, options);

    if (!waitFor(
            [&] {
                if (socket_.empty()) socket_ = socketIn(dir);
                return !socket_.empty() && fs::exists(dir / socket_);
            },
            30)) {
        return;
    }
    window_ = topLevelWindow(x, 30);
    // A nested compositor gives its seat the pointer on an X Enter event;
    // Xvfb's pointer may start inside the output window and never enter.
    if (auto rect = x.geometry(window_)) {
        x.run("xdotool mousemove " + std::to_string(rect->x + rect->width + 5) + " " +
              std::to_string(rect->y + rect->height + 5) + " sleep 0.1 mousemove --window " +
              std::to_string(window_) + " 1 1");
    }
}

void Compositor::kill() {
    pid_t pid = process_ ? process_->pid() : -1;
    if (!pidFile_.empty()) {
        std::string text = readFile(pidFile_);
        pid = text.empty() ? -1 : std::stoi(text);
    }
    if (pid > 0) ::kill(pid, SIGKILL);
}

}  // namespace vantomel::testing
