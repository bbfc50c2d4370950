#pragma once
// The program's one UTF-8 decoder, for log lines and for the text engine
// alike, so that both agree on what is a character and what is a stray byte.

#include <cstddef>
#include <string_view>

namespace vantomel::utf8 {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes the code point at `at` and returns where the next one starts.
// Overlong forms, surrogates and values past U+10FFFF are not UTF-8: a byte
// that starts no valid sequence decodes as U+FFFD and is one long, so that
// every byte of an invalid sequence stands for itself.
std::size_t decodeAt(std::string_view text, std::size_t at, char32_t& codePoint,
                     bool* valid = nullptr);

}  // namespace vantomel::utf8
