#pragma once
// Whether there is a session bus, without starting one: the screen-reader
// bridge finds the accessibility bus through it, and SDL asks for it too.

namespace vantomel::ui {

// The address in DBUS_SESSION_BUS_ADDRESS, or the user bus socket
// $XDG_RUNTIME_DIR/bus.
bool sessionBusExists();

}  // namespace vantomel::ui
