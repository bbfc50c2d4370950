#include "core/translation.h"

#include <libintl.h>

#include <clocale>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/private_library.h"

namespace vantomel {
namespace {

constexpr const char* domain = "vantomel";

// The format with its placeholders filled in order, or by their numbers
// ("%2$s") where a translation puts them in another order, and %% as %.
std::string filled(const char* format, std::initializer_list<std::string_view> values) {
    std::string out;
    size_t next = 0;
    for (const char* c = format; *c; ++c) {
        size_t index = next;
        const char* kind = c + 1;
        if (c[1] >= '1' && c[1] <= '9' && c[2] == '$') {
            index = static_cast<size_t>(c[1] - '1');
            kind = c + 3;
        }
        if (c[0] == '%' && c[1] == '%') {
            out += '%';
            ++c;
        } else if (c[0] == '%' && (*kind == 's' || *kind == 'd') && index < values.size()) {
            out += values.begin()[index];
            next = index + 1;
            c = kind;
        } else {
            out += *c;
        }
    }
    return out;
}

}  // namespace

void chooseLanguage(const std::string& catalogs) {
    std::setlocale(LC_MESSAGES, "");
    const std::string dir =
        catalogs.empty() ? besideProgram("../share/locale", "locale") : catalogs;
    if (!dir.empty()) ::bindtextdomain(domain, dir.c_str());
    ::bind_textdomain_codeset(domain, "UTF-8");
}

const char* tr(const char* text) {
    return ::dgettext(domain, text);
}

std::string trFormat(const char* format, std::string_view value) {
    return filled(tr(format), {value});
}

std::string trFormat(const char* format, long long value) {
    return filled(tr(format), {std::to_string(value)});
}

std::string trFormat(const char* format, std::string_view first, std::string_view second) {
    return filled(tr(format), {first, second});
}

bool rightToLeft() {
    // GTK's own way: the catalog translates this text to "default:RTL".
    // TRANSLATORS: "default:RTL" for a language written right to left, else "default:LTR".
    return std::strcmp(tr("default:LTR"), "default:RTL") == 0;
}

}  // namespace vantomel
