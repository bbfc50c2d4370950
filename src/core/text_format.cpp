/*
 * Builds the text forms that go into log lines and error messages. Quoting walks the text once:
 * ASCII bytes are handled one at a time by a switch, anything higher is decoded as UTF-8 and then
 * copied, escaped by code point or escaped as a byte. The other forms join their parts as they
 * come, without quoting them.
 */
#include "core/text_format.h"

#include <unicode/uchar.h>

#include <cstring>

#include "core/system_error.h"
#include "core/utf8.h"

namespace vantomel {
namespace {

const char hexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xf];
}

// Letters, marks, numbers, punctuation and symbols print as they are; every
// other character (spaces other than U+0020, format characters such as the
// right-to-left override, separators, private use, unassigned) is escaped, so
// that a quoted text can neither hide characters nor reorder a log line.
bool isPrintable(char32_t cp) {
    // ICU gives one bit for the character's general category, so a single AND tests it against
    // every accepted category.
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
        // Unsigned, since a plain char can be negative and would then pass the ASCII test below.
        auto c = static_cast<unsigned char>(text[i]);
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
                    // Control bytes without a short escape of their own: 0x1b becomes \x1b.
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
        bool valid = false;
        const size_t next = utf8::decodeAt(text, i, cp, &valid);
        if (!valid) {
            appendHexByte(out, c);
        } else if (!isPrintable(cp)) {
            appendCodePointEscape(out, cp);
        } else {
            out.append(text.substr(i, next - i));
        }
        i = next;
    }
    out += '"';
    return out;
}

// An item with a space in it reads like two; an empty list gives [].
std::string listForm(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += items[i];
    }
    out += ']';
    return out;
}

// The caller hands over errno's value, as building the string here could change errno itself.
std::string sysError(std::string_view what, std::string_view path, int err) {
    std::string out(what);
    out += ' ';
    out += path;
    out += ": ";
    out += errorText(err);
    return out;
}

}  // namespace vantomel
