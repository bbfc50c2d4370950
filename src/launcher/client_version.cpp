/*
 * Reads the client's version off the front of its --version output, each helper consuming what it
 * accepts so that the next continues behind it, and writes a version back as text.
 */
#include "launcher/client_version.h"

#include <charconv>

namespace vantomel {
namespace {

// One decimal number at the front of `text`, which it consumes. No sign:
// from_chars would take a '-'.
bool takeNumber(std::string_view& text, int& number) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, number);
    // A number too large for int is refused here, not wrapped.
    if (error != std::errc() || rest == text.data()) return false;
    text.remove_prefix(static_cast<size_t>(rest - text.data()));
    return true;
}

bool takeDot(std::string_view& text) {
    if (text.empty() || text.front() != '.') return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string versionText(const ClientVersion& version) {
    return "v" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

FoundVersion parseVersionOutput(std::string_view output) {
    // Without a newline, find gives npos and substr takes the whole output.
    std::string_view line = output.substr(0, output.find('\n'));
    constexpr std::string_view prefix = "snapclient v";
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    line.remove_prefix(prefix.size());
    ClientVersion version;
    // The order matters, as each call consumes text: "0.26" fails at the second dot, while
    // "0.26.0-beta" passes and leaves "-beta".
    if (!takeNumber(line, version.major) || !takeDot(line) || !takeNumber(line, version.minor) ||
        !takeDot(line) || !takeNumber(line, version.patch)) {
        return std::nullopt;
    }
    // "0.26.0-beta" is 0.26.0; "0.26.0.1" is not a version we know.
    if (!line.empty() && line.front() == '.') return std::nullopt;
    return version;
}

}  // namespace vantomel
