#include "core/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace vantomel::utf8 {

std::size_t decodeAt(std::string_view text, std::size_t at, char32_t& codePoint, bool* valid) {
    // ICU's checks, which follow Unicode's table of well-formed sequences; a
    // window of at most four bytes keeps its 32-bit offsets in range.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - at));
    std::int32_t next = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    const bool ok = c >= 0;
    if (valid) *valid = ok;
    codePoint = ok ? static_cast<char32_t>(c) : replacementCharacter;
    // ICU skips the whole ill-formed prefix; the text fields keep each byte.
    return at + (ok ? static_cast<std::size_t>(next) : 1);
}

}  // namespace vantomel::utf8
