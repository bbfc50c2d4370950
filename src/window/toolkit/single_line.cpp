/*
 * Copies the text byte by byte, replacing only ASCII control characters, so UTF-8 sequences pass
 * through whole.
 */
#include "window/toolkit/single_line.h"

namespace vantomel::ui {

std::string flattenLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Skips this CR; the LF after it becomes the pair's one space.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    return out;
}

}  // namespace vantomel::ui
