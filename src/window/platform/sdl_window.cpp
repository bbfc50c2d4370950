#include "window/platform/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "window/platform/display_connection.h"

namespace vantomel::ui {

Error sdlError(const char* what) {
    return Error{std::string(what) + ": " + SDL_GetError()};
}

WindowSize::WindowSize(SDL_Window* window, float unitsPerLogical) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    width = static_cast<float>(w) / unitsPerLogical;
    height = static_cast<float>(h) / unitsPerLogical;
    SDL_GL_GetDrawableSize(window, &pixelWidth, &pixelHeight);
    pixelsPerUnit = ui::pixelsPerUnit(w, pixelWidth, unitsPerLogical);
}

float pixelsPerUnit(int windowWidth, int pixelWidth, float unitsPerLogical) {
    if (windowWidth <= 0 || pixelWidth <= 0) return unitsPerLogical;
    const long buffer = std::max(1L, std::lround(static_cast<double>(pixelWidth) / windowWidth));
    return unitsPerLogical * static_cast<float>(buffer);
}

SdlSession::~SdlSession() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (initialised_) SDL_Quit();
}

Status SdlSession::open(const WindowSpec& options) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, options.backend == Backend::wayland ? "wayland" : "x11");
    // A click on a window that is not focused yet still counts.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Without it an input method's caret never arrives (the start of each
    // 31-byte piece of the composition comes in its place) and a longer
    // composition comes in pieces, each one taken for the whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Video only: joystick or sensor subsystems make SDL_WaitEvent poll.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return sdlError("unable to initialise SDL");
    initialised_ = true;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // Hidden until it has its size: on X11 that depends on the display's scale.
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                                   SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window_) return sdlError("unable to create window");
    unitsPerLogical_ = x11ContentScale(window_);
    if (unitsPerLogical_ != 1) {
        SDL_SetWindowSize(window_,
                          static_cast<int>(std::lround(options.width * unitsPerLogical_)),
                          static_cast<int>(std::lround(options.height * unitsPerLogical_)));
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    stopWhenX11IsLost(window_);
    stopWhenWaylandIsLost(window_);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return sdlError("unable to create OpenGL context");
    SDL_GL_MakeCurrent(window_, context_);
    // Frames follow input, not the display's refresh; a swap that waited
    // for a hidden Wayland surface's frame callback would hang the loop.
    SDL_GL_SetSwapInterval(0);
    SDL_ShowWindow(window_);
    return {};
}

}  // namespace vantomel::ui
