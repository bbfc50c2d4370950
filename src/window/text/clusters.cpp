/*
 * Splits UTF-8 text into clusters in one pass, using HarfBuzz's character categories and a few
 * fixed ranges to decide whether each code point joins the one before it.
 */
#include "window/text/clusters.h"

#include <hb.h>

#include "window/text/utf8.h"

namespace vantomel::text {
namespace {

constexpr char32_t zeroWidthJoiner = 0x200D;

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

hb_unicode_general_category_t categoryOf(char32_t c) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

}  // namespace

bool combines(char32_t c) {
    switch (categoryOf(c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
        // Variation selectors need no case here: Unicode classes them as non-spacing marks.
        default: return c == zeroWidthJoiner || (c >= 0x1F3FB && c <= 0x1F3FF);
    }
}

bool isSpace(char32_t c) {
    return categoryOf(c) == HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
}

std::vector<std::size_t> clusterBoundaries(std::string_view text) {
    std::vector<std::size_t> starts;
    char32_t previous = 0;
    int regionalRun = 0;  // regional indicators in a row: pairs make flags
    for (std::size_t at = 0; at < text.size();) {
        char32_t c;
        std::size_t next = decodeAt(text, at, c);
        // Two flags in a row are four indicators met with regionalRun at 0, 1, 2 and 3; the second
        // and fourth join, giving two clusters. A mark that opens the text has nothing to join, so
        // it starts one.
        bool joins = !starts.empty() && (combines(c) || previous == zeroWidthJoiner ||
                                         (isRegionalIndicator(c) && regionalRun % 2 == 1));
        regionalRun = isRegionalIndicator(c) ? regionalRun + 1 : 0;
        if (!joins) starts.push_back(at);
        previous = c;
        at = next;
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace vantomel::text
