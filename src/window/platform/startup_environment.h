#pragma once
// Environment variables that SDL reads while it starts, set for that time
// only: nothing we start later (snapclient) inherits them.

#include <optional>
#include <string>
#include <vector>

namespace vantomel::ui {

// Changes the environment, and puts it back as it was on restore(). glibc's
// setenv may move the environment while another thread's getenv reads it,
// so both must run while no other thread of ours does; that is why nothing
// is put back on an early return, when the process is ending anyway.
class StartupEnvironment {
  public:
    void restore();

    // Sets `name` unless the user has set it already.
    void setDefault(const char* name, const char* value);

    // SDL_Init asks libdbus for the session bus (for the screensaver and
    // input methods). When there is none, libdbus would autolaunch one
    // through dbus-launch, which stalls start-up for seconds on X11 and
    // leaves a daemon behind; this points it at no bus at all instead, so
    // that SDL's attempt fails at once and SDL goes on without D-Bus. With a
    // session bus present it does nothing.
    void avoidAutolaunchedBus();

  private:
    void set(const char* name, const char* value);
    struct Previous {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Previous> changed_;
};

}  // namespace vantomel::ui
