#include "window/access/accessible_base.h"

namespace vantomel::ui {
namespace {

// Action: one, "click", for buttons, check boxes, menu buttons and menu items.
gint nActions(AtkAction*) {
    return 1;
}
const gchar* actionName(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}
gboolean doAction(AtkAction* action, gint index) {
    return index == 0 && sendAction(action, Action::click);
}

}  // namespace

void actionInit(AtkActionIface* iface) {
    iface->get_n_actions = nActions;
    iface->get_name = actionName;
    iface->get_localized_name = actionName;
    iface->do_action = doAction;
}

}  // namespace vantomel::ui
