#pragma once
// What a screen reader is told after each frame: the window's title, focus,
// place and size from SDL, and what the toolkit laid out in it.

#include <SDL.h>

#include <string>

#include "window/access/snapshot.h"

namespace vantomel::ui {

AccessSnapshot snapshotOf(SDL_Window* window, const std::string& title, float pixelsPerUnit);

}  // namespace vantomel::ui
