#include "window/platform/startup_environment.h"

#include <cstdlib>

#include "window/access/session_bus.h"

namespace vantomel::ui {
namespace {

constexpr const char* busAddress = "DBUS_SESSION_BUS_ADDRESS";
// A socket path that cannot exist: connecting fails at once, with no daemon
// started and nothing waited for.
constexpr const char* noBus = "unix:path=/dev/null/no-session-bus";

}  // namespace

void StartupEnvironment::restore() {
    for (auto it = changed_.rbegin(); it != changed_.rend(); ++it) {
        if (it->value) {
            ::setenv(it->name.c_str(), it->value->c_str(), 1);
        } else {
            ::unsetenv(it->name.c_str());
        }
    }
    changed_.clear();
}

void StartupEnvironment::set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    changed_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value, 1);
}

void StartupEnvironment::setDefault(const char* name, const char* value) {
    if (!std::getenv(name)) set(name, value);
}

void StartupEnvironment::avoidAutolaunchedBus() {
    if (!sessionBusExists()) set(busAddress, noBus);
}

}  // namespace vantomel::ui
