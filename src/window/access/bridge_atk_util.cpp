#include "window/access/bridge_atk_util.h"

#include <map>
#include <utility>

#include "window/toolkit/frame.h"

namespace vantomel::ui {
namespace {

AtkObject* accessRoot = nullptr;

AtkObject* getRoot() {
    return accessRoot;
}
const gchar* toolkitName() {
    return "Dear ImGui";
}
const gchar* toolkitVersion() {
    return imguiVersion();
}

// The key snoopers: ATK's key event listeners, in fact the bridge's one,
// which asks the registry's keystroke listeners. Never freed: the bridge's
// thread may use them while the process ends.
struct KeySnoopers {
    std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> byId;  // ids in the order they came
    guint lastId = 0;
    std::function<void(bool)> changed;
};
KeySnoopers& keySnoopers = *new KeySnoopers;

guint addKeySnooper(AtkKeySnoopFunc snooper, gpointer data) {
    if (!snooper) return 0;
    keySnoopers.byId[++keySnoopers.lastId] = {snooper, data};
    if (keySnoopers.changed) keySnoopers.changed(true);
    return keySnoopers.lastId;
}

void removeKeySnooper(guint id) {
    keySnoopers.byId.erase(id);
    if (keySnoopers.changed) keySnoopers.changed(!keySnoopers.byId.empty());
}

}  // namespace

void installAtkUtil(AtkObject* root, std::function<void(bool)> keySnoopersChanged) {
    accessRoot = root;
    keySnoopers.changed = std::move(keySnoopersChanged);
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = getRoot;
    util->get_toolkit_name = toolkitName;
    util->get_toolkit_version = toolkitVersion;
    util->add_key_event_listener = addKeySnooper;
    util->remove_key_event_listener = removeKeySnooper;
}

bool keyConsumedBySnoopers(const KeyStroke& key) {
    AtkKeyEventStruct event{};
    event.type = key.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    event.state = key.modifiers;
    event.keyval = key.keysym;
    event.length = static_cast<gint>(key.text.size());
    event.string = const_cast<gchar*>(key.text.c_str());
    event.keycode = static_cast<guint16>(key.keycode);
    event.timestamp = key.timestamp;
    // A copy: a snooper may remove itself, or another, while it is asked.
    auto snoopers = keySnoopers.byId;
    for (const auto& [id, snooper] : snoopers) {
        if (snooper.first(&event, snooper.second)) return true;
    }
    return false;
}

}  // namespace vantomel::ui
