#pragma once
// Input as the toolkit consumes it, independent of the windowing library.

#include <string>

namespace vantomel::ui {

// The keys a text input and the widgets react to. Space and Enter operate
// buttons and menus; Return in a text input does nothing.
enum class Key {
    none,
    tab,
    space,
    enter,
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

// What an assistive technology (a screen reader) asks of a widget, which
// is identified by the id that the snapshot it read gave it.
enum class Action { none, click, setText, setValue, focus };

struct InputEvent {
    enum class Kind {
        pointerMove,
        pointerLeave,
        button,
        wheel,
        key,
        text,
        composition,
        focus,
        action
    };
    Kind kind = Kind::pointerMove;
    float x = 0, y = 0;  // pointerMove: position; wheel: amounts
    int button = 0;      // 0 left, 1 right, 2 middle
    bool down = false;   // button, key: pressed; focus: gained
    Key key = Key::none;
    std::string text;  // text: UTF-8 typed text; composition: the pre-edit; action: the text to set
    Action action = Action::none;
    unsigned target = 0;         // action: the widget
    double value = 0;            // action: the value to set; composition: its caret, in characters
    unsigned long sequence = 0;  // action: counts the actions sent, from 1
};

}  // namespace vantomel::ui
