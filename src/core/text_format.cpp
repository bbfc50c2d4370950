#include "core/text_format.h"

#include <unicode/uchar.h>

#include <cstring>

namespace vantomel {
namespace {

const char hexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xf];
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 if there is none
// (overlong forms, surrogates and values past U+10FFFF are not well-formed).
size_t utf8SequenceLength(std::string_view s, size_t i, char32_t& codePoint) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char b0 = byte(0);
    size_t len;
    char32_t cp;
    char32_t minimum;
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        len = 2, cp = b0 & 0x1f, minimum = 0x80;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        len = 3, cp = b0 & 0x0f, minimum = 0x800;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        len = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (byte(k) & 0x3f);
    }
    if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    codePoint = cp;
    return len;
}

// Letters, marks, numbers, punctuation and symbols print as they are; every
// other character (spaces other than U+0020, format characters such as the
// right-to-left override, separators, private use, unassigned) is escaped, so
// that a quoted text can neither hide characters nor reorder a log line.
bool isPrintable(char32_t cp) {
    constexpr uint32_t printable =
        U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & printable) != 0;
}

void appendCodePointEscape(std::string& out, char32_t cp) {
    const int digits = cp < 0x10000 ? 4 : 8;
    out += digits == 4 ? "\\u" : "\\U";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hexDigits[(cp >> shift) & 0xf];
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\a': out += "\\a"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\v': out += "\\v"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        appendHexByte(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t len = utf8SequenceLength(text, i, cp);
        if (len == 0) {
            appendHexByte(out, c);
            ++i;
        } else if (!isPrintable(cp)) {
            appendCodePointEscape(out, cp);
            i += len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    out += '"';
    return out;
}

std::string listForm(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += items[i];
    }
    out += ']';
    return out;
}

std::string sysError(std::string_view what, std::string_view path, int err) {
    std::string out(what);
    out += ' ';
    out += path;
    out += ": ";
    out += std::strerror(err);
    return out;
}

}  // namespace vantomel
