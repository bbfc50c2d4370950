#include "window/access/bridge_connection.h"

#include <atk-bridge.h>
#include <atspi/atspi.h>
#include <gio/gio.h>

#include <utility>

#include "window/access/registry_keystroke_listeners.h"

namespace vantomel::ui {
namespace {

std::function<void(bool)>& readersListenChanged = *new std::function<void(bool)>;

gboolean reconnect(gpointer);

// The registry's keystroke listeners are followed on the connection before
// the bridge puts its filter on it.
bool connect() {
    DBusConnection* bus = atspi_get_a11y_bus();
    if (!bus) return false;
    new RegistryKeystrokeListeners(bus, readersListenChanged,
                                   [] { g_idle_add(reconnect, nullptr); });
    return atk_bridge_adaptor_init(nullptr, nullptr) == 0;
}

// The launcher of the accessibility bus on the session bus: a new owner may
// have started a new bus. The first answer may still name the one that is
// going, whose bus is gone.
guint launcherWatch = 0;

void launcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer) {
    if (!connect()) return;
    g_bus_unwatch_name(launcherWatch);
    launcherWatch = 0;
}

gboolean reconnect(gpointer) {
    atk_bridge_adaptor_cleanup();
    if (!launcherWatch) {
        launcherWatch =
            g_bus_watch_name(G_BUS_TYPE_SESSION, "org.a11y.Bus", G_BUS_NAME_WATCHER_FLAGS_NONE,
                             launcherAppeared, nullptr, nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

bool connectToAccessBus(std::function<void(bool)> readersListen) {
    readersListenChanged = std::move(readersListen);
    return connect();
}

}  // namespace vantomel::ui
