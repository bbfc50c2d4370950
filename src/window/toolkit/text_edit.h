#pragma once
// Editing one line of UTF-8 text: the caret and the selection are byte
// offsets that stand on grapheme-cluster boundaries, and every edit changes
// only the bytes it replaces, whatever the script or plane.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "window/text/breaks.h"

namespace vantomel::ui {

struct Selection {
    std::size_t caret = 0, anchor = 0;  // bytes; the anchor is where a selection began
    std::size_t begin() const { return caret < anchor ? caret : anchor; }
    std::size_t end() const { return caret < anchor ? anchor : caret; }
    bool empty() const { return caret == anchor; }
};

// The operations of a field on its text and selection, both held elsewhere.
class TextEdit {
  public:
    TextEdit(std::string& text, Selection& selection) : text_(text), sel_(selection) {}

    // Replaces the selection (or inserts at the caret); the caret follows.
    void insert(std::string_view typed);
    // Backspace and Delete: the selection, else the cluster before or after.
    void eraseBackward();
    void eraseForward();

    // By clusters, by words, or to either end; `extend` keeps the anchor.
    void moveClusters(int count, bool extend);
    void moveWords(int direction, bool extend);
    void moveTo(std::size_t byte, bool extend);
    void selectAll();
    void selectWordAt(std::size_t byte);

    std::string selectedText() const;

  private:
    std::size_t clusterBefore(std::size_t at) const;
    std::size_t clusterAfter(std::size_t at) const;
    void erase(std::size_t from, std::size_t to);
    const std::vector<std::size_t>& boundaries() const;
    const std::vector<text::Word>& words() const;
    void changed();

    std::string& text_;
    Selection& sel_;
    mutable std::vector<std::size_t> boundaries_;  // of text_ within one operation
    mutable bool boundariesKnown_ = false;
    mutable std::vector<text::Word> words_;  // found as the boundaries are
    mutable bool wordsKnown_ = false;
};

}  // namespace vantomel::ui
