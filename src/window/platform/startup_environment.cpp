#include "window/platform/startup_environment.h"

#include <cstddef>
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
    // Last changed, first put back: a name set twice gets its first value.
    for (std::size_t i = changed_.size(); i-- > 0;) {
        const Previous& previous = changed_[i];
        if (previous.value) {
            ::setenv(previous.name.c_str(), previous.value->c_str(), 1);
        } else {
            ::unsetenv(previous.name.c_str());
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
