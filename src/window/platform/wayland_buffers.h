#pragma once
// Shows frames on SDL's Wayland surface from shared memory (wl_shm): SDL
// 2.26 has no window framebuffer on Wayland but through GL. Two buffers take
// turns, each drawn into directly, and a buffer is drawn into again only
// once the compositor has released it.

#include <SDL.h>

#include <functional>
#include <memory>

namespace vantomel::ui {

class WaylandBuffers {
  public:
    // Null unless the window is on Wayland and the compositor offers wl_shm.
    // `released` is called (from SDL's event pump) when a frame that found
    // both buffers held can be drawn.
    static std::unique_ptr<WaylandBuffers> open(SDL_Window* window, std::function<void()> released);
    ~WaylandBuffers();
    WaylandBuffers(const WaylandBuffers&) = delete;
    WaylandBuffers& operator=(const WaylandBuffers&) = delete;

    // A buffer to draw the next frame into: XRGB, `pitch` bytes a row.
    struct Target {
        void* pixels = nullptr;
        int pitch = 0;
        bool whole = false;  // it holds no earlier frame: draw all of it
    };
    enum class Ready { yes, later, failed };
    // A free buffer of this size, holding the frame shown last (or `whole`).
    // With both buffers still held by the compositor: `later`, and the frame
    // is to be drawn once `released` is called.
    Ready begin(int width, int height, Target& target);
    enum class Shown { yes, failed };
    // Commits the buffer begin() gave, `drawn` being where it changed.
    Shown present(const SDL_Rect& drawn);

    struct State;

  private:
    explicit WaylandBuffers(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantomel::ui
