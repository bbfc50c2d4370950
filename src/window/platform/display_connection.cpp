#include "window/platform/display_connection.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <wayland-client-core.h>

// Xlib's Status macro would hide ours.
#undef Status

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/system_error.h"
#include "core/text_format.h"
#include "core/thread_start.h"
#include "window/platform/system_info.h"

namespace vantomel::ui {
namespace {

// What the handlers below need; set once, before they are installed.
struct X11Watch {
    ::Window window = 0;
    std::string displayName;
    XErrorHandler previous = nullptr;
};
X11Watch watched;
std::atomic<bool> windowClosing{false};

// The loss is told once, by whichever thread sees it first; another one
// that sees it too waits for the process to end.
void stopOnce(const std::string& message) {
    static std::atomic_flag told = ATOMIC_FLAG_INIT;
    if (!told.test_and_set()) fatalStop(message);
    for (;;) ::pause();
}

int onIoError(Display*) {
    stopOnce("lost the connection to the X server " + quote(watched.displayName));
    return 0;
}

// A request on our window that fails because the window is gone: it was
// destroyed under us, and nothing more can be shown. Any other error goes
// to the handler that was there before (SDL's).
int onError(Display* display, XErrorEvent* error) {
    bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (gone && error->resourceid == watched.window) {
        if (windowClosing) return 0;
        stopOnce("lost the window on " + quote(watched.displayName) +
                 ": destroyed by another X client");
    }
    return watched.previous ? watched.previous(display, error) : 0;
}

float scaleFromXftDpi(const char* value) {
    if (!value) return 1;
    char* end = nullptr;
    double dpi = std::strtod(value, &end);
    if (end == value || !std::isfinite(dpi) || dpi <= 0) return 1;
    // Beyond 8x (768 dpi) no screen exists; such a value is a typo.
    return static_cast<float>(std::fmin(dpi / 96.0, 8.0));
}

}  // namespace

float x11ContentScale(SDL_Window* window) {
    auto info = systemInfo(window);
    if (!info || info->subsystem != SDL_SYSWM_X11) return 1;
    return scaleFromXftDpi(XGetDefault(info->info.x11.display, "Xft", "dpi"));
}

void watchX11Errors() {
    static std::atomic_flag installed = ATOMIC_FLAG_INIT;
    if (!installed.test_and_set()) watched.previous = XSetErrorHandler(onError);
}

void closingX11Window() {
    windowClosing = true;
}

void stopWhenX11IsLost(SDL_Window* window) {
    auto info = systemInfo(window);
    if (!info || info->subsystem != SDL_SYSWM_X11) return;
    const char* name = DisplayString(info->info.x11.display);
    watched.window = info->info.x11.window;
    watched.displayName = name ? name : "";
    XSetIOErrorHandler(onIoError);
}

namespace {

std::string waylandLossMessage(int error) {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    return "lost the connection to the Wayland compositor " + quote(socket ? socket : "") + ": " +
           errorText(error);
}

}  // namespace

void stopWhenWaylandIsLost(SDL_Window* window) {
    auto info = systemInfo(window);
    if (!info || info->subsystem != SDL_SYSWM_WAYLAND) return;
    const int fd = wl_display_get_fd(info->info.wl.display);
    // The message is made now: the thread touches nothing else, and nothing
    // of the environment, while the UI thread runs.
    Status started = startDetachedThread([fd, message = waylandLossMessage(EPIPE)] {
        // No events asked for: poll reports only a hang-up or an error, and
        // takes nothing from the UI thread's reads.
        pollfd watch{fd, 0, 0};
        while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
        }
        if (watch.revents & (POLLHUP | POLLERR)) stopOnce(message);
    });
    // Without it a lost compositor is still found at the next read.
    if (!started.ok())
        logLine("no thread to watch the compositor with: " + started.error().message);
}

void stopIfWaylandWasLost(SDL_Window* window) {
    auto info = systemInfo(window);
    if (!info || info->subsystem != SDL_SYSWM_WAYLAND) return;
    if (int error = wl_display_get_error(info->info.wl.display))
        stopOnce(waylandLossMessage(error));
}

}  // namespace vantomel::ui
