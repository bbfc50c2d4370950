#pragma once
// The window brought to the front when a later launch for the same settings
// asks, with the token its launcher gave it, so that a desktop that guards
// against focus stealing lets it through.

#include <memory>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace vantomel::ui {

// While it lives, requests from raiseWindow() (loop.h) reach the loop as
// events of their own, which also wake it.
class WindowRaise {
  public:
    explicit WindowRaise(SDL_Window* window);
    ~WindowRaise();
    // Raises the window if `event` is such a request, on the loop's thread.
    void handle(const SDL_Event& event);

    WindowRaise(const WindowRaise&) = delete;
    WindowRaise& operator=(const WindowRaise&) = delete;

    // On X11 `token` is the launch's startup id: the window is activated
    // with _NET_ACTIVE_WINDOW at the id's timestamp, and the launch's
    // startup notification ended. On Wayland it is an xdg-activation token,
    // passed to the compositor with our surface. Without a token (or on a
    // compositor without xdg-activation) the window asks for attention,
    // where the desktop offers a way.
    void raise(const std::string& token);

    struct Wayland;

  private:
    SDL_Window* window_;
    std::unique_ptr<Wayland> wayland_;
};

}  // namespace vantomel::ui
