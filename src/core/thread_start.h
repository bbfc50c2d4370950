#pragma once
// The one way the program starts a thread. Signals are the UI thread's (a
// SIGTERM must wake its wait for events), so every other thread starts with
// all of them blocked, from its first instruction: the caller blocks them
// before the thread exists, and gets its own mask back on every path.

#include <functional>
#include <thread>

#include "core/error.h"

namespace vantomel {

// A thread to join; the error is why none could be made.
Expected<std::thread> startThread(std::function<void()> body);

// A thread let go, never joined.
Status startDetachedThread(std::function<void()> body);

}  // namespace vantomel
