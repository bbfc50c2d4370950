#include "window/platform/loop.h"

#include <SDL.h>

#include <atomic>

#include "window/platform/app_window.h"
#include "window/platform/sdl_window.h"

namespace vantomel::ui {
namespace {

// The event type that wakeLoop() sends, once the loop has registered it.
std::atomic<Uint32> wakeEvent{0};

}  // namespace

Status runWindow(const WindowSpec& options, const std::function<void()>& declare,
                 const std::function<void()>& whenOpen) {
    // Setup: SDL, Dear ImGui, the fonts and the screen-reader bridge
    auto opened = AppWindow::open(options, declare);
    if (!opened) return opened.error();
    AppWindow& window = *opened.value();
    if (whenOpen) whenOpen();
    // Any event runs a frame; this one carries nothing else.
    if (Uint32 wake = SDL_RegisterEvents(1); wake != static_cast<Uint32>(-1)) wakeEvent = wake;

    // Main loop: block until input arrives, run frames until it is consumed.
    while (window.isOpen()) {
        SDL_Event event;
        if (!window.wantsFrame()) {
            if (!SDL_WaitEvent(&event)) return sdlError("waiting for events failed");
            window.handleEvent(event);
        }
        while (SDL_PollEvent(&event)) window.handleEvent(event);
        if (!window.isOpen()) break;

        window.runFrame();
        window.syncInputMethod();
        window.publishAccess();

        // Rendering
        if (Status shown = window.present(); !shown.ok()) return shown;
    }
    window.closed();
    return {};
}

void wakeLoop() {
    if (Uint32 type = wakeEvent.load()) {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    }
}

}  // namespace vantomel::ui
