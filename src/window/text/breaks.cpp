#include "window/text/breaks.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "window/text/utf8.h"

namespace vantomel::text {
namespace {

// A break iterator over the UTF-8 text itself: its boundaries are byte
// offsets. Null when ICU cannot open one (its data missing).
struct Breaks {
    UText* text = nullptr;
    UBreakIterator* breaks = nullptr;

    Breaks(UBreakIteratorType type, std::string_view utf8) {
        UErrorCode status = U_ZERO_ERROR;
        text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
        breaks = ubrk_open(type, "", nullptr, 0, &status);
        if (U_SUCCESS(status)) ubrk_setUText(breaks, text, &status);
        if (U_FAILURE(status)) {
            if (breaks) ubrk_close(breaks);
            breaks = nullptr;
        }
    }
    ~Breaks() {
        if (breaks) ubrk_close(breaks);
        if (text) utext_close(text);
    }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;
};

}  // namespace

std::vector<std::size_t> clusterBoundaries(std::string_view text) {
    std::vector<std::size_t> starts;
    Breaks b(UBRK_CHARACTER, text);
    if (b.breaks && !text.empty()) {
        for (int32_t at = ubrk_first(b.breaks);
             at != UBRK_DONE && static_cast<std::size_t>(at) < text.size();
             at = ubrk_next(b.breaks)) {
            starts.push_back(static_cast<std::size_t>(at));
        }
    } else {
        // Should ICU fail, each code point stands alone; the text stays editable.
        for (std::size_t at = 0; at < text.size();) {
            char32_t c;
            starts.push_back(at);
            at = decodeAt(text, at, c);
        }
    }
    starts.push_back(text.size());
    return starts;
}

std::vector<Word> words(std::string_view text) {
    std::vector<Word> out;
    Breaks b(UBRK_WORD, text);
    if (!b.breaks) return out;
    int32_t from = ubrk_first(b.breaks);
    for (int32_t to = ubrk_next(b.breaks); to != UBRK_DONE; from = to, to = ubrk_next(b.breaks)) {
        // The status of the piece that ends here: none for spaces and punctuation.
        if (ubrk_getRuleStatus(b.breaks) >= UBRK_WORD_NONE_LIMIT) {
            out.push_back({static_cast<std::size_t>(from), static_cast<std::size_t>(to)});
        }
    }
    return out;
}

}  // namespace vantomel::text
