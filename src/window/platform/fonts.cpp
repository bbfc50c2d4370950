#include "window/platform/fonts.h"

#include <imgui.h>

#include "window/toolkit/text_draw.h"

namespace vantomel::ui {

void loadFonts(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    ImFontConfig config;
    config.SizePixels = fontSize * scale;
    io.FontDefault = io.Fonts->AddFontDefault(&config);
    // Layout stays in logical units.
    io.FontGlobalScale = 1.0f / scale;
    io.Fonts->Build();
}

}  // namespace vantomel::ui
