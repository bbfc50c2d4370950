/*
 * Turns one SDL event into the toolkit events it stands for: none, one or, for a repeated key,
 * two. A switch on the event's type fills a single InputEvent, and small lookups translate keys
 * and mouse buttons; a key or button without a match gives an empty list. Nothing is kept between
 * calls, so a result depends only on the event and the scale passed in.
 */
#include "window/platform/sdl_input.h"

#include <SDL.h>

namespace vantomel::ui {
namespace {

// Scancodes name a key's place on the keyboard, not what the layout types there: Key::z is the key
// at Z's place on a US keyboard. Key::none makes the caller drop the event, as for the keypad's
// digits, whatever Num Lock says.
Key keyOf(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_TAB: return Key::tab;
        case SDL_SCANCODE_SPACE: return Key::space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        case SDL_SCANCODE_KP_ENTER: return Key::enter;
        case SDL_SCANCODE_LEFT: return Key::left;
        case SDL_SCANCODE_RIGHT: return Key::right;
        case SDL_SCANCODE_UP: return Key::up;
        case SDL_SCANCODE_DOWN: return Key::down;
        case SDL_SCANCODE_PAGEUP: return Key::pageUp;
        case SDL_SCANCODE_PAGEDOWN: return Key::pageDown;
        case SDL_SCANCODE_HOME: return Key::home;
        case SDL_SCANCODE_END: return Key::end;
        case SDL_SCANCODE_INSERT: return Key::insert;
        case SDL_SCANCODE_DELETE: return Key::del;
        case SDL_SCANCODE_BACKSPACE: return Key::backspace;
        case SDL_SCANCODE_ESCAPE: return Key::escape;
        case SDL_SCANCODE_A: return Key::a;
        case SDL_SCANCODE_C: return Key::c;
        case SDL_SCANCODE_V: return Key::v;
        case SDL_SCANCODE_X: return Key::x;
        case SDL_SCANCODE_Y: return Key::y;
        case SDL_SCANCODE_Z: return Key::z;
        case SDL_SCANCODE_LCTRL: return Key::leftCtrl;
        case SDL_SCANCODE_RCTRL: return Key::rightCtrl;
        case SDL_SCANCODE_LSHIFT: return Key::leftShift;
        case SDL_SCANCODE_RSHIFT: return Key::rightShift;
        case SDL_SCANCODE_LALT: return Key::leftAlt;
        case SDL_SCANCODE_RALT: return Key::rightAlt;
        case SDL_SCANCODE_LGUI: return Key::leftSuper;
        case SDL_SCANCODE_RGUI: return Key::rightSuper;
        default: return Key::none;
    }
}

// SDL counts left, middle, right from 1; the result counts left, right, middle from 0, as ImGui
// does. Other buttons give -1, which the caller must test before use.
int buttonIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

// Shared by both editing events, which differ in where the text is held: an array inside the
// event, or a pointer, hence the test for null.
InputEvent composition(const char* text, Sint32 caret) {
    InputEvent e;
    e.kind = InputEvent::Kind::composition;
    e.text = text ? text : "";
    e.value = caret;
    return e;
}

}  // namespace

std::vector<InputEvent> translateSdlEvent(const SDL_Event& event, float unitsPerLogical) {
    InputEvent out;
    // The motion case relies on this kind; the other cases that return `out` set their own.
    out.kind = InputEvent::Kind::pointerMove;
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // At 1.5 units per logical unit, a pointer at x = 300 becomes 200. The divisor must
            // not be zero.
            out.x = static_cast<float>(event.motion.x) / unitsPerLogical;
            out.y = static_cast<float>(event.motion.y) / unitsPerLogical;
            return {out};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.kind = InputEvent::Kind::button;
            out.button = buttonIndex(event.button.button);
            out.down = event.type == SDL_MOUSEBUTTONDOWN;
            if (out.button < 0) return {};
            return {out};
        case SDL_MOUSEWHEEL:
            out.kind = InputEvent::Kind::wheel;
            // The precise values keep the fractions of a notch that smooth wheels and touchpads
            // send. They are amounts of scrolling, not positions, so they are not divided by the
            // scale.
            out.x = event.wheel.preciseX;
            out.y = event.wheel.preciseY;
            return {out};
        case SDL_TEXTINPUT:
            out.kind = InputEvent::Kind::text;
            out.text = event.text.text;
            return {out};
        case SDL_TEXTEDITING:
            // An input method's text being composed, not yet committed.
            return {composition(event.edit.text, event.edit.start)};
        case SDL_TEXTEDITING_EXT:
            // A composition too long for the event's own buffer.
            return {composition(event.editExt.text, event.editExt.start)};
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.kind = InputEvent::Kind::key;
            out.key = keyOf(event.key.keysym.scancode);
            out.down = event.type == SDL_KEYDOWN;
            if (out.key == Key::none) return {};
            if (event.key.repeat) {
                // The system's key repeat, at the rate the user chose: each
                // repeat is a release and a press, so every one counts.
                InputEvent release = out;
                release.down = false;
                // The release goes first so that the key ends up down, as it still is under the
                // finger.
                return {release, out};
            }
            return {out};
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_LEAVE: out.kind = InputEvent::Kind::pointerLeave; return {out};
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    out.kind = InputEvent::Kind::focus;
                    // For a focus event, `down` tells gained from lost.
                    out.down = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    return {out};
            }
            return {};
        default: return {};
    }
}

}  // namespace vantomel::ui
