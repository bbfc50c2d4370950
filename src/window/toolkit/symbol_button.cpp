#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "window/toolkit/retained_state.h"
#include "window/toolkit/toolkit.h"
#include "window/toolkit/widget_placement.h"

// The push button with a media symbol: its shapes are filled polygons in
// the button's own pixels, so they are as sharp at 150 % as at 100 %.

namespace vantomel::ui {
namespace {

// The symbol in the square from `min`, `side` pixels a side.
void drawSymbol(ImDrawList* draw, Symbol symbol, ImVec2 min, float side, ImU32 color) {
    const float inset = side * 0.3f, top = min.y + inset, bottom = min.y + side - inset;
    const float left = min.x + inset, right = min.x + side - inset, middle = (top + bottom) / 2;
    const float bar = side * 0.1f;
    switch (symbol) {
        case Symbol::play:
            draw->AddTriangleFilled(ImVec2(left, top), ImVec2(right, middle), ImVec2(left, bottom),
                                    color);
            break;
        case Symbol::pause: {
            const float gap = side * 0.1f, centre = min.x + side / 2;
            draw->AddRectFilled(ImVec2(centre - gap - 1.5f * bar, top),
                                ImVec2(centre - gap + 0.5f * bar, bottom), color);
            draw->AddRectFilled(ImVec2(centre + gap - 0.5f * bar, top),
                                ImVec2(centre + gap + 1.5f * bar, bottom), color);
            break;
        }
        case Symbol::previous:
            draw->AddRectFilled(ImVec2(left, top), ImVec2(left + bar, bottom), color);
            draw->AddTriangleFilled(ImVec2(right, top), ImVec2(right, bottom),
                                    ImVec2(left + bar, middle), color);
            break;
        case Symbol::next:
            draw->AddTriangleFilled(ImVec2(left, top), ImVec2(right - bar, middle),
                                    ImVec2(left, bottom), color);
            draw->AddRectFilled(ImVec2(right - bar, top), ImVec2(right, bottom), color);
            break;
    }
}

}  // namespace

bool symbolButton(Symbol symbol, std::string_view name, bool enabled) {
    ChildId childId;
    const float side = frameHeight();
    const ImVec2 size(side, side);
    Placement place = placeChild(size);
    const ImVec2 min = toImVec(place.pos), max(min.x + side, min.y + side);
    ImGui::SetCursorScreenPos(min);
    ImGui::BeginDisabled(!enabled);
    // Its id is its place alone: Pause turning into Play keeps the focus.
    bool clicked = ImGui::InvisibleButton("##symbol", size);
    ImGuiID id = ImGui::GetItemID();
    ImGui::RenderFrame(min, max,
                       itemColor(ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive),
                       true, ImGui::GetStyle().FrameRounding);
    drawSymbol(ImGui::GetWindowDrawList(), symbol, min, side, ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::EndDisabled();
    // Disabled, it takes no focus, key or screen reader's click.
    clicked = enabled && pushButtonInput(id, clicked);
    recordChild(size);
    WidgetRecord& item = recordItem(WidgetKind::button, name, place, id);
    item.describedBy = rowLabel();
    item.enabled = enabled;
    return clicked;
}

}  // namespace vantomel::ui
