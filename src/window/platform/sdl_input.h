#pragma once
// SDL's events in the toolkit's input terms.

#include <vector>

#include "window/toolkit/input_event.h"

union SDL_Event;

namespace vantomel::ui {

// The input an SDL event carries: none if the window does not react to it.
// Pointer positions come in SDL's window units, `unitsPerLogical` to a unit.
std::vector<InputEvent> translateSdlEvent(const SDL_Event& event, float unitsPerLogical = 1);

}  // namespace vantomel::ui
