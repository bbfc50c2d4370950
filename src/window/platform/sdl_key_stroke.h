#pragma once
// SDL's key events as a screen reader's key listeners read them: X keysyms,
// X's modifier mask and the key's text, as GTK reports them through ATK.

#include <SDL.h>

#include <map>
#include <string>

#include "window/access/key_stroke.h"

namespace vantomel::ui {

class SdlKeyStrokes {
  public:
    // Finds X's key codes through the window's display, on X11.
    explicit SdlKeyStrokes(SDL_Window* window);

    // The stroke of a key event; a press also takes the text input event
    // queued right after it, whose text it typed, if there is one. A
    // release repeats its press's keysym and text.
    KeyStroke of(const SDL_KeyboardEvent& key);

    // Takes the press's text input event off the queue: a consumed key types nothing.
    static void dropTypedText();

  private:
    KeyStroke pressOf(const SDL_KeyboardEvent& key, const std::string& typed) const;

    void* display_ = nullptr;  // X11's Display, where the window is on X11
    std::map<SDL_Scancode, KeyStroke> pressed_;
};

}  // namespace vantomel::ui
