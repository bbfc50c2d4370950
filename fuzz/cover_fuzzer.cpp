// libFuzzer target: any bytes as a cover a server sends, decoded for the
// window's square of 64. The decoder must neither crash nor leak nor run
// past its bounds; a result must be the square asked for, with every fully
// transparent pixel zero; every error must be one of its own.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "cover/cover_image.h"

namespace {

constexpr int side = 64;

[[noreturn]] void fault(const char* what, std::string_view text = {}) {
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto cover = vantomel::decodeCover(std::span<const std::uint8_t>(data, size), side);
    if (!cover.ok()) {
        const std::string_view message = cover.error().message;
        if (!message.starts_with("the cover")) fault("unexpected error", message);
        return 0;
    }
    if (cover->side != side || cover->pixels.size() != std::size_t{side} * side)
        fault("a square of the wrong size");
    for (const std::uint32_t pixel : cover->pixels) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &pixel, 4);
        if (bytes[3] == 0 && pixel != 0) fault("a transparent pixel with a colour");
    }
    return 0;
}
