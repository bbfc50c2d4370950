#pragma once
// The hooks ATK leaves to the toolkit, for the bridge: the application
// object, the toolkit's name, and the key snoopers, ATK's key event
// listeners. The bridge registers one while a screen reader listens for
// keys (its registry keystroke listeners), and asks the screen readers
// through it.

#include <atk/atk.h>

#include <functional>

#include "window/access/key_stroke.h"

namespace vantomel::ui {

// Makes `root` what ATK reports as the application, and keeps the key
// snoopers the bridge registers. `keySnoopersChanged` hears, on the
// bridge's thread, whether any are registered whenever that changes.
void installAtkUtil(AtkObject* root, std::function<void(bool)> keySnoopersChanged);

// Asks the key snoopers, in the order they came, until one consumes the key.
bool keyConsumedBySnoopers(const KeyStroke& key);

}  // namespace vantomel::ui
