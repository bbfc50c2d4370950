#include <cmath>

#include "window/access/accessible_base.h"

namespace vantomel::ui {
namespace {

// Component: where a widget is, and focus on request. The frame is the
// whole window; the widgets' places are in logical units within it.
void getExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coords) {
    *x = *y = *width = *height = 0;
    const AccessSnapshot* s = snapshotOf(component);
    if (!s) return;
    float left = 0, top = 0, w = s->width, h = s->height;
    if (atk_object_get_role(ATK_OBJECT(component)) != ATK_ROLE_FRAME) {
        const WidgetRecord* item = itemOf(component);
        if (!item) return;
        left = item->x, top = item->y, w = item->width, h = item->height;
    }
    const float scale = s->pixelsPerUnit;
    *x = static_cast<gint>(std::lround(left * scale));
    *y = static_cast<gint>(std::lround(top * scale));
    *width = static_cast<gint>(std::lround(w * scale));
    *height = static_cast<gint>(std::lround(h * scale));
    if (coords == ATK_XY_SCREEN) *x += s->x, *y += s->y;
}

gboolean grabFocus(AtkComponent* component) {
    return takesFocus(component) && sendAction(component, Action::focus);
}

}  // namespace

void componentInit(AtkComponentIface* iface) {
    iface->get_extents = getExtents;
    iface->grab_focus = grabFocus;
}

}  // namespace vantomel::ui
