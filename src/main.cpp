// vantomel: a control panel that starts and stops snapclient.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "autostart/autostart_entry.h"
#include "autostart/autostart_switch.h"
#include "autostart/login_start.h"
#include "core/log.h"
#include "core/translation.h"
#include "discovery/network_servers.h"
#include "instance/window_claim.h"
#include "launcher/client_control.h"
#include "settings/app_state.h"
#include "settings/config_dir.h"
#include "settings/settings_file.h"
#include "status/server_watch.h"
#include "window/platform/loop.h"
#include "window/root_view.h"
#include "window/toolkit/frame.h"

namespace {

constexpr const char* Version = VANTOMEL_VERSION;

vantomel::ui::Backend chosenBackend() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland ? vantomel::ui::Backend::wayland : vantomel::ui::Backend::x11;
}

// What the launcher gave us to bring a window to the front with.
const char* launchToken(vantomel::ui::Backend backend) {
    const char* token = std::getenv(
        backend == vantomel::ui::Backend::wayland ? "XDG_ACTIVATION_TOKEN" : "DESKTOP_STARTUP_ID");
    return token ? token : "";
}

}  // namespace

int main() {
    using namespace vantomel;

    // Run by the desktop's autostart entry at login: the client is started
    // with the saved settings, and no window opens.
    if (const char* tag = std::getenv(autostartVariable); tag && *tag) {
        const int status = startClientAtLogin(tag);
        std::fflush(nullptr);
        ::_exit(status);
    }

    // The window's texts in the desktop's language, laid out right to left
    // for one written so; nothing else changes.
    chooseLanguage();
    ui::setRightToLeft(rightToLeft());

    // Settings: defaults, then the settings file over them.
    static AppState state;
    if (Status failed = ensureConfig(); !failed.ok()) fatalStop(failed.error().message);
    if (Status failed = loadSettings(state); !failed.ok()) fatalStop(failed.error().message);

    // One window for each settings file: a launch for one already open
    // brings that window to the front instead, and ends.
    auto settingsFile = configFilePath();
    WindowClaim claim =
        WindowClaim::claim(settingsFile ? settingsFile.value() : "", launchToken(chosenBackend()));
    if (claim.handedOver()) return 0;
    claim.serve(ui::raiseWindow);

    // Client: one that a window of these settings started and left running
    // is ours again; a Start refused, an end and what the server says of
    // the client show at once.
    findRunningClient(state);
    wakeOnClientChange(ui::wakeLoop);
    wakeOnServerStatus(ui::wakeLoop);
    onHeldClientChange(followHeldClient);

    // Window: runs until it is closed. A running client is left running.
    // Once it is open (the window sets the environment SDL reads as it
    // starts, which another thread's getenv must not meet): the launcher's
    // worker asks the version and reads the devices, ready for the first
    // Start, and the servers announced on the network are listed as they
    // come and go.
    ui::WindowSpec options{std::string("vantomel ") + Version, 600, 800, chosenBackend()};
    auto opened = [] {
        findClientVersion();
        findClientDevices();
        watchFoundClient(state);
        startServerDiscovery(ui::wakeLoop);
    };
    if (Status failed = ui::runWindow(
            options, [] { rootView(state); }, opened);
        !failed.ok())
        fatalStop(failed.error().message);
    // The launcher's worker: a Start still waiting on the version finishes,
    // a version probe still running is killed and reaped, the thread joined.
    endLauncher();
    // The network thread lets go of the server it watches, and is joined.
    endServerWatch();
    // A "Start at login" toggled just before the close is on disk as it
    // was toggled: the _exit below would cut its writer short.
    finishStartAtLogin();
    // Ended as a fatal stop ends it, with _exit: the screen-reader bridge's
    // thread cannot be joined (it may be blocked connecting to the bus, or
    // inside its GLib loop), and exit's handlers (the bridge's own atexit
    // among them) and static destructors must not run underneath it.
    std::fflush(nullptr);
    ::_exit(0);
}
