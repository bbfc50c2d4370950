/*
 * Finds shipped files from where the /proc/self/exe link points, so neither the working directory
 * nor PATH matters.
 */
#include "core/private_library.h"

#include <filesystem>
#include <system_error>

namespace vantomel {

std::string besideProgram(std::string_view installed, std::string_view built) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const fs::path dir = exe.parent_path();
    // The installed place wins over the build's; /usr/bin/../lib/vantomel/x is returned as
    // /usr/lib/vantomel/x.
    for (const fs::path& candidate : {dir / installed, dir / built}) {
        if (fs::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
    return "";
}

std::string privateLibraryPath(std::string_view fileName) {
    return besideProgram("../lib/vantomel/" + std::string(fileName), fileName);
}

}  // namespace vantomel
