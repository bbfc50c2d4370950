#pragma once
// The settings file "config": one "key:value" line per setting.

#include <string>
#include <string_view>

#include "core/error.h"
#include "settings/app_state.h"

namespace vantomel {

// Creates the settings directory (mode 0700, with its parents) if missing.
// Succeeds without doing anything when there is no settings directory to
// work out; loadSettings then reports that.
Status ensureConfig();

// Applies the settings file to the state; a missing file is logged and left.
Status loadSettings(AppState& state);

// Applies one line of the settings file.
Status applySettingsLine(AppState& state, std::string_view line);

// Reads settings lines from an open file until its end or the first failing
// line; `path` names the file in errors. Lines before a failure stay applied.
Status readSettings(int fd, const std::string& path, AppState& state);

// Writes name, uri, latency and player to the settings file: all at once
// where the file can be replaced, in place where it cannot (replaceFileContents).
Status persistSettings(const AppState& state);

// One save, copied out of the state on the thread that owns it, so that the
// writing (two flushes to disk) can wait on another thread.
struct SettingsSave {
    Expected<std::string> file;  // the settings file, or why there is none
    std::string text;            // the four lines
};
SettingsSave settingsSave(const AppState& state);

// persistSettings, from a copy; touches no state.
Status persistSettings(const SettingsSave& save);

// The four lines persistSettings writes.
std::string settingsText(const AppState& state);

}  // namespace vantomel
