#pragma once
// UTF-8 as the text fields walk it: by code point, with every byte of an
// invalid sequence standing for itself, so nothing is lost by walking.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantomel::text {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes the code point at `at` and returns where the next one starts. A
// byte that starts no valid sequence decodes as U+FFFD and is one long.
std::size_t decodeAt(std::string_view text, std::size_t at, char32_t& codePoint,
                     bool* valid = nullptr);

void appendUtf8(std::string& out, char32_t codePoint);

// The text with each byte of an invalid sequence replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

// How many code points the first `bytes` bytes hold, and the other way round.
int charCount(std::string_view text, std::size_t bytes);
std::size_t byteOffset(std::string_view text, int chars);

}  // namespace vantomel::text
