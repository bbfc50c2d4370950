#include "window/text/utf8.h"

namespace vantomel::text {

std::size_t decodeAt(std::string_view text, std::size_t at, char32_t& codePoint, bool* valid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t cp = 0, least = 0;
    if (lead < 0x80) {
        length = 1, cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    }
    bool ok = length > 0 && at + length <= text.size();
    for (int i = 1; ok && i < length; ++i) {
        ok = (byte(at + i) & 0xC0) == 0x80;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    ok = ok && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (valid) *valid = ok;
    codePoint = ok ? cp : replacementCharacter;
    return at + (ok ? length : 1);
}

void appendUtf8(std::string& out, char32_t cp) {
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
    for (std::size_t at = 0; at < bytes && at < text.size(); ++chars) at = decodeAt(text, at, cp);
    return chars;
}

std::size_t byteOffset(std::string_view text, int chars) {
    std::size_t at = 0;
    char32_t cp;
    for (; chars > 0 && at < text.size(); --chars) at = decodeAt(text, at, cp);
    return at;
}

}  // namespace vantomel::text
