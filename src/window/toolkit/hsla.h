#pragma once

#include <cstdint>

namespace vantomel::ui {

// Hue in degrees, saturation and lightness in percent, alpha from 0 to 1.
struct Hsla {
    float hue, saturation, lightness, alpha;
};

struct Rgba8 {
    std::uint8_t r, g, b, a;
};

// The usual HSL-to-RGB conversion, each channel times 255 and truncated.
Rgba8 toRgba8(const Hsla& color);

}  // namespace vantomel::ui
