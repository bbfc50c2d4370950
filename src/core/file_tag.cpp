/*
 * Hashes the path's bytes as given, so two spellings of one path get different tags.
 */
#include "core/file_tag.h"

#include <cstdint>
#include <cstdio>

namespace vantomel {

// FNV-1a.
std::string settingsFileTag(std::string_view settingsFile) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : settingsFile) hash = (hash ^ c) * 1099511628211ull;
    // Sixteen hex digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("vantomel-") + text;
}

}  // namespace vantomel
