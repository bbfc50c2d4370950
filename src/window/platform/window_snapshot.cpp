/*
 * Gathers one snapshot of the window at the moment of the call, joining SDL's focus and position
 * with ImGui's display size and the declared items.
 */
#include "window/platform/window_snapshot.h"

#include <imgui.h>

#include "window/toolkit/frame.h"

namespace vantomel::ui {

AccessSnapshot snapshotOf(SDL_Window* window, const std::string& title, float pixelsPerUnit) {
    AccessSnapshot s;
    s.title = title;
    s.active = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SDL_GetWindowPosition(window, &s.x, &s.y);
    // Needs a current ImGui context.
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    s.width = size.x, s.height = size.y;
    s.pixelsPerUnit = pixelsPerUnit;
    s.items = declaredItems();
    s.appliedActions = appliedActions();
    return s;
}

}  // namespace vantomel::ui
