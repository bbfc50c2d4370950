// Baseline: the least this stack can do. An SDL2 window of the same size
// that clears itself and waits for events: through OpenGL, or with
// BENCH_SOFTWARE=1 into SDL's window framebuffer (XShm on X11), with no GL.

#include <SDL.h>
#include <SDL_opengl.h>

namespace {

void clearWithGl(SDL_Window* window) {
    int w, h;
    // Pixels, not window units: with high DPI allowed the two can differ, and the viewport needs
    // pixels.
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.96f, 0.96f, 0.96f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
}

void clearInSoftware(SDL_Window* window) {
    // Asked for again at each draw, because a resize makes the earlier surface invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    // 245 is 0.96 of 255, rounded: the same grey as the GL path clears to.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 245, 245, 245));
    SDL_UpdateWindowSurface(window);
}

}  // namespace

int main() {
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const char* software = SDL_getenv("BENCH_SOFTWARE");
    // Software needs a value that begins with 1; unset, empty or 0 keeps GL.
    const bool gl = !(software && *software == '1');
    // Hints come before SDL_Init, which picks the video driver; an empty WAYLAND_DISPLAY counts as
    // unset.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland" : "x11");
    if (!gl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("SDL_Init: %s", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow(
        "bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 600, 800,
        (gl ? SDL_WINDOW_OPENGL : 0) | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext context = gl ? SDL_GL_CreateContext(window) : nullptr;
    if (gl) SDL_GL_SetSwapInterval(0);
    bool open = true;
    bool draw = true;
    while (open) {
        SDL_Event event;
        // The first pass draws without waiting. Later ones sleep until an event, which has then
        // left the queue and is checked here; the poll below drains the rest, so queued events
        // share one redraw.
        if (!draw && !SDL_WaitEvent(&event)) break;
        if (!draw) {
            draw = true;
            if (event.type == SDL_QUIT) open = false;
        }
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) open = false;
        }
        if (gl) {
            clearWithGl(window);
        } else {
            clearInSoftware(window);
        }
        draw = false;
    }
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
