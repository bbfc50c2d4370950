#include "window/platform/window_raise.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"
// Xlib's Status macro would hide ours.
#undef Status

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "window/platform/loop.h"
#include "window/platform/system_info.h"

namespace vantomel::ui {
namespace {

enum class LoopState { opening, running, closed };
std::atomic<LoopState> loopState{LoopState::opening};
// The event type of a request, once the loop has registered it.
std::atomic<Uint32> raiseEvent{0};

struct Request {
    std::string token;
    std::function<void()> done;
};

// The time a startup id ends with ("..._TIME<ts>"), which the window
// manager weighs against the focused window's last input; CurrentTime
// without one.
Time startupTime(const std::string& id) {
    const size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return CurrentTime;
    const char* digits = id.c_str() + at + 5;
    char* end = nullptr;
    const unsigned long time = std::strtoul(digits, &end, 10);
    return end != digits && *end == '\0' ? static_cast<Time>(time) : CurrentTime;
}

void activateOnX11(Display* display, ::Window window, Time time) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // source: an application
    event.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// "remove: ID=..." in pieces of 20 bytes, the terminating NUL included, as
// the startup notification protocol sends it: the launcher's busy cursor
// stops. The id needs no quoting: a later launch passes on no other.
void endStartup(Display* display, ::Window window, const std::string& id) {
    const std::string message = "remove: ID=" + id;
    const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    for (size_t at = 0; at <= message.size(); at += 20) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = at == 0 ? begin : more;
        event.xclient.format = 8;
        std::memcpy(event.xclient.data.b, message.c_str() + at,
                    std::min<size_t>(20, message.size() + 1 - at));
        XSendEvent(display, DefaultRootWindow(display), False, PropertyChangeMask, &event);
    }
}

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto** activation = static_cast<xdg_activation_v1**>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !*activation) {
        *activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

}  // namespace

// The compositor's xdg_activation_v1, bound once on a queue of our own (SDL
// binds one too, but keeps it to itself).
struct WindowRaise::Wayland {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    xdg_activation_v1* activation = nullptr;

    explicit Wayland(wl_display* d) : display(d) {
        queue = wl_display_create_queue(display);
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        if (!queue || !wrapper) return;
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        wl_registry* registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(registry, &registryListener, &activation);
        wl_display_roundtrip_queue(display, queue);
        wl_registry_destroy(registry);
    }
    ~Wayland() {
        if (activation) xdg_activation_v1_destroy(activation);
        if (queue) wl_event_queue_destroy(queue);
    }
};

WindowRaise::WindowRaise(SDL_Window* window) : window_(window) {
    if (Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1)) {
        raiseEvent = type;
        loopState = LoopState::running;
    }
}

WindowRaise::~WindowRaise() {
    loopState = LoopState::closed;
}

void WindowRaise::handle(const SDL_Event& event) {
    if (event.type != raiseEvent.load() || event.type == 0) return;
    std::unique_ptr<Request> request(static_cast<Request*>(event.user.data1));
    raise(request->token);
    request->done();
}

bool raiseWindow(std::string token, std::function<void()> done) {
    switch (loopState.load()) {
        case LoopState::opening:
            // It shows in front anyway once it opens.
            done();
            return true;
        case LoopState::closed: return false;
        case LoopState::running: break;
    }
    SDL_Event e{};
    e.type = raiseEvent;
    e.user.data1 = new Request{std::move(token), std::move(done)};
    if (SDL_PushEvent(&e) == 1) return true;
    delete static_cast<Request*>(e.user.data1);
    return false;
}

void WindowRaise::raise(const std::string& token) {
    auto info = systemInfo(window_);
    if (info && info->subsystem == SDL_SYSWM_X11 && !token.empty()) {
        Display* display = info->info.x11.display;
        activateOnX11(display, info->info.x11.window, startupTime(token));
        endStartup(display, info->info.x11.window, token);
        XFlush(display);
        return;
    }
    if (info && info->subsystem == SDL_SYSWM_WAYLAND && !token.empty()) {
        if (!wayland_) wayland_ = std::make_unique<Wayland>(info->info.wl.display);
        if (wayland_->activation) {
            xdg_activation_v1_activate(wayland_->activation, token.c_str(), info->info.wl.surface);
            wl_display_flush(info->info.wl.display);
            return;
        }
    }
    // No token to show for it. SDL activates with the time of our last input
    // on X11 and asks for a token of its own on Wayland, which compositors
    // that guard the focus turn into a request for attention; the flash
    // asks for it outright where there is a way (on X11,
    // _NET_WM_STATE_DEMANDS_ATTENTION and the urgency hint), until the
    // window has the focus.
    SDL_RaiseWindow(window_);
    SDL_FlashWindow(window_, SDL_FLASH_UNTIL_FOCUSED);
}

}  // namespace vantomel::ui
