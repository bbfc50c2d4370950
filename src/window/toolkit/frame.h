#pragma once
// The toolkit's side of a frame, for the frame runner and for tests: start and
// end one run of the declaration, and what the last run laid out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "window/toolkit/input_event.h"

namespace vantomel::ui {

// Starts looking for the fonts in the background, so that it overlaps with
// opening the window; waitForFonts() waits for it to end.
void startFindingFonts();
void waitForFonts();

// The glyph image text is drawn from: the texture it was uploaded to, and
// its pixels (RGBA, row by row) when some rows changed since last asked,
// else null; only those rows need uploading again.
void useGlyphTexture(void* texture);
struct GlyphImage {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int firstRow = 0, endRow = 0;
};
GlyphImage changedGlyphImage();

// The picture's texture, and its pixels when they changed since last
// asked, to upload whole.
void usePictureTexture(void* texture);
struct PictureImage {
    const std::uint32_t* pixels = nullptr;
    int side = 0;
};
std::optional<PictureImage> changedPicture();

// Lays the window out right to left from now on (a right-to-left
// language): rows run from the right, sliders fill from the right.
void setRightToLeft(bool rightToLeft);
bool rightToLeftLayout();

// Starts a run of the declaration inside a top-level container of this size.
void beginDeclaration(float width, float height);

// Ends the run; false when its layout differs from the previous run's, so
// that positions taken from the previous run were stale and it must run again.
bool endDeclaration();

// True (once) when the declaration asked for another frame.
bool takeFrameRequest();

// Forgets all retained layout and widget state (a new window, or a test).
void resetToolkit();

// The version of Dear ImGui the toolkit is built with ("1.86"), which a
// screen reader is told as the toolkit's; for the bridge, which sees no ImGui.
const char* imguiVersion();

// The kinds of widget the declaration lays out; a screen reader is told the same.
enum class WidgetKind { label, textInput, menuButton, menuItem, slider, button, toggle, image };
// Every kind but a label and an image takes the focus, while enabled.
inline bool focusable(WidgetKind kind) {
    return kind != WidgetKind::label && kind != WidgetKind::image;
}

// Each widget one run laid out, in declaration order: its place in logical
// units, its state, and all that a screen reader is told of it.
struct WidgetRecord {
    WidgetKind kind = WidgetKind::label;
    std::string caption;  // a text input's text
    float x, y, width, height;
    unsigned id = 0;           // stable from frame to frame: the widget's place in the tree
    unsigned labelledBy = 0;   // the label that opens the widget's row, if it has none of its own
    unsigned describedBy = 0;  // for a button with its own caption: that label
    std::string description = {};  // else a text of its own: a text input's hint
    unsigned parent = 0;           // a menu item's menu button
    bool focused = false;
    bool open = false;     // a menu button whose list is open
    bool checked = false;  // a toggle that is on
    bool enabled = true;   // false: dimmed, and it takes no focus, click or key
    int caret = -1;        // a text input being edited: the caret, in characters
    int selectionStart = -1, selectionEnd = -1;  // and its selection, if any, in characters
    float value = 0;                             // a slider's value, range and step
    float min = 0, max = 0, step = 0;

    bool operator==(const WidgetRecord&) const = default;
};
const std::vector<WidgetRecord>& declaredItems();

// Whether a text input is being edited: a Tab typed there is a space, not a
// move of the focus.
bool editingText();
// The field being edited in the last run, 0 while none. The window keeps
// text input (and so the input method) on only while there is one, and
// ends the composition when it changes.
unsigned editedField();

// Text typed or committed by an input method, for the field being edited;
// a commit ends the composition.
void typeText(const std::string& text);
// What an input method is composing, shown at the caret of the field being
// edited and not part of its text; its caret in characters.
void composeText(const std::string& preedit, int caret);

// Where the caret of the field being edited is drawn, in logical units, for
// the input method's window; all 0 while no field is edited.
struct CaretRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CaretRect&) const = default;
};
CaretRect editingCaret();
// Moves the focus to the next control (direction 1, as Tab does) or the
// previous one (-1, Shift+Tab), wrapping around.
void moveFocus(int direction);

// An assistive technology's request, applied in the next run of the
// declaration through the same widget paths as input.
void applyAction(const InputEvent& action);
// The sequence number of the last action applied.
unsigned long appliedActions();

}  // namespace vantomel::ui
