#pragma once
// A key press or release as a screen reader's key listeners read it: the
// X keysym, the X modifier mask and the key's text, as ATK defines them.

#include <string>

namespace vantomel::ui {

struct KeyStroke {
    bool press = true;       // false: a release
    unsigned modifiers = 0;  // X's mask: Shift 1, Lock 2, Control 4, Mod1 (Alt) 8, ...
    unsigned keysym = 0;     // X keysym
    std::string text;        // what the key types, else the keysym's name ("KP_Enter")
    unsigned keycode = 0;    // the hardware key code, where known
    unsigned timestamp = 0;  // milliseconds, from any origin
};

}  // namespace vantomel::ui
