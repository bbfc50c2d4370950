#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>

#include "window/toolkit/key_pressed.h"
#include "window/toolkit/keyboard_focus.h"
#include "window/toolkit/menu_keyboard.h"
#include "window/toolkit/retained_state.h"
#include "window/toolkit/text_draw.h"
#include "window/toolkit/toolkit.h"
#include "window/toolkit/widget_placement.h"

// The menu button and the items of its popup list.

namespace vantomel::ui {
namespace {

// Opens or closes the list as the pointer, a screen reader or the keys ask.
// A press on the button while the list is open closes the list (ImGui
// closes popups on any press outside them); the release must not reopen it.
void openOrClose(bool clicked, ImGuiID id, ImGuiID popup, bool focused, MenuKeyboard& keyboard) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID openAtPress = ImGui::GetID("##openAtPress");
    if (ImGui::IsItemActivated()) storage->SetBool(openAtPress, ImGui::IsPopupOpen(popup, 0));
    if (clicked && !storage->GetBool(openAtPress)) ImGui::OpenPopupEx(popup);
    const bool open = ImGui::IsPopupOpen(popup, 0);
    if (actionFor(id, Action::click)) {
        if (open) {
            ImGui::ClosePopupToLevel(0, false);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }
    if (!focused) return;
    const MenuKeyboard::Effect effect = keyboard.press(
        open, {keyPressed(Key::space), keyPressed(Key::enter), keyPressed(Key::up),
               keyPressed(Key::down), keyPressed(Key::escape), ImGui::GetIO().KeyAlt});
    if (effect.open) ImGui::OpenPopupEx(popup);
    if (effect.close) ImGui::ClosePopupToLevel(0, false);
    if (effect.byKeyboard) toolkit().focus.showRing();
}

// The button's frame, its triangle and its caption; the triangle opens the
// button, at its right right to left.
void drawMenuButton(ImVec2 pos, ImVec2 end, const LineLayout& line, float arrow, float spacing) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(pos, end,
                        itemColor(ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive),
                        style.FrameRounding);
    if (style.FrameBorderSize > 0) {
        draw->AddRect(pos, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    }
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const ImVec2 textPos(pos.x + style.FramePadding.x, pos.y + style.FramePadding.y);
    const bool mirrored = toolkit().layout.mirrored();
    const float arrowX = mirrored ? end.x - style.FramePadding.x - arrow : textPos.x;
    const float captionX = mirrored ? textPos.x : textPos.x + arrow + spacing;
    // RenderArrow centres a scaled triangle only horizontally in its box.
    constexpr float arrowScale = 0.7f;
    ImGui::RenderArrow(draw, ImVec2(arrowX, textPos.y + arrow * 0.5f * (1 - arrowScale)), ink,
                       ImGuiDir_Down, arrowScale);
    drawText(draw, ImVec2(captionX, textPos.y), line, ink);
}

// The open list under the button, its items declared by `items`.
void menuList(ImGuiID id, ImGuiID popup, std::string_view caption, MenuKeyboard& keyboard,
              ImVec2 at, const std::function<void()>& items) {
    Toolkit& t = toolkit();
    ImGui::SetNextWindowPos(at);
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        keyboard.beginItems(caption);
        t.openMenu = &keyboard;
        t.openMenuButton = id;
        t.openMenuItems = 0;
        items();
        t.openMenu = nullptr;
        keyboard.endItems();
        ImGui::EndPopup();
    } else {
        keyboard.closed();
    }
}

}  // namespace

void menuButton(std::string_view caption, const std::function<void()>& items,
                std::string_view name) {
    Toolkit& t = toolkit();
    ChildId childId;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float arrow = ImGui::GetFontSize();
    const LineLayout line = layOut(caption);
    const float spacing = caption.empty() ? 0 : style.ItemInnerSpacing.x;
    const ImVec2 size(style.FramePadding.x * 2 + arrow + spacing + line.width(), frameHeight());
    const Placement place = placeChild(size);
    const ImVec2 pos = toImVec(place.pos);
    const ImVec2 end(pos.x + size.x, pos.y + size.y);

    ImGui::SetCursorScreenPos(pos);
    const bool clicked = ImGui::InvisibleButton("##menu", size);
    const ImGuiID id = ImGui::GetItemID();
    const bool focused = t.focus.declare(id);
    const ImGuiID popup = ImGui::GetID("##list");
    MenuKeyboard& keyboard = t.menus[id];
    openOrClose(clicked, id, popup, focused, keyboard);
    drawMenuButton(pos, end, line, arrow, spacing);
    drawFocusRing(id, pos, end);
    recordChild(size);
    WidgetRecord& item =
        recordItem(WidgetKind::menuButton, name.empty() ? caption : name, place, id);
    item.labelledBy = rowLabel();
    item.open = ImGui::IsPopupOpen(popup, 0);
    // While its list is open, the focus is on the list's highlighted item.
    if (item.open) item.focused = false;
    menuList(id, popup, caption, keyboard, ImVec2(pos.x, end.y), items);
}

bool menuItem(std::string_view caption) {
    Toolkit& t = toolkit();
    std::string text(caption);
    bool chosenByKey = false;
    const bool highlighted = t.openMenu && t.openMenu->item(text, chosenByKey);
    // Its place in the list, like every widget's in the tree: two items of
    // one caption stay two items.
    ImGui::PushID(t.openMenuItems++);
    ImGuiID id = ImGui::GetID("##item");
    ImVec2 pos = ImGui::GetCursorScreenPos();
    const LineLayout line = layOut(text);
    // Marked only for the keyboard: a list opened by the mouse looks as ever.
    bool chosen = ImGui::Selectable("##item", highlighted && t.focus.ringVisible(), 0,
                                    ImVec2(line.width(), fontSize));
    ImGui::PopID();
    ImVec2 size = ImGui::GetItemRectSize();
    drawText(ImGui::GetWindowDrawList(), pos, line, ImGui::GetColorU32(ImGuiCol_Text));
    if (chosenByKey || actionFor(id, Action::click)) {
        chosen = true;
        ImGui::CloseCurrentPopup();
    }
    WidgetRecord item{WidgetKind::menuItem, text, pos.x, pos.y, size.x, size.y};
    item.id = id;
    item.parent = t.openMenuButton;
    item.focused = highlighted;
    t.items.push_back(std::move(item));
    return chosen;
}

}  // namespace vantomel::ui
