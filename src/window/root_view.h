#pragma once

#include "settings/app_state.h"

namespace vantomel {

// Declares the whole window for one frame, bound to the application state.
void rootView(AppState& state);

}  // namespace vantomel
