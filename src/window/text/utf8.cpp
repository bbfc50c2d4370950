/*
 * Encodes code points as UTF-8 and converts between byte offsets and code point counts. The walks
 * all step with decodeAt, so they agree on where a character ends, and an invalid byte counts as
 * one character.
 */
#include "window/text/utf8.h"

namespace vantomel::text {

void appendUtf8(std::string& out, char32_t cp) {
    // U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp;
        bool valid;
        std::size_t next = decodeAt(text, at, cp, &valid);
        if (valid) {
            out.append(text.substr(at, next - at));
        } else {
            appendUtf8(out, replacementCharacter);
        }
        at = next;
    }
    return out;
}

int charCount(std::string_view text, std::size_t bytes) {
    int chars = 0;
    char32_t cp;
    // An offset inside a character counts that character whole: one byte of a two-byte character
    // gives 1.
    for (std::size_t at = 0; at < bytes && at < text.size(); ++chars) at = decodeAt(text, at, cp);
    return chars;
}

std::size_t byteOffset(std::string_view text, int chars) {
    std::size_t at = 0;
    char32_t cp;
    // A count past the end gives the text's size, zero or less gives 0.
    for (; chars > 0 && at < text.size(); --chars) at = decodeAt(text, at, cp);
    return at;
}

}  // namespace vantomel::text
