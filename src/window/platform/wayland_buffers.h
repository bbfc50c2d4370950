#pragma once
// Shows frames on SDL's Wayland surface from shared memory (wl_shm): SDL
// 2.26 has no window framebuffer on Wayland but through GL. Two buffers take
// turns, and a buffer is drawn into again only once the compositor has
// released it.

#include <SDL.h>

#include <functional>
#include <memory>

namespace vantomel::ui {

class WaylandBuffers {
  public:
    // Null unless the window is on Wayland and the compositor offers wl_shm.
    // `released` is called (from SDL's event pump) when a frame that found
    // both buffers held can be shown.
    static std::unique_ptr<WaylandBuffers> open(SDL_Window* window, std::function<void()> released);
    ~WaylandBuffers();
    WaylandBuffers(const WaylandBuffers&) = delete;
    WaylandBuffers& operator=(const WaylandBuffers&) = delete;

    enum class Shown { yes, later, failed };
    // Copies what `renderer` drew into its target (XRGB, `width` x `height`
    // pixels) into a free buffer and commits it on the surface: where the
    // target changed since that buffer was filled, `drawn` being this
    // frame's change. With both buffers still held by the compositor:
    // `later`, and the frame is to be drawn again once `released` is called.
    Shown present(SDL_Renderer* renderer, int width, int height, const SDL_Rect& drawn);

    struct State;

  private:
    explicit WaylandBuffers(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantomel::ui
