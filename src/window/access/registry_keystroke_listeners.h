#pragma once
// Whether any screen reader listens for the keys applications hand the
// registry, as the registry's device event controller tells: a list asked
// for once, then its signals as listeners come and go. Without one, a key
// need not go to the bridge's thread at all.

#include <dbus/dbus.h>

#include <functional>
#include <set>
#include <string>

namespace vantomel::ui {

class RegistryKeystrokeListeners {
  public:
    // Follows the registry on `bus` from now on, and calls `changed` on the
    // thread that serves the bus whenever the answer changes, and `lost`
    // once the bus has gone, after telling that no listener is left. Must
    // come before the bridge's own filter on the bus, which keeps the
    // registrations' signals from the filters after it. Never freed: the
    // bus keeps it as its filter's data.
    RegistryKeystrokeListeners(DBusConnection* bus, std::function<void(bool)> changed,
                               std::function<void()> lost);

    bool any() const { return !listening_.empty(); }

  private:
    static DBusHandlerResult filter(DBusConnection* bus, DBusMessage* message, void* data);
    static void answered(DBusPendingCall* pending, void* data);
    void ask();
    void set(std::set<std::string> listening);

    DBusConnection* bus_;
    std::function<void(bool)> changed_;
    std::function<void()> lost_;
    // Listeners as the registry removes them, by bus name and path; only
    // those that hear applications' keys rather than the server's.
    std::set<std::string> listening_;
    unsigned asked_ = 0;  // an answer to an older question is stale
};

}  // namespace vantomel::ui
