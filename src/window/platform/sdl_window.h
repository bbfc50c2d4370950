#pragma once
// The SDL window with the renderer that draws it, and its size. The renderer
// is SDL's software one. On X11 it draws into the window's framebuffer
// (XShm): no OpenGL is loaded, and the window opens on servers without GLX.
// On Wayland, where SDL 2.26 has no framebuffer but through GL, it draws
// straight into the shared-memory buffers shown (wayland_buffers.h), and no
// GL is loaded there either (wayland_without_gl.h).

#include <SDL.h>

#include <functional>
#include <memory>

#include "core/error.h"
#include "window/platform/loop.h"
#include "window/platform/wayland_buffers.h"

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

// Pixels per logical unit: on X11 the scale from Xft.dpi; on Wayland the
// buffer pixels per window unit (1.25, 1.5, 2...), snapped to the 120ths
// compositors scale in, so that a width rounded one way or the other never
// changes it (each change reloads the fonts).
float pixelsPerUnit(int windowWidth, int pixelWidth, float unitsPerLogical);
constexpr double scaleSteps = 120;

// SDL's video subsystem, the window and its renderer, for as long as it lives.
class SdlSession {
  public:
    SdlSession() = default;
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    // `redraw`: what makes the loop draw a frame that could not be shown.
    Status open(const WindowSpec& options, std::function<void()> redraw);
    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Before a frame is drawn: the renderer's target has the window's pixels,
    // holding the frame shown last unless `whole`; on Wayland, while the
    // compositor holds both buffers, `later`: the frame is to be drawn once
    // `redraw` is called.
    WaylandBuffers::Ready prepareFrame(int pixelWidth, int pixelHeight, bool& whole);
    // Shows what was drawn since prepareFrame(); only the `drawn` rectangle
    // is sent to the display server.
    WaylandBuffers::Shown present(const SDL_Rect& drawn);
    // SDL's window units per logical unit: the X11 content scale, 1 on Wayland.
    float unitsPerLogical() const { return unitsPerLogical_; }

  private:
    bool initialised_ = false;
    float unitsPerLogical_ = 1;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // On Wayland: the surface the renderer draws into, pointed at the
    // buffer of each frame in turn, and the buffers that show it.
    SDL_Surface* canvas_ = nullptr;
    Uint32 canvasPixel_ = 0;  // what it points at before the first frame
    std::unique_ptr<WaylandBuffers> wayland_;
};

}  // namespace vantomel::ui
