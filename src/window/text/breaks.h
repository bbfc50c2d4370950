#pragma once
// Grapheme clusters and words by Unicode's text segmentation (UAX #29), as
// ICU's break iterators find them: what the caret steps over, what Backspace
// takes whole, and what Ctrl with an arrow or a double click takes.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantomel::text {

// Where each grapheme cluster starts, and the end of the text. An invalid
// byte is a cluster of its own.
std::vector<std::size_t> clusterBoundaries(std::string_view text);

// The words of a text in order, as byte ranges: runs of letters, numbers,
// kana or ideographs, not the spaces and punctuation between them.
struct Word {
    std::size_t begin = 0, end = 0;
    bool operator==(const Word&) const = default;
};
std::vector<Word> words(std::string_view text);

}  // namespace vantomel::text
