#pragma once
// Where the network thread's code comes from: the private library
// libvantomel-control.so, loaded when it is first needed, since linking
// OpenSSL into the program costs every start-up 1.8 MiB and 1.7 ms.

#include <string>

#include "status/status_channel.h"

namespace vantomel {

using ControlRunner = void (*)(StatusChannel*);

// The loaded library's entry, or null when it could not be loaded, which is
// logged once. Beside the executable in the build tree, in ../lib/vantomel
// once installed. Blocks while the library loads: for the network thread.
ControlRunner loadControlRunner();

// In place of the library, for programs linked with the session itself.
void useControlRunner(ControlRunner runner);

}  // namespace vantomel
