// vantomel: a control panel that starts and stops snapclient.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "discovery/network_servers.h"
#include "launcher/client_control.h"
#include "launcher/version_probe.h"
#include "settings/app_state.h"
#include "settings/settings_file.h"
#include "window/platform/loop.h"
#include "window/root_view.h"

namespace {

constexpr const char* Version = VANTOMEL_VERSION;

vantomel::ui::Backend chosenBackend() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland ? vantomel::ui::Backend::wayland : vantomel::ui::Backend::x11;
}

}  // namespace

int main() {
    using namespace vantomel;

    // Settings: defaults, then the settings file over them.
    static AppState state;
    if (Status failed = ensureConfig(); !failed.ok()) fatalStop(failed.error().message);
    if (Status failed = loadSettings(state); !failed.ok()) fatalStop(failed.error().message);

    // Client: one that a window of these settings started and left running
    // is ours again; the version is asked in the background, ready for the
    // first Start, and a Start refused there shows at once.
    findRunningClient(state);
    findClientVersion();
    wakeOnRefusal(ui::wakeLoop);
    // Servers: those announced on the network, listed as they come and go.
    startServerDiscovery(ui::wakeLoop);

    // Window: runs until it is closed. A running client is left running.
    ui::WindowSpec options{std::string("vantomel ") + Version, 600, 800, chosenBackend()};
    if (Status failed = ui::runWindow(options, [] { rootView(state); }); !failed.ok())
        fatalStop(failed.error().message);
    // A version probe still running would be left behind.
    endVersionProbes();
    // Ended as a fatal stop ends it, with _exit: the screen-reader bridge's
    // thread may be inside the bridge, and the client task waiting for its
    // child, and static destructors must not run underneath them.
    std::fflush(nullptr);
    ::_exit(0);
}
