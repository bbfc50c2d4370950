#include "window/platform/pixel_snap.h"

#include <imgui.h>

#include <cmath>

namespace vantomel::ui {

void snapGlyphsToPixels(ImDrawData& data, float scale) {
    if (scale <= 0 || scale == std::floor(scale)) return;
    // Shapes sample the atlas's white pixel; with textured lines turned off
    // (configureContext) every other vertex belongs to a glyph, four a glyph.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    auto onGrid = [scale](float units) { return std::round(units * scale) / scale - units; };
    for (int l = 0; l < data.CmdListsCount; ++l) {
        ImVector<ImDrawVert>& vertices = data.CmdLists[l]->VtxBuffer;
        for (int i = 0; i + 4 <= vertices.Size;) {
            ImDrawVert* quad = &vertices[i];
            if (quad->uv.x == white.x && quad->uv.y == white.y) {
                ++i;
                continue;
            }
            const float dx = onGrid(quad->pos.x), dy = onGrid(quad->pos.y);
            for (int k = 0; k < 4; ++k) {
                quad[k].pos.x += dx;
                quad[k].pos.y += dy;
            }
            i += 4;
        }
    }
}

}  // namespace vantomel::ui
