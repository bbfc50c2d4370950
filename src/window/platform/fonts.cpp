#include "window/platform/fonts.h"

#include <imgui.h>

#include "window/toolkit/text_draw.h"

namespace vantomel::ui {

void loadFonts() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    // No software cursors: the display server draws the pointer.
    atlas.Flags |= ImFontAtlasFlags_NoMouseCursors;
    // The widest baked line is 65 texels; the default of 512 would leave
    // three quarters of the texture empty.
    atlas.TexDesiredWidth = 128;
    static const ImWchar onlySpace[] = {0x20, 0x20, 0};
    ImFontConfig config;
    config.SizePixels = fontSize;
    config.GlyphRanges = onlySpace;
    ImGui::GetIO().FontDefault = atlas.AddFontDefault(&config);
    atlas.Build();
}

}  // namespace vantomel::ui
