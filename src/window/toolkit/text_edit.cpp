#include "window/toolkit/text_edit.h"

#include <algorithm>

#include "window/text/clusters.h"
#include "window/text/utf8.h"

namespace vantomel::ui {
using text::clusterBoundaries;
using text::decodeAt;
using text::isSpace;

bool TextEdit::spaceAt(std::size_t at) const {
    char32_t cp;
    decodeAt(text_, at, cp);
    return isSpace(cp);
}

// Found once in each operation: a walk over words steps cluster by cluster,
// and finding them anew at each step made it quadratic in the text's length.
const std::vector<std::size_t>& TextEdit::boundaries() const {
    if (!boundariesKnown_) {
        boundaries_ = clusterBoundaries(text_);
        boundariesKnown_ = true;
    }
    return boundaries_;
}

std::size_t TextEdit::clusterBefore(std::size_t at) const {
    const std::vector<std::size_t>& b = boundaries();
    auto it = std::lower_bound(b.begin(), b.end(), at);
    return it == b.begin() ? 0 : *(it - 1);
}

std::size_t TextEdit::clusterAfter(std::size_t at) const {
    const std::vector<std::size_t>& b = boundaries();
    auto it = std::upper_bound(b.begin(), b.end(), at);
    return it == b.end() ? text_.size() : *it;
}

void TextEdit::erase(std::size_t from, std::size_t to) {
    text_.erase(from, to - from);
    boundariesKnown_ = false;
    sel_.caret = sel_.anchor = from;
}

void TextEdit::insert(std::string_view typed) {
    const std::size_t from = sel_.begin();
    text_.replace(from, sel_.end() - from, typed);
    boundariesKnown_ = false;
    sel_.caret = sel_.anchor = from + typed.size();
}

void TextEdit::eraseBackward() {
    boundariesKnown_ = false;  // the text may have changed since the last call
    if (!sel_.empty()) return erase(sel_.begin(), sel_.end());
    if (sel_.caret > 0) erase(clusterBefore(sel_.caret), sel_.caret);
}

void TextEdit::eraseForward() {
    boundariesKnown_ = false;  // the text may have changed since the last call
    if (!sel_.empty()) return erase(sel_.begin(), sel_.end());
    if (sel_.caret < text_.size()) erase(sel_.caret, clusterAfter(sel_.caret));
}

void TextEdit::moveClusters(int count, bool extend) {
    boundariesKnown_ = false;  // the text may have changed since the last call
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
    boundariesKnown_ = false;  // the text may have changed since the last call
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
    boundariesKnown_ = false;  // the text may have changed since the last call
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
