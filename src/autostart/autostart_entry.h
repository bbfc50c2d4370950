#pragma once
// The desktop's own autostart entry (an XDG autostart .desktop file) that
// starts one settings file's client at login. Its Exec is the same for every
// panel: the program, told by a variable which entry it runs for; the
// settings file's path is kept in the entry itself, never on a command line.

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantomel {

// The variable in the entry's Exec: its value is the entry's tag.
inline constexpr const char* autostartVariable = "VANTOMEL_AUTOSTART";

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
Expected<std::string> autostartDir();

// Where the entry of a settings file lives: the autostart directory's
// file named by the settings file's tag.
Expected<std::string> autostartEntryPath(std::string_view settingsFile);

// The program that entries start: this process's own executable, unless
// another is set here (the real program, for a test that writes entries
// in its own process).
void setAutostartProgram(std::string path);

// The entry's text; the error is why the path cannot be kept in one (a
// path that is not UTF-8 makes no valid entry). Exec names the program as
// `vantomel` where the one PATH finds is this very program (an installed
// one), else by its absolute path (a build's, on no PATH at login).
Expected<std::string> autostartEntryText(std::string_view settingsFile);

// Whether the entry is there and on: one the user or the desktop disabled
// (Hidden=true, X-GNOME-Autostart-enabled=false) reads as off.
bool startsAtLogin(std::string_view settingsFile);

// Writes the entry, all at once, or removes it.
Status setStartAtLogin(std::string_view settingsFile, bool on);

// The settings file that the entry of this tag was written for.
Expected<std::string> settingsFileOfEntry(std::string_view tag);

}  // namespace vantomel
