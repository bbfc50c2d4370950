/*
 * Describes SDL key events the way an X client would see them: keysym, modifier mask, text and, on
 * X11, keycode. A press looks at the front of SDL's queue for the text it typed, derives its
 * stroke from that text or else from the key code, and is remembered by scancode until its release
 * takes the stroke back. The order of calls matters: a press has to be translated while its text
 * event is still queued, so dropping that text comes after of().
 */
#include "window/platform/sdl_key_stroke.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "window/text/utf8.h"

namespace vantomel::ui {
namespace {

// The keys that type nothing, by SDL's key code; with Num Lock off, the
// keypad's digits move instead.
unsigned specialKeysym(SDL_Keycode key, bool numLock) {
    // Zero means the key is not one of these, and the caller then tries it as a character.
    switch (key) {
        case SDLK_RETURN:
        case SDLK_RETURN2: return XK_Return;
        case SDLK_ESCAPE: return XK_Escape;
        case SDLK_BACKSPACE: return XK_BackSpace;
        case SDLK_TAB: return XK_Tab;
        case SDLK_SPACE: return XK_space;
        case SDLK_DELETE: return XK_Delete;
        case SDLK_INSERT: return XK_Insert;
        case SDLK_HOME: return XK_Home;
        case SDLK_END: return XK_End;
        case SDLK_PAGEUP: return XK_Page_Up;
        case SDLK_PAGEDOWN: return XK_Page_Down;
        case SDLK_LEFT: return XK_Left;
        case SDLK_RIGHT: return XK_Right;
        case SDLK_UP: return XK_Up;
        case SDLK_DOWN: return XK_Down;
        case SDLK_LSHIFT: return XK_Shift_L;
        case SDLK_RSHIFT: return XK_Shift_R;
        case SDLK_LCTRL: return XK_Control_L;
        case SDLK_RCTRL: return XK_Control_R;
        case SDLK_LALT: return XK_Alt_L;
        case SDLK_RALT: return XK_Alt_R;
        case SDLK_LGUI: return XK_Super_L;
        case SDLK_RGUI: return XK_Super_R;
        case SDLK_MODE: return XK_ISO_Level3_Shift;
        case SDLK_CAPSLOCK: return XK_Caps_Lock;
        case SDLK_NUMLOCKCLEAR: return XK_Num_Lock;
        case SDLK_SCROLLLOCK: return XK_Scroll_Lock;
        case SDLK_PRINTSCREEN: return XK_Print;
        case SDLK_PAUSE: return XK_Pause;
        case SDLK_APPLICATION: return XK_Menu;
        case SDLK_KP_ENTER: return XK_KP_Enter;
        case SDLK_KP_DIVIDE: return XK_KP_Divide;
        case SDLK_KP_MULTIPLY: return XK_KP_Multiply;
        case SDLK_KP_MINUS: return XK_KP_Subtract;
        case SDLK_KP_PLUS: return XK_KP_Add;
        case SDLK_KP_0: return numLock ? XK_KP_0 : XK_KP_Insert;
        case SDLK_KP_1: return numLock ? XK_KP_1 : XK_KP_End;
        case SDLK_KP_2: return numLock ? XK_KP_2 : XK_KP_Down;
        case SDLK_KP_3: return numLock ? XK_KP_3 : XK_KP_Next;
        case SDLK_KP_4: return numLock ? XK_KP_4 : XK_KP_Left;
        case SDLK_KP_5: return numLock ? XK_KP_5 : XK_KP_Begin;
        case SDLK_KP_6: return numLock ? XK_KP_6 : XK_KP_Right;
        case SDLK_KP_7: return numLock ? XK_KP_7 : XK_KP_Home;
        case SDLK_KP_8: return numLock ? XK_KP_8 : XK_KP_Up;
        case SDLK_KP_9: return numLock ? XK_KP_9 : XK_KP_Prior;
        case SDLK_KP_PERIOD: return numLock ? XK_KP_Decimal : XK_KP_Delete;
        default: break;
    }
    // F1 to F12 are consecutive in both numberings, so the distance carries over: SDLK_F5 lies 4
    // past SDLK_F1 and gives XK_F1 + 4, XK_F5. SDL's F13 does not follow its F12, so the range
    // ends here.
    if (key >= SDLK_F1 && key <= SDLK_F12) return XK_F1 + (key - SDLK_F1);
    return 0;
}

// X's keysym for a character, as X and GTK report it: Latin-1 as itself,
// the legacy keysym where one exists (Cyrillic_zhe for ж, Greek_alpha for
// α), and the rest of Unicode offset.
unsigned characterKeysym(char32_t c) {
    // U+1F600, which has no legacy keysym, becomes 0x0101f600.
    return xkb_utf32_to_keysym(c);
}

// GTK gives a key's text when it shows as a glyph, else the keysym's name.
bool visible(char32_t c) {
    // Zero, control characters, spaces, and zero-width and direction marks count as not visible,
    // so the space bar is reported by name.
    if (c <= 0x20 || (c >= 0x7f && c <= 0xa0)) return false;
    return !(c >= 0x2000 && c <= 0x200f) && !(c >= 0x2028 && c <= 0x202f) && c != 0x3000;
}

// The locks are left out: their bits show a state that is switched, not a key held down, so
// modifiersOf() must not force them.
unsigned modifierBit(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return ShiftMask;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return ControlMask;
        case SDLK_LALT:
        case SDLK_RALT: return Mod1Mask;
        case SDLK_LGUI:
        case SDLK_RGUI: return Mod4Mask;
        default: return 0;
    }
}

// X's state is the one before the event: a modifier's own press does not
// show in it, its release does.
unsigned modifiersOf(const SDL_KeyboardEvent& key) {
    const Uint16 mod = key.keysym.mod;
    unsigned mask = 0;
    if (mod & KMOD_SHIFT) mask |= ShiftMask;
    if (mod & KMOD_CAPS) mask |= LockMask;
    if (mod & KMOD_CTRL) mask |= ControlMask;
    if (mod & KMOD_ALT) mask |= Mod1Mask;
    if (mod & KMOD_NUM) mask |= Mod2Mask;
    if (mod & KMOD_GUI) mask |= Mod4Mask;
    if (mod & KMOD_MODE) mask |= Mod5Mask;
    const unsigned own = modifierBit(key.keysym.sym);
    // SDL updates its modifiers before it sends the event, the reverse of X. Pressing left Shift
    // alone arrives with Shift set, and clearing its bit gives 0; its release arrives without
    // Shift, and adding the bit gives ShiftMask. For other keys `own` is 0 and changes nothing.
    return key.type == SDL_KEYDOWN ? mask & ~own : mask | own;
}

std::string queuedText() {
    SDL_Event next;
    // Peeks at the front event of any type and leaves it queued. Asking for text events only would
    // skip over a later key press and credit that key's text to this one.
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
        next.type != SDL_TEXTINPUT) {
        return {};
    }
    return next.text.text;
}

}  // namespace

SdlKeyStrokes::SdlKeyStrokes(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller has, so it has to be
    // filled in before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        display_ = info.info.x11.display;
    }
}

KeyStroke SdlKeyStrokes::of(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    if (key.type == SDL_KEYUP) {
        // A key that went down before the window had the focus has no stored press; its stroke is
        // then worked out from the release, with no typed text.
        auto it = pressed_.find(code);
        KeyStroke release = it != pressed_.end() ? it->second : pressOf(key, {});
        if (it != pressed_.end()) pressed_.erase(it);
        release.press = false;
        release.modifiers = modifiersOf(key);
        release.timestamp = key.timestamp;
        return release;
    }
    // Kept for the release, by which time the text event is gone and Shift may be up: "A" is still
    // released as "A". A repeated press overwrites the entry.
    return pressed_[code] = pressOf(key, queuedText());
}

KeyStroke SdlKeyStrokes::pressOf(const SDL_KeyboardEvent& key, const std::string& typed) const {
    KeyStroke stroke;
    stroke.modifiers = modifiersOf(key);
    stroke.timestamp = key.timestamp;
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    char32_t first = 0;
    const size_t length = typed.empty() ? 0 : text::decodeAt(typed, 0, first);
    // The text decides the keysym only if it is a single character. A longer one leaves that to
    // the key code, but can still become the stroke's text below.
    if (first && length == typed.size()) {
        stroke.keysym = characterKeysym(first);
    } else if (unsigned special = specialKeysym(sym, mod & KMOD_NUM)) {
        // Tried before the character branch, which would otherwise take Return, Tab or Escape for
        // characters, as their SDL key codes are plain control codes.
        stroke.keysym = special;
    } else if (sym > 0 && !(sym & SDLK_SCANCODE_MASK)) {
        // A character key that typed nothing (with Control, say): the
        // character at the level Shift and Caps Lock choose.
        auto c = static_cast<char32_t>(sym);
        // Shift and Caps Lock cancel each other out, so just one of them gives a capital:
        // Control+Shift+C has 'c', 0x63, which becomes 0x43, 'C'. Only ASCII letters are changed.
        if (((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0) && c >= 'a' && c <= 'z') {
            c = c - 'a' + 'A';
        }
        stroke.keysym = characterKeysym(c);
    }
    if (first && visible(first)) {
        stroke.text = typed;
    } else if (stroke.keysym < 0x100 && visible(stroke.keysym)) {
        // Keysyms below 0x100 that pass the test are Latin-1, equal to their code points, so they
        // can be encoded directly: Control+C gets the text "c".
        stroke.text.clear();
        text::appendUtf8(stroke.text, stroke.keysym);
    } else if (const char* name = stroke.keysym ? XKeysymToString(stroke.keysym) : nullptr) {
        // Reached by keys such as Return, and by a typed space. Xlib needs no display for the
        // name, so this works on Wayland too.
        stroke.text = name;
    }
    // The keycode is looked up backwards from the keysym, which takes an X connection; Xlib
    // answers 0 if no key has that keysym.
    if (display_ && stroke.keysym) {
        stroke.keycode = XKeysymToKeycode(static_cast<Display*>(display_), stroke.keysym);
    }
    return stroke;
}

void SdlKeyStrokes::dropTypedText() {
    // The removal below takes the first text event anywhere in the queue. This check makes sure
    // that it is the one at the front, not the text of a later key.
    if (queuedText().empty()) return;
    SDL_Event next;
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
}

}  // namespace vantomel::ui
