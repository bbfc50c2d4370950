#pragma once
// A stream's cover: the image a server sends, decoded and fitted into the
// square the window shows. Its bytes are outside input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"

namespace vantomel {

inline constexpr std::size_t maxCoverBytes = 4u << 20;  // encoded
inline constexpr int maxCoverSide = 4096;               // pixels, either way

struct CoverPixels {
    int side = 0;                       // a square of side × side pixels
    std::vector<std::uint32_t> pixels;  // row by row; bytes R, G, B, A in memory order; straight
                                        // (not premultiplied) alpha
};

// PNG or JPEG, told by their signatures whatever the name says, scaled to
// fit a square of `side` pixels (1..1024) and centred in it, transparent around.
Expected<CoverPixels> decodeCover(std::span<const std::uint8_t> encoded, int side);

}  // namespace vantomel
