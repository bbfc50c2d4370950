#include "cover/cover_fit.h"

#include <algorithm>

#include "cover/cover_image.h"

namespace vantomel {

Expected<CoverBox> fitCover(std::uint32_t width, std::uint32_t height, int side) {
    if (width == 0 || height == 0) return Error{"the cover has no pixels"};
    if (width > maxCoverSide || height > maxCoverSide)
        return Error{"the cover is larger than 4096 × 4096 pixels"};
    // The longer side fills the square; the shorter one is rounded to the
    // nearest pixel, and keeps one however thin the image.
    const std::uint64_t longer = std::max(width, height);
    const auto scaled = [&](std::uint64_t length) {
        return std::max(1, static_cast<int>((length * side + longer / 2) / longer));
    };
    CoverBox box;
    box.width = scaled(width);
    box.height = scaled(height);
    box.x = (side - box.width) / 2;
    box.y = (side - box.height) / 2;
    return box;
}

}  // namespace vantomel
