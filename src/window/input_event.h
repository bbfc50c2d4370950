#pragma once
// Input as the toolkit consumes it, independent of the windowing library.

#include <string>

namespace vantomel::ui {

// The keys a text input and the widgets react to. Return is not among them:
// in this window it does nothing.
enum class Key {
    none,
    tab,
    left,
    right,
    up,
    down,
    pageUp,
    pageDown,
    home,
    end,
    insert,
    del,
    backspace,
    escape,
    a,
    c,
    v,
    x,
    y,
    z,
    leftCtrl,
    rightCtrl,
    leftShift,
    rightShift,
    leftAlt,
    rightAlt,
    leftSuper,
    rightSuper,
    count
};

struct InputEvent {
    enum class Kind { pointerMove, pointerLeave, button, wheel, key, text, focus };
    Kind kind = Kind::pointerMove;
    float x = 0, y = 0;  // pointerMove: position; wheel: amounts
    int button = 0;      // 0 left, 1 right, 2 middle
    bool down = false;   // button, key: pressed; focus: gained
    Key key = Key::none;
    std::string text;  // text: UTF-8 typed text
};

}  // namespace vantomel::ui
