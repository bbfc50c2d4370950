#pragma once
// platform/: SDL2 under the toolkit: the window, its event loop,
// the display connection and the fonts.
//
// The window and its event loop.

#include <functional>
#include <string>

#include "core/error.h"

namespace vantomel::ui {

enum class Backend { wayland, x11 };

struct WindowSpec {
    std::string title;
    int width;  // logical units
    int height;
    Backend backend;
};

// Opens the window on the chosen back end and runs frames, each declared by
// `declare`, until the window is closed. Blocks waiting for input between
// frames. An error means no window could be opened; it carries SDL's text.
// `opened` runs once the window is open and the environment SDL read as it
// started is put back: threads that read the environment (getenv, a child's
// environ) start there, as setenv meanwhile may free what they read.
Status runWindow(const WindowSpec& options, const std::function<void()>& declare,
                 const std::function<void()>& opened = nullptr);

// Makes the window run a frame soon; for any thread. Does nothing before the
// window is open.
void wakeLoop();

// Asks the window, from any thread, to come to the front for a later launch
// of the same settings, with its launcher's token (a startup id on X11, an
// xdg-activation token on Wayland; empty if none). `done` runs on the loop's
// thread once the display server has been asked, or at once while the
// window is still opening (it shows in front anyway). False once the window
// has closed: `done` never runs then.
bool raiseWindow(std::string token, std::function<void()> done);

}  // namespace vantomel::ui
