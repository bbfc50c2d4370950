#include "window/toolkit/text_edit.h"

#include <algorithm>

#include "window/text/breaks.h"

namespace vantomel::ui {
using text::clusterBoundaries;

// Found once in each operation: a walk over words steps cluster by cluster,
// and finding them anew at each step made it quadratic in the text's length.
const std::vector<std::size_t>& TextEdit::boundaries() const {
    if (!boundariesKnown_) {
        boundaries_ = clusterBoundaries(text_);
        boundariesKnown_ = true;
    }
    return boundaries_;
}

const std::vector<text::Word>& TextEdit::words() const {
    if (!wordsKnown_) {
        words_ = text::words(text_);
        wordsKnown_ = true;
    }
    return words_;
}

void TextEdit::changed() {
    boundariesKnown_ = wordsKnown_ = false;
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
    changed();
    sel_.caret = sel_.anchor = from;
}

void TextEdit::insert(std::string_view typed) {
    const std::size_t from = sel_.begin();
    text_.replace(from, sel_.end() - from, typed);
    changed();
    sel_.caret = sel_.anchor = from + typed.size();
}

void TextEdit::eraseBackward() {
    changed();  // the text may have changed since the last call
    if (!sel_.empty()) return erase(sel_.begin(), sel_.end());
    if (sel_.caret > 0) erase(clusterBefore(sel_.caret), sel_.caret);
}

void TextEdit::eraseForward() {
    changed();  // the text may have changed since the last call
    if (!sel_.empty()) return erase(sel_.begin(), sel_.end());
    if (sel_.caret < text_.size()) erase(sel_.caret, clusterAfter(sel_.caret));
}

void TextEdit::moveClusters(int count, bool extend) {
    changed();  // the text may have changed since the last call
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
    changed();  // the text may have changed since the last call
    // Back to the start of the word before, forward to the start of the
    // next one; past the last word, to the text's end.
    const std::vector<text::Word>& w = words();
    std::size_t at = direction < 0 ? 0 : text_.size();
    if (direction < 0) {
        auto it = std::lower_bound(
            w.begin(), w.end(), sel_.caret,
            [](const text::Word& word, std::size_t byte) { return word.begin < byte; });
        if (it != w.begin()) at = (it - 1)->begin;
    } else {
        auto it = std::upper_bound(
            w.begin(), w.end(), sel_.caret,
            [](std::size_t byte, const text::Word& word) { return byte < word.begin; });
        if (it != w.end()) at = it->begin;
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
    changed();  // the text may have changed since the last call
    sel_.caret = sel_.anchor = std::min(byte, text_.size());
    // The word under the press; between words, just the caret.
    for (const text::Word& w : words()) {
        if (w.begin <= byte && byte < w.end) {
            sel_.anchor = w.begin;
            sel_.caret = w.end;
            return;
        }
    }
}

std::string TextEdit::selectedText() const {
    return text_.substr(sel_.begin(), sel_.end() - sel_.begin());
}

}  // namespace vantomel::ui
