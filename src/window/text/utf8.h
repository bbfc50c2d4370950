#pragma once
// UTF-8 as the text fields walk it: by code point, with every byte of an
// invalid sequence standing for itself, so nothing is lost by walking.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace vantomel::text {

// The program's one decoder: a byte that starts no valid sequence decodes as
// U+FFFD and is one long.
using utf8::decodeAt;
using utf8::replacementCharacter;

void appendUtf8(std::string& out, char32_t codePoint);

// The text with each byte of an invalid sequence replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

// How many code points the first `bytes` bytes hold, and the other way round.
int charCount(std::string_view text, std::size_t bytes);
std::size_t byteOffset(std::string_view text, int chars);

}  // namespace vantomel::text
