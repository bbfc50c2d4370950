#pragma once
// Text from outside (a server's names, a client's device names) made safe to
// show in a line of the window.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantomel {

// Names and metadata are shown at most this many characters long.
inline constexpr std::size_t maxShownCharacters = 120;

// Control characters and stray bytes replaced, embeddings, overrides and
// isolates dropped, and at most maxShownCharacters characters.
std::string shownText(std::string_view text);

}  // namespace vantomel
