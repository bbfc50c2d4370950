#pragma once
// Base64 as a stream's artData carries its image.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vantomel {

// The bytes, or an error for text that is not base64; line breaks are skipped.
Expected<std::vector<std::uint8_t>> fromBase64(std::string_view text);

}  // namespace vantomel
