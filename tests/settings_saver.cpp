// Saves one set of settings into $XDG_DATA_DIR/config, for the crash test:
// writes "r" to standard output just before the save and "d" after it, so
// that the test can kill it at a chosen moment inside the save.
#include <unistd.h>

#include "settings/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    vantomel::AppState state;
    state.name = argv[1];
    state.player = "alsa";
    state.latency = 1234;
    if (::write(STDOUT_FILENO, "r", 1) != 1) return 2;
    if (vantomel::persistSettings(state)) return 1;
    return ::write(STDOUT_FILENO, "d", 1) == 1 ? 0 : 2;
}
