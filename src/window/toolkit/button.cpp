/*
 * Draws a push button from an invisible ImGui button, a frame and a caption laid out by the text
 * engine. The invisible button comes first, as its id is read from the last item submitted, and
 * the frame goes under the caption.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "window/toolkit/retained_state.h"
#include "window/toolkit/text_draw.h"
#include "window/toolkit/toolkit.h"
#include "window/toolkit/widget_placement.h"

// The push button.

namespace vantomel::ui {

bool button(std::string_view caption) {
    ChildId childId;
    std::string text(caption);
    // Measured and drawn from the same layout, so the width used for centring is the width drawn.
    const LineLayout line = layOut(text);
    const ImVec2 captionSize(line.width(), fontSize);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 size(captionSize.x + 2 * style.FramePadding.x, frameHeight());
    Placement place = placeChild(size);
    const ImVec2 min = toImVec(place.pos), max(min.x + size.x, min.y + size.y);
    ImGui::SetCursorScreenPos(min);
    // ImGui's Button, with the caption drawn by the text engine.
    bool clicked = ImGui::InvisibleButton(text.c_str(), size);
    ImGuiID id = ImGui::GetItemID();
    ImGui::RenderFrame(min, max,
                       itemColor(ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive),
                       true, style.FrameRounding);
    // In a button of 100 by 30 a caption of 60 by 20 starts 20 right and 5 down.
    drawText(ImGui::GetWindowDrawList(),
             ImVec2(min.x + (size.x - captionSize.x) / 2, min.y + (size.y - captionSize.y) / 2),
             line, ImGui::GetColorU32(ImGuiCol_Text));
    clicked = pushButtonInput(id, clicked);
    recordChild(size);
    // A row's label tells the state that its buttons change ("Stopped").
    recordItem(WidgetKind::button, caption, place, id).describedBy = rowLabel();
    return clicked;
}

}  // namespace vantomel::ui
