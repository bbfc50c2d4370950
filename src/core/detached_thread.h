#pragma once
// A thread that is let go, never joined, started with every signal blocked:
// signals are the UI thread's.

#include <functional>

#include "core/error.h"

namespace vantomel {

// The error is why no thread could be made.
Status startDetachedThread(std::function<void()> body);

}  // namespace vantomel
