#pragma once
// The keys as the widgets read them in a run of the declaration.

#include "window/toolkit/input_event.h"

namespace vantomel::ui {

// True in the run where the key went down; a held key does not repeat.
bool keyPressed(Key key);

}  // namespace vantomel::ui
