#pragma once
// A single-line text field of the program's own, drawn through ImGui's draw
// list: Dear ImGui's InputText keeps text in 16-bit characters, which loses
// every character beyond the Basic Multilingual Plane. The text stays the
// caller's UTF-8 string, edited in place byte for byte.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "window/toolkit/text_draw.h"
#include "window/toolkit/text_edit.h"

struct ImVec2;

namespace vantomel::ui {

// An input method's text being composed, and its caret in characters.
struct Composition {
    std::string text;
    int caret = 0;
};

class TextField {
  public:
    // Editing starts with the focus: all selected when the keyboard, a
    // screen reader or start-up brought it, the caret where a press put it.
    void beginEditing(std::string& text);
    void endEditing();
    bool editing() const { return editing_; }

    // One run's keys and typed text, while editing.
    void handleKeys(std::string& text, const std::string& typed);
    // An input method's commit that ended the composition after the focus
    // left: it goes where the composition stood.
    void commitAfterLeaving(std::string& text, const std::string& committed);
    // A press at `x` (units from the text's start), and a drag after it.
    void press(const std::string& text, float x, bool extend, bool wholeWord);
    void drag(const std::string& text, float x);
    // A screen reader replaced the whole text.
    void replaced(const std::string& text);

    // The frame, and the text scrolled so that the caret shows, with the
    // composition underlined at the caret. Returns where the caret is drawn.
    ImVec2 draw(const std::string& text, ImVec2 min, ImVec2 max, const Composition& composing);

    // The caret and the selection's ends, in characters, as a screen reader counts.
    int caretChars(const std::string& text) const;
    std::pair<int, int> selectionChars(const std::string& text) const;

  private:
    std::size_t byteAt(const std::string& text, float x);
    // After the text was changed behind the field's back.
    void keepSelectionWithin(const std::string& text) {
        selection_.caret = std::min(selection_.caret, text.size());
        selection_.anchor = std::min(selection_.anchor, text.size());
    }
    // An edit as undo keeps it: at byte `at`, `removed` became `inserted`.
    struct EditStep {
        std::size_t at;
        std::string removed, inserted;
        Selection before, after;
    };
    void remember(const std::string& before, Selection was, const std::string& after);

    Selection selection_;
    bool editing_ = false;
    bool pressed_ = false;  // the focus came with a press, which placed the caret
    float scroll_ = 0;
    float align_ = 0;     // a right-to-left line shorter than the field stands at its right
    OwnedLine line_;      // the text as shown, shaped once per change
    std::string revert_;  // the text when editing began, for Escape
    std::vector<EditStep> undo_, redo_;
};

}  // namespace vantomel::ui
