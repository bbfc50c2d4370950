#pragma once
// Enlarges an image held whole into its box in the cover's square: each
// pixel interpolated from the four source pixels nearest its centre, the
// colours weighted by their alpha. The image is no larger than the box, so
// holding it costs no more than the square does.

#include <cstdint>
#include <span>

#include "cover/cover_fit.h"
#include "cover/cover_image.h"

namespace vantomel {

// `rgba`: width × height pixels of 8-bit RGBA with straight alpha, row by row.
void enlargeInto(std::span<const std::uint8_t> rgba, int width, int height, CoverBox box,
                 CoverPixels& square);

}  // namespace vantomel
