#include "window/access/registry_keystroke_listeners.h"

#include <cstring>
#include <utility>

namespace vantomel::ui {
namespace {

constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* controllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* controllerInterface = "org.a11y.atspi.DeviceEventController";
constexpr const char* listenerInterface = "org.a11y.atspi.DeviceEventListener";

// One listener as the registry describes it, (souua(iisi)u(bbb)): bus name,
// path, device type, event types, keys, modifier mask, and its mode:
// synchronous, preemptive, global. A global one hears the keys the registry
// grabs from the X server, never those an application hands over.
bool readListener(DBusMessageIter* at, std::string* key, bool* local) {
    if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_STRUCT) return false;
    DBusMessageIter field;
    dbus_message_iter_recurse(at, &field);
    const char* busName = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_STRING) return false;
    dbus_message_iter_get_basic(&field, &busName);
    if (!dbus_message_iter_next(&field) ||
        dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_OBJECT_PATH) {
        return false;
    }
    dbus_message_iter_get_basic(&field, &path);
    // Past the device type, the event types, the keys and the mask.
    for (int skip = 0; skip < 5; ++skip) {
        if (!dbus_message_iter_next(&field)) return false;
    }
    if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_STRUCT) return false;
    DBusMessageIter mode;
    dbus_message_iter_recurse(&field, &mode);
    dbus_bool_t global = FALSE;
    for (int flag = 0; flag < 2; ++flag) {
        if (!dbus_message_iter_next(&mode)) return false;
    }
    if (dbus_message_iter_get_arg_type(&mode) != DBUS_TYPE_BOOLEAN) return false;
    dbus_message_iter_get_basic(&mode, &global);
    *key = std::string(busName) + ' ' + path;
    *local = !global;
    return true;
}

struct Question {
    RegistryKeystrokeListeners* listeners;
    unsigned number;
};

}  // namespace

RegistryKeystrokeListeners::RegistryKeystrokeListeners(DBusConnection* bus,
                                                       std::function<void(bool)> changed,
                                                       std::function<void()> lost)
    : bus_(bus), changed_(std::move(changed)), lost_(std::move(lost)) {
    // Matched before the list is asked for: the bus daemon applies the rules
    // before it passes the question on, so no change after the answer is lost.
    dbus_bus_add_match(bus_,
                       "type='signal',sender='org.a11y.atspi.Registry',"
                       "interface='org.a11y.atspi.DeviceEventListener'",
                       nullptr);
    dbus_bus_add_match(bus_,
                       "type='signal',interface='org.freedesktop.DBus',"
                       "member='NameOwnerChanged',arg0='org.a11y.atspi.Registry'",
                       nullptr);
    dbus_connection_add_filter(bus_, filter, this, nullptr);
    ask();
}

void RegistryKeystrokeListeners::ask() {
    const unsigned number = ++asked_;
    DBusMessage* call = dbus_message_new_method_call(registryName, controllerPath,
                                                     controllerInterface, "GetKeystrokeListeners");
    DBusPendingCall* pending = nullptr;
    if (call && dbus_connection_send_with_reply(bus_, call, &pending, DBUS_TIMEOUT_USE_DEFAULT) &&
        pending) {
        dbus_pending_call_set_notify(
            pending, answered, new Question{this, number},
            [](void* question) { delete static_cast<Question*>(question); });
        dbus_pending_call_unref(pending);
    }
    if (call) dbus_message_unref(call);
}

void RegistryKeystrokeListeners::answered(DBusPendingCall* pending, void* data) {
    const auto* question = static_cast<Question*>(data);
    RegistryKeystrokeListeners* self = question->listeners;
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    if (!reply) return;
    DBusMessageIter all;
    // The answer includes every change the registry signalled before it.
    if (question->number == self->asked_ &&
        dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_iter_init(reply, &all) &&
        dbus_message_iter_get_arg_type(&all) == DBUS_TYPE_ARRAY) {
        std::set<std::string> listening;
        DBusMessageIter each;
        dbus_message_iter_recurse(&all, &each);
        std::string key;
        bool local = false;
        while (readListener(&each, &key, &local)) {
            if (local) listening.insert(key);
            dbus_message_iter_next(&each);
        }
        self->set(std::move(listening));
    }
    dbus_message_unref(reply);
}

DBusHandlerResult RegistryKeystrokeListeners::filter(DBusConnection*, DBusMessage* message,
                                                     void* data) {
    auto* self = static_cast<RegistryKeystrokeListeners*>(data);
    const bool registered =
        dbus_message_is_signal(message, listenerInterface, "KeystrokeListenerRegistered");
    if (registered ||
        dbus_message_is_signal(message, listenerInterface, "KeystrokeListenerDeregistered")) {
        DBusMessageIter at;
        std::string key;
        bool local = false;
        if (dbus_message_has_path(message, controllerPath) &&
            dbus_message_iter_init(message, &at) && readListener(&at, &key, &local)) {
            std::set<std::string> listening = self->listening_;
            // The registry removes every listener of that name and path at once.
            if (!registered) {
                listening.erase(key);
            } else if (local) {
                listening.insert(key);
            }
            self->set(std::move(listening));
        }
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        ++self->asked_;
        self->set({});
        if (self->lost_) self->lost_();
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                                  &before, DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID) &&
            std::strcmp(name, registryName) == 0) {
            // A registry that went takes its listeners with it; a new one
            // may have some already.
            ++self->asked_;
            self->set({});
            if (*after) self->ask();
        }
    }
    // The bridge reads these signals too.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void RegistryKeystrokeListeners::set(std::set<std::string> listening) {
    const bool before = any();
    listening_ = std::move(listening);
    if (any() != before && changed_) changed_(any());
}

}  // namespace vantomel::ui
