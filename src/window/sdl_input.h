#pragma once
// SDL's events in the toolkit's input terms.

#include <optional>

#include "window/input_event.h"

union SDL_Event;

namespace vantomel::ui {

// The input an SDL event carries, if the window reacts to it.
std::optional<InputEvent> translateSdlEvent(const SDL_Event& event);

}  // namespace vantomel::ui
