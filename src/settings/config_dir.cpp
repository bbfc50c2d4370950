/*
 * Works out where the settings live from environment variables alone, without touching the disk.
 * configFilePath builds on configDir, which falls back to homeConfigDir, and an error from the
 * innermost step is handed up to the caller.
 */
#include "settings/config_dir.h"

#include <cstdlib>
#include <filesystem>

namespace vantomel {
namespace {

std::string envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Lexical cleaning: repeated separators, "." and ".." resolved, no trailing
// separator (except for the root itself).
std::string cleanPath(const std::filesystem::path& path) {
    // lexically_normal keeps a trailing separator, hence the trimming below: "/home/u/.config/"
    // loses its last slash, while "/" is kept by the size check.
    std::string out = path.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? "." : out;
}

}  // namespace

Expected<std::string> homeConfigDir() {
    std::string home = envOrEmpty("HOME");
    if (home.empty()) return Error{"unable to locate user home directory"};
    return cleanPath(std::filesystem::path(home) / ".config");
}

Expected<std::string> configDir() {
    std::string xdg = envOrEmpty("XDG_DATA_DIR");
    if (!xdg.empty()) return xdg;
    Expected<std::string> home = homeConfigDir();
    if (!home) return home;
    return cleanPath(std::filesystem::path(home.value()) / "vantomel");
}

Expected<std::string> configFilePath() {
    auto dir = configDir();
    if (!dir) return dir.error();
    return (std::filesystem::path(dir.value()) / "config").string();
}

}  // namespace vantomel
