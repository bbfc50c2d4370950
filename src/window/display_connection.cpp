#include "window/display_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-client-core.h>
// Xlib's Status macro would hide ours.
#undef Status

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/log.h"
#include "core/text_format.h"

namespace vantomel::ui {
namespace {

std::optional<SDL_SysWMinfo> systemInfo(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return std::nullopt;
    return info;
}

// What the handlers below need; set once, before they are installed.
struct X11Watch {
    ::Window window = 0;
    std::string displayName;
    XErrorHandler previous = nullptr;
};
X11Watch watched;

int onIoError(Display*) {
    fatalStop("lost the connection to the X server " + quote(watched.displayName));
    return 0;
}

// A request on our window that fails because the window is gone: it was
// destroyed under us, and nothing more can be shown. Any other error goes
// to the handler that was there before (SDL's).
int onError(Display* display, XErrorEvent* error) {
    bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (gone && error->resourceid == watched.window) {
        fatalStop("lost the window on " + quote(watched.displayName) +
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

void stopWhenX11IsLost(SDL_Window* window) {
    auto info = systemInfo(window);
    if (!info || info->subsystem != SDL_SYSWM_X11) return;
    const char* name = DisplayString(info->info.x11.display);
    watched.window = info->info.x11.window;
    watched.displayName = name ? name : "";
    XSetIOErrorHandler(onIoError);
    watched.previous = XSetErrorHandler(onError);
}

Status lostWaylandConnection(SDL_Window* window) {
    auto info = systemInfo(window);
    if (!info || info->subsystem != SDL_SYSWM_WAYLAND) return {};
    int error = wl_display_get_error(info->info.wl.display);
    if (error == 0) return {};
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    return Error{"lost the connection to the Wayland compositor " + quote(socket ? socket : "") +
                 ": " + std::strerror(error)};
}

}  // namespace vantomel::ui
