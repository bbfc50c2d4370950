#pragma once
// The toolkit's side of a frame, for the frame runner and for tests: start and
// end one run of the declaration, and what the last run laid out.

#include <string>
#include <vector>

#include "window/toolkit/input_event.h"

struct ImFont;

namespace vantomel::ui {

// The faces labels are drawn in, from the font atlas the platform built.
void useFaces(ImFont* regular, ImFont* bold);

// Starts a run of the declaration inside a top-level container of this size.
void beginDeclaration(float width, float height);

// Ends the run; false when its layout differs from the previous run's, so
// that positions taken from the previous run were stale and it must run again.
bool endDeclaration();

// True (once) when the declaration asked for another frame.
bool takeFrameRequest();

// Forgets all retained layout and widget state (a new window, or a test).
void resetToolkit();

// What one run laid out, in logical units, in declaration order, and what
// a screen reader is told of it.
struct ItemRect {
    std::string kind;  // "label", "textInput", "menuButton", "menuItem", "slider", "button"
    std::string caption;  // a text input's text
    float x, y, width, height;
    unsigned id = 0;          // stable from frame to frame: the widget's place in the tree
    unsigned labelledBy = 0;  // the label that opens the widget's row, if it has none of its own
    unsigned describedBy = 0; // for a button with its own caption: that label
    unsigned parent = 0;      // a menu item's menu button
    bool focused = false;
    bool open = false;   // a menu button whose list is open
    int caret = -1;      // a text input being edited: the caret, in characters
    int selectionStart = -1, selectionEnd = -1;  // and its selection, if any, in characters
    float value = 0;     // a slider's value, range and step
    float min = 0, max = 0, step = 0;

    bool operator==(const ItemRect&) const = default;
};
const std::vector<ItemRect>& declaredItems();

// Tab or Shift+Tab (direction 1 or -1) moves the focus, unless it is a tab
// typed into the text input being edited.
bool editingText();
void moveFocus(int direction);

// An assistive technology's request, applied in the next run of the
// declaration through the same widget paths as input.
void applyAction(const InputEvent& action);
// The sequence number of the last action applied.
unsigned long appliedActions();

}  // namespace vantomel::ui
