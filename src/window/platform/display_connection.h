#pragma once
// The display server behind the window, below what SDL tells: X11's content
// scale, and a lost connection told apart from the user closing the window.

struct SDL_Window;

namespace vantomel::ui {

// The X11 content scale of the window's display: Xft.dpi / 96, as GTK and Qt
// read it; 1 when it is unset or unusable. 1 on Wayland, where the
// compositor scales for us.
float x11ContentScale(SDL_Window* window);

// Puts our X11 error handler under the one SDL installs as it starts, so
// that SDL's hands on to it and puts it back as it quits: on X11, call it
// before SDL_Init.
void watchX11Errors();

// The window is going: a request that names it may still fail on another of
// SDL's connections (its wake-up message from another thread), which is no
// longer a loss.
void closingX11Window();

// On X11, a broken connection to the X server or the window destroyed by
// another client ends the program with one log line and exit status 1,
// instead of Xlib's own exit or error dump. Nothing on Wayland.
void stopWhenX11IsLost(SDL_Window* window);

// On Wayland, a compositor that goes away ends the program with one log line
// and exit status 1. A thread of its own waits for the hang-up: libdecor
// 0.1.1's dispatch, inside SDL's event pump, spins for ever on a broken
// connection that still has events queued, so the loop may never see it.
void stopWhenWaylandIsLost(SDL_Window* window);

// After SDL reported a quit: ends the program in the same way if the quit
// came from a broken connection to the compositor, not from a close or a signal.
void stopIfWaylandWasLost(SDL_Window* window);

}  // namespace vantomel::ui
