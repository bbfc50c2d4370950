#pragma once
// The one way text enters ATK: D-Bus refuses a string that is not UTF-8, and
// libdbus ends the program over it. The settings file may hold any bytes,
// and a field cleans its text only once it is edited.

#include <string>
#include <string_view>

#include "window/access/snapshot.h"

namespace vantomel::ui {

// The text with each byte that starts no valid sequence, and each NUL,
// replaced by U+FFFD: one character for one, as the text fields count them,
// so offsets in characters mean the same on both sides.
std::string validUtf8(std::string_view text);

// The snapshot with every text in it made valid.
AccessSnapshot withValidText(AccessSnapshot snapshot);

}  // namespace vantomel::ui
