#include "core/translation.h"

#include <libintl.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vantomel {
namespace {

constexpr const char* domain = "vantomel";

std::string catalogDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir / "../share/locale", dir / "locale"}) {
        if (fs::is_directory(candidate, ec)) return candidate.lexically_normal().string();
    }
    return "";
}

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
    const std::string dir = catalogs.empty() ? catalogDir() : catalogs;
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
