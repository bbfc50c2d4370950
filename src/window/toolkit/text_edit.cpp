#include "window/toolkit/text_edit.h"

#include <hb.h>

#include <algorithm>

#include "window/toolkit/utf8.h"

namespace vantomel::ui {
namespace {

bool isMark(char32_t cp) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
        default: return false;
    }
}

constexpr char32_t zeroWidthJoiner = 0x200D;

bool isEmojiModifier(char32_t cp) {
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}
bool isRegionalIndicator(char32_t cp) {
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}
bool isSpace(char32_t cp) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), cp) ==
           HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
}

}  // namespace

std::vector<std::size_t> clusterBoundaries(std::string_view text) {
    std::vector<std::size_t> starts;
    char32_t previous = 0;
    int regionalRun = 0;  // regional indicators in a row: pairs make flags
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp;
        std::size_t next = decodeAt(text, at, cp);
        bool joins = !starts.empty() && (isMark(cp) || cp == zeroWidthJoiner ||
                                         previous == zeroWidthJoiner || isEmojiModifier(cp) ||
                                         (isRegionalIndicator(cp) && regionalRun % 2 == 1));
        regionalRun = isRegionalIndicator(cp) ? regionalRun + 1 : 0;
        if (!joins) starts.push_back(at);
        previous = cp;
        at = next;
    }
    starts.push_back(text.size());
    return starts;
}

bool TextEdit::spaceAt(std::size_t at) const {
    char32_t cp;
    decodeAt(text_, at, cp);
    return isSpace(cp);
}

std::size_t TextEdit::clusterBefore(std::size_t at) const {
    std::vector<std::size_t> b = clusterBoundaries(text_);
    auto it = std::lower_bound(b.begin(), b.end(), at);
    return it == b.begin() ? 0 : *(it - 1);
}

std::size_t TextEdit::clusterAfter(std::size_t at) const {
    std::vector<std::size_t> b = clusterBoundaries(text_);
    auto it = std::upper_bound(b.begin(), b.end(), at);
    return it == b.end() ? text_.size() : *it;
}

void TextEdit::erase(std::size_t from, std::size_t to) {
    text_.erase(from, to - from);
    sel_.caret = sel_.anchor = from;
}

void TextEdit::insert(std::string_view typed) {
    const std::size_t from = sel_.begin();
    text_.replace(from, sel_.end() - from, typed);
    sel_.caret = sel_.anchor = from + typed.size();
}

void TextEdit::eraseBackward() {
    if (!sel_.empty()) return erase(sel_.begin(), sel_.end());
    if (sel_.caret > 0) erase(clusterBefore(sel_.caret), sel_.caret);
}

void TextEdit::eraseForward() {
    if (!sel_.empty()) return erase(sel_.begin(), sel_.end());
    if (sel_.caret < text_.size()) erase(sel_.caret, clusterAfter(sel_.caret));
}

void TextEdit::moveClusters(int count, bool extend) {
    std::size_t at = sel_.caret;
    if (!extend && !sel_.empty()) {
        // An arrow with a selection goes to its edge, as in every desktop field.
        at = count < 0 ? sel_.begin() : sel_.end();
    } else {
        for (; count < 0; ++count) at = clusterBefore(at);
        for (; count > 0; --count) at = clusterAfter(at);
    }
    moveTo(at, extend);
}

void TextEdit::moveWords(int direction, bool extend) {
    // A word ends where spaces begin; moving back stops at a word's start.
    std::size_t at = sel_.caret;
    if (direction < 0) {
        while (at > 0 && spaceAt(clusterBefore(at))) at = clusterBefore(at);
        while (at > 0 && !spaceAt(clusterBefore(at))) at = clusterBefore(at);
    } else {
        while (at < text_.size() && !spaceAt(at)) at = clusterAfter(at);
        while (at < text_.size() && spaceAt(at)) at = clusterAfter(at);
    }
    moveTo(at, extend);
}

void TextEdit::moveTo(std::size_t byte, bool extend) {
    sel_.caret = std::min(byte, text_.size());
    if (!extend) sel_.anchor = sel_.caret;
}

void TextEdit::selectAll() {
    sel_.anchor = 0;
    sel_.caret = text_.size();
}

void TextEdit::selectWordAt(std::size_t byte) {
    sel_.caret = sel_.anchor = std::min(byte, text_.size());
    if (sel_.caret < text_.size() && spaceAt(sel_.caret)) return;
    while (sel_.anchor > 0 && !spaceAt(clusterBefore(sel_.anchor))) {
        sel_.anchor = clusterBefore(sel_.anchor);
    }
    while (sel_.caret < text_.size() && !spaceAt(sel_.caret)) sel_.caret = clusterAfter(sel_.caret);
}

std::string TextEdit::selectedText() const {
    return text_.substr(sel_.begin(), sel_.end() - sel_.begin());
}

}  // namespace vantomel::ui
