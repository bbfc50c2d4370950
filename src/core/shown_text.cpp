#include "core/shown_text.h"

#include <utility>

#include "core/utf8.h"

namespace vantomel {

std::string shownText(std::string_view text) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        bool valid = true;
        const std::size_t next = utf8::decodeAt(text, at, c, &valid);
        const std::size_t from = std::exchange(at, next);
        // Embeddings, overrides and isolates would reorder the text around
        // the name in its line; the text engine orders the name by itself.
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
        if (++characters > maxShownCharacters) {
            out += "\u2026";
            break;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
        if (control || !valid) {
            out += "\uFFFD";
        } else {
            out.append(text.substr(from, next - from));
        }
    }
    return out;
}

}  // namespace vantomel
