/*
 * Writes and parses the one-line request to the open window; both directions share the verb and
 * the token check, so a line written here is accepted here.
 */
#include "instance/hand_over.h"

namespace vantomel {
namespace {

constexpr std::string_view verb = "activate";

}  // namespace

bool isPassableToken(std::string_view token) {
    if (token.empty() || token.size() > maxTokenLength) return false;
    for (char c : token) {
        if (c < '!' || c > '~' || c == '"' || c == '\\') return false;
    }
    return true;
}

std::string activationRequest(std::string_view token) {
    std::string line(verb);
    if (isPassableToken(token)) line.append(" ").append(token);
    return line + "\n";
}

std::optional<std::string> parseActivationRequest(std::string_view line) {
    if (line.size() > maxRequestLength || !line.ends_with('\n')) return std::nullopt;
    line.remove_suffix(1);
    if (line == verb) return std::string();
    // A space must be followed by at least one byte: "activate " has 9, under the 10 needed, and
    // is refused, while "activate x" goes on.
    if (!line.starts_with(verb) || line.size() < verb.size() + 2 || line[verb.size()] != ' ')
        return std::nullopt;
    std::string_view token = line.substr(verb.size() + 1);
    if (!isPassableToken(token)) return std::nullopt;
    return std::string(token);
}

}  // namespace vantomel
