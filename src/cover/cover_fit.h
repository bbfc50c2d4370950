#pragma once
// Where an image of a declared size goes in the cover's square: scaled to
// fit with its aspect kept, centred. Sizes no cover may have are refused
// here, before a decoder allocates any pixel.

#include <cstdint>

#include "core/error.h"

namespace vantomel {

struct CoverBox {
    int x = 0;  // the top left corner in the square
    int y = 0;
    int width = 0;
    int height = 0;
};

// `side` is the square's, already checked to be 1..1024.
Expected<CoverBox> fitCover(std::uint32_t width, std::uint32_t height, int side);

}  // namespace vantomel
