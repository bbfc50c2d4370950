/*
 * Ties widgets to the state they share in the toolkit: the layout, the item records, the keyboard
 * focus and one pending action. A natural size goes to the layout, which answers with a placement;
 * the size taken is reported back separately. For push buttons, pointer, keyboard and pending
 * action merge into a single result.
 */
#include "window/toolkit/widget_placement.h"

#include <string>
#include <utility>

#include "window/toolkit/key_pressed.h"
#include "window/toolkit/keyboard_focus.h"
#include "window/toolkit/retained_state.h"
#include "window/toolkit/toolkit.h"

namespace vantomel::ui {

Placement placeChild(ImVec2 natural) {
    return toolkit().layout.place({toVec(natural)});
}

void recordChild(ImVec2 size) {
    toolkit().layout.record({toVec(size)});
}

WidgetRecord& recordItem(WidgetKind kind, std::string_view caption, const Placement& p,
                         ImGuiID id) {
    Toolkit& t = toolkit();
    WidgetRecord item{kind, std::string(caption), p.pos.x, p.pos.y, p.size.x, p.size.y};
    item.id = id;
    // Id 0 stands for no id, so such an item is never marked focused.
    item.focused = id != 0 && id == t.focus.focused();
    return t.items.emplace_back(std::move(item));
}

ImGuiID rowLabel() {
    const auto& labels = toolkit().rowLabels;
    return labels.empty() ? 0 : labels.back();
}

bool actionFor(ImGuiID id, Action action) {
    InputEvent& a = toolkit().action;
    if (a.action != action || a.target != id) return false;
    // Clearing the action keeps a second call from taking it again.
    a.action = Action::none;
    return true;
}

void drawFocusRing(ImGuiID id, ImVec2 min, ImVec2 max) {
    const KeyboardFocus& focus = toolkit().focus;
    if (!focus.ringVisible() || focus.focused() != id) return;
    // Distance is 3 + 2 / 2 = 4 and the inset 4 - 1 = 3, so an item from (10, 10) to (50, 30) gets
    // a rectangle from (7, 7) to (53, 33).
    constexpr float thickness = 2, distance = 3 + thickness / 2;
    ImVec2 inset(distance - thickness / 2, distance - thickness / 2);
    ImGui::GetWindowDrawList()->AddRect(
        ImVec2(min.x - inset.x, min.y - inset.y), ImVec2(max.x + inset.x, max.y + inset.y),
        ImGui::GetColorU32(ImGuiCol_NavHighlight), ImGui::GetStyle().FrameRounding, 0, thickness);
}

ImU32 itemColor(ImGuiCol idle, ImGuiCol hovered, ImGuiCol active) {
    // Active is tested first, since a held item is usually hovered too.
    return ImGui::GetColorU32(ImGui::IsItemActive()    ? active
                              : ImGui::IsItemHovered() ? hovered
                                                       : idle);
}

float frameHeight() {
    return ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y;
}

ChildId::ChildId() {
    ImGui::PushID(static_cast<int>(toolkit().layout.childCount()));
}
ChildId::~ChildId() {
    ImGui::PopID();
}

bool pushButtonInput(ImGuiID id, bool clicked) {
    Toolkit& t = toolkit();
    // The focus declaration comes first so that short-circuiting can't skip it, even while a popup
    // is open.
    if (t.focus.declare(id) && !anyPopupOpen() &&
        (keyPressed(Key::space) || keyPressed(Key::enter))) {
        clicked = true;
        t.focus.showRing();
    }
    if (actionFor(id, Action::click)) clicked = true;
    // The rectangle is that of ImGui's last item, so call this before submitting another.
    drawFocusRing(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // State changed by the click must show without waiting for more input.
    if (clicked) requestFrame();
    return clicked;
}

}  // namespace vantomel::ui
