#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "window/toolkit/toolkit.h"
#include "window/toolkit/widget_placement.h"

// A picture drawn pixel for pixel: made for the window's scale, it lands
// on whole pixels and the texture is sampled at its texels' centres, so it
// is as sharp at 150 % as at 100 %.

namespace vantomel::ui {
namespace {

struct PictureStore {
    void* texture = nullptr;
    std::vector<std::uint32_t> pixels;
    int side = 0;
    bool changed = false;
};
PictureStore& store() {
    static PictureStore shared;
    return shared;
}

float pixelsPerUnit() {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    return scale > 0 ? scale : 1;
}

}  // namespace

int pixelsAcross(float units) {
    return static_cast<int>(std::lround(units * pixelsPerUnit()));
}

void picture(std::span<const std::uint32_t> pixels, int pixelSide, float side,
             std::string_view name) {
    ChildId childId;
    PictureStore& s = store();
    // Its pixels are copied only when they change: a frame for a key press
    // compares them, which costs microseconds.
    if (pixelSide != s.side ||
        !std::equal(pixels.begin(), pixels.end(), s.pixels.begin(), s.pixels.end())) {
        s.pixels.assign(pixels.begin(), pixels.end());
        s.side = pixelSide;
        s.changed = true;
    }
    const ImVec2 size(side, side);
    Placement place = placeChild(size);
    const float scale = pixelsPerUnit();
    const ImVec2 min(std::round(place.pos.x * scale) / scale,
                     std::round(place.pos.y * scale) / scale);
    const float drawn = static_cast<float>(pixelSide) / scale;
    if (s.texture && pixelSide > 0)
        ImGui::GetWindowDrawList()->AddImage(s.texture, min, ImVec2(min.x + drawn, min.y + drawn));
    recordChild(size);
    recordItem(WidgetKind::image, name, place, ImGui::GetID("##picture"));
}

void usePictureTexture(void* texture) {
    store().texture = texture;
}

std::optional<PictureImage> changedPicture() {
    PictureStore& s = store();
    if (!s.changed) return std::nullopt;
    s.changed = false;
    return PictureImage{s.pixels.data(), s.side};
}

}  // namespace vantomel::ui
