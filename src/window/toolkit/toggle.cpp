#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "window/toolkit/key_pressed.h"
#include "window/toolkit/keyboard_focus.h"
#include "window/toolkit/retained_state.h"
#include "window/toolkit/text_draw.h"
#include "window/toolkit/toolkit.h"
#include "window/toolkit/widget_placement.h"

// The check box and its caption.

namespace vantomel::ui {

bool toggle(std::string_view caption, bool& on) {
    Toolkit& t = toolkit();
    ChildId childId;
    const LineLayout line = layOut(caption);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = frameHeight();
    const float spacing = caption.empty() ? 0 : style.ItemInnerSpacing.x;
    ImVec2 size(box + spacing + line.width(), box);
    Placement place = placeChild(size);
    const ImVec2 min = toImVec(place.pos), max(min.x + size.x, min.y + size.y);
    ImGui::SetCursorScreenPos(min);
    // One item over the box and the caption: a click on either flips it.
    bool clicked = ImGui::InvisibleButton("##toggle", size);
    ImGuiID id = ImGui::GetItemID();
    if (t.focus.declare(id) && !anyPopupOpen() && keyPressed(Key::space)) {
        clicked = true;
        t.focus.showRing();
    }
    if (actionFor(id, Action::click)) clicked = true;
    if (clicked) {
        on = !on;
        // State changed by the click must show without waiting for more input.
        requestFrame();
    }

    // ImGui's Checkbox, with the caption drawn by the text engine; right to
    // left, the box stands at the right of its caption.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const bool mirrored = t.layout.mirrored();
    const ImVec2 boxMin(mirrored ? max.x - box : min.x, min.y);
    const ImVec2 boxMax(boxMin.x + box, min.y + box);
    ImGui::RenderFrame(boxMin, boxMax,
                       itemColor(ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive),
                       true, style.FrameRounding);
    if (on) {
        const float inset = std::max(1.0f, std::floor(box / 6));
        ImGui::RenderCheckMark(draw, ImVec2(boxMin.x + inset, min.y + inset),
                               ImGui::GetColorU32(ImGuiCol_CheckMark), box - 2 * inset);
    }
    const float captionX = mirrored ? min.x : boxMax.x + spacing;
    drawText(draw, ImVec2(captionX, min.y + (box - fontSize) / 2), line,
             ImGui::GetColorU32(ImGuiCol_Text));
    drawFocusRing(id, min, max);
    recordChild(size);
    recordItem(WidgetKind::toggle, caption, place, id).checked = on;
    return clicked;
}

}  // namespace vantomel::ui
