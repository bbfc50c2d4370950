#include "autostart/login_start.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "autostart/autostart_entry.h"
#include "core/log.h"
#include "core/text_format.h"
#include "launcher/client_command.h"
#include "launcher/client_control.h"
#include "launcher/path_lookup.h"
#include "launcher/sound_scan.h"
#include "launcher/version_cache.h"
#include "settings/config_dir.h"
#include "settings/settings_file.h"

namespace vantomel {

int startClientAtLogin(std::string_view tag) {
    Expected<std::string> file = settingsFileOfEntry(tag);
    if (!file) {
        logLine("not starting snapclient at login: " + file.error().message);
        return 1;
    }
    // The settings directory the entry was written from, whatever this
    // session's environment says: the client's mark and the settings match
    // the panel's.
    const std::string dir = std::filesystem::path(file.value()).parent_path();
    ::setenv("XDG_DATA_DIR", dir.c_str(), 1);
    ::unsetenv(autostartVariable);
    Expected<std::string> settings = configFilePath();
    if (!settings || settings.value() != file.value()) {
        logLine("not starting snapclient at login: the entry's settings file " +
                quote(file.value()) + " is not a settings directory's config");
        return 1;
    }
    // A missing file would start the client with the defaults: nothing
    // that was saved.
    struct stat st;
    if (::stat(file->c_str(), &st) != 0) {
        logLine("not starting snapclient at login: error opening config file: " +
                sysError("stat", file.value(), errno));
        return 1;
    }

    AppState state;
    if (Status loaded = loadSettings(state); !loaded.ok()) {
        logLine("not starting snapclient at login: " + loaded.error().message);
        return 1;
    }
    findRunningClient(state);
    if (state.clientCmd) {
        logLine("snapclient already runs for " + file.value() + "; not starting another");
        return 0;
    }
    // The version and the devices first, so that the Start decides its
    // command line at once, as a window's Start does once they are known.
    if (Lookup client = lookPath("snapclient"); !client.error) {
        soundScans().scan(client.path);
        clientVersions().answerFor(client.path).wait();
        soundScans().waitForNewest();
    }
    startClient(state);
    endLauncher();
    if (!state.clientCmd || state.clientCmd->refused()) return 1;
    // Started: running still, or ended by itself already; not when it
    // could not be started at all.
    return state.clientCmd->pid() > 0 || state.clientCmd->ended() ? 0 : 1;
}

}  // namespace vantomel
