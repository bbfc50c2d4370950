#pragma once
// Grapheme clusters: what the caret steps over and Backspace takes whole.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantomel::text {

// A combining mark, a joiner, a variation selector or an emoji modifier:
// it belongs with the character before it.
bool combines(char32_t c);
bool isSpace(char32_t c);

// Where each grapheme cluster starts, and the end of the text: a base
// character with its combining marks, an emoji with its modifiers and the
// characters joined to it, a flag's two letters.
std::vector<std::size_t> clusterBoundaries(std::string_view text);

}  // namespace vantomel::text
