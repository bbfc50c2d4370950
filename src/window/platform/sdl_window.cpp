#include "window/platform/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "window/platform/display_connection.h"
#include "window/platform/wayland_buffers.h"
#include "window/platform/wayland_without_gl.h"

namespace vantomel::ui {

Error sdlError(const char* what) {
    return Error{std::string(what) + ": " + SDL_GetError()};
}

WindowSize::WindowSize(SDL_Window* window, float unitsPerLogical) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    width = static_cast<float>(w) / unitsPerLogical;
    height = static_cast<float>(h) / unitsPerLogical;
    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    pixelsPerUnit = ui::pixelsPerUnit(w, pixelWidth, unitsPerLogical);
}

float pixelsPerUnit(int windowWidth, int pixelWidth, float unitsPerLogical) {
    if (windowWidth <= 0 || pixelWidth <= 0) return unitsPerLogical;
    // Compositors scale in 120ths (fractional-scale-v1), and the buffer's
    // width is the window's times the scale, rounded: the nearest 120th is
    // the scale itself on any window wider than 120 units.
    const double ratio = static_cast<double>(pixelWidth) / windowWidth;
    const double steps = std::max(1.0, std::round(ratio * scaleSteps));
    return unitsPerLogical * static_cast<float>(steps / scaleSteps);
}

SdlSession::~SdlSession() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (canvas_) SDL_FreeSurface(canvas_);
    wayland_.reset();
    closingX11Window();
    if (window_) SDL_DestroyWindow(window_);
    if (initialised_) SDL_Quit();
}

Status SdlSession::open(const WindowSpec& options, std::function<void()> redraw) {
    const bool wayland = options.backend == Backend::wayland;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, options.backend == Backend::wayland ? "wayland" : "x11");
    // A click on a window that is not focused yet still counts.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Without it an input method's caret never arrives (the start of each
    // 31-byte piece of the composition comes in its place) and a longer
    // composition comes in pieces, each one taken for the whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (!wayland) watchX11Errors();
    // Video only: joystick or sensor subsystems make SDL_WaitEvent poll.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return sdlError("unable to initialise SDL");
    initialised_ = true;

    // Without it SDL backs the X11 framebuffer with a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Hidden until it has its size: on X11 that depends on the display's scale.
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                                   windowFlagAvoidingGl(wayland));
    if (!window_) return sdlError("unable to create window");
    unitsPerLogical_ = x11ContentScale(window_);
    if (unitsPerLogical_ != 1) {
        SDL_SetWindowSize(window_, static_cast<int>(std::lround(options.width * unitsPerLogical_)),
                          static_cast<int>(std::lround(options.height * unitsPerLogical_)));
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    stopWhenX11IsLost(window_);
    stopWhenWaylandIsLost(window_);
    if (wayland) {
        wayland_ = WaylandBuffers::open(window_, std::move(redraw));
        if (!wayland_) return Error{"unable to create window: the compositor offers no wl_shm"};
        // No alpha, as the X11 framebuffer has none: SDL then blends with the
        // same code, to the same colours, on both. Its pixels are ours.
        canvas_ =
            SDL_CreateRGBSurfaceWithFormatFrom(&canvasPixel_, 1, 1, 32, 4, SDL_PIXELFORMAT_RGB888);
        if (canvas_) renderer_ = SDL_CreateSoftwareRenderer(canvas_);
    } else {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) return sdlError("unable to create the window's renderer");
    SDL_ShowWindow(window_);
    return {};
}

WaylandBuffers::Ready SdlSession::prepareFrame(int pixelWidth, int pixelHeight, bool& whole) {
    whole = false;
    if (!wayland_) return WaylandBuffers::Ready::yes;
    WaylandBuffers::Target target;
    const WaylandBuffers::Ready ready = wayland_->begin(pixelWidth, pixelHeight, target);
    if (ready != WaylandBuffers::Ready::yes) return ready;
    whole = target.whole;
    // The renderer draws into the surface it was made for, which is pointed
    // at the buffer: no frame of our own to copy from, 1.8 MiB at 600 x 800.
    // Nothing is queued between frames (each ends with a flush), so no
    // drawing of one frame lands in another's buffer.
    canvas_->pixels = target.pixels;
    if (canvas_->w != pixelWidth || canvas_->h != pixelHeight || canvas_->pitch != target.pitch) {
        canvas_->w = pixelWidth, canvas_->h = pixelHeight, canvas_->pitch = target.pitch;
        SDL_SetClipRect(canvas_, nullptr);
        if (SDL_RenderSetViewport(renderer_, nullptr) != 0) return WaylandBuffers::Ready::failed;
    }
    return WaylandBuffers::Ready::yes;
}

WaylandBuffers::Shown SdlSession::present(const SDL_Rect& drawn) {
    SDL_RenderFlush(renderer_);
    if (!wayland_) {
        SDL_UpdateWindowSurfaceRects(window_, &drawn, 1);
        return WaylandBuffers::Shown::yes;
    }
    return wayland_->present(drawn);
}

}  // namespace vantomel::ui
