// Saves one set of settings into $XDG_DATA_DIR/config, as Start does, in a
// process of its own: writes "r" to standard output just before the save and
// "d" after it, so that the crash test can kill it at a chosen moment inside
// the save; a failed save is logged as Start logs it.
#include <unistd.h>

#include "core/log.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    vantomel::AppState state;
    state.name = argv[1];
    state.player = "alsa";
    state.latency = 1234;
    if (::write(STDOUT_FILENO, "r", 1) != 1) return 2;
    if (vantomel::Status failed = vantomel::persistSettings(state); !failed.ok()) {
        vantomel::logLine("error saving settings: " + failed.error().message);
        return 1;
    }
    return ::write(STDOUT_FILENO, "d", 1) == 1 ? 0 : 2;
}
