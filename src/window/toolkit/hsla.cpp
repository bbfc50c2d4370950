/*
 * Finds each colour channel from the hue's sector of the wheel, then shifts all three to reach the
 * lightness.
 */
#include "window/toolkit/hsla.h"

#include <algorithm>
#include <cmath>

namespace vantomel::ui {

Rgba8 toRgba8(const Hsla& color) {
    // Adding 360 wraps negative hues too: -30 becomes 330, so h is 5.5.
    float h = std::fmod(std::fmod(color.hue, 360.0f) + 360.0f, 360.0f) / 60.0f;
    float s = std::clamp(color.saturation / 100.0f, 0.0f, 1.0f);
    float l = std::clamp(color.lightness / 100.0f, 0.0f, 1.0f);
    float chroma = (1 - std::fabs(2 * l - 1)) * s;
    float x = chroma * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0: r = chroma, g = x; break;
        case 1: r = x, g = chroma; break;
        case 2: g = chroma, b = x; break;
        case 3: g = x, b = chroma; break;
        case 4: r = x, b = chroma; break;
        default: r = chroma, b = x; break;
    }
    // With this added, the largest and smallest channels average l.
    float m = l - chroma / 2;
    auto byte = [](float v) {
        // Clamping first keeps the cast within a byte; 0.5 gives 127.
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
    };
    return {byte(r + m), byte(g + m), byte(b + m), byte(color.alpha)};
}

}  // namespace vantomel::ui
