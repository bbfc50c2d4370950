#pragma once
// toolkit/: the widget toolkit over Dear ImGui that rootView speaks.
//
// The toolkit's words: containers with layout attributes and the widgets that
// rootView declares anew in every frame. Built over Dear ImGui; nothing here
// exposes it, so the window's declaration reads in these words alone.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "window/toolkit/hsla.h"

namespace vantomel::ui {

struct Attribute {
    enum class Kind { row, expand, center, crossCenter, padding, gap };
    Kind kind;
    float amount = 0;
};

inline constexpr Attribute row{Attribute::Kind::row};
inline constexpr Attribute expand{Attribute::Kind::expand};
inline constexpr Attribute center{Attribute::Kind::center};
inline constexpr Attribute crossCenter{Attribute::Kind::crossCenter};
constexpr Attribute padding(float units) {
    return {Attribute::Kind::padding, units};
}
constexpr Attribute gap(float units) {
    return {Attribute::Kind::gap, units};
}

struct TextStyle {
    int weight = 400;  // 700 picks the bold face
    Hsla color = {0, 0, 0, 1};
};

// A container: a column unless `row` is given; attributes apply in order.
void container(std::initializer_list<Attribute> attributes, const std::function<void()>& body);

// One line of text.
void label(std::string_view text, const TextStyle& style = {});

// A single-line editor of `text`, changed in place while it has focus.
// maxWidth 0: no maximum, the input takes the space its row leaves. `hint`
// shows dimmed while the text is empty and not being edited; it is not
// text, and a screen reader gets it as the field's description.
void textInput(std::string& text, float maxWidth = 0, std::string_view hint = {});

// A triangle and a caption; a click toggles a popup list whose items
// (menuItem calls) `items` declares only while the list is open. `name`,
// when given, is what a screen reader calls it instead of the caption: a
// button with an empty caption shows its triangle alone.
void menuButton(std::string_view caption, const std::function<void()>& items,
                std::string_view name = {});

// An item of the open popup list: true once, when it is clicked.
bool menuItem(std::string_view caption);

// A horizontal slider; in every frame it rounds `value` to a whole multiple
// of `step` (halves away from zero) and clamps it to [min, max]. Left and
// Right move it a step, Page Down and Page Up a hundred, Home and End to
// its ends. True in a frame that changed `value`, as ImGui's own sliders
// are. `held`, if given, is set while the pointer holds it: from the press
// on it through the drag, until the release.
bool slider(float& value, float min, float max, float step, float length = 200,
            bool* held = nullptr);

// True once, in the frame that handles a release over it after a press on it.
bool button(std::string_view caption);

// The usual media symbols, drawn as shapes: sharp at every scale.
enum class Symbol { previous, play, pause, next };

// A square push button that shows `symbol`; `name` is what a screen reader
// calls it. True once, as button's. One not `enabled` is dimmed and takes
// no focus, click, key or screen reader's action.
bool symbolButton(Symbol symbol, std::string_view name, bool enabled = true);

// The side in whole pixels of a square `units` across at the window's scale.
int pixelsAcross(float units);

// A square picture `side` units across, drawn pixel for pixel from
// `pixels`: `pixelSide` × `pixelSide` of them (RGBA, row by row), made for
// pixelsAcross(side). One picture a window; `name` is what a screen
// reader calls it.
void picture(std::span<const std::uint32_t> pixels, int pixelSide, float side,
             std::string_view name);

// A check box and its caption: a click on either, Space while it has the
// focus, or a screen reader's click flips `on` and returns true, once.
bool toggle(std::string_view caption, bool& on);

// An empty child taking `share` of the leftover main-axis space.
void filler(float share);

// An empty child of fixed length along the main axis.
void spacer(float length);

// The width the current container had in the previous frame; 0 before its
// first layout, in which case the frame is declared once more before it shows.
float previousWidth();

// Asks for another frame soon.
void requestFrame();

}  // namespace vantomel::ui
