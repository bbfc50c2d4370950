/*
 * Looks for a session bus by environment and file type alone, without connecting, and overrides
 * the address variable between the guard's constructor and destructor.
 */
#include "window/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace vantomel::ui {
namespace {

constexpr const char* addressVariable = "DBUS_SESSION_BUS_ADDRESS";
// A socket path that cannot exist: connecting fails at once, with no daemon
// started and nothing waited for.
constexpr const char* noBus = "unix:path=/dev/null/no-session-bus";

}  // namespace

bool sessionBusExists() {
    const char* address = std::getenv(addressVariable);
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st;
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

NoAutolaunchedBus::NoAutolaunchedBus() {
    if (sessionBusExists()) return;
    // A non-empty address has already returned above, so this saves only an empty one, which the
    // destructor puts back as empty instead of unsetting it.
    if (const char* empty = std::getenv(addressVariable)) previous_ = empty;
    pointedAway_ = ::setenv(addressVariable, noBus, 1) == 0;
}

NoAutolaunchedBus::~NoAutolaunchedBus() {
    // A failed setenv changed nothing, so there is nothing to restore.
    if (!pointedAway_) return;
    if (previous_) {
        ::setenv(addressVariable, previous_->c_str(), 1);
    } else {
        ::unsetenv(addressVariable);
    }
}

}  // namespace vantomel::ui
