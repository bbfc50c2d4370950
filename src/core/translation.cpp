#include "core/translation.h"

#include <libintl.h>

#include <clocale>
#include <cstring>
#include <string>

#include "core/private_library.h"

namespace vantomel {
namespace {

constexpr const char* domain = "vantomel";

std::string filled(const char* format, std::string_view value) {
    std::string out;
    bool done = false;
    for (const char* c = format; *c; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            out += '%';
            ++c;
        } else if (!done && c[0] == '%' && (c[1] == 's' || c[1] == 'd')) {
            out += value;
            done = true;
            ++c;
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
    return filled(tr(format), value);
}

std::string trFormat(const char* format, long long value) {
    return filled(tr(format), std::to_string(value));
}

bool rightToLeft() {
    // GTK's own way: the catalog translates this text to "default:RTL".
    // TRANSLATORS: "default:RTL" for a language written right to left, else "default:LTR".
    return std::strcmp(tr("default:LTR"), "default:RTL") == 0;
}

}  // namespace vantomel
