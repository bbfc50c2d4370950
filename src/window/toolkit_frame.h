#pragma once
// The toolkit's side of a frame, for the frame runner and for tests: start and
// end one run of the declaration, and what the last run laid out.

#include <string>
#include <vector>

namespace vantomel::ui {

// Starts a run of the declaration inside a top-level container of this size.
void beginDeclaration(float width, float height);

// Ends the run; false when its layout differs from the previous run's, so
// that positions taken from the previous run were stale and it must run again.
bool endDeclaration();

// True (once) when the declaration asked for another frame.
bool takeFrameRequest();

// Forgets all retained layout and widget state (a new window, or a test).
void resetToolkit();

// What one run laid out, in logical units, in declaration order.
struct ItemRect {
    std::string kind;  // "label", "textInput", "menuButton", "menuItem", "slider", "button"
    std::string caption;
    float x, y, width, height;
};
const std::vector<ItemRect>& declaredItems();

}  // namespace vantomel::ui
