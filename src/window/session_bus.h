#pragma once
// Keeps SDL's start-up off a session bus that does not exist.

#include <optional>
#include <string>

namespace vantomel::ui {

// SDL_Init asks libdbus for the session bus (for the screensaver and input
// methods). When there is none, libdbus would autolaunch one through
// dbus-launch, which stalls start-up for seconds on X11 and leaves a daemon
// behind. For its lifetime this points libdbus at no bus at all, so SDL's
// attempt fails at once and SDL goes on without D-Bus; the environment is
// restored afterwards, so that nothing we started (snapclient) inherits the
// setting. With a session bus present it does nothing.
class NoAutolaunchedBus {
  public:
    NoAutolaunchedBus();
    ~NoAutolaunchedBus();
    NoAutolaunchedBus(const NoAutolaunchedBus&) = delete;
    NoAutolaunchedBus& operator=(const NoAutolaunchedBus&) = delete;

  private:
    bool pointedAway_ = false;
    std::optional<std::string> previous_;  // an empty address counts as none
};

// Whether a session bus can be found without starting one: the address in
// DBUS_SESSION_BUS_ADDRESS, or the user bus socket $XDG_RUNTIME_DIR/bus.
bool sessionBusExists();

}  // namespace vantomel::ui
