#pragma once
// The SDL window with its OpenGL context, and its size.

#include <SDL.h>

#include "core/error.h"
#include "window/platform/loop.h"

namespace vantomel::ui {

// SDL's last error after what failed.
Error sdlError(const char* what);

// The window's size in logical units and in pixels. SDL's window units are
// logical on Wayland, where the compositor gives the scale, and pixels on
// X11, where the scale is ours to apply (`unitsPerLogical`, from Xft.dpi).
struct WindowSize {
    float width = 0, height = 0;
    int pixelWidth = 0, pixelHeight = 0;
    float pixelsPerUnit = 1;

    WindowSize(SDL_Window* window, float unitsPerLogical);
    float scale() const { return pixelsPerUnit; }
};

// Pixels per logical unit, from what decides it and never from a quotient of
// sizes, which at a fractional scale differs by one ulp on some widths (and
// each change reloads the fonts): on X11 the scale from Xft.dpi, on Wayland
// the whole number of buffer pixels per window unit.
float pixelsPerUnit(int windowWidth, int pixelWidth, float unitsPerLogical);

// SDL's video subsystem, the window and its context, for as long as it lives.
class SdlSession {
  public:
    SdlSession() = default;
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    Status open(const WindowSpec& options);
    SDL_Window* window() const { return window_; }
    // SDL's window units per logical unit: the X11 content scale, 1 on Wayland.
    float unitsPerLogical() const { return unitsPerLogical_; }

  private:
    bool initialised_ = false;
    float unitsPerLogical_ = 1;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

}  // namespace vantomel::ui
