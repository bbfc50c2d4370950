#pragma once
// A Wayland window that loads no OpenGL, under the SDL versions that load it
// for every Wayland window.

#include <SDL.h>

#include <string>

namespace vantomel::ui {

// Whether this SDL makes a Wayland window that asks for neither OpenGL nor
// Vulkan an OpenGL one. Fixed in SDL 2.30 (libsdl-org/SDL#7875, "wayland:
// Don't initialize OpenGL when the window flags didn't specify it"): delete
// this workaround once the oldest SDL supported is 2.30 (Debian 13 has 2.32).
bool sdlLoadsGlForEveryWaylandWindow(const SDL_version& linked);

// The Vulkan loader's stand-in that is shipped with the program: beside the
// executable in the build tree, in ../lib/vantomel/ once installed.
std::string vulkanStandInPath();

// For a Wayland window under such an SDL: loads the stand-in, so that SDL
// loads no GL for the window, and gives the flag to create it with. 0 (SDL's
// own choice) elsewhere, or when the stand-in cannot be loaded, which the
// log says once. Call after SDL_Init.
Uint32 windowFlagAvoidingGl(bool wayland);

}  // namespace vantomel::ui
