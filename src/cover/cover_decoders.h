#pragma once
// The two formats a cover may be in, each decoded by the library every
// Linux desktop decodes it with. Called by decodeCover once the signature,
// the byte count and the side are checked.

#include <cstdint>
#include <span>

#include "core/error.h"
#include "cover/cover_image.h"

namespace vantomel {

Expected<CoverPixels> decodePng(std::span<const std::uint8_t> encoded, int side);
Expected<CoverPixels> decodeJpeg(std::span<const std::uint8_t> encoded, int side);

}  // namespace vantomel
