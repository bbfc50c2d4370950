#pragma once
// Where the socket and lock that keep one window per settings file live: a
// directory no other user can enter.

#include <string>

#include "core/error.h"

namespace vantomel {

// $XDG_RUNTIME_DIR when it names a directory. Without one (a startx session,
// su, cron), /tmp/vantomel-UID, made 0700 if missing and refused unless it
// is a real directory of ours that nobody else may enter, so that another
// user cannot plant a socket or lock for us there.
Expected<std::string> runtimeDir();

}  // namespace vantomel
