#pragma once
// The bridge's connection to the accessibility bus, with the registry's
// keystroke listeners followed on it, and kept: when the bus goes, the
// bridge lets go of its connection and connects to the next bus the
// session starts. On the bridge's thread, whose loop serves the bus.

#include <functional>

namespace vantomel::ui {

// Connects ATK's bridge; false when there is no bus to connect to.
// `readersListen` hears whether the registry has keystroke listeners
// whenever that changes, on any connection to come.
bool connectToAccessBus(std::function<void(bool)> readersListen);

}  // namespace vantomel::ui
