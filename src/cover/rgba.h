#pragma once
// One pixel of the cover as it lies in memory: the bytes R, G, B, A, in that
// order whatever the machine's byte order.

#include <array>
#include <bit>
#include <cstdint>

namespace vantomel {

inline std::uint32_t packRgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::bit_cast<std::uint32_t>(std::array<std::uint8_t, 4>{r, g, b, a});
}

}  // namespace vantomel
