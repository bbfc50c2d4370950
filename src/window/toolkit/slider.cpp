#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "window/toolkit/key_pressed.h"
#include "window/toolkit/keyboard_focus.h"
#include "window/toolkit/retained_state.h"
#include "window/toolkit/toolkit.h"
#include "window/toolkit/widget_placement.h"

// The slider: ImGui's, mirrored right to left, with the keys of a GTK
// scale.

namespace vantomel::ui {

// Page Up and Page Down move a slider this many steps: 100 ms for the
// latency's step of 1 ms.
constexpr float pageSteps = 100;

bool slider(float& value, float min, float max, float step, float length, bool* held) {
    Toolkit& t = toolkit();
    const float given = value;
    ChildId childId;
    Placement place = placeChild(ImVec2(length, frameHeight()));
    ImGui::SetCursorScreenPos(toImVec(place.pos));
    ImGui::SetNextItemWidth(length);
    // Right to left, the slider fills from the right: ImGui's, which fills
    // from the left, is given the value reflected, and the arrows swap.
    const bool mirrored = t.layout.mirrored();
    float shown = mirrored ? max + min - value : value;
    if (ImGui::SliderFloat("##slider", &shown, min, max, "",
                           ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_NoInput))
        value = mirrored ? max + min - shown : shown;
    if (held) *held = ImGui::IsItemActive();
    ImGuiID id = ImGui::GetItemID();
    if (t.focus.declare(id)) {
        float before = value;
        const float forward = mirrored ? -step : step;
        if (keyPressed(Key::left)) value -= forward;
        if (keyPressed(Key::right)) value += forward;
        if (keyPressed(Key::pageDown)) value -= pageSteps * step;
        if (keyPressed(Key::pageUp)) value += pageSteps * step;
        if (keyPressed(Key::home)) value = min;
        if (keyPressed(Key::end)) value = max;
        if (value != before) t.focus.showRing();
    }
    if (actionFor(id, Action::setValue)) value = static_cast<float>(t.action.value);
    if (std::isnan(value)) value = min;
    if (step > 0) value = std::round(value / step) * step;
    value = std::clamp(value, min, max);
    drawFocusRing(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    recordChild(toImVec(place.size));
    WidgetRecord& item = recordItem(WidgetKind::slider, "", place, id);
    item.labelledBy = rowLabel();
    item.value = value, item.min = min, item.max = max, item.step = step;
    return value != given;
}

}  // namespace vantomel::ui
