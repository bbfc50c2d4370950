#pragma once
// The program's one window, as the loop drives it: SDL's events in, frames
// declared and laid out, the input method and the screen reader kept in
// step, and what changed drawn and shown.

#include <SDL.h>

#include <functional>
#include <memory>

#include "core/error.h"
#include "window/platform/loop.h"

namespace vantomel::ui {

class AppWindow {
  public:
    // SDL, Dear ImGui, the fonts and the screen-reader bridge, and the
    // window shown; the error is why it could not be opened.
    static Expected<std::unique_ptr<AppWindow>> open(const WindowSpec& options,
                                                     std::function<void()> declare);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // False once the window has been closed.
    bool isOpen() const;
    // Whether input or a request waits for a frame; else the loop may block.
    bool wantsFrame() const;

    // One event from SDL's queue.
    void handleEvent(const SDL_Event& event);
    // Declares and lays out a frame at the window's current size and scale.
    void runFrame();
    // Text input on while a field is edited, its window at the caret.
    void syncInputMethod();
    // What the frame shows, for a screen reader, when one listens.
    void publishAccess();
    // Draws what changed since the last frame shown and shows it.
    Status present();

    // The window is gone: from a close, or from a compositor that went away,
    // which then ends the program with one line and exit status 1.
    void closed();

  private:
    struct Parts;
    explicit AppWindow(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace vantomel::ui
