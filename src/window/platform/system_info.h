#pragma once
// SDL's window-system handles of a window (the X11 display and window, or
// the Wayland display and surface). Brings in SDL_syswm.h, and with it
// Xlib's macros: for the files that talk to the window system alone.

#include <SDL.h>
#include <SDL_syswm.h>

#include <optional>

namespace vantomel::ui {

// Nullopt where SDL cannot tell them.
inline std::optional<SDL_SysWMinfo> systemInfo(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return std::nullopt;
    return info;
}

}  // namespace vantomel::ui
