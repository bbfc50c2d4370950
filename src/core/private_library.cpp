#include "core/private_library.h"

#include <filesystem>
#include <system_error>

namespace vantomel {

std::string privateLibraryPath(std::string_view fileName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir / "../lib/vantomel" / fileName, dir / fileName}) {
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    return "";
}

}  // namespace vantomel
