/*
 * Gatekeeper for cover data: it checks the requested side and the encoded size before looking at
 * content, then lets the leading bytes alone pick the decoder, whose result or error is returned
 * unchanged.
 */
#include "cover/cover_image.h"

#include <algorithm>
#include <array>

#include "cover/cover_decoders.h"

namespace vantomel {

namespace {

constexpr int maxShownSide = 1024;

constexpr std::array<std::uint8_t, 8> pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 3> jpegSignature = {0xFF, 0xD8, 0xFF};

// The size comparison comes first, so empty or truncated input is a mismatch and is not read past
// its end.
bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

Expected<CoverPixels> decodeCover(std::span<const std::uint8_t> encoded, int side) {
    if (side < 1 || side > maxShownSide)
        return Error{"the cover's square must be 1 to 1024 pixels wide"};
    // Exactly 4 MiB still passes.
    if (encoded.size() > maxCoverBytes) return Error{"the cover is over 4 MiB"};
    // The server's name for the file, or its MIME type, may say anything.
    if (startsWith(encoded, pngSignature)) return decodePng(encoded, side);
    if (startsWith(encoded, jpegSignature)) return decodeJpeg(encoded, side);
    return Error{"the cover is neither PNG nor JPEG"};
}

}  // namespace vantomel
