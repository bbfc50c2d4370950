#pragma once
// The window's "Start at login": what it shows, and the entry written or
// removed as it is toggled, on a thread of its own, so that the window
// never waits on the disk. Toggled quickly, the last state wins.

namespace vantomel {

// Whether the settings file's client starts at login: the state last asked
// for, else the entry as found (read at the first call). Off where there is
// no settings file to tie an entry to.
bool startAtLoginShown();

// Writes or removes the entry in the background; a failure is logged and
// the toggle shows the entry as it is again.
void setStartAtLoginSoon(bool on);

// Waits until what was asked for is on disk (for the end, and for tests).
void finishStartAtLogin();

}  // namespace vantomel
